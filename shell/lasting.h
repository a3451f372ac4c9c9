// Storage made on first use and never destroyed. The owners of the runtime's objects live in it:
// the one teardown frees what they hold, and an exit that skips the teardown leaves those objects
// to the system instead of freeing them after the platform state they free through is gone.
#pragma once

template <class T>
T& Lasting() {
  static T* const value = new T();
  return *value;
}

// Storage that is never destroyed, for the owners of the runtime's objects: the one teardown
// frees what they hold, and an exit that skips the teardown leaves those objects to the system
// instead of freeing them after the platform state they free through is gone.
//
// Each Lasting is a place of its own, whatever it holds: declared static in a function, it is
// made when the function is first called. It has no destructor, so nothing runs for it at exit.
#pragma once
#include <new>

template <class T>
class Lasting {
 public:
  Lasting() { ::new (static_cast<void*>(storage_)) T(); }
  Lasting(const Lasting&) = delete;
  Lasting& operator=(const Lasting&) = delete;

  T& operator*() { return *std::launder(reinterpret_cast<T*>(storage_)); }
  T* operator->() { return &**this; }

 private:
  alignas(T) unsigned char storage_[sizeof(T)];
};

/*
 * Returns one SystemHooks, made on first call and shared by every caller.
 */
#include "files/system_hooks.h"

SystemHooks& GetSystemHooks() {
  static SystemHooks hooks;
  return hooks;
}

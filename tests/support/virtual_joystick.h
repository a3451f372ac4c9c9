// An SDL virtual joystick for the input tests: attached on construction, detached on
// destruction, with its rumble requests recorded.
#pragma once
#include <SDL.h>

#include <string>
#include <vector>

namespace testsupport {

class VirtualJoystick {
 public:
  struct Rumble {
    int low, high;
  };

  // If attaching fails, index_ stays -1 and handle_ stays null, so ok() reports false and every
  // setter passes a null handle to SDL.
  explicit VirtualJoystick(const char* name, int axes = 8, int buttons = 32, int hats = 4,
                           bool rumble = true)
      : name_(name) {
    SDL_InitSubSystem(SDL_INIT_JOYSTICK);
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = Uint16(axes);
    desc.nbuttons = Uint16(buttons);
    desc.nhats = Uint16(hats);
    desc.name = name_.c_str();
    // The static OnRumble callback finds this object through userdata. For that reason copying is
    // deleted and no move is declared, so the object cannot leave the address SDL holds.
    desc.userdata = this;
    if (rumble) desc.Rumble = &VirtualJoystick::OnRumble;
    index_ = SDL_JoystickAttachVirtualEx(&desc);
    // The instance ID is kept because device indexes shift as joysticks come and go; Detach finds
    // the device again by it.
    if (index_ >= 0) instance_ = SDL_JoystickGetDeviceInstanceID(index_);
    // An open handle of our own sets the virtual state.
    if (index_ >= 0) handle_ = SDL_JoystickOpen(index_);
  }
  ~VirtualJoystick() { Detach(); }
  VirtualJoystick(const VirtualJoystick&) = delete;
  VirtualJoystick& operator=(const VirtualJoystick&) = delete;

  bool ok() const { return handle_ != nullptr; }
  void Axis(int axis, int value) { SDL_JoystickSetVirtualAxis(handle_, axis, Sint16(value)); }
  void Button(int button, bool down) {
    SDL_JoystickSetVirtualButton(handle_, button, down ? SDL_PRESSED : SDL_RELEASED);
  }
  void Hat(int hat, Uint8 value) { SDL_JoystickSetVirtualHat(handle_, hat, value); }
  // Safe to call twice. It closes our own handle first, then detaches the device at whatever index
  // now holds our instance. A second call stops at the index_ check.
  void Detach() {
    if (handle_) SDL_JoystickClose(handle_);
    handle_ = nullptr;
    if (index_ < 0) return;
    for (int i = 0, n = SDL_NumJoysticks(); i < n; ++i) {
      if (SDL_JoystickGetDeviceInstanceID(i) == instance_) {
        SDL_JoystickDetachVirtual(i);
        break;
      }
    }
    index_ = -1;
  }
  const std::vector<Rumble>& rumbles() const { return rumbles_; }

 private:
  // Appends each request to rumbles_ and returns 0 to SDL for success.
  static int SDLCALL OnRumble(void* self, Uint16 low, Uint16 high) {
    static_cast<VirtualJoystick*>(self)->rumbles_.push_back(Rumble{low, high});
    return 0;
  }
  std::string name_;
  int index_ = -1;
  SDL_JoystickID instance_ = -1;
  SDL_Joystick* handle_ = nullptr;
  std::vector<Rumble> rumbles_;
};

}  // namespace testsupport

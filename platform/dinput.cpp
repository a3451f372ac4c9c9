/*
 * Emulates DirectInput on top of SDL and the layer's input fold. Interfaces, devices and effects
 * live in maps keyed by handles, all drawn from one shared counter. Keyboard and mouse devices
 * report against marks taken at Acquire; Unacquire stores what was not yet reported, so the next
 * Acquire can hand it back. Controllers wrap SDL joysticks, scaled to each axis's range, and force
 * feedback goes to SDL rumble or to a haptic constant effect. Callers create a device, set its
 * data format, optionally its cooperative level, then Acquire and read; detail::NoteFocusChange
 * takes foreground devices away when their window loses the focus.
 */
#include "platform/dinput.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "platform/input.h"
#include "platform/joystick.h"
#include "platform/messages.h"
#include "platform/video_internal.h"

namespace plat {
namespace {

// Returned when a change of format, cooperative level or axis range is asked for while the device
// is acquired.
inline constexpr Hresult DIERR_ACQUIRED = int32_t(0x800700AAu);
// Axis i is both SDL axis i and the DIJOYSTATE field at byte offset 4*i.
constexpr int kAxes = 8;  // X, Y, Z, Rx, Ry, Rz and the two sliders

enum class Kind { Keyboard, Mouse, Joystick };

struct Axis {
  int32_t min = 0, max = 65535;
  uint32_t deadZone = 0;
};

// The default level is the one combination that SetCooperativeLevel accepts without a window.
struct Device {
  Kind kind = Kind::Keyboard;
  DataFormat format = DataFormat::None;
  unsigned level = DISCL_NONEXCLUSIVE | DISCL_BACKGROUND;
  Hwnd window = 0;
  bool acquired = false;
  bool lost = false;  // taken away since the last read
  SDL_Joystick* joystick = nullptr;
  SDL_Haptic* haptic = nullptr;  // only for controllers that cannot rumble
  Axis axes[kAxes];
  // What the keyboard or the mouse device has reported: set anew when it is acquired, so that
  // nothing of the time it was not acquired is reported.
  KeyboardMark keys;
  MouseMark mouse;
  // What it had received and not reported when it was unacquired: the next Acquire reports
  // it, so that a device given up for a moment and taken back (a change of cooperative level)
  // loses no press. A loss of the focus drops it.
  bool carrying = false;
  KeyboardMark keysCarried;
  MouseMark mouseCarried;
};

// durationUs is one iteration in microseconds (or INFINITE). hapticId stays -1 until StartEffect
// builds an SDL haptic effect. playing tells StopPlaying whether there is anything to stop.
struct Effect {
  Hdevice device = 0;
  uint32_t durationUs = 0;
  uint32_t gain = DI_FFNOMINALMAX;
  int32_t magnitude = 0;
  int32_t direction[2] = {0, 0};
  int hapticId = -1;
  bool playing = false;
};

bool g_available = true;
std::set<Hdinput> g_interfaces;
std::map<Hdevice, Device> g_devices;
std::map<Heffect, Effect> g_effects;
int g_nextHandle = 1;
// Mirrors the relative mode last decided, so SDL is called only when it changes.
bool g_relative = false;

// The unreported presses, motion and wheel of an acquired keyboard or mouse, kept by Unacquire.
void KeepUnreported(Device& d) {
  // The current mark minus the last reported one is what arrived unread. For example, a key count
  // of 7 now against 5 reported carries 2.
  d.carrying = d.kind != Kind::Joystick;
  if (d.kind == Kind::Keyboard) {
    MarkKeyboard(&d.keysCarried);
    for (int i = 0; i < 256; ++i) d.keysCarried.presses[i] -= d.keys.presses[i];
  } else if (d.kind == Kind::Mouse) {
    MarkMouse(&d.mouseCarried);
    MouseMark& c = d.mouseCarried;
    c.dx -= d.mouse.dx;
    c.dy -= d.mouse.dy;
    c.wheel -= d.mouse.wheel;
    for (int b = 0; b < 4; ++b) c.presses[b] -= d.mouse.presses[b];
  }
}

// The device's mark at the moment of its acquisition, less what it carries over.
void MarkAcquired(Device& d) {
  if (d.kind == Kind::Keyboard) {
    MarkKeyboard(&d.keys);
    if (d.carrying)
      for (int i = 0; i < 256; ++i) d.keys.presses[i] -= d.keysCarried.presses[i];
  } else if (d.kind == Kind::Mouse) {
    MarkMouse(&d.mouse);
    if (d.carrying) {
      const MouseMark& c = d.mouseCarried;
      d.mouse.dx -= c.dx;
      d.mouse.dy -= c.dy;
      d.mouse.wheel -= c.wheel;
      for (int b = 0; b < 4; ++b) d.mouse.presses[b] -= c.presses[b];
    }
  }
  // A carry is handed back at most once.
  d.carrying = false;
}

Device* Find(Hdevice device) {
  auto it = g_devices.find(device);
  return it == g_devices.end() ? nullptr : &it->second;
}

bool Exclusive(const Device& d) { return (d.level & DISCL_EXCLUSIVE) != 0; }
bool Foreground(const Device& d) { return (d.level & DISCL_FOREGROUND) != 0; }

// An exclusive mouse hides the pointer and reads relative motion while it is acquired.
void UpdateRelativeMode() {
  bool want = false;
  for (auto& [h, d] : g_devices)
    if (d.kind == Kind::Mouse && d.acquired && Exclusive(d)) want = true;
  if (want == g_relative) return;
  g_relative = want;
  if (detail::VideoReady()) SDL_SetRelativeMouseMode(want ? SDL_TRUE : SDL_FALSE);
}

bool Attached(const Device& d) { return d.joystick && SDL_JoystickGetAttached(d.joystick); }

bool CanRumble(const Device& d) {
  return d.joystick && SDL_JoystickHasRumble(d.joystick) == SDL_TRUE;
}

bool HasForceFeedback(const Device& d) { return CanRumble(d) || d.haptic != nullptr; }

// Offsets must be multiples of 4 below 32: 12 gives 3 (Rx), while 14 and 32 give -1.
int AxisIndexOfOffset(uint32_t offset) {
  if (offset % 4 != 0 || offset / 4 >= uint32_t(kAxes)) return -1;
  return int(offset / 4);
}

// Callers pass an axis already checked to be non-negative.
bool HasAxis(const Device& d, int axis) {
  return d.joystick && axis < SDL_JoystickNumAxes(d.joystick);
}

// SDL's -32768..32767 in the axis's range, the centre in its middle; the dead zone reads as
// the centre.
int32_t Scale(const Axis& a, int v) {
  const long long mid = (static_cast<long long>(a.min) + a.max) / 2;
  const long long dead = static_cast<long long>(a.deadZone) * 32768 / 10000;
  if ((v < 0 ? -static_cast<long long>(v) : v) <= dead && dead > 0) return int32_t(mid);
  if (v >= 0) return int32_t(mid + v * (a.max - mid) / 32767);
  return int32_t(mid + v * (mid - a.min) / 32768);
}

void ReadJoystickState(const Device& d, DIJOYSTATE* s) {
  // Zeroing first leaves axes and buttons the controller lacks at 0.
  std::memset(s, 0, sizeof *s);
  SDL_Joystick* j = d.joystick;
  const int axes = std::min(SDL_JoystickNumAxes(j), kAxes);
  int32_t* out[kAxes] = {&s->lX, &s->lY, &s->lZ, &s->lRx, &s->lRy, &s->lRz, &s->rglSlider[0],
                         &s->rglSlider[1]};
  for (int i = 0; i < axes; ++i) *out[i] = Scale(d.axes[i], SDL_JoystickGetAxis(j, i));
  const int hats = SDL_JoystickNumHats(j);
  for (int i = 0; i < 4; ++i)
    s->rgdwPOV[i] = i < hats ? HatHundredths(SDL_JoystickGetHat(j, i), kHatCentred) : kHatCentred;
  const int buttons = std::min(SDL_JoystickNumButtons(j), 32);
  // Only buttons the controller has are written; pressed reads 0x80.
  for (int i = 0; i < buttons; ++i) s->rgbButtons[i] = SDL_JoystickGetButton(j, i) ? 0x80 : 0;
}

// A haptic effect is stopped by its id. A rumble is stopped by a zero rumble, which halts whatever
// rumble the controller has. If the device is gone, only the flag is cleared.
void StopPlaying(Effect& e) {
  if (!e.playing) return;
  e.playing = false;
  Device* d = Find(e.device);
  if (!d) return;
  if (e.hapticId >= 0 && d->haptic) SDL_HapticStopEffect(d->haptic, e.hapticId);
  else if (CanRumble(*d)) SDL_JoystickRumble(d->joystick, 0, 0, 0);
}

// The effect is stopped before its SDL haptic effect is destroyed; unknown handles are ignored.
void FreeEffect(Heffect h) {
  auto it = g_effects.find(h);
  if (it == g_effects.end()) return;
  StopPlaying(it->second);
  Device* d = Find(it->second.device);
  if (d && d->haptic && it->second.hapticId >= 0) SDL_HapticDestroyEffect(d->haptic, it->second.hapticId);
  g_effects.erase(it);
}
}  // namespace

namespace detail {
// A foreground device whose window is not active drops any carry, even when unacquired. If it was
// acquired, it becomes lost, so its next read or Poll gives DIERR_INPUTLOST once.
void NoteFocusChange() {
  Hwnd active = ActiveWindow();
  for (auto& [h, d] : g_devices) {
    if (Foreground(d) && d.window != active) d.carrying = false;
    if (d.acquired && Foreground(d) && d.window != active) {
      d.acquired = false;
      d.lost = true;
    }
  }
  UpdateRelativeMode();
}
}  // namespace detail

void SetDirectInputAvailable(bool available) { g_available = available; }

Hresult DirectInput8Create(Hinstance, uint32_t version, Hdinput* out) {
  if (!out) return DIERR_INVALIDPARAM;
  *out = 0;
  if (version != DIRECTINPUT_VERSION) return DIERR_INVALIDPARAM;
  if (!g_available || !detail::EnsureVideo()) return DIERR_NOTINITIALIZED;
  // Its result is ignored: the interface works without controllers, and EnumDevices and
  // CreateDevice try again.
  detail::EnsureJoysticks();
  *out = g_nextHandle++;
  g_interfaces.insert(*out);
  return DI_OK;
}

void ReleaseDirectInput(Hdinput input) { g_interfaces.erase(input); }

Hresult CreateDevice(Hdinput input, const Guid& guid, Hdevice* out) {
  if (!out) return DIERR_INVALIDPARAM;
  *out = 0;
  if (!g_interfaces.count(input)) return DIERR_NOTINITIALIZED;
  Device d;
  if (guid == GUID_SysKeyboard) {
    d.kind = Kind::Keyboard;
  } else if (guid == GUID_SysMouse) {
    d.kind = Kind::Mouse;
  } else if (guid.kind == kGuidKindJoystick && detail::EnsureJoysticks()) {
    // Refreshes SDL's device list so a controller plugged in just now can be found by its instance
    // id.
    SDL_JoystickUpdate();
    int index = -1;
    for (int i = 0, n = SDL_NumJoysticks(); i < n && index < 0; ++i)
      if (SDL_JoystickGetDeviceInstanceID(i) == guid.instance) index = i;
    if (index < 0) return DIERR_DEVICENOTREG;
    d.kind = Kind::Joystick;
    d.joystick = SDL_JoystickOpen(index);
    if (!d.joystick) return DIERR_DEVICENOTREG;
    // A haptic device is opened only when rumble is unavailable, and it is kept only if it can
    // play constant effects.
    if (!CanRumble(d) && SDL_JoystickIsHaptic(d.joystick) == SDL_TRUE) {
      d.haptic = SDL_HapticOpenFromJoystick(d.joystick);
      if (d.haptic && !(SDL_HapticQuery(d.haptic) & SDL_HAPTIC_CONSTANT)) {
        SDL_HapticClose(d.haptic);
        d.haptic = nullptr;
      }
    }
  } else {
    return DIERR_DEVICENOTREG;
  }
  *out = g_nextHandle++;
  // Each call makes a new handle, so two keyboard devices are independent, each with its own
  // marks.
  g_devices[*out] = d;
  return DI_OK;
}

void ReleaseDevice(Hdevice device) {
  Device* d = Find(device);
  if (!d) return;
  // Unacquire first stops this device's effects and updates relative mode before the SDL handles
  // close.
  Unacquire(device);
  for (auto it = g_effects.begin(); it != g_effects.end();) {
    Heffect h = it->first;
    // The iterator moves on before FreeEffect erases the current entry, so the loop never uses an
    // erased iterator.
    ++it;
    if (g_effects[h].device == device) FreeEffect(h);
  }
  if (d->haptic) SDL_HapticClose(d->haptic);
  if (d->joystick) SDL_JoystickClose(d->joystick);
  g_devices.erase(device);
}

Hresult SetDataFormat(Hdevice device, DataFormat format) {
  Device* d = Find(device);
  if (!d) return DIERR_INVALIDPARAM;
  if (d->acquired) return DIERR_ACQUIRED;
  // The format is fixed by the kind; for example, a mouse given the keyboard format gets
  // DIERR_INVALIDPARAM.
  const DataFormat want = d->kind == Kind::Keyboard ? DataFormat::Keyboard
                          : d->kind == Kind::Mouse  ? DataFormat::Mouse
                                                    : DataFormat::Joystick;
  if (format != want) return DIERR_INVALIDPARAM;
  d->format = format;
  return DI_OK;
}

Hresult SetCooperativeLevel(Hdevice device, Hwnd window, unsigned flags) {
  Device* d = Find(device);
  if (!d) return DIERR_INVALIDPARAM;
  const unsigned sharing = flags & (DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE);
  const unsigned place = flags & (DISCL_FOREGROUND | DISCL_BACKGROUND);
  if (sharing == 0 || sharing == (DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE)) return DIERR_INVALIDPARAM;
  if (place == 0 || place == (DISCL_FOREGROUND | DISCL_BACKGROUND)) return DIERR_INVALIDPARAM;
  // Any level other than exactly NONEXCLUSIVE|BACKGROUND needs a window known to the layer. Bad
  // flags are rejected before the acquired check, so they give DIERR_INVALIDPARAM even on an
  // acquired device.
  const bool needsWindow = flags != (DISCL_NONEXCLUSIVE | DISCL_BACKGROUND);
  if (needsWindow && !detail::FindWindow(window)) return DIERR_INVALIDPARAM;
  if (d->acquired) return DIERR_ACQUIRED;
  d->level = flags;
  d->window = window;
  return DI_OK;
}

Hresult Acquire(Hdevice device) {
  Device* d = Find(device);
  if (!d) return DIERR_INVALIDPARAM;
  if (d->format == DataFormat::None) return DIERR_INVALIDPARAM;
  // An unplugged controller is left unacquired here, without the lost flag.
  if (d->kind == Kind::Joystick) {
    SDL_JoystickUpdate();
    if (!Attached(*d)) {
      d->acquired = false;
      return DIERR_UNPLUGGED;
    }
  }
  // A window of 0 never counts as having the focus.
  if (Foreground(*d) && (GetActiveWindow() != d->window || d->window == 0)) {
    // The focus may have gone while the device still counted as acquired.
    if (d->acquired) detail::NoteFocusChange();
    return DIERR_OTHERAPPHASPRIO;
  }
  // A repeated Acquire takes no new mark, so reads continue from the earlier one.
  if (d->acquired) return DI_NOEFFECT;
  d->acquired = true;
  d->lost = false;
  MarkAcquired(*d);
  UpdateRelativeMode();
  return DI_OK;
}

Hresult Unacquire(Hdevice device) {
  Device* d = Find(device);
  if (!d) return DIERR_INVALIDPARAM;
  // Clearing lost even when not acquired means an explicit Unacquire swallows a pending
  // DIERR_INPUTLOST.
  d->lost = false;
  if (!d->acquired) return DI_NOEFFECT;
  KeepUnreported(*d);
  d->acquired = false;
  for (auto& [h, e] : g_effects)
    if (e.device == device) StopPlaying(e);
  UpdateRelativeMode();
  return DI_OK;
}

namespace {
// DI_OK when the device can be read now, else why not (an unplugged controller is taken away).
Hresult Readable(Device* d, const void* data) {
  if (!d || !data) return DIERR_INVALIDPARAM;
  if (d->kind == Kind::Joystick && d->acquired && !Attached(*d)) {
    d->acquired = false;
    d->lost = true;
  }
  if (d->lost) {
    d->lost = false;
    return DIERR_INPUTLOST;
  }
  if (!d->acquired) return DIERR_NOTACQUIRED;
  return DI_OK;
}

Hresult ReadMouse(Device& d, uint32_t size, void* data, MouseOp op, MouseAnswer* answer) {
  // The size is checked only after Readable, so a lost device reports (and consumes)
  // DIERR_INPUTLOST even when the size is wrong.
  if (size != sizeof(DIMOUSESTATE)) return DIERR_INVALIDPARAM;
  MouseDeviceState m;
  GetMouseDeviceState(&m, &d.mouse, op, answer);
  DIMOUSESTATE s;
  s.lX = m.dx;
  s.lY = m.dy;
  // The wheel goes to lZ, in whatever units the fold keeps (120 a notch per the header).
  s.lZ = m.wheel;
  std::memcpy(s.rgbButtons, m.buttons, 4);
  std::memcpy(data, &s, sizeof s);
  return DI_OK;
}
}  // namespace

Hresult GetDeviceState(Hdevice device, uint32_t size, void* data) {
  // Pumping first folds pending SDL events into the state before it is read.
  PumpEvents();
  Device* d = Find(device);
  const Hresult readable = Readable(d, data);
  if (Failed(readable)) return readable;
  switch (d->kind) {
    case Kind::Keyboard:
      if (size != 256) return DIERR_INVALIDPARAM;
      GetKeyboardDeviceState(static_cast<uint8_t*>(data), &d->keys);
      return DI_OK;
    case Kind::Mouse:
      return ReadMouse(*d, size, data, MouseOp::Read, nullptr);
    case Kind::Joystick: {
      if (size != sizeof(DIJOYSTATE)) return DIERR_INVALIDPARAM;
      DIJOYSTATE s;
      ReadJoystickState(*d, &s);
      std::memcpy(data, &s, sizeof s);
      return DI_OK;
    }
  }
  return DIERR_GENERIC;
}

Hresult GetMouseDeviceStateAs(Hdevice device, uint32_t size, void* data, MouseOp op,
                              MouseAnswer* answer) {
  Device* d = Find(device);
  // Unknown handles also go to GetDeviceState, which answers DIERR_INVALIDPARAM.
  if (!d || d->kind != Kind::Mouse) return GetDeviceState(device, size, data);
  PumpEvents();
  const Hresult readable = Readable(d, data);
  if (Failed(readable)) return readable;
  return ReadMouse(*d, size, data, op, answer);
}

Hresult Poll(Hdevice device) {
  Device* d = Find(device);
  if (!d) return DIERR_INVALIDPARAM;
  if (d->lost) {
    d->lost = false;
    return DIERR_INPUTLOST;
  }
  if (!d->acquired) return DIERR_NOTACQUIRED;
  // An acquired keyboard or mouse has nothing to poll.
  if (d->kind != Kind::Joystick) return DI_NOEFFECT;
  SDL_JoystickUpdate();
  if (!Attached(*d)) {
    // An unplug is reported here directly, without setting lost, so the next read gives
    // DIERR_NOTACQUIRED.
    d->acquired = false;
    return DIERR_INPUTLOST;
  }
  return DI_OK;
}

Hresult EnumDevices(Hdinput input, unsigned devClass, EnumDevicesCallback callback, void* ref,
                    unsigned) {
  if (!g_interfaces.count(input) || !callback) return DIERR_INVALIDPARAM;
  // The flags are ignored. Keyboard and mouse classes succeed without calling back, and so does a
  // missing joystick subsystem.
  if (devClass != DI8DEVCLASS_ALL && devClass != DI8DEVCLASS_GAMECTRL) return DI_OK;
  if (!detail::EnsureJoysticks()) return DI_OK;
  SDL_JoystickUpdate();
  const int n = SDL_NumJoysticks();
  for (int i = 0; i < n; ++i) {
    DeviceInstance inst;
    inst.guidInstance = Guid{kGuidKindJoystick, SDL_JoystickGetDeviceInstanceID(i)};
    // The vendor goes in the high 16 bits and the product in the low 16: vendor 0x1234 with
    // product 0x5678 gives 0x12345678.
    inst.guidProduct = Guid{kGuidKindJoystick, int32_t(uint32_t(SDL_JoystickGetDeviceVendor(i)) << 16 |
                                                       SDL_JoystickGetDeviceProduct(i))};
    inst.devType = 0x14;  // a joystick
    const char* name = SDL_JoystickNameForIndex(i);
    detail::CopyJoystickName(name, inst.tszInstanceName, kDeviceNameSize);
    detail::CopyJoystickName(name, inst.tszProductName, kDeviceNameSize);
    if (callback(&inst, ref) == DIENUM_STOP) break;
  }
  return DI_OK;
}

Hresult SetRangeProperty(Hdevice device, const DIPROPRANGE& range) {
  Device* d = Find(device);
  if (!d || d->kind != Kind::Joystick || range.lMin >= range.lMax) return DIERR_INVALIDPARAM;
  if (d->acquired) return DIERR_ACQUIRED;
  // Sets all eight axes, including ones the controller lacks.
  if (range.dwHow == DIPH_DEVICE) {
    for (Axis& a : d->axes) {
      a.min = range.lMin;
      a.max = range.lMax;
    }
    return DI_OK;
  }
  const int axis = AxisIndexOfOffset(range.dwObj);
  if (range.dwHow != DIPH_BYOFFSET || axis < 0 || !HasAxis(*d, axis)) return DIERR_OBJECTNOTFOUND;
  d->axes[axis].min = range.lMin;
  d->axes[axis].max = range.lMax;
  return DI_OK;
}

Hresult SetDeadZoneProperty(Hdevice device, const DIPROPDWORD& deadZone) {
  Device* d = Find(device);
  // Unlike the range, the dead zone may change while the device is acquired.
  if (!d || d->kind != Kind::Joystick || deadZone.dwData > 10000) return DIERR_INVALIDPARAM;
  if (deadZone.dwHow == DIPH_DEVICE) {
    for (Axis& a : d->axes) a.deadZone = deadZone.dwData;
    return DI_OK;
  }
  const int axis = AxisIndexOfOffset(deadZone.dwObj);
  if (deadZone.dwHow != DIPH_BYOFFSET || axis < 0 || !HasAxis(*d, axis)) return DIERR_OBJECTNOTFOUND;
  d->axes[axis].deadZone = deadZone.dwData;
  return DI_OK;
}

Hresult GetCapabilities(Hdevice device, DIDEVCAPS* caps) {
  Device* d = Find(device);
  if (!d || !caps || caps->dwSize != 44) return DIERR_INVALIDPARAM;
  *caps = DIDEVCAPS{};
  switch (d->kind) {
    case Kind::Keyboard:
      caps->dwFlags = DIDC_ATTACHED;
      caps->dwDevType = 0x13;
      caps->dwButtons = 128;
      break;
    case Kind::Mouse:
      caps->dwFlags = DIDC_ATTACHED;
      caps->dwDevType = 0x12;
      caps->dwAxes = 3;
      caps->dwButtons = 4;
      break;
    case Kind::Joystick:
      caps->dwFlags = (Attached(*d) ? DIDC_ATTACHED : 0) | (HasForceFeedback(*d) ? DIDC_FORCEFEEDBACK : 0);
      caps->dwDevType = 0x14;
      caps->dwAxes = uint32_t(std::min(SDL_JoystickNumAxes(d->joystick), kAxes));
      caps->dwButtons = uint32_t(std::min(SDL_JoystickNumButtons(d->joystick), 32));
      caps->dwPOVs = uint32_t(std::min(SDL_JoystickNumHats(d->joystick), 4));
      break;
  }
  return DI_OK;
}

Hresult SendForceFeedbackCommand(Hdevice device, unsigned command) {
  Device* d = Find(device);
  if (!d || d->kind != Kind::Joystick) return DIERR_INVALIDPARAM;
  if (!HasForceFeedback(*d)) return DIERR_UNSUPPORTED;
  if (!d->acquired) return DIERR_NOTACQUIRED;
  // Command bits other than RESET and STOPALL are accepted and do nothing.
  if (command & (DISFFC_RESET | DISFFC_STOPALL)) {
    for (auto& [h, e] : g_effects)
      if (e.device == device) StopPlaying(e);
    // StopAll also halts haptic effects that have no Effect entry here.
    if (d->haptic) SDL_HapticStopAll(d->haptic);
    else SDL_JoystickRumble(d->joystick, 0, 0, 0);
  }
  return DI_OK;
}

Hresult CreateEffect(Hdevice device, const Guid& type, const DIEFFECT* effect, Heffect* out) {
  if (!out) return DIERR_INVALIDPARAM;
  *out = 0;
  Device* d = Find(device);
  if (!d || d->kind != Kind::Joystick || !effect || effect->dwSize != 56)
    return DIERR_INVALIDPARAM;
  if (!(type == GUID_ConstantForce)) return DIERR_UNSUPPORTED;
  if (!HasForceFeedback(*d)) return DIERR_UNSUPPORTED;
  if (effect->cbTypeSpecificParams != sizeof(DICONSTANTFORCE) || !effect->lpvTypeSpecificParams)
    return DIERR_INVALIDPARAM;
  // Only cAxes direction values are copied; unused entries stay 0.
  if (effect->cAxes > 2 || (effect->cAxes > 0 && !effect->rglDirection)) return DIERR_INVALIDPARAM;
  Effect e;
  e.device = device;
  e.durationUs = effect->dwDuration;
  // The gain is capped at 10000 and the magnitude is clamped to ±10000; the duration is kept as
  // given.
  e.gain = std::min<uint32_t>(effect->dwGain, DI_FFNOMINALMAX);
  DICONSTANTFORCE force;
  std::memcpy(&force, effect->lpvTypeSpecificParams, sizeof force);
  e.magnitude = std::clamp(force.lMagnitude, -DI_FFNOMINALMAX, DI_FFNOMINALMAX);
  for (uint32_t i = 0; i < effect->cAxes; ++i) e.direction[i] = effect->rglDirection[i];
  *out = g_nextHandle++;
  g_effects[*out] = e;
  return DI_OK;
}

Hresult StartEffect(Heffect effect, uint32_t iterations, unsigned) {
  auto it = g_effects.find(effect);
  if (it == g_effects.end()) return DIERR_INVALIDPARAM;
  Effect& e = it->second;
  Device* d = Find(e.device);
  if (!d) return DIERR_INVALIDPARAM;
  if (!d->acquired) return DIERR_NOTACQUIRED;
  // Zero iterations succeeds without stopping or playing anything.
  if (iterations == 0) return DI_OK;
  StopPlaying(e);
  // The sign of the magnitude is dropped: magnitude -5000 at gain 5000 gives 2500. That makes a
  // rumble of 16383 per motor, or a haptic level of 8191.
  const long long strength =
      static_cast<long long>(e.magnitude < 0 ? -e.magnitude : e.magnitude) * e.gain / DI_FFNOMINALMAX;
  const bool endless = e.durationUs == INFINITE || iterations == INFINITE;
  const long long onceMs = e.durationUs / 1000;
  if (d->haptic) {
    SDL_HapticEffect h{};
    h.type = SDL_HAPTIC_CONSTANT;
    h.constant.direction.type = SDL_HAPTIC_CARTESIAN;
    h.constant.direction.dir[0] = e.direction[0];
    h.constant.direction.dir[1] = e.direction[1];
    h.constant.length = e.durationUs == INFINITE ? SDL_HAPTIC_INFINITY : uint32_t(onceMs);
    h.constant.level = int16_t(strength * 32767 / DI_FFNOMINALMAX);
    // Each start rebuilds the haptic effect from the stored parameters, replacing the previous id.
    if (e.hapticId >= 0) SDL_HapticDestroyEffect(d->haptic, e.hapticId);
    e.hapticId = SDL_HapticNewEffect(d->haptic, &h);
    if (e.hapticId < 0) return DIERR_GENERIC;
    if (SDL_HapticRunEffect(d->haptic, e.hapticId, iterations == INFINITE ? SDL_HAPTIC_INFINITY : iterations) != 0)
      return DIERR_GENERIC;
  } else {
    const uint16_t motor = uint16_t(strength * 65535 / DI_FFNOMINALMAX);
    // The total time is one duration times the iterations: 500000 µs × 3 gives 1500 ms. It is
    // capped at 0xFFFFFFFF ms, which endless effects use.
    long long ms = endless ? 0xFFFFFFFFLL : std::min(onceMs * iterations, 0xFFFFFFFFLL);
    if (SDL_JoystickRumble(d->joystick, motor, motor, uint32_t(ms)) != 0) return DIERR_GENERIC;
  }
  e.playing = true;
  return DI_OK;
}

void ReleaseEffect(Heffect effect) { FreeEffect(effect); }

// Counts devices whether or not their interface is still alive.
int LiveInputDevices() { return int(g_devices.size()); }
int LiveEffects() { return int(g_effects.size()); }

}  // namespace plat

/*
 * Owns the one InputDevices object and reaches the platform input layer. It uses DirectInput
 * devices where they can be made, and the plain keyboard, cursor and joystick functions where they
 * cannot. CreateDevices chooses the path, and each read branches on whether its device handle
 * exists, setting up and reacquiring a lost device before it reads. The mouse record holds a
 * current and a previous position: with the pointer hidden, motion is added to the current
 * position; with it shown, the cursor's client position is read. Typed characters come in through
 * QueueTypedChar into a bounded queue that PopTypedChar drains from the front.
 */
#include "shell/input_devices.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/lasting.h"
#include "files/error_log.h"
#include "platform/input.h"
#include "platform/joystick.h"

using plat::Failed;

// Null whenever no object exists; every command checks it before use.
InputDevices* InputDevicesPointer = nullptr;
// Shared by IsKeyDown and the idle wait, which restarts it after its own poll.
int32_t KeyQueryCounter = 0;

namespace {
std::unique_ptr<InputDevices>& InputDevicesOwner() {
  static Lasting<std::unique_ptr<InputDevices>> owner;
  return *owner;
}

// The shown pointer gets nonexclusive foreground access. The hidden pointer's mouse and the
// controllers get exclusive foreground access.
constexpr unsigned kShownLevel = plat::DISCL_NONEXCLUSIVE | plat::DISCL_FOREGROUND;  // 6
constexpr unsigned kHiddenLevel = plat::DISCL_EXCLUSIVE | plat::DISCL_FOREGROUND;    // 5

// Gathers the controllers during enumeration; CreateDevices copies them into the object
// afterwards.
struct ControllerEnumContext {
  int32_t count;
  plat::Hdinput directInput;
  plat::Hdevice devices[kMaxControllers];
  char names[kMaxControllers][kControllerNameSize];
  plat::Hwnd window;
};

int ControllerEnumCallback(const plat::DeviceInstance* instance, void* ref) {
  auto* ctx = static_cast<ControllerEnumContext*>(ref);
  // Stops once kMaxControllers controllers are kept.
  if (ctx->count >= kMaxControllers) return plat::DIENUM_STOP;
  plat::Hdevice& dev = ctx->devices[ctx->count];
  // A device that cannot be made is skipped without using up a slot.
  if (plat::CreateDevice(ctx->directInput, instance->guidInstance, &dev) != plat::DI_OK || !dev)
    return plat::DIENUM_CONTINUE;
  plat::SetDataFormat(dev, plat::c_dfDIJoystick);
  plat::SetCooperativeLevel(dev, ctx->window, kHiddenLevel);
  // Sets every axis offset from X up to RZ, in 4-byte steps, to the range -32768..32768.
  for (uint32_t offset = 0; offset <= plat::DIJOFS_RZ; offset += 4) {
    plat::DIPROPRANGE range;
    range.dwObj = offset;
    range.lMin = -32768;
    range.lMax = 32768;
    plat::SetRangeProperty(dev, range);
  }
  // Clears the dead zone of X and Y. A controller that refuses is released, and its slot is reused
  // by the next one because count does not advance.
  for (uint32_t offset : {plat::DIJOFS_X, plat::DIJOFS_Y}) {
    plat::DIPROPDWORD dead;
    dead.dwObj = offset;
    dead.dwData = 0;
    if (plat::SetDeadZoneProperty(dev, dead) != plat::DI_OK) {
      plat::ReleaseDevice(dev);
      dev = 0;
      return plat::DIENUM_CONTINUE;
    }
  }
  plat::Acquire(dev);
  // Each name part is at most 259 bytes, so the whole always fits.
  std::snprintf(ctx->names[ctx->count], kControllerNameSize, "%.259s, %.259s",
                instance->tszInstanceName, instance->tszProductName);
  // Only a controller that finished its setup advances the count.
  ++ctx->count;
  return plat::DIENUM_CONTINUE;
}

int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// The scan code -> virtual key pairs used without a DirectInput keyboard.
const uint8_t kKeyPairs[][2] = {
    {0, 13},    {1, 27},    {2, 49},    {3, 50},    {4, 51},    {5, 52},    {6, 53},
    {7, 54},    {8, 55},    {9, 56},    {10, 57},   {11, 48},   {12, 219},  {13, 221},
    {14, 8},    {15, 9},    {16, 81},   {17, 87},   {18, 69},   {19, 82},   {20, 84},
    {21, 90},   {22, 85},   {23, 73},   {24, 79},   {25, 80},   {26, 186},  {27, 187},
    {28, 13},   {29, 17},   {30, 65},   {31, 83},   {32, 68},   {33, 70},   {34, 71},
    {35, 72},   {36, 74},   {37, 75},   {38, 76},   {39, 192},  {40, 222},  {41, 220},
    {42, 16},   {43, 191},  {44, 89},   {45, 88},   {46, 67},   {47, 86},   {48, 66},
    {49, 78},   {50, 77},   {51, 188},  {52, 190},  {53, 189},  {54, 16},   {55, 106},
    {56, 18},   {57, 32},   {58, 0},    {69, 144},  {70, 145},  {71, 103},  {72, 104},
    {73, 105},  {74, 109},  {75, 100},  {76, 101},  {77, 102},  {78, 107},  {79, 97},
    {80, 98},   {81, 99},   {82, 96},   {83, 110},  {86, 226},  {87, 122},  {88, 123},
    {156, 28},  {157, 17},  {181, 111}, {184, 18},  {199, 36},  {200, 38},  {201, 33},
    {203, 37},  {205, 39},  {207, 35},  {208, 40},  {209, 34},  {210, 45},  {211, 46},
    {219, 91},  {220, 92},  {221, 93},
};
}  // namespace

// Zero axes and buttons and every hat centred: what a missing or failed controller reads as.
plat::DIJOYSTATE CentredJoystickState() {
  plat::DIJOYSTATE s;
  std::memset(&s, 0, sizeof s);
  for (uint32_t& hat : s.rgdwPOV) hat = plat::kHatCentred;
  return s;
}

// Deletes any earlier object first, so only one exists. The reference stays valid until
// DeleteInputDevices or the next MakeInputDevices.
InputDevices& MakeInputDevices() {
  DeleteInputDevices();
  InputDevicesOwner() = std::make_unique<InputDevices>();
  InputDevicesPointer = InputDevicesOwner().get();
  return *InputDevicesPointer;
}

void DeleteInputDevices() {
  InputDevicesOwner().reset();  // InputDevicesPointer still names it while it goes
  InputDevicesPointer = nullptr;
}

InputDevices::InputDevices() {
  mouseRecords.Reserve(1);
  // One mouse record is made; SelectMouse and CreateDevices keep currentMouse at 0.
  mouseRecords.Append(MouseRecord{});
}

InputDevices::~InputDevices() {
  // The pointer is shown again before the devices go. Then the effects, the devices and
  // DirectInput are released, and each handle is zeroed.
  ApplyMouseMode(true, true);
  for (plat::Heffect& e : effects_) {
    plat::ReleaseEffect(e);
    e = 0;
  }
  // Mouse, keyboard and every controller slot are put in one list, so null handles are skipped the
  // same way.
  plat::Hdevice* devices[2 + kMaxControllers] = {&mouse, &keyboard};
  for (int i = 0; i < kMaxControllers; ++i) devices[2 + i] = &controllers[i];
  for (plat::Hdevice* d : devices) {
    if (!*d) continue;
    plat::Unacquire(*d);
    plat::ReleaseDevice(*d);
    *d = 0;
  }
  if (directInput) plat::ReleaseDirectInput(directInput);
  directInput = 0;
  mouseRecords.Clear(true);
  typedChars.Clear(true);
}

void InputDevices::CursorInClient(int* x, int* y) const {
  plat::Point p;
  plat::GetCursorPos(&p);
  plat::ScreenToClient(window, &p);
  *x = p.x;
  *y = p.y;
}

int InputDevices::CreateDevices(plat::Hwnd w, plat::Hinstance instance, bool hideMouse) {
  // 1 unless DirectInput or the exclusive mouse fails, in which case the matching kInput code is
  // returned.
  int result = 1;
  currentMouse = 0;
  if (Failed(plat::DirectInput8Create(instance, plat::DIRECTINPUT_VERSION, &directInput))) {
    directInput = 0;
    AppendErrorLog("No DX_Input\n");
    result = kInputNoDirectInput;
  }
  window = w;
  MouseRecord& r = CurrentMouse();
  // Both positions start at the cursor, so the first motion is zero.
  CursorInClient(&r.x, &r.y);
  r.previousX = r.x;
  r.previousY = r.y;
  std::memset(keyState, 0, sizeof keyState);

  if (!directInput) {
    // Without DirectInput, joysticks are counted through the plain functions, capped at
    // kMaxControllers, and named from their caps. Keys go through the pair table.
    joystickCount = int32_t(plat::joyGetNumDevs());
    if (joystickCount > kMaxControllers) joystickCount = kMaxControllers;
    controllers[0] = controllers[1] = 0;
    for (int j = 0; j < joystickCount; ++j) {
      plat::JOYCAPS caps;
      controllerNames[j][0] = 0;
      if (plat::joyGetDevCaps(uint32_t(j), &caps, sizeof caps) == plat::JOYERR_NOERROR)
        std::snprintf(controllerNames[j], kControllerNameSize, "%.31s", caps.szPname);
    }
    BuildKeyTable(false);
    return result;
  }

  if (plat::CreateDevice(directInput, plat::GUID_SysKeyboard, &keyboard) == plat::DI_OK) {
    plat::SetDataFormat(keyboard, plat::c_dfDIKeyboard);
    // Acquisition is tried only once the cooperative level is set. A failure is logged and the
    // keyboard is kept, so PollKeyboard can acquire it again.
    if (!Failed(plat::SetCooperativeLevel(keyboard, window, kShownLevel)) &&
        Failed(plat::Acquire(keyboard)))
      AppendErrorLog("can't aquire keyboard - first try\n");
  } else {
    keyboard = 0;
  }
  // A DirectInput keyboard state is indexed by scan code, so its table is the identity. Otherwise
  // scan codes go through the pair table.
  BuildKeyTable(keyboard != 0);
  pointerShown = 0;

  // Only a hidden pointer gets a DirectInput mouse here; otherwise the pointer is shown and the
  // cursor placed.
  if (hideMouse) {
    if (plat::CreateDevice(directInput, plat::GUID_SysMouse, &mouse) == plat::DI_OK) {
      plat::SetDataFormat(mouse, plat::c_dfDIMouse);
      mouseCooperativeLevel = int32_t(kHiddenLevel);
      if (!Failed(plat::SetCooperativeLevel(mouse, window, kHiddenLevel)) &&
          Failed(plat::Acquire(mouse))) {
        AppendErrorLog("can't aquire mouse - first try\n");
        AppendErrorLog("No DX_Mouse\n");
        result = kInputNoExclusiveMouse;
      }
    } else {
      mouse = 0;
    }
  } else {
    ApplyMouseMode(true, true);
  }

  ControllerEnumContext ctx;
  // Zeroed, so the count starts at 0 and unused device slots are null.
  std::memset(&ctx, 0, sizeof ctx);
  ctx.directInput = directInput;
  ctx.window = window;
  // Only a successful enumeration sets the count and copies the devices and names in.
  if (!Failed(plat::EnumDevices(directInput, plat::DI8DEVCLASS_GAMECTRL, ControllerEnumCallback,
                                &ctx, plat::DIEDFL_ATTACHEDONLY))) {
    joystickCount = ctx.count;
    for (int i = 0; i < ctx.count; ++i) {
      controllers[i] = ctx.devices[i];
      std::memcpy(controllerNames[i], ctx.names[i], kControllerNameSize);
    }
  }
  return result;
}

void InputDevices::BuildKeyTable(bool identity) {
  if (identity) {
    for (int i = 0; i < 256; ++i) keyTable[i] = uint16_t(i);
    return;
  }
  // Scan codes missing from the pairs map to 255.
  for (uint16_t& k : keyTable) k = 255;
  for (const auto& pair : kKeyPairs) keyTable[pair[0]] = pair[1];
  for (int i = 0; i < 10; ++i) keyTable[59 + i] = uint16_t(112 + i);  // F1-F10
}

void InputDevices::PollKeyboard() {
  // Nothing is read while this window is not the active one, so keyState keeps its last contents.
  if (!window || plat::GetActiveWindow() != window) return;
  if (keyboard) {
    // A lost keyboard is given its format and cooperative level again, and then acquired.
    if (Failed(plat::Acquire(keyboard))) {
      plat::SetDataFormat(keyboard, plat::c_dfDIKeyboard);
      plat::SetCooperativeLevel(keyboard, window, kShownLevel);
      plat::Acquire(keyboard);
    }
    plat::GetDeviceState(keyboard, sizeof keyState, keyState);
  } else {
    plat::GetKeyboardState(keyState);
  }
}

bool InputDevices::KeyDown(uint32_t code) {
  // Only the low 8 bits index the tables; for example, 0x11E reads code 0x1E.
  code &= 0xFF;
  // The DirectInput keyboard state marks a pressed key with the high bit.
  if (keyboard) return (keyState[code] & 0x80) != 0;
  return plat::GetAsyncKeyState(keyTable[code]) != 0;
}

bool InputDevices::EscapeDown() { return KeyDown(129) || KeyDown(plat::DIK_ESCAPE); }

// Changes *x and *y in place and returns the button bits 1, 2 and 4. The platform measure is set
// from the pointer mode before every read.
int InputDevices::ReadMouseDevice(int* x, int* y, MouseOp op, plat::MouseAnswer* answer) {
  int bits = 0;
  plat::MouseAnswer a;
  plat::SetMouseMeasure(window, Measure());
  if (mouse) {
    plat::DIMOUSESTATE s;
    if (Failed(plat::GetMouseDeviceStateAs(mouse, sizeof s, &s, op, &a))) {
      // When the read and the reacquisition both fail, the device is set up again and nothing is
      // reported: no buttons, the position unchanged and an empty answer.
      if (Failed(plat::Acquire(mouse))) {
        plat::SetDataFormat(mouse, plat::c_dfDIMouse);
        plat::SetCooperativeLevel(mouse, window, unsigned(mouseCooperativeLevel));
        plat::Acquire(mouse);
        if (answer) *answer = plat::MouseAnswer{};
        return 0;
      }
      // A second failed read after reacquiring goes straight to the clamp, with no buttons.
      if (Failed(plat::GetMouseDeviceStateAs(mouse, sizeof s, &s, op, &a))) goto clamp;
    }
    // A shown pointer reads the cursor's client position; a hidden one adds the device's relative
    // motion.
    if (pointerShown) {
      CursorInClient(x, y);
    } else {
      *x += s.lX;
      *y += s.lY;
    }
    if (s.rgbButtons[0]) bits |= 1;
    if (s.rgbButtons[1]) bits |= 2;
    if (s.rgbButtons[2]) bits |= 4;
  } else {
    a = plat::DoMouse(op);  // the cursor and the buttons' key states as the changes left them
    const bool centredBefore = cursorCentred_;
    cursorCentred_ = false;
    if (pointerShown) {
      CursorInClient(x, y);
    } else if (window && plat::GetActiveWindow() == window) {
      // The cursor goes back to the middle of the window after every read; what it moved
      // since is the motion. An inactive window leaves the user's pointer alone, and the first
      // read after that only puts it back.
      plat::Point cursor;
      plat::GetCursorPos(&cursor);
      plat::Rect client;
      plat::GetClientRect(window, &client);
      plat::Point centre{(client.right - client.left) / 2, (client.bottom - client.top) / 2};
      plat::ClientToScreen(window, &centre);
      plat::SetCursorPos(centre.x, centre.y);
      cursorCentred_ = true;
      if (centredBefore) {
        *x += cursor.x - centre.x;
        *y += cursor.y - centre.y;
      }
    }
    // The three mouse buttons come from their async key states.
    if (plat::GetAsyncKeyState(plat::VK_LBUTTON)) bits |= 1;
    if (plat::GetAsyncKeyState(plat::VK_RBUTTON)) bits |= 2;
    if (plat::GetAsyncKeyState(plat::VK_MBUTTON)) bits |= 4;
  }
clamp:
  // Every path except the lost-device one clamps to the window size.
  ClampToWindow(x, y);
  if (answer) *answer = a;
  return bits;
}

void InputDevices::ClampToWindow(int* x, int* y) const {
  plat::Rect r;
  int w = 0, h = 0;
  // If the rectangle cannot be read, the size stays 0 and both coordinates clamp to 0. Otherwise
  // x=-5 becomes 0.
  if (plat::GetWindowRect(window, &r)) {
    w = r.right - r.left;
    h = r.bottom - r.top;
  }
  *x = Clamp(*x, 0, w);
  *y = Clamp(*y, 0, h);
}

// A hidden pointer keeps the default relative measure. A shown one is absolute, with the client
// origin in screen coordinates and the window rectangle's size.
plat::MouseMeasure InputDevices::Measure() const {
  plat::MouseMeasure m;
  m.absolute = pointerShown != 0;
  if (!m.absolute) return m;
  plat::Point corner{0, 0};
  plat::ClientToScreen(window, &corner);
  plat::Rect r;
  if (plat::GetWindowRect(window, &r)) {
    m.width = r.right - r.left;
    m.height = r.bottom - r.top;
  }
  m.left = corner.x;
  m.top = corner.y;
  return m;
}

void InputDevices::ReadMouse(MouseState* out, bool update, MouseOp op,
                             plat::MouseAnswer* answer) {
  MouseRecord& r = CurrentMouse();
  // A shown pointer starts from the previous position, which the cursor read then replaces. A
  // hidden one starts from the current position, to which motion is added.
  int px = pointerShown ? r.previousX : r.x;
  int py = pointerShown ? r.previousY : r.y;
  plat::MouseAnswer a;
  const int bits = ReadMouseDevice(&px, &py, op, &a);
  if (answer) *answer = a;
  // When hidden, the current position always follows the read, and update copies it into previous.
  // When shown, only update moves both, so a read without update leaves the record as it was.
  if (!pointerShown) {
    r.x = px;
    r.y = py;
  }
  // Clamps 64-bit motion to 16 bits; for example, 40000 becomes 32767.
  auto to16 = [](int64_t v) { return int16_t(v < INT16_MIN ? INT16_MIN : v > INT16_MAX ? INT16_MAX : v); };
  const int64_t wheel = mouse ? a.wheel : 0;  // the wheel needs a mouse device
  if (out) {
    out->button1 = int16_t((bits & 1) ? 1 : 0);
    out->button2 = int16_t((bits & 2) ? 1 : 0);
    out->button3 = int16_t((bits & 4) ? 1 : 0);
    out->motionX = to16(a.dx);
    out->motionY = to16(a.dy);
    out->wheel = to16(wheel);
  }
  if (!update) return;
  if (pointerShown) {
    r.x = r.previousX = px;
    r.y = r.previousY = py;
  } else {
    r.previousX = r.x;
    r.previousY = r.y;
  }
}

int InputDevices::HeldMouseButtons() { return plat::HeldMouseButtons(); }

void InputDevices::SampleMice(MouseOp op) {
  // Reads each mouse with update, so each previous position catches up with its current one.
  for (int i = 0; i < GetMouseCount(); ++i) ReadMouse(nullptr, true, op);
}

bool InputDevices::AnyMouseButtonDown() {
  // Samples first, so the read that follows answers from fresh state.
  SampleMice();
  MouseState s;
  ReadMouse(&s, false);
  return s.button1 || s.button2 || s.button3;
}

void InputDevices::DiscardWaitingMouse() {
  plat::DiscardWaitingMouse();
  ReadMouse(nullptr, false, MouseOp::Look);  // the presses let in are reported to nobody
}

void InputDevices::PlaceMouse(int x, int y) {
  MouseRecord& r = CurrentMouse();
  // Both positions are set, so the next motion is measured from here.
  r.x = r.previousX = x;
  r.y = r.previousY = y;
  plat::SetMouseMeasure(window, Measure());
  plat::PlaceMouse(x, y);
}

void InputDevices::SelectMouse(int) { currentMouse = 0; }

int InputDevices::ReadJoystick(plat::DIJOYSTATE* out, int index) {
  plat::DIJOYSTATE s = CentredJoystickState();
  int result = 1;
  // A filled DirectInput slot is read first. Indices 0 and 1 fall back to the plain joystick
  // functions, and any other index returns the centred state and 0.
  if (index >= 0 && index < kMaxControllers && controllers[index]) {
    plat::Hdevice d = controllers[index];
    bool polled = !Failed(plat::Poll(d));
    // A failed poll sets the device up again, reacquires it and polls once more. A second failure
    // leaves the centred state.
    if (!polled) {
      plat::SetDataFormat(d, plat::c_dfDIJoystick);
      plat::SetCooperativeLevel(d, window, kHiddenLevel);
      plat::Acquire(d);
      polled = !Failed(plat::Poll(d));
    }
    // A failed state read gives the centred state.
    if (polled && Failed(plat::GetDeviceState(d, sizeof s, &s))) s = CentredJoystickState();
  } else if (index == 0 || index == 1) {
    plat::JOYINFOEX info;
    info.dwSize = sizeof info;
    info.dwFlags = plat::JOY_RETURNALL;
    if (plat::joyGetPosEx(uint32_t(index), &info) == plat::JOYERR_NOERROR) {
      // The driver's 0-65535 with the centre moved to 0, as the controllers read.
      s.lX = int32_t(info.dwXpos) - 32768;
      s.lY = int32_t(info.dwYpos) - 32768;
      s.lZ = int32_t(info.dwZpos) - 32768;
      // Each button holds its own bit, not 1: button 3 reads 8 while down.
      for (int i = 0; i < 8; ++i) s.rgbButtons[i] = uint8_t(info.dwButtons & (1u << i));
      s.rgdwPOV[0] = info.dwPOV;
    }
  } else {
    result = 0;
  }
  if (out) *out = s;
  return result;
}

void InputDevices::CopyJoystickName(char* dst, int index) const {
  if (!dst) return;
  // An index out of range gives an empty name. Otherwise the whole buffer is copied and ended with
  // 0, so dst must hold kControllerNameSize bytes.
  if (index < 0 || index >= joystickCount || index >= kMaxControllers) {
    dst[0] = 0;
    return;
  }
  std::memcpy(dst, controllerNames[index], kControllerNameSize);
  dst[kControllerNameSize - 1] = 0;
}

void InputDevices::PlayForceEffect(int index, int iterations, float durationMs, float x, float y) {
  // Nothing happens without a DirectInput controller in that slot, or when it lacks force
  // feedback.
  if (index < 0 || index >= kMaxControllers || !controllers[index]) return;
  plat::Hdevice d = controllers[index];
  plat::Acquire(d);
  plat::DIDEVCAPS caps;
  caps.dwSize = 44;
  if (Failed(plat::GetCapabilities(d, &caps)) || !(caps.dwFlags & plat::DIDC_FORCEFEEDBACK))
    return;
  plat::SendForceFeedbackCommand(d, plat::DISFFC_RESET);

  // NaN becomes 0; other values are clamped to -1..1.
  auto unit = [](float v) { return std::isnan(v) ? 0.0f : v < -1.0f ? -1.0f : v > 1.0f ? 1.0f : v; };
  x = unit(x);
  y = unit(y);
  plat::DICONSTANTFORCE force;
  // Half of x squared plus y squared, times 10000: x=1 and y=1 give 10000, and x=1 with y=0 gives
  // 5000.
  force.lMagnitude = int32_t((double(x) * x + double(y) * y) * 10000 * 0.5);
  const uint32_t axes[2] = {plat::DIJOFS_X, plat::DIJOFS_Y};
  const int32_t directions[2] = {int32_t(x * 32767), int32_t(y * 32767)};
  // A duration that is no number, negative or beyond the field's range is cut to fit.
  const double us = double(durationMs) * 1000;
  plat::DIEFFECT effect;
  effect.dwFlags = plat::DIEFF_CARTESIAN | plat::DIEFF_OBJECTOFFSETS;
  // For example, 2.5 ms becomes 2500 microseconds.
  effect.dwDuration = !(us > 0) ? 0 : us >= 4294967294.0 ? 4294967294u : uint32_t(us);
  effect.dwSamplePeriod = 0;
  effect.dwGain = plat::DI_FFNOMINALMAX;
  effect.dwTriggerButton = plat::DIEB_NOTRIGGER;
  effect.dwTriggerRepeatInterval = 0;
  effect.cAxes = 2;
  effect.rgdwAxes = axes;
  effect.rglDirection = directions;
  effect.lpEnvelope = nullptr;
  effect.cbTypeSpecificParams = sizeof force;
  effect.lpvTypeSpecificParams = &force;
  effect.dwStartDelay = 0;

  // One effect per controller: the last one is freed before the next is made.
  plat::ReleaseEffect(effects_[index]);
  effects_[index] = 0;
  // Starts only an effect that was made; negative iterations become 0.
  if (plat::CreateEffect(d, plat::GUID_ConstantForce, &effect, &effects_[index]) == plat::DI_OK)
    plat::StartEffect(effects_[index], uint32_t(iterations < 0 ? 0 : iterations), 0);
}

int InputDevices::PopTypedChar() {
  if (typedChars.count == 0) return 0;
  const uint8_t c = typedChars[0];
  // Takes the front byte and moves the rest down one.
  std::memmove(typedChars.data, typedChars.data + 1, size_t(typedChars.count - 1));
  --typedChars.count;
  // 13 is returned as 10. Bytes above 127 come back negative through int8_t; for example, 200
  // gives -56.
  return int(int8_t(c == 13 ? 10 : c));
}

bool InputDevices::DropTypedChar() {
  if (typedChars.count == 0) return false;
  PopTypedChar();
  return true;
}

int InputDevices::ScanCodeToChar(uint32_t code) {
  switch (code) {
    // The listed codes give 0; 28 and 156 give 10, and 14 gives 8. Every other code goes through
    // the keyboard layout.
    case 54: case 29: case 42: case 69: case 56: case 58: case 221: return 0;
    case 28: case 156: return 10;
    case 14: return 8;
    default: break;
  }
  // The layout is read on the first call and kept.
  static const plat::Hkl layout = plat::GetKeyboardLayout(0);
  static uint8_t state[256];
  if (!plat::GetKeyboardState(state)) return 0;
  const unsigned vk = plat::MapVirtualKeyEx(code, plat::MAPVK_VSC_TO_VK, layout);
  uint16_t out = 0;
  // The low byte when ToAsciiEx reports a character.
  int ch = plat::ToAsciiEx(vk, code, state, &out, 0, layout) ? (out & 0xFF) : 0;
  // Control characters other than 8 and 10 give 0.
  if (ch >= 1 && ch <= 31 && ch != 8 && ch != 10) ch = 0;
  return int(int8_t(uint8_t(ch)));
}

void InputDevices::ApplyMouseMode(bool show, bool placeCursor) {
  // The motion keeps its count across the change of its measure (the next read's).
  const bool switching = show != (pointerShown != 0);
  if (mouse) {
    plat::Unacquire(mouse);
    mouseCooperativeLevel = int32_t(show ? kShownLevel : kHiddenLevel);
    plat::SetCooperativeLevel(mouse, window, unsigned(mouseCooperativeLevel));
    plat::Acquire(mouse);
  }
  if (show) {
    // The cursor moves to the record's previous position only when the pointer was hidden, so it
    // appears where the program's mouse stood.
    if (placeCursor && !pointerShown) {
      plat::Point p{CurrentMouse().previousX, CurrentMouse().previousY};
      plat::ClientToScreen(window, &p);
      plat::SetCursorPos(p.x, p.y);
    }
    plat::SetCursor(plat::LoadCursor(plat::IDC_ARROW));
  } else {
    plat::SetCursor(0);
  }
  pointerShown = show ? 1 : 0;
  if (switching) cursorCentred_ = false;  // a cursor hidden again stands where the user left it
}

void QueueTypedChar(int ch) {
  InputDevices* input = InputDevicesPointer;
  if (!input) return;
  // Takes the low byte only and drops 0. 13 is stored as 10, and control characters other than 8,
  // 9 and 10 are dropped. Nothing is added once kMaxTypedChars characters are waiting.
  unsigned c = unsigned(ch) & 0xFF;
  if (c == 0) return;
  if (c == 13) c = 10;
  if (c < 32 && c != 8 && c != 9 && c != 10) return;
  if (input->typedChars.count >= kMaxTypedChars) return;
  input->typedChars.Append(uint8_t(c));
}

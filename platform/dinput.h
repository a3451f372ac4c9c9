// The DirectInput stand-in: one interface with a keyboard, a mouse and game controllers.
//
// The keyboard and the mouse read the layer's event fold (input.h): 256 key bytes by scan
// code; mouse motion, wheel (120 a notch) and buttons accumulated since the device's last read,
// with the click latch; a mouse read takes a change as input.h paces them, with the motion that
// came before it. Each device reports from the moment it was acquired: nothing of the
// time it was not (keys pressed or released, motion and clicks meanwhile), only the keys and
// buttons held when it is acquired again. What it had received and not reported when it was
// unacquired it still reports after the next Acquire, unless its window lost the focus
// meanwhile. For the mouse the time is that of the events let in: what was held back behind a
// change comes in later and is reported then. Controllers are SDL joysticks: six axes, two
// sliders, four hats and 32 buttons, force feedback through SDL's rumble or a haptic constant
// effect.
//
// Cooperative levels: a foreground device can be acquired only while its window has the focus
// and is unacquired when the window loses it (its next read fails with DIERR_INPUTLOST); an
// exclusive mouse, while acquired, hides the pointer and reads relative motion only.
#pragma once
#include <cstdint>

#include "platform/input.h"
#include "platform/window.h"

namespace plat {

using Hresult = int32_t;  // 0 and above: success
inline constexpr Hresult DI_OK = 0;
inline constexpr Hresult DI_NOEFFECT = 1;
inline constexpr Hresult DIERR_GENERIC = int32_t(0x80004005u);
inline constexpr Hresult DIERR_UNSUPPORTED = int32_t(0x80004001u);
inline constexpr Hresult DIERR_OBJECTNOTFOUND = int32_t(0x80070002u);
inline constexpr Hresult DIERR_OTHERAPPHASPRIO = int32_t(0x80070005u);
inline constexpr Hresult DIERR_NOTACQUIRED = int32_t(0x8007000Cu);
inline constexpr Hresult DIERR_NOTINITIALIZED = int32_t(0x80070015u);
inline constexpr Hresult DIERR_INPUTLOST = int32_t(0x8007001Eu);
inline constexpr Hresult DIERR_INVALIDPARAM = int32_t(0x80070057u);
inline constexpr Hresult DIERR_DEVICENOTREG = int32_t(0x80040154u);
inline constexpr Hresult DIERR_UNPLUGGED = int32_t(0x80040209u);
inline bool Failed(Hresult hr) { return hr < 0; }

using Hdinput = int;
using Hdevice = int;
using Heffect = int;

inline constexpr uint32_t DIRECTINPUT_VERSION = 0x0800;

// Device and effect identities. A controller's instance is its SDL joystick instance id.
struct Guid {
  uint32_t kind = 0;
  int32_t instance = 0;
  bool operator==(const Guid& o) const { return kind == o.kind && instance == o.instance; }
};
inline constexpr Guid GUID_SysKeyboard{1, 0};
inline constexpr Guid GUID_SysMouse{2, 0};
inline constexpr uint32_t kGuidKindJoystick = 3;
inline constexpr Guid GUID_ConstantForce{16, 0};

// Fails with DIERR_NOTINITIALIZED while video is not up, or while the test seam says so.
Hresult DirectInput8Create(Hinstance instance, uint32_t version, Hdinput* out);
// Releases the interface; its devices stay until they are released.
void ReleaseDirectInput(Hdinput input);
// Test seam: false makes DirectInput8Create fail.
void SetDirectInputAvailable(bool available);

Hresult CreateDevice(Hdinput input, const Guid& guid, Hdevice* out);
// Unacquires the device, stops and frees its effects.
void ReleaseDevice(Hdevice device);

enum class DataFormat { None, Keyboard, Mouse, Joystick };
inline constexpr DataFormat c_dfDIKeyboard = DataFormat::Keyboard;
inline constexpr DataFormat c_dfDIMouse = DataFormat::Mouse;
inline constexpr DataFormat c_dfDIJoystick = DataFormat::Joystick;
// The format must suit the device (the keyboard's for the keyboard, and so on).
Hresult SetDataFormat(Hdevice device, DataFormat format);

inline constexpr unsigned DISCL_EXCLUSIVE = 0x1;
inline constexpr unsigned DISCL_NONEXCLUSIVE = 0x2;
inline constexpr unsigned DISCL_FOREGROUND = 0x4;
inline constexpr unsigned DISCL_BACKGROUND = 0x8;
// Exactly one of EXCLUSIVE/NONEXCLUSIVE and one of FOREGROUND/BACKGROUND; a foreground level
// needs one of the layer's windows. Fails while the device is acquired.
Hresult SetCooperativeLevel(Hdevice device, Hwnd window, unsigned flags);

// Acquire needs a data format; a foreground device also needs its window to have the focus
// (else DIERR_OTHERAPPHASPRIO); an unplugged controller gives DIERR_UNPLUGGED. Acquiring an
// acquired device gives DI_NOEFFECT.
Hresult Acquire(Hdevice device);
Hresult Unacquire(Hdevice device);
// The device's state in its data format: 256 bytes for the keyboard, DIMOUSESTATE (16 bytes)
// for the mouse, DIJOYSTATE (80 bytes) for a controller. Not acquired: DIERR_NOTACQUIRED, or
// DIERR_INPUTLOST once after the device was taken away (focus lost, controller unplugged).
Hresult GetDeviceState(Hdevice device, uint32_t size, void* data);
// GetDeviceState for the mouse as an operation of the program (GetDeviceState is a read without
// update); answer: the operation's motion and wheel as input.h measures them. Other devices
// read as by GetDeviceState.
Hresult GetMouseDeviceStateAs(Hdevice device, uint32_t size, void* data, MouseOp op,
                              MouseAnswer* answer);
// Controllers: takes in the controller's newest state; DIERR_INPUTLOST once it is unplugged.
Hresult Poll(Hdevice device);

struct DIMOUSESTATE {
  int32_t lX, lY, lZ;
  uint8_t rgbButtons[4];
};
static_assert(sizeof(DIMOUSESTATE) == 16);

// Hats: hundredths of a degree clockwise from up; centred is 0xFFFFFFFF.
inline constexpr uint32_t kHatCentred = 0xFFFFFFFFu;
struct DIJOYSTATE {
  int32_t lX, lY, lZ, lRx, lRy, lRz;
  int32_t rglSlider[2];
  uint32_t rgdwPOV[4];
  uint8_t rgbButtons[32];
};
static_assert(sizeof(DIJOYSTATE) == 80);

// Enumeration.
inline constexpr unsigned DI8DEVCLASS_ALL = 0;
inline constexpr unsigned DI8DEVCLASS_GAMECTRL = 4;
inline constexpr unsigned DIEDFL_ATTACHEDONLY = 0x1;
inline constexpr int DIENUM_STOP = 0;
inline constexpr int DIENUM_CONTINUE = 1;
inline constexpr int kDeviceNameSize = 260;
struct DeviceInstance {
  Guid guidInstance;
  Guid guidProduct;
  uint32_t devType = 0;
  char tszInstanceName[kDeviceNameSize] = {};  // Windows-1252, cut to fit
  char tszProductName[kDeviceNameSize] = {};
};
using EnumDevicesCallback = int (*)(const DeviceInstance* instance, void* ref);
// Game controllers only (the keyboard and the mouse are never listed), in SDL's order; SDL
// lists attached ones only, whatever the flags.
Hresult EnumDevices(Hdinput input, unsigned devClass, EnumDevicesCallback callback, void* ref,
                    unsigned flags);

// Properties of a controller's axes, named by their offset in DIJOYSTATE (0 X, 4 Y, 8 Z,
// 12 Rx, 16 Ry, 20 Rz, 24 and 28 the sliders). An axis the controller lacks gives
// DIERR_OBJECTNOTFOUND.
inline constexpr unsigned DIPH_DEVICE = 0;
inline constexpr unsigned DIPH_BYOFFSET = 1;
inline constexpr uint32_t DIJOFS_X = 0, DIJOFS_Y = 4, DIJOFS_Z = 8;
inline constexpr uint32_t DIJOFS_RX = 12, DIJOFS_RY = 16, DIJOFS_RZ = 20;
struct DIPROPRANGE {
  uint32_t dwObj = 0;
  unsigned dwHow = DIPH_BYOFFSET;
  int32_t lMin = 0, lMax = 65535;
};
// Axis values run from lMin to lMax with the centre in the middle (the default is 0-65535).
Hresult SetRangeProperty(Hdevice device, const DIPROPRANGE& range);
struct DIPROPDWORD {
  uint32_t dwObj = 0;
  unsigned dwHow = DIPH_BYOFFSET;
  uint32_t dwData = 0;
};
// Dead zone: 0-10000 of the half range around the centre that reads as the centre.
Hresult SetDeadZoneProperty(Hdevice device, const DIPROPDWORD& deadZone);

inline constexpr uint32_t DIDC_ATTACHED = 0x1;
inline constexpr uint32_t DIDC_FORCEFEEDBACK = 0x100;
struct DIDEVCAPS {
  uint32_t dwSize = 44;
  uint32_t dwFlags = 0;
  uint32_t dwDevType = 0;
  uint32_t dwAxes = 0;
  uint32_t dwButtons = 0;
  uint32_t dwPOVs = 0;
  uint32_t dwFFSamplePeriod = 0;
  uint32_t dwFFMinTimeResolution = 0;
  uint32_t dwFirmwareRevision = 0;
  uint32_t dwHardwareRevision = 0;
  uint32_t dwFFDriverVersion = 0;
};
// Fails with DIERR_INVALIDPARAM unless dwSize is 44.
Hresult GetCapabilities(Hdevice device, DIDEVCAPS* caps);

// Force feedback.
inline constexpr unsigned DISFFC_RESET = 0x1;
inline constexpr unsigned DISFFC_STOPALL = 0x2;
// Needs an acquired controller with force feedback; RESET and STOPALL stop every effect.
Hresult SendForceFeedbackCommand(Hdevice device, unsigned command);

inline constexpr uint32_t DIEFF_OBJECTOFFSETS = 0x2;
inline constexpr uint32_t DIEFF_CARTESIAN = 0x10;
inline constexpr uint32_t DIEB_NOTRIGGER = 0xFFFFFFFFu;
inline constexpr uint32_t INFINITE = 0xFFFFFFFFu;
inline constexpr int32_t DI_FFNOMINALMAX = 10000;
struct DICONSTANTFORCE {
  int32_t lMagnitude = 0;  // -10000..10000
};
struct DIEFFECT {
  uint32_t dwSize = 56;
  uint32_t dwFlags = 0;
  uint32_t dwDuration = 0;  // microseconds; INFINITE
  uint32_t dwSamplePeriod = 0;
  uint32_t dwGain = DI_FFNOMINALMAX;
  uint32_t dwTriggerButton = DIEB_NOTRIGGER;
  uint32_t dwTriggerRepeatInterval = 0;
  uint32_t cAxes = 0;
  const uint32_t* rgdwAxes = nullptr;
  const int32_t* rglDirection = nullptr;
  const void* lpEnvelope = nullptr;
  uint32_t cbTypeSpecificParams = 0;
  const void* lpvTypeSpecificParams = nullptr;
  uint32_t dwStartDelay = 0;
};
// Only GUID_ConstantForce with a DICONSTANTFORCE, on a controller with force feedback.
Hresult CreateEffect(Hdevice device, const Guid& type, const DIEFFECT* effect, Heffect* out);
// Plays the effect `iterations` times (INFINITE: until stopped). A rumble plays with both
// motors at the magnitude times the gain, 10000 giving full strength (65535).
Hresult StartEffect(Heffect effect, uint32_t iterations, unsigned flags);
// Stops the effect and frees it.
void ReleaseEffect(Heffect effect);

// Devices and effects alive (for tests).
int LiveInputDevices();
int LiveEffects();

}  // namespace plat

// The speed test's main routine: the set-up of the scene and of the settings dialog
// "Tolvarine", then the endless frame loop that draws the scene in every camera view, shows
// the dialog, animates the scene and acts on at most one dialog event per pass.
#include "speedtest/main_routine.h"

#include <cstdint>

#include "core/math_random.h"
#include "core/string_funcs.h"
#include "gfx2d/fonts.h"
#include "gfx2d/primitives.h"
#include "gfx2d/render_state.h"
#include "gfx2d/sprite_store.h"
#include "gfx3d/engine3d.h"
#include "gfx3d/render3d.h"
#include "kzgui/layout.h"
#include "kzgui/properties.h"
#include "kzgui/records.h"
#include "kzgui/widgets.h"
#include "shell/frame.h"
#include "speedtest/program.h"
#include "speedtest/texts.h"

namespace {

// The cel-shading ramp.
const double kShadingRamp[16] = {0.3, 0.6, 0.6, 0.6, 0.6, 0.6, 0.6, 0.7,
                                 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0};

// Replaces the table's contents with n entries copied from texts, index for index; texts must hold
// at least n items.
void FillTable(RtArray<RtString>& table, const LiteralView* texts, int32_t n) {
  table.Allocate(n, 0, 0, 0);
  for (int32_t i = 0; i < n; ++i) table.At(i) = texts[i];
}

// Reads a widget property as a number and truncates it toward zero, for counts, indices and
// selections.
int32_t Integer(LiteralView id, LiteralView property) { return int32_t(KZgui_get(id, property)); }

// Numeric properties go to the dialog as text, so the value is turned into a runtime string first.
void SetNumber(LiteralView id, LiteralView property, double value) {
  KZgui_set(id, property, RtString(value));
}

void SetCaption(LiteralView id, const RtString& text) { KZgui_set(id, st::kText, text); }

// Any non-zero flag ticks the box; the property always receives exactly 1 or 0.
void SetTicked(LiteralView id, double flag) {
  KZgui_set(id, st::kSelect, RtString(flag != 0 ? 1 : 0));
}

// MINVAL, MAXVAL and STEP of the sliders that place the light and the camera.
void SetPositionRange(LiteralView id) {
  SetNumber(id, st::kMinVal, -512);
  SetNumber(id, st::kMaxVal, 512);
  SetNumber(id, st::kStep, 0.1);
}

// Adds the widgets in the same order as their ids are listed in st::kPages, each followed by its
// property settings, and starts every control from the state's current value so the first frame
// and the dialog agree. The dialog spans the screen width and is 174 high.
void BuildDialog(SpeedTestState& s) {
  // Four buttons share one row: on a 640-wide screen each gets 640 / 4 - 4 = 156, so the four take
  // 624 of the 640.
  const int32_t w = s.screenW, quarter = s.screenW / 4 - 4;
  KZgui_push_dialog(0, 0, w, 174, 0);
  SetNumber(st::kEmpty, st::kMoveable, 1);
  SetNumber(st::kEmpty, st::kScaleable, 1);
  KZgui_set(st::kEmpty, st::kText, st::kTitle);
  KZgui_add_tab(st::kIdTab, st::kPages, 0);

  KZgui_add_widget(st::kIdF, st::kFpsCaption, 0, 0);
  KZgui_add_widget(st::kIdFps, st::kZeroCaption, 64, 0);
  KZgui_add_widget(st::kIdA, st::kAmountCaption, 56, 0);
  // The amount slider starts at 5, matching the five objects set_up_speed_test adds; the "a2"
  // caption beside it shows the same number, and set_object_count keeps that caption current
  // later.
  KZgui_add_slider(st::kIdAmount, 5, 64, 0);
  SetNumber(st::kIdAmount, st::kMinVal, 1);
  SetNumber(st::kIdAmount, st::kMaxVal, 1000);
  KZgui_add_widget(st::kIdA2, RtString(5), 32, 0);
  KZgui_add_checkbox(st::kIdSt, st::kScrollTexture, 138, 0);
  SetTicked(st::kIdSt, s.scrollTexture);
  KZgui_add_checkbox(st::kIdScale, st::kScaleObjects, 138, 0);
  SetTicked(st::kIdScale, s.scaleObjects);
  KZgui_add_checkbox(st::kIdAxis, st::kShowAxis, 138, 0);
  SetTicked(st::kIdAxis, s.showAxis);
  KZgui_add_checkbox(st::kIdSm, st::kSphereMap, 138, 0);
  SetTicked(st::kIdSm, s.sphereMap);
  KZgui_add_checkbox(st::kIdRoc, st::kRotateCamera, 140, 0);
  SetTicked(st::kIdRoc, s.rotateCamera);

  // Built from the count and kCameras with the same expression HandleEvent uses after each click,
  // so both captions agree.
  KZgui_add_button(st::kIdCam, s.cameras + st::kCameras, quarter, 0);
  // These captions come from the tables set_up_speed_test fills, so BuildDialog must run after
  // FillTable; each index is the current mode.
  KZgui_add_button(st::kIdCullm, s.cullCaptions.At(s.cull), quarter, 0);
  KZgui_add_button(st::kIdNorm, s.normalCaptions.At(s.normalMode), quarter, 0);
  KZgui_add_button(st::kIdSurf, s.meshNames.At(s.testObject), quarter, 0);
  KZgui_add_widget(st::kIdD1, st::kDistCaption, 48, 0);
  // The range 1 to 1536 bounds the far plane passed to Begin3DMode; the minimum of 1 keeps it
  // beyond the 0.1 near plane.
  KZgui_add_slider(st::kIdMdist, s.viewDistance, 200, 0);
  SetNumber(st::kIdMdist, st::kMinVal, 1);
  SetNumber(st::kIdMdist, st::kMaxVal, 1536);
  SetNumber(st::kIdMdist, st::kStep, 0.1);
  KZgui_add_widget(st::kIdD1a, RtString(s.viewDistance), 48, 0);
  KZgui_add_widget(st::kIdA3, st::kFovCaption, 48, 0);
  KZgui_add_slider(st::kIdAng, s.fieldOfView, 200, 0);
  SetNumber(st::kIdAng, st::kMinVal, -359);
  SetNumber(st::kIdAng, st::kMaxVal, 359);
  SetNumber(st::kIdAng, st::kStep, 0.1);
  KZgui_add_widget(st::kIdA3a, RtString(s.fieldOfView), 48, 0);

  KZgui_add_checkbox(st::kIdZ, st::kZBuffer, 128, 0);
  SetTicked(st::kIdZ, s.zBuffer);

  // The radio's selection index is the fog type draw_camera_view switches on: 0 none, 1
  // exponential using the density, 2 linear between near and far.
  KZgui_add_radio(st::kIdFType, st::kFogItems, w - 8);
  SetNumber(st::kIdFType, st::kSelect, s.fogType);
  KZgui_add_widget(st::kIdD2, st::kFogDensity, 100, 0);
  KZgui_add_slider(st::kIdFDensity, s.fogDensity, 128, 0);
  SetNumber(st::kIdFDensity, st::kStep, 0.001);
  SetNumber(st::kIdFDensity, st::kMinVal, 0);
  SetNumber(st::kIdFDensity, st::kMaxVal, 1);
  // Shown with three decimals to match the 0.001 step; HandleEvent rewrites these captions with
  // the same format.
  KZgui_add_widget(st::kIdD2a, FormatNumber(6, 3, s.fogDensity), 48, 0);
  KZgui_add_widget(st::kIdD3, st::kFogNear, 100, 0);
  KZgui_add_slider(st::kIdFNear, s.fogNear, 128, 0);
  SetNumber(st::kIdFNear, st::kMinVal, 0);
  SetNumber(st::kIdFNear, st::kMaxVal, 1000);
  SetNumber(st::kIdFNear, st::kStep, 0.001);
  KZgui_add_widget(st::kIdD3a, FormatNumber(6, 3, s.fogNear), 48, 0);
  KZgui_add_widget(st::kIdD4, st::kFogFar, 100, 0);
  KZgui_add_slider(st::kIdFFar, s.fogFar, 128, 0);
  SetNumber(st::kIdFFar, st::kMinVal, 0);
  SetNumber(st::kIdFFar, st::kMaxVal, 1000);
  SetNumber(st::kIdFFar, st::kStep, 0.001);
  KZgui_add_widget(st::kIdD4a, FormatNumber(6, 3, s.fogFar), 48, 0);

  // The selection index is LightSettings::mode, in the order of kLightItems and of SetUpLight's
  // cases.
  KZgui_add_radio(st::kIdLight, st::kLightItems, w - 8);
  SetNumber(st::kIdLight, st::kSelect, s.light.mode);
  KZgui_add_widget(st::kIdD5, st::kSpotCutoff, 100, 0);
  KZgui_add_slider(st::kIdSpotCutoff, s.light.cutoff, 100, 16);
  SetNumber(st::kIdSpotCutoff, st::kMinVal, 1);
  SetNumber(st::kIdSpotCutoff, st::kMaxVal, 360);
  SetNumber(st::kIdSpotCutoff, st::kStep, 0.01);
  KZgui_add_checkbox(st::kIdRol, st::kRotateLight, 140, 0);
  SetTicked(st::kIdRol, s.rotateLight);

  // Each group pairs three slider ids with their starting values; HandleEvent's slider table lists
  // the same ids against the same state fields, so the two must stay in step. The camera DX, DY
  // and DZ sliders hold the look-at target, not a direction.
  const struct {
    const LiteralView* ids[3];
    double values[3];
  } groups[] = {
      {{&st::kIdLightX, &st::kIdLightY, &st::kIdLightZ}, {s.light.x, s.light.y, s.light.z}},
      {{&st::kIdLightDX, &st::kIdLightDY, &st::kIdLightDZ}, {s.light.dx, s.light.dy, s.light.dz}},
      {{&st::kIdCameraX, &st::kIdCameraY, &st::kIdCameraZ}, {s.cameraX, s.cameraY, s.cameraZ}},
      {{&st::kIdCameraDX, &st::kIdCameraDY, &st::kIdCameraDZ},
       {s.targetX, s.targetY, s.targetZ}},
  };
  for (const auto& g : groups) {
    // Each slider spans w - 8 and starts at the state's value; the range -512 to 512 is then set
    // on all three.
    for (int i = 0; i < 3; ++i) KZgui_add_slider(*g.ids[i], g.values[i], w - 8, 16);
    for (const LiteralView* id : g.ids) SetPositionRange(*id);
  }
}

}  // namespace

// Order matters: the caption tables must be filled before BuildDialog reads them, the screen size
// before views and dialog are laid out, and the floor sprite must be loaded before its size is
// read. That size later bounds scrollOffset in Animate. The test object is loaded last with old
// slot -1, so no slot is emptied first.
void set_up_speed_test(SpeedTestState& s) {
  init_global_values();
  FillTable(s.cullCaptions, st::kCullCaptions, 3);
  FillTable(s.normalCaptions, st::kNormalCaptions, 3);
  FillTable(s.meshNames, st::kMeshNames, 12);
  FillTable(s.textureNames, st::kTextureNames, 12);
  QueryScreenSize(s.screenW, s.screenH);
  RtArray<double> ramp;
  ramp.FillFrom(16, kShadingRamp);
  SetShadingRamp(ramp);
  LoadFontFile(st::kFontFile, 0);
  SelectFont(0);
  SelectMipmappedTextures(1);
  // Object slots 0 (floor) and 1 (sky box) are taken here, so FindFreeObjectSlot cannot return
  // them for the test object. Sprites: 0 floor, 1 test texture, 2 and 3 normal maps, 9 bump-mode
  // floor, 10 sky box.
  LoadObjectFile(st::kFloorFile, 0);
  LoadObjectFile(st::kSkyboxFile, 1);
  LoadSpriteFile(st::kFloorTexture, 0);
  LoadSpriteAsNormalMap(st::kObjectBumpMap, 2);
  LoadSpriteAsNormalMap(st::kFloorBumpMap, 3);
  LoadSpriteFile(st::kBumpFloorTexture, 9);
  LoadSpriteFile(st::kSkyboxTexture, 10);
  QuerySpriteSize(0, s.floorTextureW, s.floorTextureH);
  // Five objects, matching the amount slider's start of 5.
  for (int i = 0; i < 5; ++i) add_scene_object(s.objects);
  layout_camera_views(s.views, s.cameras, s.screenW, s.screenH);
  // A target of 60 frames per second gives a frame time of 1000 / 60, about 16.67 ms.
  frame_timer_init(s.timer, 60);
  // The first pass animates nothing; RunPass sets the factor from the timer at the end of each
  // pass.
  s.speedFactor = 0;
  BuildDialog(s);
  s.testSlot = load_test_object(s.meshNames.At(s.testObject), s.textureNames.At(s.testObject), -1);
}

// Draws the sky box first, then the floor, the light line, the objects and the axis, all through
// the one camera set for this view.
void draw_camera_view(SpeedTestState& s, const CameraView& v) {
  SetViewportRect(v.x, v.y, v.width, v.height);
  Begin3DMode(0.1, s.viewDistance, s.fieldOfView);
  // Cel-shading mode 3 forces culling mode 1 whatever the dialog's cull setting.
  SetFaceCulling(s.light.mode == 3 ? 1 : s.cull);
  SetObjectNormalMode(s.normalMode);
  SetDepthTest(s.zBuffer);
  // Type 0 passes colour -1 to switch fog off; type 1 uses the density only, type 2 near and far
  // only, both in the view's own colour.
  switch (s.fogType) {
    case 0: ConfigureFog(-1, 0, 0, 0); break;
    case 1: ConfigureFog(v.colour, 1, s.fogDensity, 0); break;
    case 2: ConfigureFog(v.colour, 0, s.fogNear, s.fogFar); break;
    default: break;
  }
  // Rotating cameras orbit at radius 450 and height 120, looking at the point on the unit circle
  // at height 100 in the same direction; angle 0 puts the eye at (450, 120, 0) looking at (1, 100,
  // 0).
  if (s.rotateCamera == 1) {
    const double c = CosDeg(v.angle), n = SinDeg(v.angle);
    SetCameraLookAt(c * 450, 120, n * 450, c, 100, n);
  } else {
    SetCameraLookAt(s.cameraX, s.cameraY, s.cameraZ, s.targetX, s.targetY, s.targetZ);
  }
  // Identity placement with zero rotations about x, y and z, so the sky box, object 1 with sprite
  // 10, sits unmoved.
  SetTranslation(0, 0, 0);
  AddRotation(0, 1, 0, 0);
  AddRotation(0, 0, 1, 0);
  AddRotation(0, 0, 0, 1);
  SetObjectTextures(10, -1);
  DrawObjectFrame(1, -1);
  // Clearing depth after the sky box keeps it from ever hiding the floor and objects drawn next.
  ClearDepthBuffer();
  SetTranslation(0, 0, 0);
  AddRotation(0, 1, 0, 0);
  AddRotation(0, 0, 1, 0);
  AddRotation(0, 0, 0, 1);
  SetTextureOffset3D(s.scrollOffset, s.scrollOffset);
  // Bump-map mode draws the floor with sprite 9 plus normal map 3; every other mode uses sprite 0
  // alone.
  if (s.light.mode == 2) SetObjectTextures(9, 3);
  else SetObjectTextures(0, -1);
  DrawObjectFrame(0, -1);
  // A line from the light's position to its direction point marks the light in the scene.
  DrawLine3D(s.light.x, s.light.y, s.light.z, s.light.dx, s.light.dy, s.light.dz, 4, 255);
  draw_scene_objects(s.objects, s.testSlot, s.light, s.sphereMap, 1);
  // Shadow mode 4 draws the objects a second time with pass 2, which SetUpLight gives its own
  // light set-up.
  if (s.light.mode == 4) draw_scene_objects(s.objects, s.testSlot, s.light, s.sphereMap, 2);
  if (s.showAxis == 1) DrawAxisArrows(0, 16, 0);
}

namespace {

// Every change scales with the speed factor f, so motion per second stays the same at any frame
// rate: at 30 frames per second f is about 2, and each step is twice its size at 60.
void Animate(SpeedTestState& s) {
  const double f = s.speedFactor;
  animate_scene_objects(s.objects, f, s.scaleObjects);
  if (s.rotateCamera == 1) {
    for (int32_t i = 0; i < s.views.Extent(0); ++i) {
      double& a = s.views.At(i).angle;
      // The angle wraps at 359: 358.9 + 0.2 = 359.1 becomes 0, not 0.1.
      a += f * 0.2;
      if (a >= 359) a = 0;
    }
  }
  // scrollTexture is 0 or 1 here, so it switches scrolling on and off without a branch.
  s.scrollOffset += f * 0.001 * s.scrollTexture;
  // Resets once the offset reaches the larger floor texture side, e.g. 128 for a 128 by 64
  // texture.
  if (s.scrollOffset >= Max(s.floorTextureW, s.floorTextureH)) s.scrollOffset = 0;
  if (s.rotateLight == 1) {
    // The light circles the y axis at radius 300 and its direction point follows its position, so
    // dx and dz equal x and z; y and dy keep the values the sliders gave them.
    s.light.x = SinDeg(s.lightAngle) * 300;
    s.light.z = CosDeg(s.lightAngle) * 300;
    s.light.dx = s.light.x;
    s.light.dz = s.light.z;
    s.lightAngle += f * 0.1;
    if (s.lightAngle >= 360) s.lightAngle = 0;
  }
}

// A non-zero CLICKED property marks the widget as changed in this pass.
bool Clicked(LiteralView id) { return KZgui_get(id, st::kClicked) != 0; }
// The slider's value is read back through its TEXT property as a number.
double Value(LiteralView id) { return KZgui_get(id, st::kText); }
int32_t Selection(LiteralView id) { return Integer(id, st::kSelect); }
// Any non-zero flag becomes 0, and 0 becomes 1.
int32_t Flipped(int32_t flag) { return flag == 0 ? 1 : 0; }

// The first clicked widget of the event table, in table order.
void HandleEvent(SpeedTestState& s) {
  // Only the first clicked widget in this chain is acted on in a pass; the amount slider's value
  // is truncated to a whole count.
  if (Clicked(st::kIdAmount)) {
    set_object_count(s, Integer(st::kIdAmount, st::kText));
  } else if (Clicked(st::kIdCam)) {
    // Cycles 1, 2, 3, 4, then back to 1; the views are laid out anew, each with a new random
    // angle.
    s.cameras = s.cameras + 1 == 5 ? 1 : s.cameras + 1;
    layout_camera_views(s.views, s.cameras, s.screenW, s.screenH);
    SetCaption(st::kIdCam, s.cameras + st::kCameras);
  } else if (Clicked(st::kIdCullm)) {
    // Cull and normal modes cycle 0, 1, 2, indexing their three captions.
    s.cull = s.cull + 1 == 3 ? 0 : s.cull + 1;
    SetCaption(st::kIdCullm, s.cullCaptions.At(s.cull));
  } else if (Clicked(st::kIdNorm)) {
    s.normalMode = s.normalMode + 1 == 3 ? 0 : s.normalMode + 1;
    SetCaption(st::kIdNorm, s.normalCaptions.At(s.normalMode));
  } else if (Clicked(st::kIdSurf)) {
    // Steps through all twelve meshes, wrapping to 0; the texture with the same index is loaded
    // with it. The old slot is passed so it is emptied first, and a failed load leaves testSlot at
    // -1, which draw_scene_objects treats as nothing to draw.
    ++s.testObject;
    if (s.testObject == s.meshNames.Extent(0)) s.testObject = 0;
    s.testSlot = load_test_object(s.meshNames.At(s.testObject), s.textureNames.At(s.testObject),
                                  s.testSlot);
    SetCaption(st::kIdSurf, s.meshNames.At(s.testObject));
  } else if (Clicked(st::kIdMdist)) {
    // The view distance becomes the far plane of every view from the next frame on.
    s.viewDistance = Value(st::kIdMdist);
    SetCaption(st::kIdD1a, RtString(s.viewDistance));
  } else if (Clicked(st::kIdAng)) {
    s.fieldOfView = Value(st::kIdAng);
    SetCaption(st::kIdA3a, RtString(s.fieldOfView));
  } else if (Clicked(st::kIdZ)) {
    s.zBuffer = Selection(st::kIdZ);
  } else if (Clicked(st::kIdFType)) {
    s.fogType = Selection(st::kIdFType);
  } else if (Clicked(st::kIdFDensity)) {
    s.fogDensity = Value(st::kIdFDensity);
    SetCaption(st::kIdD2a, FormatNumber(6, 3, s.fogDensity));
  } else if (Clicked(st::kIdFNear)) {
    s.fogNear = Value(st::kIdFNear);
    SetCaption(st::kIdD3a, FormatNumber(6, 3, s.fogNear));
  } else if (Clicked(st::kIdFFar)) {
    s.fogFar = Value(st::kIdFFar);
    SetCaption(st::kIdD4a, FormatNumber(6, 3, s.fogFar));
  } else if (Clicked(st::kIdSpotCutoff)) {
    s.light.cutoff = Value(st::kIdSpotCutoff);
  } else if (Clicked(st::kIdSt)) {
    // 1 - x swaps 0 and 1, so these flags stay 0 or 1 as long as they start there.
    s.scrollTexture = 1 - s.scrollTexture;
  } else if (Clicked(st::kIdScale)) {
    s.scaleObjects = 1 - s.scaleObjects;
  } else if (Clicked(st::kIdAxis)) {
    s.showAxis = Flipped(s.showAxis);
  } else if (Clicked(st::kIdSm)) {
    s.sphereMap = Flipped(s.sphereMap);
  } else if (Clicked(st::kIdLight)) {
    s.light.mode = Selection(st::kIdLight);
  } else if (Clicked(st::kIdRoc)) {
    s.rotateCamera = Flipped(s.rotateCamera);
  } else if (Clicked(st::kIdRol)) {
    s.rotateLight = Flipped(s.rotateLight);
  } else {
    // Light and camera sliders are checked last, in table order; the camera DX, DY and DZ sliders
    // feed the look-at target.
    const struct {
      const LiteralView* id;
      double* value;
    } sliders[] = {
        {&st::kIdLightX, &s.light.x},    {&st::kIdLightY, &s.light.y},
        {&st::kIdLightZ, &s.light.z},    {&st::kIdLightDX, &s.light.dx},
        {&st::kIdLightDY, &s.light.dy},  {&st::kIdLightDZ, &s.light.dz},
        {&st::kIdCameraX, &s.cameraX},   {&st::kIdCameraY, &s.cameraY},
        {&st::kIdCameraZ, &s.cameraZ},   {&st::kIdCameraDX, &s.targetX},
        {&st::kIdCameraDY, &s.targetY},  {&st::kIdCameraDZ, &s.targetZ},
    };
    // The break keeps to the one-event-per-pass rule inside the table as well.
    for (const auto& slider : sliders) {
      if (Clicked(*slider.id)) {
        *slider.value = Value(*slider.id);
        break;
      }
    }
  }
}

// One frame: every view is drawn, 3D mode ended and the viewport reset before the dialog is shown
// and the screen presented; only then is the scene advanced and the dialog read, so an event shows
// in the next frame. The speed factor is taken last so that it measures this whole pass.
void RunPass(SpeedTestState& s) {
  SetTextureSmoothing(0);
  for (int32_t i = 0; i < s.views.Extent(0); ++i) draw_camera_view(s, s.views.At(i));
  End3DMode();
  SetViewportRect(0, 0, 0, 0);
  KZshow(0);
  showscreen();
  Animate(s);
  // Shows the rate of the last complete one-second window with two decimals.
  SetCaption(st::kIdFps, FormatNumber(6, 2, frame_timer_fps(s.timer)));
  HandleEvent(s);
  s.speedFactor = frame_timer_update(s.timer);
}

}  // namespace

// Shrinking keeps the first n objects; growing appends fresh random ones; n of 0 empties the list.
// The caption always shows n.
void set_object_count(SpeedTestState& s, int32_t n) {
  SetCaption(st::kIdA2, RtString(n));
  if (s.objects.Extent(0) > n) s.objects.ResizeKeep(n, 0, 0, 0);
  else
    while (s.objects.Extent(0) < n) add_scene_object(s.objects);
}

void run_main_program() {
  SpeedTestState s;
  set_up_speed_test(s);
  for (;;) RunPass(s);
}

/*
 * Moves the swarm of test objects towards negative z, respawning each at a random place once it
 * passes z = -512, and draws them with the light mode's set-up. Camera views are laid out as tiles
 * of the screen. The frame timer turns the clock time between updates into a speed factor of about
 * 1 per target frame, which every animation step multiplies by; pausing records the clock so that
 * resuming can shift the last reading past the pause.
 */
#include "speedtest/scene.h"

#include "core/math_random.h"
#include "gfx2d/sprite_store.h"
#include "gfx3d/engine3d.h"
#include "gfx3d/render3d.h"
#include "shell/frame.h"
#include "speedtest/texts.h"

namespace {

constexpr double kFarZ = -512;

// One axis of the size pulse.
void Pulse(double& scale, double& direction, double step) {
  // Clamped to 0.1 through 5, with the direction reversed at either end: scale 4.98, step 0.05 and
  // direction 1 give 5.03, so scale becomes 5 and direction -1. Direction 0 leaves the scale as it
  // is.
  const double s = scale + step * direction;
  if (s <= 0.1) {
    scale = 0.1;
    direction = -direction;
  } else if (s >= 5) {
    scale = 5;
    direction = -direction;
  } else {
    scale = s;
  }
}

// Modes 1 to 3 share the light's place, direction and cutoff, differing only in the first two
// arguments; mode 4 uses a 360-degree cutoff and sets a light only for passes 1 and 2.
void SetUpLight(const LightSettings& l, int32_t pass) {
  switch (l.mode) {
    case 0:
      SetLightFromCamera(0, 0xFFFFFF);
      break;
    case 1:
      SetLightSource(0, 0x00FFFF, l.x, l.y, l.z, l.dx, l.dy, l.dz, l.cutoff);
      break;
    case 2:
      SetLightSource(-1, 0x00FFFF, l.x, l.y, l.z, l.dx, l.dy, l.dz, l.cutoff);
      break;
    case 3:
      SetLightSource(-2, 0, l.x, l.y, l.z, l.dx, l.dy, l.dz, l.cutoff);
      break;
    case 4:
      if (pass == 1) SetLightSource(0, 0x80FFFF, l.x, l.y, l.z, l.dx, l.dy, l.dz, 360);
      else if (pass == 2) SetLightSource(-3, 0x400000, l.x, l.y, l.z, l.dx, l.dy, l.dz, 360);
      break;
    case 5:
      SetLightSource(0, 0, 0, 40, 0, 0, 0, 0, 0);
      break;
    default:
      break;
  }
}

void AppendView(RtArray<CameraView>& views, int32_t x, int32_t y, int32_t w, int32_t h,
                int32_t colour) {
  CameraView v;
  v.x = x;
  v.y = y;
  v.width = w;
  v.height = h;
  // Each new view starts at its own random angle, so rotating cameras in several views show
  // different sides.
  v.angle = RandomInt(359);
  v.colour = colour;
  views.Push(v);
}

}  // namespace

int32_t respawn_scene_object(SceneObject& o) {
  o.x = RandomInt(512) - 256;
  o.y = RandomInt(512) + 48;
  o.z = RandomInt(1024) - 512;
  o.rotationX = RandomInt(359);
  o.rotationY = RandomInt(359);
  o.rotationZ = RandomInt(359);
  o.spinX = RandomInt(3) / 10.0;
  o.spinY = RandomInt(3) / 10.0;
  o.spinZ = RandomInt(3) / 10.0;
  o.pulseX = RandomInt(2) - 1;
  o.pulseY = RandomInt(2) - 1;
  o.pulseZ = RandomInt(2) - 1;
  o.speed = (RandomInt(10) + 1) / 10.0;
  o.scaleX = o.scaleY = o.scaleZ = 1.0;
  return 0;
}

int32_t add_scene_object(RtArray<SceneObject>& objects) {
  SceneObject o{};
  respawn_scene_object(o);
  objects.Push(o);
  return 0;
}

// p is the dialog's scale flag; the pulse step is p * f * 0.1, e.g. 0.1 per axis at f = 1.
int32_t animate_scene_objects(RtArray<SceneObject>& objects, double f, double p) {
  for (int32_t i = 0, n = objects.Extent(0); i < n; ++i) {
    SceneObject& o = objects.At(i);
    o.z -= f * o.speed;
    o.rotationX += f * o.spinX;
    o.rotationY += f * o.spinY;
    o.rotationZ += f * o.spinZ;
    if (p != 0) {
      Pulse(o.scaleX, o.pulseX, p * f * 0.1);
      Pulse(o.scaleY, o.pulseY, p * f * 0.1);
      Pulse(o.scaleZ, o.pulseZ, p * f * 0.1);
    }
    // The object is respawned in place and keeps its index in the array.
    if (o.z < kFarZ) {
      respawn_scene_object(o);
      n = objects.Extent(0);
    }
  }
  return 0;
}

int32_t draw_scene_objects(RtArray<SceneObject>& objects, int32_t slot, const LightSettings& light,
                           int32_t sphere_map, int32_t pass) {
  // The light is set even when there is no test object to draw.
  SetUpLight(light, pass);
  if (slot < 0) return 0;  // no free slot was found for the test object
  // Bump-map mode adds sprite 2, the object normal map loaded at set-up, as second texture; other
  // modes pass -1.
  const int32_t second = light.mode == 2 ? 2 : -1;
  for (int32_t i = 0; i < objects.Extent(0); ++i) {
    const SceneObject& o = objects.At(i);
    SetEnvironmentMapping(sphere_map);
    SetTranslation(o.x, o.y, o.z);
    SetScaling(o.scaleX, o.scaleY, o.scaleZ);
    AddRotation(o.rotationX, 1, 0, 0);
    AddRotation(o.rotationY, 0, 1, 0);
    AddRotation(o.rotationZ, 0, 0, 1);
    SetObjectTextures(1, second);
    DrawObjectFrame(slot, 0);
  }
  return 0;
}

// Emptying the old slot before the search lets the search hand back that same slot. When no slot
// is free nothing is loaded, not even the texture.
int32_t load_test_object(const RtString& mesh, const RtString& texture, int32_t old_slot) {
  if (old_slot >= 0) LoadObjectFile(RtString(st::kNoFile), old_slot);
  const int32_t slot = FindFreeObjectSlot();
  if (slot < 0) return -1;
  LoadSpriteFile(st::kMediaFolder + texture + st::kPngSuffix, 1);
  LoadObjectFile(st::kMediaFolderMesh + mesh + st::kKzdSuffix, slot);
  return slot;
}

int32_t layout_camera_views(RtArray<CameraView>& views, int32_t cameras, int32_t w, int32_t h) {
  // The list is emptied first, so each call replaces the views rather than adding to them.
  views.Allocate(0, 0, 0, 0);
  switch (cameras) {
    case 1:
      // Each tile is one pixel short of its cell: two cameras on 640 by 480 give tiles at x 0 and
      // 320, each 319 by 479.
      AppendView(views, 0, 0, w - 1, h - 1, 0x7F7F7F);
      break;
    case 2: {
      const int32_t cw = w / 2;
      AppendView(views, 0, 0, cw - 1, h - 1, 0xFF0000);
      AppendView(views, cw, 0, cw - 1, h - 1, 0xFFFF00);
      break;
    }
    case 3: {
      const int32_t cw = w / 3;
      AppendView(views, 0, 0, cw - 1, h - 1, 0x0000FF);
      AppendView(views, cw, 0, cw - 1, h - 1, 0xFF00FF);
      AppendView(views, 2 * cw, 0, cw - 1, h - 1, 0x00FF00);
      break;
    }
    case 4: {
      const int32_t cw = w / 2, ch = h / 2;
      AppendView(views, 0, 0, cw - 1, ch - 1, 0x0000FF);
      AppendView(views, 0, ch, cw - 1, ch - 1, 0x00FFFF);
      AppendView(views, cw, 0, cw - 1, ch - 1, 0xFF00FF);
      AppendView(views, cw, ch, cw - 1, ch - 1, 0xFFFF00);
      break;
    }
    default:
      break;
  }
  return 0;
}

// previous 0 marks that no update has happened yet, so the first update returns factor 1.
int32_t frame_timer_init(FrameTimer& t, int32_t rate) {
  t.fps = 0;
  t.frames = 0;
  t.pausedAt = 0;
  t.factor = 1.0;
  t.frameTime = 1000.0 / rate;
  t.previous = 0;
  t.windowStart = 0;
  return 1;
}

// Two updates 33 ms apart with a 16.67 ms frame time give 33 / 16.67, about 1.98. Equal clock
// readings would give factor 0, so the thread sleeps 1 ms and counts 1 ms instead.
double frame_timer_update(FrameTimer& t) {
  // While paused, the frame is neither timed nor counted.
  if (t.pausedAt != 0) return 0;
  double now = GetMsSinceStart();
  double factor = 1.0;
  if (t.previous == 0) {
    t.windowStart = now;
  } else {
    double elapsed = now - t.previous;
    if (elapsed == 0) {
      SleepMs(1);
      elapsed = 1;
      now += 1;
    }
    factor = elapsed / t.frameTime;
  }
  t.factor = factor;
  t.previous = now;
  t.frames += 1;
  const double window = now - t.windowStart;
  if (window >= 1000) {
    // Frames over the window in seconds: 61 updates in 1010 ms give 61 / 1.01, about 60.4.
    t.fps = t.frames / (window / 1000);
    t.windowStart = now;
    t.frames = 0;
  }
  return factor;
}

// A second pause keeps the first pause time. Resuming moves previous forward by the paused span
// and then runs one update, so the next factor covers only running time.
int32_t frame_timer_pause(FrameTimer& t, int32_t mode) {
  if (mode == 1) {
    if (t.pausedAt == 0) {
      t.pausedAt = GetMsSinceStart();
      t.fps = 0;
      t.factor = 0;
    }
    return 0;
  }
  if (t.pausedAt != 0) {
    if (t.previous != 0) t.previous += GetMsSinceStart() - t.pausedAt;
    t.pausedAt = 0;
    frame_timer_update(t);
  }
  return 0;
}

double frame_timer_fps(const FrameTimer& t) { return t.fps; }

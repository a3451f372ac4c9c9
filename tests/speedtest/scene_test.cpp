// The scene's parts on their own: the respawn and the animation step of the test objects, the
// camera view layouts, the frame timer on a fake clock, and with a real GL context the light of
// every light mode, the drawing of the objects and the loading of test objects.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/error_state.h"
#include "core/math_random.h"
#include "gfx2d/sprite_store.h"
#include "gfx3d/engine3d.h"
#include "gfx3d/render3d.h"
#include "speedtest/scene.h"
#include "tests/gfx3d/render_fixture.h"
#include "tests/shell/fake_clock.h"

namespace {

SceneObject Object(double z, double speed, double scale = 1, double pulse = 0) {
  SceneObject o{};
  o.z = z;
  o.speed = speed;
  o.spinX = 0.1, o.spinY = 0.2, o.spinZ = 0.3;
  o.scaleX = o.scaleY = o.scaleZ = scale;
  o.pulseX = o.pulseY = o.pulseZ = pulse;
  return o;
}

}  // namespace

TEST(SceneObjects, RespawnDrawsThirteenNumbersInItsOrder) {
  SeedRandom(1234);
  int r[13];
  const int limits[13] = {512, 512, 1024, 359, 359, 359, 3, 3, 3, 2, 2, 2, 10};
  for (int i = 0; i < 13; ++i) r[i] = RandomInt(limits[i]);
  SeedRandom(1234);
  SceneObject o{};
  o.scaleX = 7;
  EXPECT_EQ(respawn_scene_object(o), 0);
  EXPECT_EQ(o.x, r[0] - 256);
  EXPECT_EQ(o.y, r[1] + 48);
  EXPECT_EQ(o.z, r[2] - 512);
  EXPECT_EQ(o.rotationX, r[3]);
  EXPECT_EQ(o.rotationY, r[4]);
  EXPECT_EQ(o.rotationZ, r[5]);
  EXPECT_EQ(o.spinX, r[6] / 10.0);
  EXPECT_EQ(o.spinY, r[7] / 10.0);
  EXPECT_EQ(o.spinZ, r[8] / 10.0);
  EXPECT_EQ(o.pulseX, r[9] - 1);
  EXPECT_EQ(o.pulseY, r[10] - 1);
  EXPECT_EQ(o.pulseZ, r[11] - 1);
  EXPECT_EQ(o.speed, (r[12] + 1) / 10.0);
  EXPECT_EQ(o.scaleX, 1.0);
  EXPECT_EQ(o.scaleY, 1.0);
  EXPECT_EQ(o.scaleZ, 1.0);

  // Over many respawns every field stays in its range.
  for (int i = 0; i < 2000; ++i) {
    respawn_scene_object(o);
    ASSERT_TRUE(o.x >= -256 && o.x <= 256 && o.y >= 48 && o.y <= 560 && o.z >= -512 &&
                o.z <= 512);
    ASSERT_TRUE(o.rotationX >= 0 && o.rotationX <= 359 && o.spinZ >= 0 && o.spinZ <= 0.3);
    ASSERT_TRUE(o.pulseY >= -1 && o.pulseY <= 1 && o.speed >= 0.1 && o.speed <= 1.1);
  }

  RtArray<SceneObject> list;
  add_scene_object(list);
  add_scene_object(list);
  ASSERT_EQ(list.Extent(0), 2);
  EXPECT_EQ(list.At(1).scaleZ, 1.0);
}

TEST(SceneObjects, AnimationStepMovesSpinsPulsesAndRespawns) {
  struct Case {
    const char* what;
    SceneObject start;
    double factor, pulse;
    double z, rotationX, scale, direction;
  } cases[] = {
      {"still at factor 0", Object(100, 1, 2, 1), 0, 1, 100, 0, 2, 1},
      {"no pulse", Object(100, 0.5, 2, 1), 2, 0, 99, 0.2, 2, 1},
      {"pulse up", Object(0, 1, 1, 1), 1, 1, -1, 0.1, 1.1, 1},
      {"pulse down", Object(0, 1, 1, -1), 1, 1, -1, 0.1, 0.9, -1},
      {"the pulse scales the step", Object(0, 1, 1, 1), 1, 0.5, -1, 0.1, 1.05, 1},
      {"clamped at 5", Object(0, 1, 4.95, 1), 1, 1, -1, 0.1, 5, -1},
      {"clamped at 0.1", Object(0, 1, 0.15, -1), 1, 1, -1, 0.1, 0.1, 1},
      {"at 0.1 the direction turns at factor 0", Object(0, 1, 0.1, 1), 0, 1, 0, 0, 0.1, -1},
      {"exactly -512 is kept", Object(-511, 1), 1, 0, -512, 0.1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RtArray<SceneObject> list;
    list.Push(c.start);
    EXPECT_EQ(animate_scene_objects(list, c.factor, c.pulse), 0);
    const SceneObject& o = list.At(0);
    EXPECT_DOUBLE_EQ(o.z, c.z);
    EXPECT_DOUBLE_EQ(o.rotationX, c.rotationX);
    EXPECT_DOUBLE_EQ(o.rotationZ, 3 * c.rotationX);
    EXPECT_NEAR(o.scaleX, c.scale, 1e-12);
    EXPECT_NEAR(o.scaleZ, c.scale, 1e-12);
    EXPECT_EQ(o.pulseY, c.direction);
  }

  // Past -512 an object is respawned in place, and the objects after it still move.
  RtArray<SceneObject> list;
  list.Push(Object(-511.5, 1));
  list.Push(Object(0, 1));
  SeedRandom(77);
  SceneObject fresh{};
  respawn_scene_object(fresh);
  SeedRandom(77);
  animate_scene_objects(list, 1, 0);
  EXPECT_EQ(list.At(0).z, fresh.z);
  EXPECT_EQ(list.At(0).x, fresh.x);
  EXPECT_EQ(list.At(0).speed, fresh.speed);
  EXPECT_EQ(list.At(1).z, -1);
}

TEST(CameraViews, LayoutsOfOneToFourCameras) {
  struct View {
    int x, y, w, h, colour;
  };
  const std::vector<std::vector<View>> layouts = {
      {},
      {{0, 0, 639, 479, 0x7F7F7F}},
      {{0, 0, 319, 479, 0xFF0000}, {320, 0, 319, 479, 0xFFFF00}},
      {{0, 0, 212, 479, 0x0000FF}, {213, 0, 212, 479, 0xFF00FF}, {426, 0, 212, 479, 0x00FF00}},
      {{0, 0, 319, 239, 0x0000FF},
       {0, 240, 319, 239, 0x00FFFF},
       {320, 0, 319, 239, 0xFF00FF},
       {320, 240, 319, 239, 0xFFFF00}},
      {},
  };
  RtArray<CameraView> views;
  for (int cameras = 0; cameras <= 5; ++cameras) {
    SCOPED_TRACE(cameras);
    const std::vector<View>& want = layouts[size_t(cameras)];
    SeedRandom(99);
    std::vector<int> angles;
    for (size_t i = 0; i <= want.size(); ++i) angles.push_back(RandomInt(359));
    SeedRandom(99);
    layout_camera_views(views, 1, 640, 480);  // replaced whole by the next layout
    SeedRandom(99);
    EXPECT_EQ(layout_camera_views(views, cameras, 640, 480), 0);
    ASSERT_EQ(views.Extent(0), int(want.size()));
    for (size_t i = 0; i < want.size(); ++i) {
      const CameraView& v = views.At(int(i));
      EXPECT_EQ(v.x, want[i].x);
      EXPECT_EQ(v.y, want[i].y);
      EXPECT_EQ(v.width, want[i].w);
      EXPECT_EQ(v.height, want[i].h);
      EXPECT_EQ(v.colour, want[i].colour);
      EXPECT_EQ(v.angle, angles[i]);  // one draw per view, in the order of the views
    }
    EXPECT_EQ(RandomInt(359), angles[want.size()]);
  }
}

class FrameTimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    shelltest::FakeClock::Install(0);
    FrameTimes.programStart = 0;
    ReadClockMs();
  }
  void TearDown() override { shelltest::FakeClock::Remove(); }
  static double UpdateAt(FrameTimer& t, double ms) {
    shelltest::FakeClock::SetMs(ms);
    return frame_timer_update(t);
  }
};

TEST_F(FrameTimerTest, FactorsOfFrameTimes) {
  FrameTimer t;
  EXPECT_EQ(frame_timer_init(t, 60), 1);
  EXPECT_EQ(t.factor, 1.0);
  EXPECT_DOUBLE_EQ(t.frameTime, 1000.0 / 60);
  EXPECT_EQ(frame_timer_fps(t), 0);

  EXPECT_EQ(UpdateAt(t, 5000), 1.0);  // the first update, whatever time has passed
  EXPECT_EQ(t.frames, 1);
  EXPECT_EQ(t.windowStart, 5000);
  EXPECT_NEAR(UpdateAt(t, 5000 + 100.0 / 3), 2.0, 1e-6);  // the clock counts whole ns
  EXPECT_NEAR(UpdateAt(t, 5000 + 125.0 / 3), 0.5, 1e-6);

  // Two updates at one clock reading: the second sleeps 1 ms and counts 1 ms.
  FrameTimer u;
  frame_timer_init(u, 60);
  UpdateAt(u, 200);
  shelltest::FakeClock::sleeps.clear();
  EXPECT_NEAR(UpdateAt(u, 200), 0.06, 1e-12);
  EXPECT_EQ(shelltest::FakeClock::sleeps, std::vector<int>{1});
  EXPECT_EQ(u.previous, 201);
}

TEST_F(FrameTimerTest, MeasuredRateOfOneSecondWindows) {
  FrameTimer t;
  frame_timer_init(t, 60);
  // An update every 10 ms: the first window counts the update that opened it.
  for (int i = 0; i < 100; ++i) UpdateAt(t, 100 + 10 * i);
  EXPECT_EQ(frame_timer_fps(t), 0);
  UpdateAt(t, 1100);  // exactly 1000 ms after the window start
  EXPECT_DOUBLE_EQ(frame_timer_fps(t), 101);
  EXPECT_EQ(t.frames, 0);
  for (int i = 1; i < 100; ++i) UpdateAt(t, 1100 + 10 * i);
  EXPECT_DOUBLE_EQ(frame_timer_fps(t), 101);
  UpdateAt(t, 2100);
  EXPECT_DOUBLE_EQ(frame_timer_fps(t), 100);
  // A window of 1250 ms with 50 updates.
  for (int i = 1; i <= 50; ++i) UpdateAt(t, 2100 + 25 * i);
  EXPECT_DOUBLE_EQ(frame_timer_fps(t), 40);
}

TEST_F(FrameTimerTest, PausedSpanIsLeftOut) {
  FrameTimer t;
  frame_timer_init(t, 50);  // 20 ms a frame
  UpdateAt(t, 100);
  UpdateAt(t, 1200);
  ASSERT_GT(frame_timer_fps(t), 0);
  shelltest::FakeClock::SetMs(1300);
  EXPECT_EQ(frame_timer_pause(t, 1), 0);
  EXPECT_EQ(frame_timer_fps(t), 0);
  EXPECT_EQ(t.factor, 0);
  const FrameTimer paused = t;
  EXPECT_EQ(UpdateAt(t, 1400), 0);
  EXPECT_EQ(std::memcmp(&paused, &t, sizeof t), 0);
  shelltest::FakeClock::SetMs(1350);
  frame_timer_pause(t, 1);  // already paused: the pause time stays
  EXPECT_EQ(t.pausedAt, 1300);

  // Resumed 5000 ms later: the update of the resume counts 100 ms, from 1200 to 1300.
  shelltest::FakeClock::SetMs(6300);
  EXPECT_EQ(frame_timer_pause(t, 0), 0);
  EXPECT_EQ(t.pausedAt, 0);
  EXPECT_DOUBLE_EQ(t.factor, 5.0);
  EXPECT_DOUBLE_EQ(UpdateAt(t, 6340), 2.0);
  frame_timer_pause(t, 2);  // not paused: nothing changes
  EXPECT_DOUBLE_EQ(t.factor, 2.0);

  // A resume before any update is a first update.
  FrameTimer fresh;
  frame_timer_init(fresh, 60);
  shelltest::FakeClock::SetMs(500);
  frame_timer_pause(fresh, 1);
  shelltest::FakeClock::SetMs(900);
  frame_timer_pause(fresh, 0);
  EXPECT_EQ(fresh.factor, 1.0);
  EXPECT_EQ(fresh.windowStart, 900);
}

namespace {

class GlScene : public rendertest::GlRender {
 protected:
  void SetUp() override {
    GlRender::SetUp();
    ASSERT_EQ(symlink(MEDIA_DIR, Path("Media").c_str()), 0);
  }

  struct LightState {
    bool lighting, light0;
    float diffuse[4], cutoff;
    int effect, effectMode, shadowPass;
  };
  static LightState ReadLight() {
    LightState s{};
    s.lighting = glIsEnabled(GL_LIGHTING);
    s.light0 = glIsEnabled(GL_LIGHT0);
    glGetLightfv(GL_LIGHT0, GL_DIFFUSE, s.diffuse);
    glGetLightfv(GL_LIGHT0, GL_SPOT_CUTOFF, &s.cutoff);
    s.effect = Engine3DPointer->lightEffect;
    s.effectMode = int(Engine3DPointer->lightEffectMode);
    s.shadowPass = Engine3DPointer->shadowPass;
    return s;
  }
};

}  // namespace

TEST_F(GlScene, LightOfEveryMode) {
  // Light 0 is on in a colour that no mode gives before each case, so that what a mode leaves
  // alone shows.
  constexpr float kR = 0x30 / 255.0f, kG = 0x20 / 255.0f, kB = 0x10 / 255.0f;
  struct Case {
    int mode, pass;
    bool lighting;  // GL lighting on, with light 0 on in this colour and cut-off
    float diffuse[3], cutoff;
    int effect;  // the effect light's mode, 0 for none
  } cases[] = {
      {0, 1, true, {1, 1, 1}, 180, 0},             // white, from the camera's side
      {1, 1, true, {1, 1, 0}, 80, 0},              // a yellow spot of 80 degrees
      {2, 1, true, {kR, kG, kB}, 180, 1},          // the bump-map effect
      {3, 1, true, {kR, kG, kB}, 180, 2},          // cel shading
      {4, 1, true, {1, 1, 128.0f / 255}, 180, 0},  // a pale yellow point light
      {4, 2, true, {kR, kG, kB}, 180, 3},          // the stencil shadows
      {4, 3, true, {kR, kG, kB}, 180, 0},          // no call
      {5, 1, false, {}, 0, 0},                     // light 0 off, and with it the lighting
      {6, 1, true, {kR, kG, kB}, 180, 0},          // no call
  };
  RtArray<SceneObject> none;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " pass " << c.pass);
    Scene(45, 0, 50, 200);
    SetLightSource(0, 0x102030, 0, 0, 0, 0, 0, 0, 180);
    LightSettings light;
    light.mode = c.mode;
    EXPECT_EQ(draw_scene_objects(none, 2, light, 0, c.pass), 0);
    const LightState s = ReadLight();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(s.lighting, c.lighting);
    EXPECT_EQ(s.light0, c.lighting);
    if (c.lighting) {
      for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(s.diffuse[i], c.diffuse[i]) << i;
      EXPECT_FLOAT_EQ(s.cutoff, c.cutoff);
    }
    EXPECT_EQ(s.effect, c.effect != 0);
    if (c.effect) {
      EXPECT_EQ(s.effectMode, c.effect);
    }
    EXPECT_EQ(s.shadowPass, c.effect == 3);
    End3DMode();
  }
}

TEST_F(GlScene, ObjectsDrawnWithTheTestObjectsTexture) {
  LoadObjectFile(RtString("Media/Floor.kzd"), 0);
  LoadObjectFile(RtString("Media/Skybox.kzd"), 1);
  const int slot = load_test_object(RtString("Cubes"), RtString("Texture1"), -1);
  ASSERT_EQ(slot, 2);
  RtArray<SceneObject> objects;
  SceneObject o{};
  o.scaleX = o.scaleY = o.scaleZ = 1;
  objects.Push(o);
  o.x = 30;
  objects.Push(o);
  LightSettings light;
  light.mode = 5;  // unlit: the texture's own colours

  Scene(45, 0, 0, 100, 400);
  draw_scene_objects(objects, slot, light, 0, 1);
  const Box both = LitBox();
  ASSERT_FALSE(both.Empty());
  float left, right, y;
  Project(0, 0, 0, &left, &y);
  Project(30, 0, 0, &right, &y);
  EXPECT_LT(both.left, left);
  EXPECT_GT(both.right, right);
  // Textured: more than one colour over the first object.
  EXPECT_NE(PixelAt(-2, 2, 5), PixelAt(2, -2, 5));

  // A slot of -1 (no test object) draws nothing and sets nothing up for the objects.
  Scene(45, 0, 0, 100, 400);
  draw_scene_objects(objects, -1, light, 0, 1);
  EXPECT_TRUE(LitBox().Empty());
  EXPECT_EQ(CurrentTexturePair.a, -1);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  End3DMode();
}

TEST_F(GlScene, TestObjectsLoadIntoTheLowestFreeSlot) {
  LoadObjectFile(RtString("Media/Floor.kzd"), 0);
  LoadObjectFile(RtString("Media/Skybox.kzd"), 1);
  int slot = load_test_object(RtString("100Surfaces"), RtString("1"), -1);
  EXPECT_EQ(slot, 2);
  EXPECT_EQ(CountObjectTriangles(2), 200);  // 10 x 10 quads
  int w = 0, h = 0;
  QuerySpriteSize(1, w, h);
  EXPECT_EQ(w, 256);

  // The old slot is emptied first, so the next object takes its place.
  slot = load_test_object(RtString("sphere"), RtString("asteroid_512"), slot);
  EXPECT_EQ(slot, 2);
  LoadObjectFile(RtString("Media/sphere.kzd"), 4000);
  EXPECT_EQ(CountObjectTriangles(2), CountObjectTriangles(4000));
  LoadObjectFile(RtString(""), 4000);
  QuerySpriteSize(1, w, h);
  EXPECT_EQ(w, 512);
  EXPECT_EQ(FindFreeObjectSlot(), 3);

  // Missing files: the slot is returned empty, the texture's error is set.
  g_errorState.code = 0;
  slot = load_test_object(RtString("none"), RtString("none"), slot);
  EXPECT_EQ(slot, 2);
  EXPECT_FALSE(e_->Slot(2)->inUse);
  EXPECT_EQ(g_errorState.code, 3);

  // No free slot: -1, and neither file is loaded (sprite 1 keeps its texture).
  load_test_object(RtString("100Surfaces"), RtString("2"), -1);
  for (int n = 0; n < kObjectSlots; ++n) e_->Slot(n)->inUse = 1;
  EXPECT_EQ(load_test_object(RtString("sphere"), RtString("asteroid_512"), -1), -1);
  QuerySpriteSize(1, w, h);
  EXPECT_EQ(w, 256);
  EXPECT_EQ(CountObjectTriangles(2), 200);
}

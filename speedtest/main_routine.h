// The speed test's main routine in its parts: the state it keeps for the whole run, its
// set-up, the drawing of one camera view and the change of the number of objects. The routine
// itself (run_main_program) keeps one state as its local for the whole run.
#pragma once
#include <cstdint>

#include "core/rt_array.h"
#include "core/rt_string.h"
#include "speedtest/scene.h"

// Everything the routine keeps for the whole run.
struct SpeedTestState {
  int32_t screenW = 0, screenH = 0;
  int32_t floorTextureW = 0, floorTextureH = 0;
  int32_t cameras = 1;
  int32_t cull = 0;
  int32_t normalMode = 0;
  int32_t testObject = 0;
  int32_t testSlot = -1;
  double viewDistance = 400;
  double fieldOfView = 45;
  int32_t zBuffer = 1;
  double scrollOffset = 0;
  double scrollTexture = 0;
  double scaleObjects = 0;
  int32_t showAxis = 0;
  int32_t sphereMap = 0;
  int32_t rotateCamera = 1;
  int32_t rotateLight = 1;
  LightSettings light;
  double lightAngle = 0;
  int32_t fogType = 0;
  double fogDensity = 0.1;
  double fogNear = 0.1;
  double fogFar = 1.0;
  double cameraX = 150, cameraY = 150, cameraZ = 150;
  double targetX = 0, targetY = 0, targetZ = 0;
  double speedFactor = 0;
  RtArray<SceneObject> objects;
  RtArray<CameraView> views;
  FrameTimer timer{};
  RtArray<RtString> cullCaptions, normalCaptions, meshNames, textureNames;
};

// Media, scene, views, timer, the settings dialog and the first test object.
void set_up_speed_test(SpeedTestState& s);
// The scene in one view: viewport, projection, culling, normals, depth, fog, camera, sky box,
// floor, light line, the objects (twice in the shadow mode) and the axis.
void draw_camera_view(SpeedTestState& s, const CameraView& view);
// Caption "a2" := n; the object list cut to its first n, or filled up with fresh objects.
void set_object_count(SpeedTestState& s, int32_t n);

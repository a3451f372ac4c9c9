// The speed test's scene: the swarm of test objects with their light modes, the camera views
// that show it, and the frame timer that paces its animation.
#pragma once
#include <cstdint>

#include "core/rt_array.h"
#include "core/rt_string.h"

// One copy of the test object.
struct SceneObject {
  double x, y, z;                   // position
  double rotationX, rotationY, rotationZ;  // degrees
  double spinX, spinY, spinZ;       // degrees per unit of speed factor
  double scaleX, scaleY, scaleZ;
  double pulseX, pulseY, pulseZ;    // direction of the size pulse: -1, 0 or 1
  double speed;                     // units towards negative z per unit of speed factor
};
template <> struct ArrayTraits<SceneObject> : RecordArrayTraits<8> {};

// The light as the main routine keeps it; the second triple is the light's direction.
struct LightSettings {
  int32_t mode = 0;  // 0 ambient, 1 spot, 2 bump map, 3 cel shading, 4 shadows, 5 off
  double x = 150, y = 200, z = 150;
  double dx = 150, dy = 10, dz = 150;
  double cutoff = 80;  // degrees
};

// A fresh random place, rotation, spin, pulse and speed; the scales 1.
int32_t respawn_scene_object(SceneObject& object);
// Appends a freshly respawned object.
int32_t add_scene_object(RtArray<SceneObject>& objects);
// One step: every object moves and spins by the factor, pulses in size when pulse is not 0,
// and is respawned once it has passed z = -512.
int32_t animate_scene_objects(RtArray<SceneObject>& objects, double factor, double pulse);
// The light of the mode (pass 1, or 2 for the second drawing of the shadow mode), then every
// object with the test object's texture in sprite 1. A slot of -1 (no test object) draws none.
int32_t draw_scene_objects(RtArray<SceneObject>& objects, int32_t slot, const LightSettings& light,
                           int32_t sphere_map, int32_t pass);
// Empties the old slot (when >= 0), loads "Media/" + texture + ".png" into sprite 1 and
// "Media/" + mesh + ".kzd" into the lowest free object slot: that slot, or -1 when none is free.
int32_t load_test_object(const RtString& mesh, const RtString& texture, int32_t old_slot);

// One camera view: its viewport, its rotating camera's angle and its fog colour.
struct CameraView {
  int32_t x, y, width, height;
  double angle;  // degrees
  int32_t colour;
};
template <> struct ArrayTraits<CameraView> : RecordArrayTraits<64> {};

// The views of 1 to 4 cameras side by side on a screen of W x H, each with a random angle;
// any other number leaves the list empty.
int32_t layout_camera_views(RtArray<CameraView>& views, int32_t cameras, int32_t w, int32_t h);

// Speed factor and measured frames per second from the runtime's clock.
struct FrameTimer {
  double fps;          // of the last completed one-second window; 0 before and while paused
  double frames;       // updates in the current window
  double pausedAt;     // clock reading of the pause; 0 = running
  double factor;       // of the last update
  double frameTime;    // target ms per frame
  double previous;     // clock reading of the last update; 0 = none yet
  double windowStart;  // clock reading at which the current window began
};

int32_t frame_timer_init(FrameTimer& timer, int32_t rate);
// The elapsed time since the last update over the frame time (1 for the first update, 0 while
// paused); counts the frame and closes the window once 1000 ms have passed.
double frame_timer_update(FrameTimer& timer);
// Mode 1 pauses; any other resumes, leaving the paused span out of the next factor.
int32_t frame_timer_pause(FrameTimer& timer, int32_t mode);
double frame_timer_fps(const FrameTimer& timer);

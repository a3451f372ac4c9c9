// Commands on 3D objects: building them vertex by vertex, collision with spheres, boxes and
// rays, the faces they hit, and the mappings between world and window that picking uses. Each
// reaches the engine through Engine3DPointer and does nothing (0 where a result is due)
// without it; object numbers outside 0-4095 hit nothing. Doubles become float32 (saturated,
// NaN 0).
#pragma once
#include <cstdint>

#include "core/rt_array.h"

// Frames an object can be built with.
inline constexpr int kMaxBuildFrames = 65536;

// The slot that receives built vertices; -1 while no object is being built.
extern int32_t ObjectBeingBuilt;
// The first built-list entry of the triangle that the last box, sphere or ray test hit, -1 for
// none.
extern int32_t LastHitVertex;

// An object begins as one triangle strip.
void BeginObject(int slot);
void BeginObjectFrame(int frame);
void AddObjectVertex(double x, double y, double z, double u, double v, int colour);
void StartTriangleStrip();
void EndObject();

// Window x and y (downwards) and depth of a world point in the current viewport; the outputs
// stay as they were for a point in the eye's plane.
void ProjectPoint(double x, double y, double z, double& winX, double& winY, double& winZ);
// The world point under a window point and depth. A projected point comes back one pixel
// lower.
void UnprojectPoint(double winX, double winY, double winZ, double& x, double& y, double& z);
// 1 on a hit, else 0. Debug builds draw the test shape, red on a hit and green otherwise.
int32_t CollideSphereWithObject(int object, int frame, double radius, double x, double y,
                                double z);
// The box of the given size around (x, y, z), edges along the world axes.
int32_t CollideBoxWithObject(int object, int frame, double x, double y, double z, double width,
                             double height, double depth);
// The box of the given size around the current level's origin.
int32_t CollideSphereWithBox(double x, double y, double z, double radius, double width,
                             double height, double depth);
// The distance along the ray to the object (negative behind the origin, 0 for none). Debug
// builds draw the ray: red for none, green to a hit ahead, yellow to one behind.
double CollideRayWithObject(int object, int frame, double x, double y, double z, double dx,
                            double dy, double dz);
int32_t QueryLastHitFace();
// out becomes 3 x 9: for each vertex of the face (faces numbered through the object's meshes)
// x, y, z, u, v, colour, normal x, y, z; all zeros when the object has no such face.
void QueryFaceData(int object, int frame, int face, RtArray<double>& out);

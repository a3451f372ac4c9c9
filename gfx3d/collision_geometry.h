// Geometric tests of spheres, boxes, lines and cones against triangles, and the mappings
// between world and window coordinates that picking uses. Pure functions on float vectors
// (x, y, z one after the other): nothing is allocated, kept or reported. A triangle of zero
// area is never touched or hit.
#pragma once

// Where the infinite line through segment[0..2] and segment[3..5] meets the plane
// normal . p + distance = 0; the first point when the line runs parallel to the plane.
void IntersectLinePlane(float out[3], const float normal[3], const float segment[6],
                        float distance);
// Angle sum: the angles that the polygon's edges span seen from the point add up to at least
// 0.99 x 2 pi. Admits points slightly off the polygon's plane.
bool PointInPolygon(const float point[3], const float vertices[], int count);
// The segment's ends lie on both sides of the plane of the first three vertices and the
// crossing lies inside the polygon; count >= 3.
bool SegmentCrossesPolygon(const float vertices[], const float segment[6], int count);
// 0 behind the plane through planePoint (or touching it from the front), 1 cutting it, 2 in
// front; *distance := normal . (centre - planePoint), the normal taken as it is.
int ClassifySpherePlane(const float centre[3], const float normal[3], const float planePoint[3],
                        float radius, float* distance);
// Some edge of the polygon (the last vertex joined to the first) passes closer than radius.
bool SphereTouchesEdges(const float centre[3], const float vertices[], int count, float radius);
// The sphere cuts the triangle's plane and its centre lies over the triangle or an edge lies
// within the radius; count is 3.
bool SphereTouchesTriangle(const float triangle[9], const float centre[3], int count,
                           float radius);
// Separating axes of the box centre + s0 axis0 + s1 axis1 + s2 axis2 (every s in -1..1: the
// axes are half edges) against the triangle; touching overlaps.
bool BoxOverlapsTriangle(const float centre[3], const float axis0[3], const float axis1[3],
                         const float axis2[3], const float vertex0[3], const float vertex1[3],
                         const float vertex2[3]);
// Where the line through `from` and `to` meets the triangle, in units of |to - from| from
// `from` (negative: behind it); 0 for no intersection, a line parallel to the triangle's plane
// and a triangle of zero area.
float RayTriangleDistance(const float triangle[9], const float from[3], const float to[3]);
// The cone with its apex, unit axis and the cosine of the angle between axis and surface
// touches the triangle: a vertex inside, an edge crossing or the face cut by the axis region.
bool ConeTouchesTriangle(const float axis[3], const float apex[3], float cosAngle,
                         const float triangle[9]);
// The sphere (its squared radius given) touches the box of half extents hx, hy, hz around the
// origin.
bool SphereTouchesCentredBox(const float centre[3], float radiusSquared, float halfX,
                             float halfY, float halfZ);
// The window position of a world point through view and projection: x to the right and y
// downwards in the coordinates of viewport[] (x, y, width, height), depth 0 at near to 1 at
// far. False, outputs untouched, for a point in the eye's plane.
bool ProjectToWindow(float x, float y, float z, float* winX, float* winY, float* winZ,
                     const int viewport[4], const float projection[16], const float view[16]);
// The world point under a window position whose y counts upwards, like viewport[1] (the
// viewport's bottom edge). A singular projection x view is used as the identity. False,
// outputs untouched, when the homogeneous w comes out 0 or the viewport has no area.
bool UnprojectFromWindow(float winX, float winY, float winZ, float* x, float* y, float* z,
                         const int viewport[4], const float projection[16], const float view[16]);

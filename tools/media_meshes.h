// The meshes of the speed test's Media/ folder, made in memory: the floor, the sky box, the
// tori and the other test objects. Every closed mesh is wound clockwise seen from outside (the
// sky box from inside), so the face normal (P2 - P1) x (P1 - P0) points outwards, and every
// vertex carries the surface normal. Palettes are rebuilt; SaveMeshFile writes them as they are.
#pragma once
#include "gfx3d/mesh.h"

// A torus of sides x sides quads (ring radius 10, tube radius 4) about the y axis, one strip
// per ring of quads; texture coordinates run 0-2 around the ring and 0-1 around the tube.
void MakeTorusMesh(MeshObject& mesh, int sides);
// A grid of 32 x 32 quads at y = 0 from -512 to 512 in x and z, facing up; the texture repeats
// every 64 units.
void MakeFloorMesh(MeshObject& mesh);
// A cube of half-size 600 seen from inside, each face 8 x 8 quads mapped onto its cell of the
// sky picture (below).
void MakeSkyboxMesh(MeshObject& mesh);
// A cube of side 10 and six cubes of side 5 beside its faces, each cube tinted.
void MakeCubesMesh(MeshObject& mesh);
// A sphere of radius 12: 24 slices, 16 stacks, the texture once around.
void MakeSphereMesh(MeshObject& mesh);
// A sphere of radius 12 for a normal map: 32 slices, 24 stacks, the texture twice around and
// once from pole to pole, so its texels are about square.
void MakeBumpSphereMesh(MeshObject& mesh);
// A panel of 30 x 2 x 30 with a raised box on each cell of a 6 x 6 grid, sizes from a fixed seed.
void MakeGreebleMesh(MeshObject& mesh);

// The sky picture: a 4 x 2 grid of square cells, one face of the sky box in each of six.
inline constexpr int kSkyCell = 256;
inline constexpr int kSkyColumns = 4, kSkyRows = 2;
struct SkyFace {
  int normal[3];  // outward axis of the face
  int right[3];   // the picture's x axis on the face, seen from inside
  int down[3];    // the picture's y axis (rows run down)
  int column, row;
};
extern const SkyFace kSkyFaces[6];
// The point of the unit cube (half-size 1) that the picture position (a, b), each 0 at the
// cell's first pixel centre and 1 at its last, shows on a face.
void SkyFacePoint(const SkyFace& face, double a, double b, double out[3]);

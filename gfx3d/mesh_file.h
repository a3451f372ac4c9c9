// MeshFile (.kzd): one animated mesh with its palette and texture coordinates, in a binary form
// (little-endian, magic 13021975, versions 1.02 to 2.0) and a text form ("KZDA", up to 1.1).
// Readers take disk paths and registered "mem://" blocks; the writers make files on disk and are
// what the tools use to make meshes.
#pragma once
#include <cstdint>

#include "gfx3d/mesh.h"

inline constexpr int32_t kMeshFileMagic = 13021975;
inline constexpr double kMeshFileVersion = 2.0;         // written, and the newest read
inline constexpr double kOldestMeshFileVersion = 1.02;  // the oldest read
inline constexpr float kMeshTextVersion = 1.1f;         // written, and the newest read

// The unit vectors that the binary form's normal index bytes name.
inline constexpr int kMeshNormalCount = 162;
extern const float MeshNormalTable[kMeshNormalCount][3];

// The table entry nearest a normal (normalised first): the largest dot product, the later of
// equal entries; 0 for a zero normal.
int NearestMeshNormal(float x, float y, float z);

// Clears the mesh, then reads either form into its palette and its frames' given lists
// (the text form as one fan per face). The normals-built flag ends 1, so the file's normals
// stay. A file that does not open gives false silently; a broken one logs "# read error"
// (or "# malloc error") and its path, and leaves the mesh cleared. A broken file is one whose
// counts do not fit its size, whose counts are negative, or whose palette, normal, vertex or
// texture-coordinate indices lie outside their tables.
bool LoadMeshFile(MeshObject& mesh, const char* path);

// Writes the binary form, version 2.0: the palette, frame 0's texture coordinates, every frame's
// given list with normal and palette indices. False, with nothing made, for a mesh without
// frames, one whose palette indices lie outside its palette, and "mem://" names; false too
// when the file cannot be made or written whole.
bool SaveMeshFile(const MeshObject& mesh, const char* path);

// Writes the text form, version 1.1: the vertices of frame 0's groups become the text's
// vertices (with their texture coordinates), each triangle of a strip or of separate
// triangles and each whole fan becomes a face coloured as its first corner (white for a
// vertex without a colour), and every frame lists the same vertices. A mesh of fans (as the
// text reader makes them) reads back as it was. False for a mesh without frames, one whose
// frames differ in length, one with an infinite or NaN number to write (the text form has
// none), "mem://" names and files that cannot be made or written whole.
bool SaveMeshText(const MeshObject& mesh, const char* path);

// The text reader behind LoadMeshFile, on bytes already read.
enum class MeshReadResult { Ok, ReadError, MemoryError };
MeshReadResult ReadMeshText(MeshObject& mesh, const uint8_t* text, int64_t size);

// Writes bytes to a new file as a file channel does (what stands at the path goes first);
// false unless every byte reached the file.
bool WriteWholeFile(const char* path, const void* bytes, int64_t size);

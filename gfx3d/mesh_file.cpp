// The binary form of MeshFile, the reader of both forms and the file writing they share.
#include "gfx3d/mesh_file.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "files/error_log.h"
#include "files/file_stream.h"
#include "files/memory_block.h"
#include "gfx3d/matrix.h"
#include "platform/file.h"

namespace {

// The whole file: a registered block is read in place (the stream keeps it attached), a disk
// file is read into memory at once.
class FileBytes {
 public:
  // False when nothing opens; memoryFailed tells a file that opened but could not be held.
  bool Open(const char* path, bool* memoryFailed) {
    *memoryFailed = false;
    // A null or empty path, or one the stream cannot open, is the silent failure: memoryFailed
    // stays false.
    if (!path || !*path || !stream_.Open(path)) return false;
    size_ = stream_.size;
    // A registered memory block is used where it lies, and nothing is copied; the stream is left
    // open so the block stays attached.
    if (stream_.memory) {
      data_ = stream_.memory;
      return true;
    }
    // A negative size, or one that size_t cannot hold, is refused before the allocation below.
    if (size_ < 0 || uint64_t(size_) > SIZE_MAX) return false;
    // One byte more than the file, so a zero-length file still gets a buffer.
    owned_.reset(new (std::nothrow) uint8_t[size_t(size_) + 1]);
    if (!owned_) {
      *memoryFailed = true;
      return false;
    }
    int64_t done = 0;
    while (done < size_) {
      // Read takes an int32_t count, so the file goes in chunks of at most 1 << 30 bytes; a file
      // of three such chunks takes three reads.
      const int64_t chunk = size_ - done < (int64_t(1) << 30) ? size_ - done : int64_t(1) << 30;
      // A failed read ends the loop, and the bytes read before it are kept.
      if (!stream_.Read(owned_.get() + done, int32_t(chunk))) break;
      done += chunk;
    }
    size_ = done;  // a file that shrank while it was read is what was read
    data_ = owned_.get();
    // The disk file is closed once it is in memory; from here on only owned_ holds its bytes.
    stream_.Close();
    return true;
  }
  const uint8_t* data() const { return data_; }
  int64_t size() const { return size_; }

 private:
  FileStream stream_;
  std::unique_ptr<uint8_t[]> owned_;
  const uint8_t* data_ = nullptr;
  int64_t size_ = 0;
};

// Little-endian reads, byte by byte, so the result does not depend on the host; F32 and F64 copy
// the assembled bits into the floating type.
uint32_t U32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
float F32(const uint8_t* p) {
  const uint32_t bits = U32(p);
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}
double F64(const uint8_t* p) {
  const uint64_t bits = uint64_t(U32(p)) | uint64_t(U32(p + 4)) << 32;
  double d;
  std::memcpy(&d, &bits, 8);
  return d;
}

// Each Put appends its bytes to the end of out, lowest byte first, the order that U32, F32 and F64
// read back.
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  out.insert(out.end(), b, b + 4);
}
void PutF32(std::vector<uint8_t>& out, float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  PutU32(out, bits);
}
void PutF64(std::vector<uint8_t>& out, double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, 8);
  PutU32(out, uint32_t(bits));
  PutU32(out, uint32_t(bits >> 32));
}

// Two log lines: the kind of failure, then the path.
void Report(MeshReadResult result, const char* path) {
  AppendErrorLog(result == MeshReadResult::MemoryError ? "# malloc error\n" : "# read error\n");
  const std::string line = std::string(path) + "\n";
  AppendErrorLog(line.c_str());
}

void SetNormal(MeshVertex& v, int index) {
  v.nx = MeshNormalTable[index][0];
  v.ny = MeshNormalTable[index][1];
  v.nz = MeshNormalTable[index][2];
}

// The binary form after its magic number: p and left cover the rest of the file.
MeshReadResult ReadBinary(MeshObject& mesh, const uint8_t* p, int64_t left) {
  // The version is an eight-byte double; the frame, palette and texture-coordinate counts follow
  // it at offsets 8, 12 and 16.
  if (left < 8) return MeshReadResult::ReadError;
  const double version = F64(p);
  // The negated range test also refuses a NaN version.
  if (!(version >= kOldestMeshFileVersion && version <= kMeshFileVersion)) {
    char line[128];
    std::snprintf(line, sizeof line, "Wrong .kzd version: %.2f. Can use 1.02-%.2f\n", version,
                  kMeshFileVersion);
    AppendErrorLog(line);
    return MeshReadResult::ReadError;
  }
  if (left < 20) return MeshReadResult::ReadError;
  const int32_t frameCount = int32_t(U32(p + 8));
  const int32_t paletteCount = int32_t(U32(p + 12));
  const int32_t uvCount = int32_t(U32(p + 16));
  p += 20, left -= 20;
  if (frameCount < 0 || paletteCount < 0 || uvCount < 0) return MeshReadResult::ReadError;
  // The palette (4 bytes a colour) and the texture coordinates (8 bytes a pair) must fit in what
  // is left before any of them is read; the int64_t products cannot overflow.
  if (4 * int64_t(paletteCount) + 8 * int64_t(uvCount) > left) return MeshReadResult::ReadError;

  mesh.palette.step = mesh.palette.initial = 1;
  if (!mesh.palette.Reserve(paletteCount)) return MeshReadResult::MemoryError;
  for (int32_t i = 0; i < paletteCount; ++i, p += 4) mesh.palette.Append(U32(p));
  left -= 4 * int64_t(paletteCount);

  // The texture coordinates belong to no single frame: entry i of every frame's list takes pair i.
  GrowArray<float> us, vs;
  if (!us.Reserve(uvCount) || !vs.Reserve(uvCount)) return MeshReadResult::MemoryError;
  for (int32_t i = 0; i < uvCount; ++i, p += 8) {
    us.Append(F32(p));
    vs.Append(F32(p + 4));
  }
  left -= 8 * int64_t(uvCount);

  // Every version older than 2.0 uses the quantised layout: a 28-byte frame header (count, three
  // shifts, three scales) and 5-byte records of byte coordinates, normal index and palette index.
  // Version 2.0 has a 4-byte header holding only the count and 14-byte records with three floats
  // in place of the bytes.
  const bool quantised = version < kMeshFileVersion;
  const int64_t frameHeader = quantised ? 28 : 4;
  const int64_t record = quantised ? 5 : 14;
  // A first bound only: the frame headers alone must fit. Each frame's records are checked against
  // what is left as that frame is read.
  if (frameHeader * frameCount > left) return MeshReadResult::ReadError;
  if (quantised) mesh.frames.step = mesh.frames.initial = 1;
  if (!mesh.frames.Reserve(frameCount)) return MeshReadResult::MemoryError;
  for (int32_t f = 0; f < frameCount; ++f) {
    if (left < frameHeader) return MeshReadResult::ReadError;
    const int32_t n = int32_t(U32(p));
    float shift[3] = {0, 0, 0}, scale[3] = {0, 0, 0};
    if (quantised)
      for (int k = 0; k < 3; ++k) {
        shift[k] = F32(p + 4 + 4 * k);
        scale[k] = F32(p + 16 + 4 * k);
      }
    p += frameHeader, left -= frameHeader;
    if (n < 0 || record * n > left) return MeshReadResult::ReadError;
    // The frame is counted in the mesh before its vertices are read, so a frame that fails partway
    // is still counted.
    MeshFrame& frame = mesh.frames[f];
    mesh.frames.count = f + 1;
    if (!frame.vertices.Reserve(n)) return MeshReadResult::MemoryError;
    for (int32_t i = 0; i < n; ++i, p += record) {
      MeshVertex v{};
      int normal, colour;
      if (quantised) {
        // A quantised coordinate is its byte minus the shift, times the scale: byte 200, shift 100
        // and scale 0.5 give 50.
        v.x = (float(p[0]) - shift[0]) * scale[0];
        v.y = (float(p[1]) - shift[1]) * scale[1];
        v.z = (float(p[2]) - shift[2]) * scale[2];
        normal = p[3];
        colour = p[4];
      } else {
        v.x = F32(p);
        v.y = F32(p + 4);
        v.z = F32(p + 8);
        normal = p[12];
        colour = p[13];
      }
      // A normal byte past the 162-entry table, or a palette byte past the palette, makes the file
      // broken.
      if (normal >= kMeshNormalCount || colour >= paletteCount) return MeshReadResult::ReadError;
      SetNormal(v, normal);
      // Quantised records hold no tangents, so the tangent and the bitangent both start as table
      // entry 0.
      if (quantised) {
        v.tx = v.bx = MeshNormalTable[0][0];
        v.ty = v.by = MeshNormalTable[0][1];
        v.tz = v.bz = MeshNormalTable[0][2];
      }
      // Entries past the coordinate count keep u and v at 0; in quantised files v is negated on
      // reading.
      if (i < uvCount) {
        v.u = us[i];
        v.v = quantised ? -vs[i] : vs[i];
      }
      v.paletteIndex = uint8_t(colour);
      v.SetColour(mesh.palette[colour]);
      frame.vertices.Append(v);
    }
    left -= record * n;
  }
  // The file's normals count as built, so ComputeNormals leaves them as they are.
  mesh.normalsBuilt = 1;
  return MeshReadResult::Ok;
}

}  // namespace

int NearestMeshNormal(float x, float y, float z) {
  float n[3] = {x, y, z};
  vec3::Normalise(n);
  x = n[0], y = n[1], z = n[2];
  float best = 10000.0f;
  int index = 0;
  for (int i = 0; i < kMeshNormalCount; ++i) {
    const float* t = MeshNormalTable[i];
    // With n and t unit vectors, |n·(n - t)| equals |1 - n·t|, so the smallest d belongs to the
    // largest dot product. The test best >= d lets a later equal entry win, and an exact match
    // ends the search.
    const float d = std::fabs(x * (x - t[0]) + y * (y - t[1]) + z * (z - t[2]));
    if (best >= d) {
      index = i;
      if (d == 0.0f) break;
      best = d;
    }
  }
  return index;
}

bool LoadMeshFile(MeshObject& mesh, const char* path) {
  mesh.Clear(true);
  FileBytes file;
  bool memoryFailed = false;
  MeshReadResult result;
  if (!file.Open(path, &memoryFailed)) {
    if (!memoryFailed) return false;
    result = MeshReadResult::MemoryError;
  } else if (file.size() >= 4 && int32_t(U32(file.data())) == kMeshFileMagic) {
    result = ReadBinary(mesh, file.data() + 4, file.size() - 4);
  } else {
    result = ReadMeshText(mesh, file.data(), file.size());
  }
  // A failure after opening is logged and the mesh is cleared again, so no half-read frames
  // remain.
  if (result == MeshReadResult::Ok) return true;
  Report(result, path);
  mesh.Clear(true);
  return false;
}

bool WriteWholeFile(const char* path, const void* bytes, int64_t size) {
  if (!path || !*path || IsMemoryName(path)) return false;
  plat::FileHandle file = plat::CreateFileAlways(path, false);
  if (!file) return false;
  bool ok = plat::WriteFile(file, bytes, size) == size;
  // A failed close also counts as a failed write.
  if (!plat::CloseFile(file)) ok = false;
  return ok;
}

bool SaveMeshFile(const MeshObject& mesh, const char* path) {
  if (mesh.frames.count == 0 || !path || IsMemoryName(path)) return false;
  // Every palette index is checked before anything is built, so a bad mesh makes no file.
  for (const MeshFrame& f : mesh.frames)
    for (const MeshVertex& v : f.vertices)
      if (v.paletteIndex >= mesh.palette.count) return false;

  const GrowArray<MeshVertex>& first = mesh.frames[0].vertices;
  // The header takes 24 bytes: magic 4, version 8 and three counts 12. Then come 4 bytes per
  // colour and 8 per texture pair (one pair per entry of frame 0's given list), and for each frame
  // 4 bytes plus 14 per entry. One frame of 3 entries with 2 colours gives 24 + 8 + 24 + 4 + 42 =
  // 102.
  int64_t size = 24 + 4 * int64_t(mesh.palette.count) + 8 * int64_t(first.count);
  for (const MeshFrame& f : mesh.frames) size += 4 + 14 * int64_t(f.vertices.count);
  std::vector<uint8_t> out;
  try {
    // With the exact size reserved first, the appends below stay within capacity and cause no
    // further allocation.
    out.reserve(size_t(size));
  } catch (const std::bad_alloc&) {
    return false;
  }
  PutU32(out, uint32_t(kMeshFileMagic));
  PutF64(out, kMeshFileVersion);
  PutU32(out, uint32_t(mesh.frames.count));
  PutU32(out, uint32_t(mesh.palette.count));
  // The texture-coordinate count is frame 0's entry count, markers included, and every frame
  // shares these pairs.
  PutU32(out, uint32_t(first.count));
  for (uint32_t c : mesh.palette) PutU32(out, c);
  for (const MeshVertex& v : first) {
    PutF32(out, v.u);
    PutF32(out, v.v);
  }
  for (const MeshFrame& f : mesh.frames) {
    PutU32(out, uint32_t(f.vertices.count));
    for (const MeshVertex& v : f.vertices) {
      PutF32(out, v.x);
      PutF32(out, v.y);
      PutF32(out, v.z);
      // Each normal is stored as the index of the nearest table entry, so it reads back as that
      // entry.
      out.push_back(uint8_t(NearestMeshNormal(v.nx, v.ny, v.nz)));
      out.push_back(v.paletteIndex);
    }
  }
  return WriteWholeFile(path, out.data(), int64_t(out.size()));
}

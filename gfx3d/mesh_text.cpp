// The text form of MeshFile: "KZDA", the version, texture coordinates, faces as polygons of
// vertex and texture-coordinate indices with a colour each, and frames of vertices.
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/numeric.h"
#include "gfx3d/mesh_file.h"

namespace {

inline constexpr int kMaxToken = 1023;    // characters of one token
inline constexpr int kCommentSpan = 512;  // characters a '#' skips at most
// A mesh whose frames would hold more entries than this many per byte of text does not fit
// its size (real meshes hold about one); neither does one of more frames than that.
inline constexpr int64_t kEntriesPerByte = 16;
// Counts above this are cut to it: no index reaches past it, and no list is made that long.
inline constexpr int64_t kMaxCount = int64_t(1) << 31;

struct MeshTextCoord {
  float u, v;
};
struct MeshTextVertex {
  float x, y, z, nx, ny, nz;
};
struct MeshTextFace {
  int32_t red, green, blue;
  std::vector<int32_t> vertices, coords;  // one pair per corner
};
// A frame's vertices as far as the text holds them; the rest of its count reads as zeros.
struct MeshTextFrame {
  int64_t count = 0;
  std::vector<MeshTextVertex> given;
  MeshTextVertex At(size_t i) const { return i < given.size() ? given[i] : MeshTextVertex{}; }
};

struct MeshTextDocument {
  std::vector<MeshTextCoord> coords;
  std::vector<MeshTextFace> faces;
  std::vector<MeshTextFrame> frames;  // those the text reaches; the rest of the count is empty
  int64_t frameCount = 0;

  MeshReadResult BuildMesh(MeshObject& mesh, int64_t textSize) const;
};

bool Separator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '#'; }

// Tokens of the text; missing ones (the text has ended) read as 0.
class TokenReader {
 public:
  TokenReader(const uint8_t* text, int64_t size)
      : p_(reinterpret_cast<const char*>(text)), end_(p_ + size) {}

  // The next token into token_; false at the end of the text or for an overlong token.
  bool Next() {
    token_[0] = 0;
    while (p_ < end_ && Separator(*p_)) {
      if (*p_ == '#') {
        const char* stop = end_ - p_ > kCommentSpan + 1 ? p_ + kCommentSpan + 1 : end_;
        ++p_;
        while (p_ < stop && *p_ != '\n') ++p_;
      } else {
        ++p_;
      }
    }
    const char* start = p_;
    while (p_ < end_ && !Separator(*p_)) ++p_;
    const int64_t n = p_ - start;
    if (n > kMaxToken) {
      rejected_ = true;
      return false;
    }
    std::memcpy(token_, start, size_t(n));
    token_[n] = 0;
    if (n == 0) ended_ = true;
    return n > 0;
  }
  float Number() { return Next() ? float(RtAtof(token_)) : 0.0f; }
  // A count truncated toward zero; negative counts are 0, huge ones kMaxCount.
  int64_t Count() {
    const float f = Number();
    if (!(f >= 1.0f)) return 0;
    return f >= float(kMaxCount) ? kMaxCount : int64_t(f);
  }
  // An index; one outside the int range is kept as -1, which no list has.
  int32_t Index() {
    const float f = Number();
    return f > -2147483648.0f && f < 2147483648.0f ? int32_t(f) : -1;
  }
  const char* token() const { return token_; }
  // The text has run out (everything after reads as 0) or held a token too long to read.
  bool Ended() const { return ended_ || rejected_; }
  bool Rejected() const { return rejected_; }

 private:
  const char* p_;
  const char* end_;
  char token_[kMaxToken + 1];
  bool ended_ = false, rejected_ = false;
};

// False for a wrong keyword or version and an overlong token. Lists stop where the text
// ends: what they lack reads as zeros, and every count after it as 0.
bool ParseMeshText(MeshTextDocument& doc, const uint8_t* text, int64_t size) {
  TokenReader in(text, size);
  if (!in.Next() || std::strcmp(in.token(), "KZDA") != 0) return false;
  const float version = in.Number();
  if (version > kMeshTextVersion) return false;
  const bool withNormals = version >= kMeshTextVersion;

  const int64_t coordCount = in.Count();
  for (int64_t i = 0; i < coordCount && !in.Ended(); ++i) {
    const float u = in.Number();
    const float v = in.Number();
    doc.coords.push_back({u, v});
  }
  const int64_t faceCount = in.Count();
  for (int64_t i = 0; i < faceCount && !in.Ended(); ++i) {
    MeshTextFace face;
    face.red = DoubleToInt(in.Number());
    face.green = DoubleToInt(in.Number());
    face.blue = DoubleToInt(in.Number());
    const int64_t corners = in.Count();
    for (int64_t k = 0; k < corners && !in.Ended(); ++k) {
      face.vertices.push_back(in.Index());
      face.coords.push_back(in.Index());
    }
    doc.faces.push_back(std::move(face));
  }
  doc.frameCount = in.Count();
  for (int64_t f = 0; f < doc.frameCount && !in.Ended(); ++f) {
    MeshTextFrame frame;
    frame.count = in.Count();
    for (int64_t i = 0; i < frame.count && !in.Ended(); ++i) {
      MeshTextVertex v{};
      v.x = in.Number();
      v.y = in.Number();
      v.z = in.Number();
      if (withNormals) {
        v.nx = in.Number();
        v.ny = in.Number();
        v.nz = in.Number();
      }
      frame.given.push_back(v);
    }
    doc.frames.push_back(std::move(frame));
  }
  return !in.Rejected();
}

MeshReadResult MeshTextDocument::BuildMesh(MeshObject& mesh, int64_t textSize) const {
  mesh.Clear(true);
  mesh.normalsBuilt = 1;
  // Frames past the end of the text count no vertices.
  int64_t shortest = frameCount > int64_t(frames.size()) ? 0 : kMaxCount;
  for (const MeshTextFrame& frame : frames) shortest = frame.count < shortest ? frame.count : shortest;
  int64_t entries = 0;
  for (const MeshTextFace& face : faces) {
    entries += 1 + int64_t(face.vertices.size());
    for (size_t k = 0; k < face.vertices.size(); ++k) {
      const int32_t vi = face.vertices[k], ti = face.coords[k];
      if (frameCount > 0 && (vi < 0 || vi >= shortest)) return MeshReadResult::ReadError;
      if (!coords.empty() && (ti < 0 || size_t(ti) >= coords.size()))
        return MeshReadResult::ReadError;
    }
  }
  if (frameCount > INT32_MAX ||
      entries + 1 > (kEntriesPerByte * textSize + 4096) / (frameCount > 0 ? frameCount : 1))
    return MeshReadResult::ReadError;

  if (!mesh.frames.Reserve(int32_t(frameCount))) return MeshReadResult::MemoryError;
  const MeshTextFrame empty;
  for (int64_t f = 0; f < frameCount; ++f) {
    const MeshTextFrame& source = f < int64_t(frames.size()) ? frames[size_t(f)] : empty;
    MeshFrame& frame = mesh.frames[mesh.frames.count++];
    if (entries > 0 && !frame.vertices.Reserve(int32_t(entries))) return MeshReadResult::MemoryError;
    for (const MeshTextFace& face : faces) {
      MeshVertex marker{};
      marker.SetColour(kTriangleFan);
      frame.vertices.Append(marker);
      const uint32_t colour = uint32_t(face.red & 0xFF) | uint32_t(face.green & 0xFF) << 8 |
                              uint32_t(face.blue & 0xFF) << 16;
      for (size_t k = 0; k < face.vertices.size(); ++k) {
        const MeshTextVertex s = source.At(size_t(face.vertices[k]));
        MeshVertex v{};
        v.x = s.x, v.y = s.y, v.z = s.z;
        v.nx = s.nx, v.ny = s.ny, v.nz = s.nz;
        if (!coords.empty()) {
          v.u = coords[size_t(face.coords[k])].u;
          v.v = -coords[size_t(face.coords[k])].v;
        }
        v.SetColour(colour);
        frame.vertices.Append(v);
      }
    }
  }
  mesh.RebuildPalette();
  return MeshReadResult::Ok;
}

// Numbers as the runtime writes them: ten significant digits, enough to read back every float.
void PutNumber(std::string& out, float value, char after) {
  char buf[32];
  FormatDouble(double(value), buf);
  out += buf;
  out += after;
}

void PutInt(std::string& out, int64_t value, char after) {
  char buf[32];
  FormatInt64(value, buf);
  out += buf;
  out += after;
}

}  // namespace

MeshReadResult ReadMeshText(MeshObject& mesh, const uint8_t* text, int64_t size) {
  try {
    MeshTextDocument doc;
    if (!ParseMeshText(doc, text, size)) return MeshReadResult::ReadError;
    return doc.BuildMesh(mesh, size);
  } catch (const std::bad_alloc&) {
    return MeshReadResult::MemoryError;
  }
}

bool SaveMeshText(const MeshObject& mesh, const char* path) {
  if (mesh.frames.count == 0) return false;
  const GrowArray<MeshVertex>& first = mesh.frames[0].vertices;
  for (const MeshFrame& f : mesh.frames)
    if (f.vertices.count != first.count) return false;
  try {
    // The text's vertices: frame 0's entries that are not markers, in order.
    std::vector<int32_t> entryOf;
    for (int32_t j = 0; j < first.count; ++j)
      if (!IsGroupMarker(first[j].colour)) entryOf.push_back(j);
    std::vector<int32_t> vertexOf(size_t(first.count), -1);
    for (size_t i = 0; i < entryOf.size(); ++i) vertexOf[size_t(entryOf[i])] = int32_t(i);
    // The reader has no text for infinities and NaN: a mesh holding one is not written.
    for (const MeshFrame& f : mesh.frames)
      for (int32_t j : entryOf) {
        const MeshVertex& v = f.vertices[j];
        for (float value : {v.x, v.y, v.z, v.nx, v.ny, v.nz, first[j].u, first[j].v})
          if (!std::isfinite(value)) return false;
      }

    // Faces from frame 0's groups, as the triangle build walks them; a fan stays one face.
    std::vector<std::vector<int32_t>> faces;
    std::vector<int32_t> fan;
    uint32_t kind = kSeparateTriangles;
    int32_t window[3] = {0, 0, 0};
    int k = 0, parity = 0;
    auto endFan = [&] {
      if (fan.size() >= 3) faces.push_back(fan);
      fan.clear();
    };
    for (int32_t j = 0; j < first.count; ++j) {
      if (IsGroupMarker(first[j].colour)) {
        endFan();
        kind = first[j].colour;
        k = 0;
        parity = 0;
        continue;
      }
      const int32_t vertex = vertexOf[size_t(j)];
      if (kind == kTriangleFan) {
        fan.push_back(vertex);
        continue;
      }
      window[k++] = vertex;
      if (k < 3) continue;
      faces.push_back({window[0], window[1], window[2]});
      if (kind == kSeparateTriangles) {
        k = 0;
      } else {
        k = 2;
        window[parity == 0 ? 0 : 1] = window[2];
        parity = 1 - parity;
      }
    }
    endFan();

    std::string out = "KZDA 1.1\n# texture coordinates\n";
    PutInt(out, int64_t(entryOf.size()), '\n');
    for (int32_t j : entryOf) {
      PutNumber(out, first[j].u, ' ');
      PutNumber(out, -first[j].v, '\n');
    }
    out += "# faces: red green blue corners, then vertex and texture coordinate per corner\n";
    PutInt(out, int64_t(faces.size()), '\n');
    for (const auto& face : faces) {
      const uint32_t c = first[entryOf[size_t(face[0])]].colour;
      const uint32_t rgb = c >= kNoColour ? 0x00FFFFFFu : c;
      PutInt(out, rgb & 0xFF, ' ');
      PutInt(out, (rgb >> 8) & 0xFF, ' ');
      PutInt(out, (rgb >> 16) & 0xFF, ' ');
      PutInt(out, int64_t(face.size()), ' ');
      for (size_t i = 0; i < face.size(); ++i) {
        PutInt(out, face[i], ' ');
        PutInt(out, face[i], i + 1 < face.size() ? ' ' : '\n');
      }
    }
    out += "# frames: vertices with position and normal\n";
    PutInt(out, mesh.frames.count, '\n');
    for (const MeshFrame& f : mesh.frames) {
      PutInt(out, int64_t(entryOf.size()), '\n');
      for (int32_t j : entryOf) {
        const MeshVertex& v = f.vertices[j];
        PutNumber(out, v.x, ' ');
        PutNumber(out, v.y, ' ');
        PutNumber(out, v.z, ' ');
        PutNumber(out, v.nx, ' ');
        PutNumber(out, v.ny, ' ');
        PutNumber(out, v.nz, '\n');
      }
    }
    return WriteWholeFile(path, out.data(), int64_t(out.size()));
  } catch (const std::bad_alloc&) {
    return false;
  }
}

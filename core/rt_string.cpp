/*
 * Implements a growable byte string whose text is always followed by a zero byte. Every empty
 * string points at one shared static buffer with capacity 0, and any other buffer comes from
 * malloc or realloc and is freed by Release. All growth goes through ReserveBytes, which rounds
 * sizes up in steps of 16 and throws std::bad_alloc before it changes the string. Code that writes
 * into the buffer directly gets it from GetBuffer and then fixes the length with UpdateLength or
 * by setting length.
 */
#include "core/rt_string.h"

#include <cstdlib>
#include <cwchar>
#include <new>

namespace {
// Buffer shared by every empty string; writers check for it or for capacity 0 first, so its bytes
// stay zero.
char g_sharedEmpty[4] = {0, 0, 0, 0};
// LiteralView points here for a null text, so ptr is never null.
const char g_emptyLiteral[1] = {0};

// Largest text length whose buffer still fits a signed 32-bit size.
constexpr uint64_t kMaxTextLength = (uint64_t(1) << 31) - 17;

// A null text counts as length 0.
uint32_t TextLength(const char* text) { return text ? uint32_t(std::strlen(text)) : 0; }
}  // namespace

LiteralView::LiteralView(const char* text)
    : ptr(text ? text : g_emptyLiteral), length(text ? int32_t(std::strlen(text)) : 0) {}

char* RtString::SharedEmpty() { return g_sharedEmpty; }

// With n of 0 the memcpy is skipped, so src is not read.
char* CopyBytes(char* dst, const char* src, uint32_t n) {
  if (n) std::memcpy(dst, src, n);
  return dst;
}

// Empty without allocating: the shared buffer with capacity 0 and length 0.
RtString::RtString() : data(g_sharedEmpty), capacity(0), length(0) {}

// A null or empty text keeps the shared buffer, so no block is allocated.
RtString::RtString(const char* text) : RtString() {
  uint32_t n = TextLength(text);
  if (n == 0) return;
  Reserve(n, false);
  CopyBytes(data, text, n);
  data[n] = 0;
  length = n;
}

RtString::RtString(LiteralView view) : RtString(view.ptr) {}

RtString::RtString(const RtString& other) : RtString() {
  if (other.length == 0) return;
  Reserve(other.length, false);
  CopyBytes(data, other.data, other.length);
  data[other.length] = 0;
  length = other.length;
}

// Takes the buffer itself and leaves other as a valid empty string, so its destructor frees
// nothing.
RtString::RtString(RtString&& other) noexcept : data(other.data), capacity(other.capacity), length(other.length) {
  other.data = g_sharedEmpty;
  other.capacity = 0;
  other.length = 0;
}

// Built through AppendBytes, so zero bytes inside the range stay part of the text and length is n.
RtString RtString::FromBytes(const char* bytes, size_t n) {
  RtString s;
  s.AppendBytes(bytes, n);
  return s;
}

// The number constructors know the length their text form ends at: UpdateLength would find the
// same zero byte.
RtString::RtString(int value) : RtString() {
  // Reserve(15) yields a 32-byte block and Reserve(63) an 80-byte one, following the rounding in
  // ReserveBytes.
  Reserve(15, false);
  length = uint32_t(FormatInt(value, data));
}

RtString::RtString(long long value) : RtString() {
  Reserve(63, false);
  length = uint32_t(FormatInt64(value, data));
}

RtString::RtString(float value) : RtString(double(value)) {}

RtString::RtString(double value) : RtString() {
  Reserve(63, false);
  length = uint32_t(FormatDouble(value, data));
}

RtString::RtString(const wchar_t* text) : RtString() { *this = text; }

RtString::~RtString() { Release(); }

// The shared buffer is never passed to free; afterwards the string is empty as after the default
// constructor.
void RtString::Release() {
  if (data && data != g_sharedEmpty) std::free(data);
  data = g_sharedEmpty;
  capacity = 0;
  length = 0;
}

void RtString::Swap(RtString& other) noexcept {
  std::swap(data, other.data);
  std::swap(capacity, other.capacity);
  std::swap(length, other.length);
}

// Equal data pointers cover self-assignment and two empty strings on the shared buffer. An empty
// source only cuts this text and keeps the buffer. Reserve runs without keep because the old text
// is overwritten, and the copy of length + 1 bytes brings the zero byte along.
RtString& RtString::operator=(const RtString& other) {
  if (data == other.data) return *this;
  if (other.length == 0) {
    if (data != g_sharedEmpty) data[0] = 0;
    length = 0;
    return *this;
  }
  Reserve(other.length, false);
  CopyBytes(data, other.data, other.length + 1);
  length = other.length;
  return *this;
}

RtString& RtString::operator=(RtString&& other) noexcept {
  if (this == &other) return *this;
  // When the source is empty or fits, the bytes are copied and this buffer stays; otherwise this
  // buffer is released and the two swap, leaving other with the shared buffer.
  if (other.length == 0 || capacity >= other.length + 1) {
    // Same buffer rule as a copy: an empty or fitting text keeps this string's buffer.
    if (other.length == 0) {
      if (data != g_sharedEmpty) data[0] = 0;
    } else {
      CopyBytes(data, other.data, other.length + 1);
    }
    length = other.length;
    other.Release();
    return *this;
  }
  Release();
  Swap(other);
  return *this;
}

RtString& RtString::operator=(const char* text) {
  RtString tmp(text);  // copied first: the text may lie in this string's buffer
  Swap(tmp);
  return *this;
}

RtString& RtString::operator=(const wchar_t* text) {
  size_t n = text ? std::wcslen(text) : 0;
  // Characters 0-255 are stored as their byte and any other becomes '?'; one byte is reserved
  // beyond the n + 1 the text needs.
  if (n + 1 > kMaxTextLength) throw std::bad_alloc();
  RtString tmp;
  tmp.Reserve(uint32_t(n + 1), false);
  for (size_t i = 0; i < n; ++i) {
    wchar_t c = text[i];
    tmp.data[i] = (c >= 0 && c <= 255) ? char(c) : '?';
  }
  tmp.data[n] = 0;
  tmp.length = uint32_t(n);
  Swap(tmp);
  return *this;
}

// Unlike Reserve, the capacity is exactly n + 1 with no rounding; an empty text frees the buffer.
RtString& RtString::AssignExact(const char* text) {
  uint32_t n = TextLength(text);
  if (n == 0) {
    Release();
    return *this;
  }
  // Copy before freeing: the text may lie in this string's own buffer.
  char* block = static_cast<char*>(std::malloc(size_t(n) + 1));
  if (!block) throw std::bad_alloc();
  CopyBytes(block, text, n + 1);
  Release();
  data = block;
  capacity = n + 1;
  length = n;
  return *this;
}

void RtString::ReserveBytes(uint64_t n, bool keep) {
  // cap is n + 1 with its low four bits cleared, plus 16, so it always exceeds n + 1: n = 5 gives
  // 16, n = 15 gives 32, n = 31 gives 48.
  if (n == 0 || uint64_t(capacity) >= n + 1) return;
  if (n > kMaxTextLength) throw std::bad_alloc();
  const uint64_t cap = ((n + 1) & ~uint64_t(15)) + 16;
  char* block;
  // realloc is used only for a text of length above 0, which never lies in the shared buffer;
  // block[length] restores the zero byte after it.
  if (keep && length > 0) {
    // The text stays: the block grows in place where the allocator can, else it moves.
    block = static_cast<char*>(std::realloc(data, size_t(cap)));
    if (!block) throw std::bad_alloc();
    block[length] = 0;
  } else {
    block = static_cast<char*>(std::malloc(size_t(cap)));
    if (!block) throw std::bad_alloc();
    // Without keep the new block starts as an empty text; the old block is freed only once the new
    // one exists.
    std::memset(block, 0, 4);
    if (data != g_sharedEmpty) std::free(data);
  }
  data = block;
  capacity = uint32_t(cap);
}

void RtString::Reserve(uint32_t n, bool keep) { ReserveBytes(n, keep); }

// The text is kept; after writing, the caller updates length, for example with UpdateLength.
char* RtString::GetBuffer(int n) {
  if (n < 0) throw std::bad_alloc();
  ReserveBytes(uint64_t(n), true);
  return data;
}

void RtString::UpdateLength() {
  if (capacity == 0) {
    length = 0;
    return;
  }
  // The length becomes the offset of the first zero byte within capacity. If there is none, the
  // last byte is overwritten with a zero byte.
  const void* z = std::memchr(data, 0, capacity);
  if (z) {
    length = uint32_t(static_cast<const char*>(z) - data);
  } else {
    data[capacity - 1] = 0;
    length = capacity - 1;
  }
}

void RtString::Truncate(int n) {
  // Only shortens: a negative n or an n of at least length changes nothing, so Truncate(0) never
  // writes to the shared buffer.
  if (n >= 0 && uint32_t(n) < length) {
    data[n] = 0;
    length = uint32_t(n);
  }
}

RtString& RtString::AppendGrowing(char ch) {
  ReserveBytes(uint64_t(length) + 1, true);
  data[length++] = ch;
  data[length] = 0;
  return *this;
}

RtString& RtString::AppendBytes(const char* bytes, size_t n) {
  if (n == 0) return *this;
  // Whether the source lies inside this buffer is checked by address before any growth can move or
  // free it.
  const uintptr_t b = reinterpret_cast<uintptr_t>(bytes), d = reinterpret_cast<uintptr_t>(data);
  if (b >= d && b < d + capacity) {
    // Source inside our own buffer, which may move: it is found again by its offset.
    const size_t offset = size_t(b - d);
    ReserveBytes(uint64_t(length) + n, true);
    std::memmove(data + length, data + offset, n);
  } else {
    ReserveBytes(uint64_t(length) + n, true);
    CopyBytes(data + length, bytes, uint32_t(n));
  }
  length += uint32_t(n);
  data[length] = 0;
  return *this;
}

RtString& RtString::Append(const char* text) { return AppendBytes(text, TextLength(text)); }

RtString& RtString::Append(const RtString& other) { return AppendBytes(other.data, other.length); }

RtString& RtString::operator+=(int value) {
  char buf[32];
  return AppendBytes(buf, size_t(FormatInt(value, buf)));
}

RtString& RtString::operator+=(long long value) {
  char buf[32];
  return AppendBytes(buf, size_t(FormatInt64(value, buf)));
}

RtString& RtString::operator+=(float value) { return *this += double(value); }

RtString& RtString::operator+=(double value) {
  char buf[32];
  return AppendBytes(buf, size_t(FormatDouble(value, buf)));
}

int operator==(const RtString& a, const RtString& b) {
  // memcmp runs over a.length bytes, so zero bytes inside the texts take part.
  return a.length == b.length && std::memcmp(a.data, b.data, a.length) == 0;
}

int CompareText(const RtString& a, const char* text) { return std::strcmp(a.data, text ? text : ""); }

const wchar_t* ToWideText(const RtString& text) {
  static wchar_t buf[512];
  size_t i = 0;
  // Each byte is widened as unsigned, so bytes 128-255 become the wide characters of the same
  // value.
  for (; i < 511 && text.data[i]; ++i) buf[i] = wchar_t(static_cast<unsigned char>(text.data[i]));
  buf[i] = 0;
  return buf;
}

int NumberTextLength(double value) {
  // The number is formatted into a scratch buffer only to count its characters.
  char buf[32];
  return FormatDouble(value, buf);
}

int NumberTextLength(int value) {
  char buf[32];
  return FormatInt(value, buf);
}

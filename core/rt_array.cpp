/*
 * Holds the out-of-line parts of RtArray: the bounds report and the fatal error paths its
 * templates call, the storage limit test, and a quicksort over ranges of RtString records. The
 * limit stays at -1, meaning no limit, until SetArrayStorageLimit changes it.
 */
#include "core/rt_array.h"

#include "core/console.h"
#include "core/string_funcs.h"

namespace {
i64 g_storageLimit = -1;

void AddBracketed(RtString& text, int32_t value) {
  text += "[";
  text += FormatNumber(4, 0, value);
  text += "]";
}

// strcmp order: unsigned bytes up to the first zero byte.
int ByteOrder(const RtString& a, const RtString& b) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(a.data);
  const unsigned char* q = reinterpret_cast<const unsigned char*>(b.data);
  while (*p && *p == *q) ++p, ++q;
  return int(*p) - int(*q);
}

// Exchanges the three fields instead of assigning strings, so the sort never copies or frees any
// text.
void SwapRecords(RtString& a, RtString& b) {
  std::swap(a.data, b.data);
  std::swap(a.capacity, b.capacity);
  std::swap(a.length, b.length);
}

struct RangeSorter {
  RtString* base;
  StringCompareFn compare;

  int Compare(const RtString& a, const RtString& b) const {
    // A custom comparison's double is cut to an int, so results between -1 and 1 count as equal
    // and NaN becomes INT_MIN, which counts as less.
    return compare ? DoubleToInt(compare(a, b)) : ByteOrder(a, b);
  }

  // Sorts base[lo..hi]. The indices never leave the range, whatever the comparison answers.
  void Sort(ptrdiff_t lo, ptrdiff_t hi) const {
    while (lo < hi) {
      ptrdiff_t i = lo, j = hi;
      do {
        while (i < hi && Compare(base[i], base[hi]) < 0) ++i;
        while (j < hi && Compare(base[j], base[hi]) > 0) ++j;
        if (i <= j) {
          if (i != j) SwapRecords(base[i], base[j]);
          ++i;
          --j;
        }
      } while (i <= j);
      // After the partition, lo..j and i..hi are the parts still to sort; a side is empty once its
      // bound has crossed lo or hi.
      const bool left = j > lo, right = i < hi;
      if (left && right) {
        // The shorter side by recursion, the longer one in this call.
        if (j - lo < hi - i) {
          Sort(lo, j);
          lo = i;
        } else {
          Sort(i, hi);
          hi = j;
        }
      } else if (left) {
        hi = j;
      } else if (right) {
        lo = i;
      } else {
        return;
      }
    }
  }
};
}  // namespace

void SetArrayStorageLimit(i64 bytes) { g_storageLimit = bytes; }

namespace rtarray_detail {

void ReportBounds(const int32_t* sizes, const int32_t* indices, int count) {
  RtString bounds, access;
  for (int k = 0; k < count; ++k) {
    AddBracketed(bounds, sizes[k]);
    AddBracketed(access, indices[k]);
  }
  RtString boundsLine = RtString("bounds: ") + bounds + "\n";
  RtString accessLine = RtString("access: ") + access + "\n";
  DebugPrint(boundsLine);
  DebugPrint(accessLine);
  PrintStderr(boundsLine);
  PrintStderr(accessLine);
}

void FailBounds() {
  RaiseError(9);
  EndProgram(EndKind::Fatal);
}

void FailStorage() {
  RaiseError(7);
  EndProgram(EndKind::Fatal);
}

void FailPush() {
  RaiseError(8);
  EndProgram(EndKind::Fatal);
}

// With a limit of 1000, a block of 1000 bytes passes and one of 1001 fails.
bool StorageAllowed(uint64_t bytes) { return g_storageLimit < 0 || bytes <= uint64_t(g_storageLimit); }

}  // namespace rtarray_detail

void SortStringRange(RtString* first, RtString* last, StringCompareFn compare) {
  if (!first || !last || last <= first) return;
  // Sort takes inclusive indices, so last - first is the index of the final record; a range of a
  // single record returns above without sorting.
  RangeSorter{first, compare}.Sort(0, last - first);
}

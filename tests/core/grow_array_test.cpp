#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "core/grow_array.h"
#include "core/rt_string.h"

namespace {
template <typename T>
std::vector<int> Capacities(GrowArray<T>& a, int appends) {
  std::vector<int> caps;
  for (int i = 0; i < appends; ++i) {
    a.Append(T());
    if (caps.empty() || caps.back() != a.capacity) caps.push_back(a.capacity);
  }
  return caps;
}

// An element whose storage can be made to fail.
bool g_failAlloc = false;
struct Fragile {
  int v = 0;
  static void* operator new[](size_t n, const std::nothrow_t&) noexcept {
    return g_failAlloc ? nullptr : ::operator new[](n, std::nothrow);
  }
  static void operator delete[](void* p) noexcept { ::operator delete[](p); }
};
}  // namespace

TEST(GrowArray, GrowthSequences) {
  GrowArray<int> def;
  EXPECT_EQ(Capacities(def, 700), (std::vector<int>{512, 640, 768}));
  GrowArray<int> mouse(1, 4);
  EXPECT_EQ(Capacities(mouse, 9), (std::vector<int>{4, 6, 8, 10}));
  GrowArray<int> sections(16, 8);
  EXPECT_EQ(Capacities(sections, 40), (std::vector<int>{8, 16, 32, 48}));
}

TEST(GrowArray, ReserveIsStrict) {
  GrowArray<int> a;
  EXPECT_TRUE(a.Reserve(0));
  EXPECT_EQ(a.capacity, 512);
  EXPECT_TRUE(a.Reserve(511));
  EXPECT_EQ(a.capacity, 512);
  int* before = a.data;
  EXPECT_TRUE(a.Reserve(512));  // not more than 512: a new storage, still the initial size
  EXPECT_EQ(a.capacity, 512);
  EXPECT_NE(a.data, before);
  EXPECT_TRUE(a.Reserve(513));
  EXPECT_EQ(a.capacity, 640);
  EXPECT_TRUE(a.Reserve(640));
  EXPECT_EQ(a.capacity, 768);
}

TEST(GrowArray, ClearKeepsOrFreesStorage) {
  GrowArray<int> a;
  for (int i = 0; i < 700; ++i) a.Append(i);
  EXPECT_EQ(a.capacity, 768);
  a.Clear(false);
  EXPECT_EQ(a.count, 0);
  EXPECT_EQ(a.capacity, 768);
  EXPECT_NE(a.data, nullptr);
  a.Clear(true);
  EXPECT_EQ(a.capacity, 0);
  EXPECT_EQ(a.data, nullptr);
}

TEST(GrowArray, GrowingStringsKeepsTextAndOrder) {
  GrowArray<RtString> a(2, 2);
  for (int i = 0; i < 9; ++i) a.Append(RtString("item ") + i);
  ASSERT_EQ(a.count, 9);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(std::string(a[i].data), "item " + std::to_string(i));
}

TEST(GrowArray, FailedGrowthKeepsElements) {
  GrowArray<Fragile> a(1, 2);
  Fragile f;
  f.v = 1;
  a.Append(f);
  f.v = 2;
  a.Append(f);
  g_failAlloc = true;
  f.v = 3;
  a.Append(f);  // dropped
  g_failAlloc = false;
  ASSERT_EQ(a.count, 2);
  EXPECT_EQ(a.capacity, 2);
  EXPECT_EQ(a[0].v, 1);
  EXPECT_EQ(a[1].v, 2);
  EXPECT_FALSE(a.Reserve(0x7FFFFFFF));  // too large to count: refused, nothing lost
  EXPECT_EQ(a.count, 2);
}

namespace {
// Counts how its values travel.
struct Counted {
  static inline int copies = 0, moves = 0;
  int v = 0;
  Counted() = default;
  Counted(const Counted& o) : v(o.v) { ++copies; }
  Counted(Counted&& o) noexcept : v(o.v) { ++moves; }
  Counted& operator=(const Counted& o) {
    v = o.v;
    ++copies;
    return *this;
  }
  Counted& operator=(Counted&& o) noexcept {
    v = o.v;
    ++moves;
    return *this;
  }
};
}  // namespace

// Growth in steps of 16 to 20,000 elements: every element is copied once (by its append) and
// moved a few times, not once per step.
TEST(GrowArray, GrowthMovesEachElementAFewTimes) {
  Counted::copies = Counted::moves = 0;
  GrowArray<Counted> a(16, 8);
  Counted c;
  for (int i = 0; i < 20000; ++i) {
    c.v = i;
    a.Append(c);
  }
  EXPECT_EQ(a.capacity, 20000);
  EXPECT_EQ(Counted::copies, 20000);
  EXPECT_LT(Counted::moves, 40000);
  for (int i = 0; i < 20000; ++i) ASSERT_EQ(a[i].v, i);
  a.Append(Counted());  // a temporary moves in, into a grown storage
  EXPECT_EQ(a.capacity, 20016);
  EXPECT_EQ(Counted::copies, 20000);
}

// Appending one of its own elements when the storage is full: the value outlives the storage.
TEST(GrowArray, AppendsItsOwnElementAtFullCapacity) {
  GrowArray<RtString> a(1, 1);
  a.Append(RtString("first"));
  ASSERT_EQ(a.count, a.capacity);
  a.Append(a[0]);
  a.Append(std::move(a[1]));
  ASSERT_EQ(a.count, 3);
  EXPECT_EQ(std::string(a[0].data), "first");
  EXPECT_EQ(std::string(a[1].data), "");  // moved away
  EXPECT_EQ(std::string(a[2].data), "first");
}

#include "core/lasting.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <type_traits>

#include <gtest/gtest.h>

namespace {

std::unique_ptr<int>& FirstOwner() {
  static Lasting<std::unique_ptr<int>> owner;
  return *owner;
}

std::unique_ptr<int>& SecondOwner() {
  static Lasting<std::unique_ptr<int>> owner;
  return *owner;
}

struct alignas(64) Counted {
  static int made;
  Counted() { ++made; }
  ~Counted() { std::abort(); }  // were it ever destroyed, the test program would not end well
  int value = 7;
};
int Counted::made = 0;

Counted& LastingCounted() {
  static Lasting<Counted> place;
  return *place;
}

}  // namespace

// Two places that hold the same type hold two objects; each is made when its function is first
// called, aligned as its type asks, and nothing of it runs at exit.
TEST(Lasting, EachPlaceHoldsItsOwnObjectMadeOnFirstUseAndNeverDestroyed) {
  static_assert(std::is_trivially_destructible_v<Lasting<std::unique_ptr<int>>>);
  static_assert(std::is_trivially_destructible_v<Lasting<Counted>>);
  FirstOwner() = std::make_unique<int>(1);
  SecondOwner() = std::make_unique<int>(2);
  EXPECT_NE(&FirstOwner(), &SecondOwner());
  EXPECT_EQ(*FirstOwner(), 1);
  EXPECT_EQ(*SecondOwner(), 2);
  FirstOwner().reset();
  SecondOwner().reset();

  EXPECT_EQ(Counted::made, 0);
  EXPECT_EQ(LastingCounted().value, 7);
  EXPECT_EQ(&LastingCounted(), &LastingCounted());
  EXPECT_EQ(Counted::made, 1);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(&LastingCounted()) % 64, 0u);
}

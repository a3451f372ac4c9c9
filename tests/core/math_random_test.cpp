/*
 * Tests the math and random helpers: degree-based trigonometry with clamped arc functions, integer
 * and float remainders for zero and overflowing inputs, the tie and NaN rules of Max and Min,
 * inclusive rectangle overlap with negative sizes, and the generator kept in g_isaac. Random
 * values are checked against fixed sequences, and RandomInt is checked to draw nothing for an
 * empty range.
 */
#include "core/math_random.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>

TEST(MathDegrees, TrigAndClampedArcs) {
  EXPECT_DOUBLE_EQ(SinDeg(90), 1);
  EXPECT_DOUBLE_EQ(CosDeg(180), -1);
  EXPECT_NEAR(TanDeg(45), 1, 1e-15);
  EXPECT_DOUBLE_EQ(ATan2Deg(1, 0), 90);
  EXPECT_DOUBLE_EQ(ATan2Deg(0, -1), 180);
  EXPECT_DOUBLE_EQ(ATan2Deg(-1, 0), -90);
  // Inputs outside -1 to 1 are clamped, so 1.5 acts as 1 and -2 as -1, while NaN stays NaN.
  struct Case { double x, asin, acos; } cases[] = {
      {1.5, 90, 0}, {1, 90, 0}, {-2, -90, 180}, {-1, -90, 180}, {0.5, 30, 60}, {0, 0, 90},
  };
  for (auto c : cases) {
    EXPECT_NEAR(ASinDeg(c.x), c.asin, 1e-12) << c.x;
    EXPECT_NEAR(ACosDeg(c.x), c.acos, 1e-12) << c.x;
  }
  EXPECT_TRUE(std::isnan(ASinDeg(NAN)));
  EXPECT_TRUE(std::isnan(ACosDeg(NAN)));
  EXPECT_DOUBLE_EQ(Power(2, 10), 1024);
  EXPECT_DOUBLE_EQ(SquareRoot(81), 9);
  EXPECT_DOUBLE_EQ(NaturalLog(std::exp(2.0)), 2);
}

TEST(MathRemainders, IntAndFloat) {
  // The result takes the sign of the dividend: -7 and 3 give -1, and 7 and -3 give 1. A zero
  // divisor gives 0, INT_MIN with -1 gives 0 without overflow, and INT_MAX with INT_MIN gives
  // INT_MAX.
  struct Case { int a, b, want; } cases[] = {
      {7, 0, 0}, {-7, 3, -1}, {7, -3, 1}, {7, 3, 1}, {-7, -3, -1}, {INT_MIN, -1, 0}, {5, -1, 0},
      {INT_MIN, 3, -2}, {INT_MAX, INT_MIN, INT_MAX},
  };
  for (auto c : cases) EXPECT_EQ(IntMod(c.a, c.b), c.want) << c.a << " % " << c.b;
  // A divisor of 0 or -0.0 gives 0, the sign follows the dividend (-5.5 and 2 give -1.5), and a
  // NaN divisor gives NaN.
  EXPECT_EQ(FloatMod(5.5, 0), 0);
  EXPECT_EQ(FloatMod(5.5, -0.0), 0);
  EXPECT_DOUBLE_EQ(FloatMod(5.5, 2), 1.5);
  EXPECT_DOUBLE_EQ(FloatMod(-5.5, 2), -1.5);
  EXPECT_TRUE(std::isnan(FloatMod(5.5, NAN)));
}

TEST(MathMaxMin, SecondArgumentWinsTiesAndNaN) {
  double a = 0.0, b = -0.0;
  // When the arguments are equal the second is returned; a NaN second argument is returned, while
  // a NaN first argument loses to the other value.
  EXPECT_TRUE(std::signbit(Max(a, b)));  // equal: the second
  EXPECT_FALSE(std::signbit(Max(b, a)));
  EXPECT_TRUE(std::signbit(Min(a, b)));
  EXPECT_TRUE(std::isnan(Max(1.0, NAN)));
  EXPECT_EQ(Max(NAN, 1.0), 1.0);
  EXPECT_TRUE(std::isnan(Min(1.0, NAN)));
  EXPECT_EQ(Min(NAN, 1.0), 1.0);
  // With an int first argument the result is a whole number cut toward zero: Min(3, 2.9) is 2 and
  // Min(0, -1.9) is -1.
  EXPECT_EQ(Max(3, 2.9), 3);
  EXPECT_EQ(Min(3, 2.9), 2);
  EXPECT_EQ(Max(0, -0.5), 0);
  EXPECT_EQ(Min(0, -1.9), -1);
  EXPECT_EQ(Max(2, 7), 7);
  EXPECT_EQ(Min(2, 7), 2);
  EXPECT_EQ(Max(2.5, 1.5), 2.5);
  EXPECT_EQ(Min(2.5, 1.5), 1.5);
}

TEST(MathRects, Overlap) {
  // A positive size w at x covers x to x + w - 1, and a negative size covers x + w + 1 to x.
  struct Case { int x1, y1, w1, h1, x2, y2, w2, h2, want; } cases[] = {
      {0, 0, 10, 10, 10, 0, 5, 5, 0},  // 0-9 and 10-14 only touch
      {0, 0, 10, 10, 9, 0, 5, 5, 1},
      {5, 5, 0, 0, 5, 5, 0, 0, 1},     // size 0 covers its own row and column
      {10, 0, -5, 1, 6, 0, 1, 1, 1},   // width -5 at 10 covers 6-10
      {10, 0, -5, 1, 5, 0, 1, 1, 0},
      {10, 0, -5, 1, 10, 0, 1, 1, 1},
      {0, 0, 10, 10, 0, 10, 10, 10, 0},
      {0, 0, 10, 10, 3, 3, 1, 1, 1},
      {INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, 1, 1, 1},  // no overflow
  };
  for (auto c : cases)
    EXPECT_EQ(RectsOverlap(c.x1, c.y1, c.w1, c.h1, c.x2, c.y2, c.w2, c.h2), c.want)
        << c.x1 << "," << c.y1 << " " << c.w1 << "x" << c.h1 << " / " << c.x2 << "," << c.y2;
}

TEST(Random, PublishedSequences) {
  EXPECT_EQ(SeedRandom(0), 3438585509u);
  EXPECT_EQ(g_isaac.count, 256u);
  // SeedRandom returns the first value and fills 256 results; the three draws after seed 0 are
  // fixed.
  EXPECT_EQ(NextRandom(), 1391571674u);
  EXPECT_EQ(NextRandom(), 735912094u);
  EXPECT_EQ(NextRandom(), 1754028017u);
  SeedRandom(0);
  // RandomInt(n) is the next word modulo n + 1: 1391571674 % 100 is 74, then 735912094 gives 94
  // and 1754028017 gives 17.
  EXPECT_EQ(RandomInt(99), 74);
  EXPECT_EQ(RandomInt(99), 94);
  EXPECT_EQ(RandomInt(99), 17);
  EXPECT_EQ(SeedRandom(1), 92882077u);
  EXPECT_EQ(SeedRandom(1), 92882077u);  // the same seed starts the same sequence again
  EXPECT_EQ(NextRandom(), 893009712u);
  EXPECT_EQ(NextRandom(), 3125612132u);
  EXPECT_EQ(NextRandom(), 3829484878u);
}

TEST(Random, RandomIntRangeAndNoDrawForEmptyRange) {
  SeedRandom(7);
  IsaacState before = g_isaac;
  // A range of zero or below returns 0, and the unchanged state bytes show no word was drawn.
  EXPECT_EQ(RandomInt(0), 0);
  EXPECT_EQ(RandomInt(-3), 0);
  EXPECT_EQ(std::memcmp(&before, &g_isaac, sizeof before), 0);  // nothing drawn

  bool seen[2] = {false, false};
  // RandomInt(1) covers both ends of 0 to 1 inclusive; 200 draws must hit each.
  for (int i = 0; i < 200; ++i) {
    int v = RandomInt(1);
    ASSERT_TRUE(v == 0 || v == 1);
    seen[v] = true;
  }
  EXPECT_TRUE(seen[0] && seen[1]);
  // n = INT_MAX divides by 2^31 unsigned: the result is the word's low 31 bits.
  SeedRandom(3);
  IsaacState copy = g_isaac;
  int v = RandomInt(INT_MAX);
  // Restoring the copied state replays the same word for NextRandom to compare against.
  g_isaac = copy;
  EXPECT_EQ(uint32_t(v), NextRandom() & 0x7FFFFFFFu);
}

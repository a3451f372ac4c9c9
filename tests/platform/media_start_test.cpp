// The start check of a music's decoder runs, on blocks of samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/media_start.h"

using plat::detail::RunStart;

namespace {

constexpr int64_t kStart = 100;  // frames of a run's start
constexpr int64_t kPosition = 4096, kTimestamp = -312;

// Stereo frames, each side the frame's number times step.
std::vector<int16_t> Sound(int64_t frames, int step = 3) {
  std::vector<int16_t> s(size_t(2 * frames));
  for (size_t i = 0; i < s.size(); ++i) s[i] = int16_t((i / 2) * step);
  return s;
}

// The sound fed to a run in blocks of these sizes (0 marks a block of silence of the next size):
// what it let through, in order, and how often what it put out was given at once.
struct Heard {
  std::vector<int16_t> sound;
  int pieces = 0;
};
Heard Feed(RunStart& start, const std::vector<int16_t>& sound, const std::vector<int64_t>& blocks,
           bool ends = true, int64_t position = kPosition, int64_t timestamp = kTimestamp) {
  Heard heard;
  auto put = [&](const int16_t* s, int64_t n) {
    if (n <= 0) return;
    ++heard.pieces;
    if (s) heard.sound.insert(heard.sound.end(), s, s + 2 * n);
    else heard.sound.resize(heard.sound.size() + size_t(2 * n), 0);
  };
  start.Landed(position, timestamp);
  start.Landed(position + 1, timestamp + 1);  // later packets are not looked at
  size_t at = 0;
  bool silent = false;
  for (int64_t n : blocks) {
    if (n == 0) {
      silent = true;
      continue;
    }
    start.Take(silent ? nullptr : sound.data() + at, n, put);
    at += size_t(2 * n);
    silent = false;
  }
  if (ends) start.End(put);
  return heard;
}

}  // namespace

TEST(MediaRunStart, ARunFromTheFirstByteIsHeardAsItComesAndKeepsItsStart) {
  RunStart start(kStart);
  EXPECT_FALSE(start.Kept());
  const std::vector<int16_t> sound = Sound(250);
  const Heard heard = Feed(start, sound, {30, 30, 30, 30, 130});
  EXPECT_EQ(heard.sound, sound);
  EXPECT_EQ(heard.pieces, 5);
  EXPECT_TRUE(start.Kept());
  EXPECT_FALSE(start.Differs());
  // A run from the first byte forgets it until that run has got as far.
  start.Begin(false);
  EXPECT_FALSE(start.Kept());
  Feed(start, sound, {99}, false);
  EXPECT_FALSE(start.Kept());
  start.Begin(false);
  Feed(start, sound, {100}, false);
  EXPECT_TRUE(start.Kept());
}

TEST(MediaRunStart, ARunAfterASeekIsHeldUntilItsStartIsKnownToBeTheKeptOne) {
  const std::vector<int16_t> sound = Sound(250);
  std::vector<int64_t> frameByFrame(100, 1);
  frameByFrame.push_back(150);
  struct Case {
    const char* what;
    std::vector<int64_t> blocks;
    int pieces;  // the held start at once, then each block after it
  } cases[] = {
      {"one block past the start", {250}, 1},
      {"blocks that end with the start", {60, 40, 150}, 2},
      {"a block across the start's end", {70, 70, 110}, 2},
      {"single frames, then the rest", frameByFrame, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunStart start(kStart);
    Feed(start, sound, {250});
    start.Begin(true);
    // Nothing is heard while the start is compared.
    const Heard before = Feed(start, sound, {99}, false);
    EXPECT_TRUE(before.sound.empty());
    start.Begin(true);
    const Heard heard = Feed(start, sound, c.blocks);
    EXPECT_EQ(heard.sound, sound);
    EXPECT_EQ(heard.pieces, c.pieces);
    EXPECT_FALSE(start.Differs());
    EXPECT_TRUE(start.Kept());
  }
  // The same packet read after the seek without its timestamp, or with one where the first run
  // had none: the same start.
  const std::pair<int64_t, int64_t> stamps[] = {{kTimestamp, INT64_MIN}, {INT64_MIN, kTimestamp}};
  for (const auto& [first, afterSeek] : stamps) {
    RunStart start(kStart);
    Feed(start, sound, {250}, true, kPosition, first);
    start.Begin(true);
    EXPECT_EQ(Feed(start, sound, {250}, true, kPosition, afterSeek).sound, sound);
    EXPECT_FALSE(start.Differs());
  }
}

TEST(MediaRunStart, ARunThatBeginsElsewhereOrSoundsOtherwiseDiffersAndIsNeverHeard) {
  const std::vector<int16_t> sound = Sound(250);
  std::vector<int16_t> late = sound;
  late[2 * 99 + 1] += 1;  // the last sample of the start
  std::vector<int16_t> silence(sound.size(), 0);
  struct Case {
    const char* what;
    const std::vector<int16_t>* kept;
    const std::vector<int16_t>* after;
    std::vector<int64_t> blocks;  // of the run after the seek
    int64_t position, timestamp;
  } cases[] = {
      {"the last sample of the start", &sound, &late, {50, 200}, kPosition, kTimestamp},
      {"fewer frames than the start", &sound, &sound, {80}, kPosition, kTimestamp},
      // Two silent starts sound alike: where the run began tells them apart.
      {"silence at another byte", &silence, &silence, {250}, kPosition + 188, kTimestamp},
      {"silence at another time", &silence, &silence, {250}, kPosition, 0},
      {"silence where the file tells no place", &silence, &silence, {250}, -1, kTimestamp},
      {"silence where the file tells no place nor time", &silence, &silence, {250}, -1, INT64_MIN},
      {"the same sound at another byte", &sound, &sound, {250}, 8192, kTimestamp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunStart start(kStart);
    Feed(start, *c.kept, {250});
    start.Begin(true);
    const Heard heard = Feed(start, *c.after, c.blocks, true, c.position, c.timestamp);
    EXPECT_TRUE(heard.sound.empty());
    EXPECT_TRUE(start.Differs());
    // The file read again from its first byte plays, and its start is kept anew.
    start.Begin(false);
    EXPECT_FALSE(start.Differs());
    EXPECT_EQ(Feed(start, *c.after, {250}, true, c.position, c.timestamp).sound, *c.after);
    start.Begin(true);
    EXPECT_EQ(Feed(start, *c.after, {250}, true, c.position, c.timestamp).sound, *c.after);
  }
  // A run after a seek without a kept start differs, whatever it gives.
  RunStart fresh(kStart);
  fresh.Begin(true);
  EXPECT_TRUE(Feed(fresh, sound, {250}).sound.empty());
  EXPECT_TRUE(fresh.Differs());
}

TEST(MediaRunStart, APieceShorterThanTheStartIsHeardWhenItsRunEnds) {
  const std::vector<int16_t> sound = Sound(40);
  RunStart start(kStart);
  EXPECT_EQ(Feed(start, sound, {25, 15}).sound, sound);
  EXPECT_TRUE(start.Kept());
  start.Begin(true);
  const Heard held = Feed(start, sound, {10, 0, 20, 10}, false);
  EXPECT_TRUE(held.sound.empty());
  // Silence counts as zeros: twenty frames of it differ from the kept ones.
  Heard ended;
  start.End([&](const int16_t* s, int64_t n) {
    ended.sound.insert(ended.sound.end(), s, s + 2 * n);
  });
  EXPECT_TRUE(ended.sound.empty());
  EXPECT_TRUE(start.Differs());
  // The run that ends within its start gives what it held once, at its end.
  start.Begin(false);
  Feed(start, sound, {40});
  start.Begin(true);
  const Heard whole = Feed(start, sound, {7, 33});
  EXPECT_EQ(whole.sound, sound);
  EXPECT_EQ(whole.pieces, 1);
  // Silence is held as zeros and compared as such.
  std::vector<int16_t> gap = sound;
  std::fill(gap.begin() + 2 * 20, gap.end(), 0);
  start.Begin(false);
  Feed(start, gap, {20, 20});
  start.Begin(true);
  EXPECT_EQ(Feed(start, sound, {20, 0, 20}).sound, gap);
}

TEST(MediaRunStart, ACheckThatIsOffLetsEverythingThrough) {
  RunStart off(kStart, false);
  off.Begin(true);
  const std::vector<int16_t> sound = Sound(150);
  EXPECT_EQ(Feed(off, sound, {30, 120}).sound, sound);
  EXPECT_FALSE(off.Differs());
  EXPECT_FALSE(off.Kept());
}

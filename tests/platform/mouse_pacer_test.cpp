// The mouse's one rule, on events and operations: patterns, then seeded random sequences checked
// against each point of the rule after every step.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/mouse_pacer.h"

using plat::detail::MousePacer;
using Op = MousePacer::Op;

namespace {

// What a read of the program sees: position and left button.
struct Seen {
  int x, y, left;
  bool operator==(const Seen& o) const { return x == o.x && y == o.y && left == o.left; }
};
std::ostream& operator<<(std::ostream& os, const Seen& s) {
  return os << "(" << s.x << ", " << s.y << ") " << s.left;
}
Seen Read(MousePacer& p, Op op = Op::Update) {
  p.Do(op);
  return Seen{p.X(), p.Y(), p.Down(0)};
}
void Click(MousePacer& p, int x, int y, int button = 0) {
  p.Button(button, true, x, y);
  p.Button(button, false, x, y);
}
MousePacer Relative() {
  MousePacer p;
  p.SetMeasure(MousePacer::Measure{});
  return p;
}
// An idle wait as hibernate makes it: true when it woke within its fifteen passes; `during`
// runs before the poll of each pass.
bool Wait(MousePacer& p, const std::function<void(int pass)>& during = nullptr) {
  p.Do(Op::WaitBegin);
  const Seen before{p.X(), p.Y(), p.Down(0)};
  for (int pass = 0; pass < 15; ++pass) {
    if (during) during(pass);
    p.Do(Op::WaitPoll);
    const bool wake = p.Do(Op::WaitLook).wake;
    if (wake || !(Seen{p.X(), p.Y(), p.Down(0)} == before)) return true;
  }
  return false;
}

}  // namespace

// Each change is seen by a read of its own, in order, where it happened; every read of a frame
// sees the frame's change.
TEST(MousePacer, EachChangeIsSeenInItsOrderWhereItHappened) {
  MousePacer p = Relative();
  p.Move(100, 100, 0, 0);
  Click(p, 100, 100);
  p.Move(150, 120, 50, 20);
  Click(p, 150, 120);
  p.Move(200, 140, 50, 20);
  const Seen want[] = {{100, 100, 1}, {100, 100, 0}, {150, 120, 1}, {150, 120, 0}, {200, 140, 0}};
  for (const Seen& w : want) {
    p.Do(Op::Poll);
    EXPECT_EQ(Read(p), w);
    EXPECT_EQ(Read(p, Op::Read), w);
  }
}

// The patterns of the faults this type mends, each in frames and events.
TEST(MousePacer, AClickBeforeAWaitWakesItAndIsReadDownThenUp) {
  struct Case {
    const char* what;
    bool pollFirst;  // the frame's poll comes between the click and the wait
  } cases[] = {{"read, click, wait", false}, {"read, poll, click, wait", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MousePacer p = Relative();
    p.Do(Op::Poll);
    Read(p);
    if (c.pollFirst) p.Do(Op::Poll);
    Click(p, 0, 0);
    EXPECT_TRUE(Wait(p));
    EXPECT_EQ(Read(p).left, 1);
    p.Do(Op::Poll);
    EXPECT_EQ(Read(p).left, 0);
  }
}

// A press the frame's poll took and its release before the wait: the wait takes nothing before
// the press is read, and wakes for it.
TEST(MousePacer, APressTheFrameTookIsReadBeforeTheWaitTakesItsRelease) {
  MousePacer p = Relative();
  p.Do(Op::Poll);
  Read(p);
  p.Button(0, true, 0, 0);
  p.Do(Op::Poll);
  p.Button(0, false, 0, 0);
  EXPECT_TRUE(Wait(p));
  // A wait that woke on it does not wake on it again, nor does it take the release.
  EXPECT_FALSE(Wait(p));
  EXPECT_EQ(Read(p).left, 1);
  p.Do(Op::Poll);
  EXPECT_EQ(Read(p).left, 0);
}

// Clicks at different places wait up to the larger bound; clicks repeated at one place give
// way beyond the smaller one, the oldest first.
TEST(MousePacer, OnlyRepeatedClicksGiveWayBeyondAFew) {
  struct Case {
    const char* what;
    int clicks, apart;  // px between two clicks' places
    int presses;        // seen
  } cases[] = {
      {"six 10 px apart", 6, 10, 6},
      {"sixteen 10 px apart", 16, 10, 16},
      {"twenty 10 px apart", 20, 10, 1 + MousePacer::kWaitingPlaces},
      {"a hundred at one place", 100, 0, 1 + MousePacer::kWaitingClicks},
      {"a hundred within two px", 100, 1, 1 + MousePacer::kWaitingClicks},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MousePacer p = Relative();
    p.Do(Op::Poll);
    Read(p);
    for (int i = 0; i < c.clicks; ++i) {
      const int x = c.apart == 1 ? i % 3 : i * c.apart;
      p.Move(x, 0, 0, 0);
      Click(p, x, 0);
    }
    int presses = 0, last = 0;
    std::vector<int> places;
    for (int f = 0; f < 300; ++f) {
      p.Do(Op::Poll);
      const Seen s = Read(p);
      if (s.left && !last) {
        ++presses;
        places.push_back(s.x);
      }
      last = s.left;
    }
    EXPECT_EQ(presses, c.presses);
    if (c.apart == 10 && c.clicks <= MousePacer::kWaitingPlaces) {
      for (int i = 0; i < c.clicks; ++i) EXPECT_EQ(places[size_t(i)], 10 * i);
    }
  }
}

// A move of up to two pixels while held is no change; beyond, the last held position is one,
// seen with the button down, also when a poll fell between the move and the release.
TEST(MousePacer, JitterIsNoChangeAndADragEndsWhereItWasReleased) {
  struct Case {
    const char* what;
    int dx;
    bool pollBetween;
    std::vector<Seen> frames;
  } cases[] = {
      {"a jitter of 2 px", 2, false, {{10, 10, 1}, {12, 10, 0}}},
      {"a move of 3 px", 3, false, {{10, 10, 1}, {13, 10, 1}, {13, 10, 0}}},
      {"a drag with a poll before its release", 30, true, {{10, 10, 1}, {40, 10, 1}, {40, 10, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MousePacer p = Relative();
    p.Move(10, 10, 0, 0);
    p.Do(Op::Poll);
    Read(p);
    p.Button(0, true, 10, 10);
    p.Do(Op::Poll);
    std::vector<Seen> frames = {Read(p)};
    p.Move(10 + c.dx, 10, c.dx, 0);
    if (c.pollBetween) p.Do(Op::Poll);  // the move comes in at this poll, read by nobody
    p.Button(0, false, 10 + c.dx, 10);
    for (size_t f = 1; f < c.frames.size(); ++f) {
      p.Do(Op::Poll);
      frames.push_back(Read(p));
    }
    EXPECT_EQ(frames, c.frames);
  }
}

// Motion and wheel read between waits without a frame: each step once.
TEST(MousePacer, ReadsBetweenWaitsGetEachStepOnce) {
  for (const Op op : {Op::Read, Op::Update}) {
    MousePacer p = Relative();
    p.Do(Op::Poll);
    p.Do(Op::Read);
    p.Move(9, 0, 9, 0);
    p.Wheel(1);
    std::vector<int64_t> motion, wheel;
    for (int i = 0; i < 3; ++i) {
      Wait(p);
      const MousePacer::Motion m = p.Do(op).motion;
      motion.push_back(m.x);
      wheel.push_back(m.wheel);
    }
    EXPECT_EQ(motion, (std::vector<int64_t>{9, 0, 0}));
    EXPECT_EQ(wheel, (std::vector<int64_t>{1, 0, 0}));
  }
}

namespace {

enum class Mode { Shown, HiddenDevice, HiddenRecentred };
const char* NameOf(Mode m) {
  return m == Mode::Shown ? "shown" : m == Mode::HiddenDevice ? "hidden, device" : "re-centred";
}

// One random sequence of events and operations, and the checks of the rule after every step.
class Sequence {
 public:
  Sequence(Mode mode, uint32_t seed, bool everyFrameRead)
      : mode_(mode), rng_(seed), everyFrameRead_(everyFrameRead) {
    MousePacer::Measure m;
    m.absolute = mode == Mode::Shown;
    m.width = m.height = 1 << 30;
    p_.SetMeasure(m);
    p_.onGiveWay = [this](uint64_t index) { GaveWay(index); };
    x_ = y_ = 1000;
  }

  // Runs the sequence; "" when every check held, else the failing steps.
  std::string Run(int steps) {
    for (int i = 0; i < steps && failure_.empty(); ++i) Step();
    if (failure_.empty() && everyFrameRead_ && mode_ != Mode::Shown) {
      Poll();
      Read(Op::Update);
      if (counted_ != all_) Fail("motion read " + Bits(counted_) + " of " + Bits(all_));
    }
    return failure_.empty() ? "" : log_.str() + "FAILED: " + failure_;
  }

 private:
  // Positions less the cursor moves of the re-centred pointer up to the event, which move
  // the pointer and what waits alike.
  struct Fed {
    bool button, down;
    int which, x, y;
  };
  int NX() const { return p_.X() - warpX_; }
  int NY() const { return p_.Y() - warpY_; }

  int Rand(int n) { return int(rng_() % uint32_t(n)); }

  void Step() {
    const int r = Rand(everyFrameRead_ ? 70 : 100);
    if (r < 25) Move();
    else if (r < 45) Press();
    else if (r < 50) Wheel();
    else if (r < 60) Poll(), Read(Op::Update);
    else if (r < 70) Read(Rand(2) ? Op::Read : Op::Update);
    else if (r < 80) Poll();
    else if (r < 90) WaitRandomly();
    else if (r < 94) Modal();
    else if (r < 98) Focus();
    else Place();
  }

  // Events.
  void Move() {
    const int d = Rand(4) == 0 ? Rand(5) - 2 : Rand(41) - 20;  // jitter or a move
    const int dy = Rand(3) - 1;
    x_ += d;
    y_ += dy;
    // The relative motion carries the move's own bit (positions stay small).
    int rel = 0;
    if (moves_ < 31) {
      rel = 1 << moves_;
      all_ |= uint64_t(rel);
      ++moves_;
    }
    log_ << "move " << x_ << "," << y_ << "\n";
    fed_.push_back({false, false, 0, x_ - warpX_, y_ - warpY_});
    p_.Move(x_, y_, rel, 0);
    Check("move");
  }
  void Press() {
    const int b = Rand(4) == 0 ? 1 : 0;
    const bool down = !down_[b];
    if (Rand(3) == 0 && down) {  // a quick click
      Button(b, true);
      Button(b, false);
      return;
    }
    Button(b, down);
  }
  void Button(int b, bool down) {
    down_[b] = down;
    log_ << (down ? "press " : "release ") << b << " at " << x_ << "," << y_ << "\n";
    fed_.push_back({true, down, b, x_ - warpX_, y_ - warpY_});
    p_.Button(b, down, x_, y_);
    Check("button");
  }
  void Wheel() {
    log_ << "wheel\n";
    p_.Wheel(1);
    Check("wheel");
  }

  // Operations.
  void Poll() {
    log_ << "poll\n";
    if (lastRead_ && !lastUpdate_) Count(lastMotion_);  // the frame's last read is its count
    lastRead_ = false;
    p_.Do(Op::Poll);
    AfterRead();
    Check("poll");
  }
  void Read(Op op) {
    log_ << (op == Op::Update ? "read with update\n" : "read\n");
    const MousePacer::Answer a = p_.Do(op);
    const uint64_t got = uint64_t(a.motion.x);
    if (mode_ != Mode::Shown) {
      // Motion is never held: everything since the read's base, up to now.
      if (got & ~all_) Fail("motion of no move: " + Bits(got));
      if (op == Op::Update) {
        Count(got);
      } else {
        lastMotion_ = got;
      }
    }
    lastRead_ = true;
    lastUpdate_ = op == Op::Update;
    Check("read");
    SawFront();
    AfterRead();
  }
  void WaitRandomly() {
    log_ << "wait\n";
    if (lastRead_ && !lastUpdate_) Count(lastMotion_);
    lastRead_ = false;
    p_.Do(Op::WaitBegin);
    waiting_ = true;
    const int bx = p_.X(), by = p_.Y();
    const bool bl = p_.Down(0), br = p_.Down(1);
    for (int pass = 0; pass < 15; ++pass) {
      if (Rand(3) == 0) {
        const int r = Rand(3);
        if (r == 0) Move();
        else Press();
      }
      p_.Do(Op::WaitPoll);
      AfterRead();
      Check("wait's poll");
      // Due to wake: a change no read has seen that woke no wait, or a change waiting behind.
      const bool due = (letInChanges_ > seenChanges_ && letInChanges_ > wokeChanges_) ||
                       PendingChangeSince(wokeFed_);
      const bool wake = p_.Do(Op::WaitLook).wake;
      if (due && !wake && bx == p_.X() && by == p_.Y() && bl == p_.Down(0) && br == p_.Down(1))
        Fail("the wait did not wake on an unseen change");
      if (wake || bx != p_.X() || by != p_.Y() || bl != p_.Down(0) || br != p_.Down(1)) {
        wokeChanges_ = letInChanges_;
        wokeFed_ = p_.Fed();
        log_ << "  woke at pass " << pass << "\n";
        break;
      }
    }
    waiting_ = false;
    Check("wait");
  }
  void Modal() {
    log_ << "modal wait begins\n";
    p_.ModalStart();
    Forgive();
    SawFront();  // everything waiting comes in as seen
    lastRead_ = false;
    Check("modal");
  }
  void Focus() {
    log_ << "focus away and back\n";
    const uint64_t counted0 = counted_;  // the motion before goes on
    p_.Focus(2);
    p_.Focus(1);
    Forgive();
    counted_ = counted0;
    Check("focus");
  }
  void Place() {
    log_ << "place\n";
    p_.Place(0, 0);
    lastRead_ = false;
    counted_ = all_;  // measured anew from here
    Check("place");
  }

  // After an operation that reads: the re-centred pointer goes back to the middle.
  void AfterRead() {
    if (mode_ != Mode::HiddenRecentred) return;
    const int dx = 1000 - p_.X(), dy = 1000 - p_.Y();
    p_.Warp(1000, 1000);
    warpX_ += dx;
    warpY_ += dy;
    x_ += dx;
    y_ += dy;
  }

  void Count(uint64_t motion) {
    if (motion & counted_) Fail("motion counted twice: " + Bits(motion & counted_));
    counted_ |= motion;
  }
  // What a modal wait or a focus change passes by.
  void Forgive() {
    seenChanges_ = letInChanges_ = CountChanges(p_.LetIn());
    counted_ = all_;
  }

  // The front as the events let in (less those that gave way) leave it.
  struct Front {
    int x = 0, y = 0;
    bool down[4] = {};
    int changes = 0;
    bool dragged = false;  // held and beyond the threshold since the last change
    int anchorX = 0, anchorY = 0;
    int beforeX = 0, beforeY = 0;  // the position before the last event
  };
  Front FrontOf(uint64_t letIn) const {
    Front f;
    f.x = f.y = 0;
    for (uint64_t i = 0; i < letIn && i < fed_.size(); ++i) {
      if (gaveWay_.count(i)) continue;
      const Fed& e = fed_[size_t(i)];
      f.beforeX = f.x;
      f.beforeY = f.y;
      f.x = e.x;
      f.y = e.y;
      const bool held = f.down[0] || f.down[1] || f.down[2] || f.down[3];
      if (!e.button) {
        if (held && (std::abs(f.x - f.anchorX) > MousePacer::kFewPixels ||
                     std::abs(f.y - f.anchorY) > MousePacer::kFewPixels))
          f.dragged = true;
        continue;
      }
      if (f.down[e.which] == e.down) continue;
      f.down[e.which] = e.down;
      ++f.changes;
      f.anchorX = f.x;
      f.anchorY = f.y;
      f.dragged = false;
    }
    return f;
  }
  int CountChanges(uint64_t letIn) const { return FrontOf(letIn).changes; }
  bool PendingChangeSince(uint64_t fed) const {
    for (uint64_t i = std::max(fed, p_.LetIn()); i < fed_.size(); ++i)
      if (!gaveWay_.count(i)) return true;
    return false;
  }

  void SawFront() {
    seenChanges_ = letInChanges_;
    if (p_.Down(0) || p_.Down(1) || p_.Down(2) || p_.Down(3)) {
      seenHeldX_ = NX();
      seenHeldY_ = NY();
      seenHeld_ = true;
    } else {
      seenHeld_ = false;
    }
  }

  // The checks of every step.
  void Check(const char* after) {
    const Front f = FrontOf(p_.LetIn());
    for (int b = 0; b < 4; ++b)
      if (p_.Down(b) != f.down[b]) Fail(std::string(after) + ": buttons not as let in");
    if ((NX() != f.x || NY() != f.y) && p_.LetIn() > 0)
      Fail(std::string(after) + ": position not as let in");
    // Every change is seen before the next is taken.
    if (f.changes > letInChanges_ + 1 || (f.changes > letInChanges_ && letInChanges_ > seenChanges_))
      Fail(std::string(after) + ": a change taken before the last was seen");
    if (f.changes > letInChanges_) {
      // A release after a drag: the last held position was seen with the button held.
      const uint64_t last = p_.LetIn() - 1;
      const Fed& e = fed_[size_t(last)];
      const Front before = FrontOf(last);
      if (e.button && !e.down && before.dragged &&
          !(seenHeld_ && seenHeldX_ == before.x && seenHeldY_ == before.y))
        Fail(std::string(after) + ": a drag's last position was not seen held");
      letInChanges_ = f.changes;
    }
  }

  void GaveWay(uint64_t index) {
    const Fed& e = fed_[size_t(index)];
    gaveWay_.insert(index);
    if (!e.button) return Fail("a move gave way");
    if (!e.down) return;
    int presses = 0;
    bool repeated = false;
    for (uint64_t i = p_.LetIn(); i < fed_.size(); ++i) {
      if (gaveWay_.count(i) && i != index) continue;
      const Fed& o = fed_[size_t(i)];
      if (!o.button || !o.down) continue;
      ++presses;
      if (i > index && o.which == e.which && std::abs(o.x - e.x) <= MousePacer::kFewPixels &&
          std::abs(o.y - e.y) <= MousePacer::kFewPixels)
        repeated = true;
    }
    if (presses <= MousePacer::kWaitingClicks)
      Fail("a click gave way with " + std::to_string(presses) + " presses waiting");
    if (!repeated && presses <= MousePacer::kWaitingPlaces)
      Fail("a click no later one repeats gave way with " + std::to_string(presses) + " waiting");
  }

  void Fail(const std::string& what) {
    if (failure_.empty()) failure_ = what;
  }
  static std::string Bits(uint64_t v) {
    std::string s;
    for (int i = 0; i < 64; ++i)
      if (v >> i & 1) s += std::to_string(i) + " ";
    return s;
  }

  Mode mode_;
  std::mt19937 rng_;
  bool everyFrameRead_;
  MousePacer p_;
  std::vector<Fed> fed_;
  std::set<uint64_t> gaveWay_;
  int x_ = 0, y_ = 0, warpX_ = 0, warpY_ = 0;
  bool down_[4] = {};
  int moves_ = 0;
  uint64_t all_ = 0, counted_ = 0, lastMotion_ = 0;
  bool lastRead_ = false, lastUpdate_ = false, waiting_ = false;
  int letInChanges_ = 0, seenChanges_ = 0, wokeChanges_ = 0;
  uint64_t wokeFed_ = 0;
  bool seenHeld_ = false;
  int seenHeldX_ = 0, seenHeldY_ = 0;
  std::ostringstream log_;
  std::string failure_;
};

}  // namespace

// Thousands of random sequences of events and operations in each pointer mode, each point of
// the rule checked after every step; a failure prints its seed and steps.
TEST(MousePacer, RandomSequencesKeepTheRule) {
  constexpr int kSequences = 3000;
  for (const Mode mode : {Mode::Shown, Mode::HiddenDevice, Mode::HiddenRecentred}) {
    for (const bool everyFrameRead : {false, true}) {
      int ran = 0;
      for (uint32_t seed = 1; seed <= kSequences; ++seed) {
        Sequence s(mode, seed * 2654435761u, everyFrameRead);
        const std::string failure = s.Run(60);
        ++ran;
        if (!failure.empty()) {
          ADD_FAILURE() << NameOf(mode) << (everyFrameRead ? ", every frame read" : "")
                        << ", seed " << seed << ":\n" << failure;
          break;
        }
      }
      EXPECT_EQ(ran, kSequences);
    }
  }
}

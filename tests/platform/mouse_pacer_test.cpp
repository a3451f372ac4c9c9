// The mouse's one rule, on events and operations: patterns, then seeded random sequences checked
// against each point of the rule after every step.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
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

// Motion and wheel around the focus away, placing and waits: each step once.
TEST(MousePacer, MotionIsCountedOnceAroundFocusPlacingAndWaits) {
  struct Case {
    const char* what;
    std::function<void(MousePacer&)> run;
    int64_t x, wheel;  // read at the next frame
  } cases[] = {
      {"a modal wait begins while the focus is away",
       [](MousePacer& p) {
         p.Focus(false);
         p.Move(0, 0, 9, 0);
         p.ModalStart();
         p.Focus(true);
       },
       0, 0},
      {"placed while the focus is away",
       [](MousePacer& p) {
         p.Focus(false);
         p.Move(0, 0, 9, 0);
         p.Place(0, 0);
         p.Focus(true);
       },
       0, 0},
      {"placed inside a wait",
       [](MousePacer& p) {
         p.Do(Op::WaitBegin);
         p.Move(0, 0, 9, 0);
         p.Place(0, 0);
         p.Do(Op::WaitPoll);
         p.Do(Op::WaitLook);
       },
       0, 0},
      {"the focus goes away inside a wait",
       [](MousePacer& p) {
         p.Do(Op::WaitBegin);
         p.Move(0, 0, 9, 0);
         p.Focus(false);
         p.Do(Op::WaitPoll);
         p.Do(Op::WaitLook);
         p.Focus(true);
       },
       0, 0},
      // The window made anew, as the window layer tells it.
      {"the window made anew: the new one takes the focus, then the old one goes",
       [](MousePacer& p) {
         p.Focus(true);
         p.Move(0, 0, 9, 0);
         p.Wheel(1);
       },
       9, 1},
      {"the window made anew: the old one goes, then the new one takes the focus",
       [](MousePacer& p) {
         p.Focus(false);
         p.Move(0, 0, 5, 0);
         p.Focus(true);
         p.Move(0, 0, 9, 0);
         p.Wheel(1);
       },
       9, 1},
      {"the window made anew twice while away, then the focus back",
       [](MousePacer& p) {
         p.Focus(false);
         p.Move(0, 0, 5, 0);
         p.Focus(false);  // to the new window, which the program has not read in yet
         p.Wheel(1);
         p.Focus(false);
         p.Focus(true);
         p.Move(0, 0, 9, 0);
         p.Wheel(1);
       },
       9, 1},
      {"motion and wheel after a wait's last look, then the focus away and back",
       [](MousePacer& p) {
         p.Do(Op::WaitBegin);
         p.Do(Op::WaitPoll);
         p.Do(Op::WaitLook);
         p.Move(0, 0, 4, 0);
         p.Wheel(1);
         p.Focus(false);
         p.Move(0, 0, 9, 0);
         p.Focus(true);
       },
       4, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MousePacer p = Relative();
    p.Focus(true);
    p.Do(Op::Poll);
    p.Do(Op::Read);
    c.run(p);
    p.Do(Op::Poll);
    const MousePacer::Motion m = p.Do(Op::Update).motion;
    EXPECT_EQ(m.x, c.x);
    EXPECT_EQ(m.wheel, c.wheel);
  }
}

// Button events that change nothing (a release of a button that is up) wait as moves: a stream
// of them behind an unseen change keeps what waits small, and the click after it is seen.
TEST(MousePacer, ButtonEventsThatChangeNothingWaitAsMoves) {
  MousePacer p = Relative();
  p.Do(Op::Poll);
  Read(p);
  p.Button(0, true, 0, 0);  // unseen: what follows waits
  for (int i = 0; i < 1000; ++i) p.Button(1, false, 0, 0);
  EXPECT_LE(p.Waiting(), 1u);
  p.Button(0, false, 0, 0);
  EXPECT_EQ(Read(p), (Seen{0, 0, 1}));
  p.Do(Op::Poll);
  EXPECT_EQ(Read(p), (Seen{0, 0, 0}));
}

// Moves that wait behind an unseen change keep their whole count, beyond 32 bits too.
TEST(MousePacer, MotionThatWaitsKeepsItsWholeCount) {
  MousePacer p = Relative();
  p.Do(Op::Poll);
  p.Do(Op::Update);
  p.Button(0, true, 0, 0);  // unseen: what follows waits
  p.Move(1, 0, INT_MAX, 0);
  p.Move(2, 0, INT_MAX, 0);
  p.Do(Op::Poll);
  p.Do(Op::Update);
  p.Do(Op::Poll);
  EXPECT_EQ(p.TakenDx(), 2 * int64_t(INT_MAX));
}

// A press that a focus change let in unseen, dragged away and back to where the last read was:
// the drag's last position is still seen held before its release.
TEST(MousePacer, ADragAfterAFocusChangeEndsSeenHeld) {
  MousePacer p = Relative();
  p.Move(10, 10, 0, 0);
  p.Do(Op::Poll);
  Read(p);
  p.Button(0, true, 10, 10);
  p.Focus(false);  // lets everything in at once: the press is passed by
  p.Move(40, 10, 30, 0);
  p.Move(10, 10, -30, 0);
  p.Button(0, false, 10, 10);
  p.Do(Op::Poll);
  EXPECT_EQ(Read(p), (Seen{10, 10, 1}));
  p.Do(Op::Poll);
  EXPECT_EQ(Read(p), (Seen{10, 10, 0}));
}

namespace {

enum class Mode { Shown, HiddenDevice, HiddenRecentred, Switching };
const char* NameOf(Mode m) {
  switch (m) {
    case Mode::Shown: return "shown";
    case Mode::HiddenDevice: return "hidden, device";
    case Mode::HiddenRecentred: return "re-centred";
    case Mode::Switching: return "shown and hidden by turns";
  }
  return "";
}
// How the program uses the mouse: anything, a read after every frame's poll, or no read at all.
enum class Style { Mixed, EveryFrameRead, NeverRead };
const char* NameOf(Style s) {
  return s == Style::Mixed ? "mixed" : s == Style::EveryFrameRead ? "every frame read" : "never read";
}

// Whole clicks that wait, and what waits with them: presses of each bound, a press and a
// release of each button held over, a move after each event.
constexpr size_t kMostWaiting = 2 * (2 * MousePacer::kWaitingPlaces + 2 * 4 + 1) + 1;

// One random sequence of events and operations, and the checks of the rule after every step.
class Sequence {
 public:
  Sequence(Mode mode, Style style, uint32_t seed) : mode_(mode), style_(style), rng_(seed) {
    x_ = y_ = 1000;
    Feed({false, false, 0, x_, y_, false});
    p_.Move(x_, y_, 0, 0);  // where the pointer starts
    measure_.absolute = mode == Mode::Shown || (mode == Mode::Switching && Rand(2));
    NewBox();
    p_.SetMeasure(measure_);
    p_.onGiveWay = [this](uint64_t index) { GaveWay(index); };
    FocusMoved(1);  // the window the program reads in
    p_.Do(Op::Look);
  }

  // Runs the sequence; "" when every check held, else the failing steps.
  std::string Run(int steps) {
    for (int i = 0; i < steps && failure_.empty(); ++i) Step();
    if (failure_.empty() && style_ != Style::NeverRead) {
      Back();
      Poll();
      Read(Op::Update);
    }
    return failure_.empty() ? "" : log_.str() + "FAILED: " + failure_;
  }

 private:
  // Positions less the cursor moves up to the event, which move the pointer and what waits alike.
  struct Fed {
    bool button, down;
    int which, x, y;
    bool change;  // a button event that changes the button
  };
  int NX() const { return p_.X() - warpX_; }
  int NY() const { return p_.Y() - warpY_; }

  int Rand(int n) { return int(rng_() % uint32_t(n)); }
  void Feed(const Fed& e) {
    fed_.push_back(e);
    gaveWay_.push_back(false);
  }

  void Step() {
    int r = Rand(style_ == Style::EveryFrameRead ? 70 : 110);
    if (style_ == Style::NeverRead && ((r >= 50 && r < 70) || (r >= 90 && r < 93))) r = 70;
    if (r < 25) Move();
    else if (r < 45) Press();
    else if (r < 50) Wheel();
    else if (r < 60) Poll(), Read(Op::Update);
    else if (r < 70) Read(Rand(2) ? Op::Read : Op::Update);
    else if (r < 80) Poll();
    else if (r < 90) WaitRandomly();
    else if (r < 93) Modal();
    else if (r < 97) Focus();
    else if (r < 100) Place();
    else if (r < 105) Warp(1000 + Rand(101) - 50, 1000 + Rand(101) - 50);
    else SetMeasure();
  }

  // Events.
  void Move() {
    const int dx = Rand(4) == 0 ? Rand(5) - 2 : Rand(41) - 20;  // jitter or a move
    const int dy = Rand(4) == 0 ? Rand(41) - 20 : Rand(3) - 1;
    const int relX = Rand(2001) - 1000, relY = Rand(2001) - 1000;  // the device's own count
    const Xy before = Live();
    x_ += dx;
    y_ += dy;
    log_ << "move " << x_ << "," << y_ << " by " << relX << "," << relY << "\n";
    Feed({false, false, 0, x_ - warpX_, y_ - warpY_, false});
    p_.Move(x_, y_, relX, relY);
    if (!measure_.absolute) Moved(relX, relY);
    else Moved(Live().x - before.x, Live().y - before.y);
    Quiet(false);
    Check("move");
  }
  void Press() {
    const int b = Rand(4) == 0 ? 1 : 0;
    if (Rand(20) == 0) return Button(b, down_[b]);  // pushed again as it is: no change
    const bool down = !down_[b];
    if (Rand(3) == 0 && down) {  // a quick click
      Button(b, true);
      Button(b, false);
      return;
    }
    Button(b, down);
  }
  void Button(int b, bool down) {
    const bool change = down_[b] != down;
    down_[b] = down;
    log_ << (down ? "press " : "release ") << b << " at " << x_ << "," << y_
         << (change ? "\n" : " again\n");
    Feed({true, down, b, x_ - warpX_, y_ - warpY_, change});
    p_.Button(b, down, x_, y_);
    Quiet(false);
    Check("button");
  }
  void Wheel() {
    const int n = Rand(3) == 0 ? -1 : 1;
    log_ << "wheel " << n << "\n";
    notches_ += n;
    p_.Wheel(n);
    Quiet(false);
    Check("wheel");
  }
  // The cursor put elsewhere by the program: what waits keeps its place to it.
  void Warp(int x, int y) {
    log_ << "cursor put at " << x << "," << y << "\n";
    const Xy before = Live();
    const int dx = x - p_.X(), dy = y - p_.Y();
    p_.Warp(x, y);
    warpX_ += dx;
    warpY_ += dy;
    x_ += dx;
    y_ += dy;
    if (measure_.absolute) Moved(Live().x - before.x, Live().y - before.y);
    Check("cursor put");
  }
  void SetMeasure() {
    Named();
    if (mode_ == Mode::Switching) measure_.absolute = Rand(2);
    NewBox();
    log_ << (measure_.absolute ? "measure shown in " : "measure hidden, box ") << measure_.left
         << "," << measure_.top << " " << measure_.width << "x" << measure_.height << "\n";
    p_.SetMeasure(measure_);  // the motion goes on from where it was
    Check("measure");
  }

  // Operations.
  void Poll() {
    Named();
    log_ << "poll\n";
    Quantize();
    FrameEnds();
    PollEnds();
    p_.Do(Op::Poll);
    AfterRead();
    Check("poll");
  }
  void Read(Op op) {
    Named();
    log_ << (op == Op::Update ? "read with update\n" : "read\n");
    Quantize();
    const MousePacer::Answer a = p_.Do(op);
    // Motion is never held, nor counted twice: everything since the last read that counts.
    if (a.motion.x != due_.x || a.motion.y != due_.y || a.motion.wheel != due_.wheel) {
      std::ostringstream o;
      o << "read " << a.motion.x << "," << a.motion.y << " wheel " << a.motion.wheel << ", due "
        << due_.x << "," << due_.y << " wheel " << due_.wheel;
      Fail(o.str());
    }
    if (op == Op::Update) due_ = {};
    else last_ = due_;
    lastRead_ = true;
    lastUpdate_ = op == Op::Update;
    readSincePoll_ = true;
    Quiet(false);
    Check("read");
    SawFront();
    AfterRead();
  }
  void WaitRandomly() {
    Named();
    log_ << "wait\n";
    Quantize();
    FrameEnds();
    p_.Do(Op::WaitBegin);
    waiting_ = true;
    const int bx = p_.X(), by = p_.Y();
    const bool bl = p_.Down(0), br = p_.Down(1);
    for (int pass = 0; pass < 15 && failure_.empty(); ++pass) {
      if (Rand(3) == 0) Rand(3) == 0 ? Move() : Press();
      Hook();
      Named();
      Quantize();
      p_.Do(Op::WaitPoll);
      AfterRead();
      Check("wait's poll");
      Hook();
      Named();
      // Due to wake: a change no read has seen that woke no wait, or a change waiting behind.
      const bool due = (letInChanges_ > seenChanges_ && letInChanges_ > wokeChanges_) ||
                       PendingChangeSince(wokeFed_);
      Quantize();
      const bool wake = p_.Do(Op::WaitLook).wake;
      const bool changed =
          bx != p_.X() || by != p_.Y() || bl != p_.Down(0) || br != p_.Down(1);
      if (due && !wake && !changed) Fail("the wait did not wake on an unseen change");
      if (wake && quiet_) Fail("the wait woke again on what a wait woke on");
      if (wake || changed) {
        wokeChanges_ = letInChanges_;
        wokeFed_ = p_.Fed();
        if (wake) Quiet(true);
        log_ << "  woke at pass " << pass << "\n";
        break;
      }
    }
    waiting_ = false;
    Check("wait");
  }
  // What the program's message hook or the window's messages may do inside a wait.
  void Hook() {
    if (Rand(12) != 0) return;
    const int r = Rand(4);
    if (r == 0) Focus();
    else if (r == 1) Place();
    else if (r == 2) Warp(1000 + Rand(101) - 50, 1000 + Rand(101) - 50);
    else SetMeasure();
  }
  void Modal() {
    Named();
    log_ << "modal wait begins\n";
    Quantize();
    p_.ModalStart();
    Forgive();
    SawFront();  // everything waiting comes in as seen
    due_ = sincePoll_ = {};  // and motion is measured anew
    lastRead_ = readSincePoll_ = false;
    Quiet(false);
    Check("modal");
  }
  // The window layer as the pacer sees it: the focus moves between the program's window, another
  // window and none; the program's window is made anew in either order of its end and the new
  // one's focus, whether the new one takes the focus or not, also while the focus is away and
  // twice in a row; the program names the new window at its next operation, and until then
  // (the one named gone) any of the layer's windows counts. Each time the focus moves, and when
  // a naming changes it, the pacer is told whether the program has it.
  void Focus() {
    const int r = Rand(10);
    if (r < 3) return MakeAnew();
    if (r < 5) return FocusMoved(0);
    if (r < 7) {
      otherOpen_ = true;  // shown, it takes the focus
      return FocusMoved(kOther);
    }
    if (r < 8 && otherOpen_) {
      log_ << "window " << kOther << " closed\n";
      otherOpen_ = false;
      if (active_ == kOther) FocusMoved(0);
      return;
    }
    FocusMoved(main_);
  }
  void MakeAnew() {
    const uint32_t old = main_, anew = ++lastWindow_;
    const bool goneFirst = Rand(2), takesFocus = Rand(3) != 0;
    log_ << "window " << old << " made anew as " << anew << (goneFirst ? ", gone first" : "")
         << (takesFocus ? "" : ", the new one not given the focus") << "\n";
    main_ = anew;
    if (!goneFirst && takesFocus) FocusMoved(anew);
    log_ << "window " << old << " gone\n";
    if (active_ == old) FocusMoved(0);
    if (named_ == old) Name(0);  // none named: the new one counts from its focus on
    if (goneFirst && takesFocus) FocusMoved(anew);
    if (Rand(4) == 0) MakeAnew();  // again before the program read in it
  }
  void FocusMoved(uint32_t to) {
    if (to == active_) return;
    active_ = to;
    log_ << "focus to " << to << "\n";
    Tell();
  }
  // The program names the window it reads in at each operation.
  void Named() { Name(main_); }
  void Name(uint32_t window) {
    if (named_ == window) return;
    const bool before = ProgramHasFocus();
    named_ = window;
    log_ << "reads in " << named_ << "\n";
    if (ProgramHasFocus() != before) Tell();
  }
  bool ProgramHasFocus() const { return active_ != 0 && (named_ == 0 || active_ == named_); }
  void Tell() {
    Quantize();
    away_ = !ProgramHasFocus();
    p_.Focus(!away_);
    Forgive();
    Quiet(false);
    Check("focus");
  }
  // The focus back to the program before the last read.
  void Back() { FocusMoved(main_); }
  void Place() {
    Named();
    const int px = Rand(201), py = Rand(201);
    log_ << "place at " << px << "," << py << "\n";
    Quantize();
    p_.Place(px, py);
    // Measured from the place from now on; the wheel goes on.
    if (measure_.absolute) {
      const Xy at = Live();
      due_.x = at.x - px;
      due_.y = at.y - py;
    } else {
      due_.x = due_.y = 0;
    }
    last_ = {};
    lastRead_ = false;
    readSincePoll_ = true;
    Quiet(false);
    Check("place");
  }

  // After an operation that reads: the re-centred pointer goes back to the middle.
  void AfterRead() {
    if (mode_ == Mode::HiddenRecentred) Warp(1000, 1000);
  }

  // The motion model: what the next read is due, counting each step once.
  struct Xy {
    int64_t x, y;
  };
  Xy Live() const {  // the shown pointer in the box
    auto clamp = [](int64_t v, int64_t hi) { return v < 0 ? 0 : v > hi ? hi : v; };
    return {clamp(int64_t(x_) - measure_.left, measure_.width),
            clamp(int64_t(y_) - measure_.top, measure_.height)};
  }
  bool Nobodys() const { return waiting_ || away_; }  // a wait's own motion, or the focus away
  void Moved(int64_t dx, int64_t dy) {
    if (Nobodys()) return;
    due_.x += dx;
    due_.y += dy;
    sincePoll_.x += dx;
    sincePoll_.y += dy;
  }
  // Every operation turns the wheel's notches since the last into one step.
  void Quantize() {
    if (notches_ != 0 && !Nobodys()) {
      due_.wheel += notches_ > 0 ? 1 : -1;
      sincePoll_.wheel += notches_ > 0 ? 1 : -1;
    }
    notches_ = 0;
  }
  // A frame's poll: motion in a frame nobody read is not saved up, the next gets its own.
  void PollEnds() {
    if (!readSincePoll_) due_ = sincePoll_;
    readSincePoll_ = false;
    sincePoll_ = {};
  }
  // A frame's poll or a wait: the last read without update counts what it read.
  void FrameEnds() {
    if (lastRead_ && !lastUpdate_) {
      due_.x -= last_.x;
      due_.y -= last_.y;
      due_.wheel -= last_.wheel;
    }
    lastRead_ = false;
  }
  void NewBox() {
    if (measure_.absolute) {
      measure_.left = 900 + Rand(101);
      measure_.top = 950 + Rand(51);
      measure_.width = 20 + Rand(181);
      measure_.height = 20 + Rand(81);
    } else {
      measure_.left = Rand(1000);
    }
  }
  void Quiet(bool quiet) { quiet_ = quiet; }

  // What a modal wait or a focus change passes by.
  void Forgive() { seenChanges_ = letInChanges_ = Advance().changes; }

  // The front as the events let in (less those that gave way) leave it, kept up to date.
  struct Front {
    int x = 0, y = 0;
    bool down[4] = {};
    int changes = 0;
    bool dragged = false;  // held and beyond the threshold since the last change
    int anchorX = 0, anchorY = 0;
  };
  const Front& Advance() {
    for (const uint64_t letIn = p_.LetIn(); applied_ < letIn; ++applied_) {
      if (gaveWay_[size_t(applied_)]) continue;
      const Fed& e = fed_[size_t(applied_)];
      before_ = front_;
      last_event_ = applied_;
      Front& f = front_;
      f.x = e.x;
      f.y = e.y;
      const bool held = f.down[0] || f.down[1] || f.down[2] || f.down[3];
      if (!e.change) {  // a move, or a button event that changes nothing
        if (held && (std::abs(f.x - f.anchorX) > MousePacer::kFewPixels ||
                     std::abs(f.y - f.anchorY) > MousePacer::kFewPixels))
          f.dragged = true;
        continue;
      }
      f.down[e.which] = e.down;
      ++f.changes;
      f.anchorX = f.x;
      f.anchorY = f.y;
      f.dragged = false;
    }
    return front_;
  }
  bool PendingChangeSince(uint64_t fed) const {
    for (uint64_t i = std::max(fed, p_.LetIn()); i < fed_.size(); ++i)
      if (!gaveWay_[size_t(i)]) return true;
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
    if (const char* broken = p_.Broken()) Fail(std::string(after) + ": " + broken);
    const int changesBefore = front_.changes;
    const Front& f = Advance();
    for (int b = 0; b < 4; ++b)
      if (p_.Down(b) != f.down[b]) Fail(std::string(after) + ": buttons not as let in");
    if ((NX() != f.x || NY() != f.y) && p_.LetIn() > 0)
      Fail(std::string(after) + ": position not as let in");
    // Every change is seen before the next is taken.
    if (f.changes > letInChanges_ + 1 || (f.changes > letInChanges_ && letInChanges_ > seenChanges_))
      Fail(std::string(after) + ": a change taken before the last was seen");
    if (f.changes > letInChanges_) {
      // A release after a drag: the last held position was seen with the button held.
      const Fed& e = fed_[size_t(last_event_)];
      if (f.changes == changesBefore + 1 && e.button && !e.down && before_.dragged &&
          !(seenHeld_ && seenHeldX_ == before_.x && seenHeldY_ == before_.y))
        Fail(std::string(after) + ": a drag's last position was not seen held");
      letInChanges_ = f.changes;
    }
    // A program that never reads the mouse keeps no more than a few clicks waiting.
    if (p_.Waiting() > kMostWaiting)
      Fail(std::string(after) + ": " + std::to_string(p_.Waiting()) + " events waiting");
  }

  void GaveWay(uint64_t index) {
    const Fed& e = fed_[size_t(index)];
    gaveWay_[size_t(index)] = true;
    if (!e.change) return Fail("a move gave way");
    if (!e.down) return;
    int presses = 0;
    bool repeated = false;
    for (uint64_t i = p_.LetIn(); i < fed_.size(); ++i) {
      if (gaveWay_[size_t(i)] && i != index) continue;
      const Fed& o = fed_[size_t(i)];
      if (!o.change || !o.down) continue;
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

  Mode mode_;
  Style style_;
  std::mt19937 rng_;
  MousePacer p_;
  MousePacer::Measure measure_;
  std::vector<Fed> fed_;
  std::vector<bool> gaveWay_;
  Front front_, before_;
  uint64_t applied_ = 0, last_event_ = 0;
  int x_ = 0, y_ = 0, warpX_ = 0, warpY_ = 0;
  bool down_[4] = {};
  MousePacer::Motion due_, last_, sincePoll_;  // due to the next read, read last, since the poll
  int64_t notches_ = 0;
  bool readSincePoll_ = false;
  bool lastRead_ = false, lastUpdate_ = false, waiting_ = false, away_ = false, quiet_ = false;
  // The window layer: the program's window, the one it reads in as it last named it (0 none),
  // the window with the focus (0 none, kOther another one), the newest made.
  static constexpr uint32_t kOther = 1000;
  uint32_t main_ = 1, named_ = 1, active_ = 0, lastWindow_ = 1;
  bool otherOpen_ = false;
  int letInChanges_ = 0, seenChanges_ = 0, wokeChanges_ = 0;
  uint64_t wokeFed_ = 0;
  bool seenHeld_ = false;
  int seenHeldX_ = 0, seenHeldY_ = 0;
  std::ostringstream log_;
  std::string failure_;
};

}  // namespace

// Thousands of short random sequences of events and operations and hundreds of long ones, in
// each pointer mode and way of reading, each point of the rule checked after every step; a
// failure prints its seed and steps.
TEST(MousePacer, RandomSequencesKeepTheRule) {
  for (const Mode mode : {Mode::Shown, Mode::HiddenDevice, Mode::HiddenRecentred, Mode::Switching}) {
    for (const Style style : {Style::Mixed, Style::EveryFrameRead, Style::NeverRead}) {
      const bool first = mode != Mode::Switching && style != Style::NeverRead;
      struct Run {
        int sequences, steps;
      } runs[] = {{first ? 3000 : 1000, 60}, {40, 600}};
      for (const Run& run : runs) {
        int ran = 0;
        for (uint32_t seed = 1; seed <= uint32_t(run.sequences); ++seed) {
          Sequence s(mode, style, seed * 2654435761u + uint32_t(run.steps));
          const std::string failure = s.Run(run.steps);
          ++ran;
          if (!failure.empty()) {
            ADD_FAILURE() << NameOf(mode) << ", " << NameOf(style) << ", " << run.steps
                          << " steps, seed " << seed << ":\n" << failure;
            break;
          }
        }
        EXPECT_EQ(ran, run.sequences);
      }
    }
  }
}

// The mouse as the program's reads see it: one rule, fed the mouse's events in the order they
// came and told each operation of the program. Pure C++, not for use outside platform/ (and its
// tests).
//
// The rule:
// - Every change of the buttons is seen by a read of the program, at the position where it
//   happened, before the next change is taken, in frames and idle waits alike. Only a modal
//   wait's start, a focus change and the bound below pass a change by.
// - The motion before a change is seen with the buttons as they were before it: once the pointer
//   has gone more than kFewPixels from where the buttons last changed while one is held, the
//   last position before the next change is a change of its own (a drag ends where it was
//   released). Within kFewPixels it is none (a jittery click costs what a clean one does).
// - Motion and wheel are never held back. A read measures them from its base: the last read
//   with update, or, at a frame's poll, the last read of the frame before (a frame that no read
//   looked at keeps its own). An idle wait is no frame: what came unread before it goes on,
//   what comes between its first and last look is nobody's, and so is what comes while the
//   program has not the focus. So the reads of a run of frames and waits add up to the whole
//   movement and turn of the wheel, each step counted once.
// - An idle wait wakes on a change that no read of the program has seen, also one taken before
//   its first look, and on what comes behind one, once for each.
// - Beyond kWaitingClicks waiting presses, the oldest whole click that a later waiting press
//   repeats (the same button within kFewPixels) gives way; beyond kWaitingPlaces, the oldest
//   whole click of all. The motion around it stays.
// - A modal wait's start lets everything waiting in as seen and measures anew; a focus change
//   lets everything in at once, and the motion while the program has not the focus is nobody's.
//
// The focus is one fact, told by the window layer each time the focus moves: whether the
// program has it now. Which window has it, and which windows are the program's, the window
// layer alone knows; so a window made anew changes nothing kept here.
//
// Invariants, after every event and operation (Broken() checks the first four, the random check
// of the tests all of them, each after every step):
// - Nothing waits while the gate is open.
// - What waits is as it came: each waiting button event changes its button as the events
//   before it leave it, no two moves wait side by side, and each waits at its index in order.
// - At most kWaitingPlaces presses wait; beyond kWaitingClicks no waiting whole click is
//   repeated by a later waiting press.
// - A frame's change is seen by at most kReadsOfAPoll reads.
// - The focus is the last fact told: the motion is the program's exactly while the program
//   has it, whichever windows came and went.
// - Every change let in is seen by a read before the next is taken, except those passed by.
// - The reads of any run of frames and waits add up to the program's movement and turn of the
//   wheel, each step once.
// - A wait wakes on what no read has seen and no wait woke on.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>

#include "platform/input.h"

namespace plat::detail {

class MousePacer {
 public:
  static constexpr int kFewPixels = 2;       // the usual drag threshold, each way
  static constexpr int kWaitingClicks = plat::kWaitingClicks;  // whole clicks, any repeated
  static constexpr int kWaitingPlaces = 16;  // whole clicks that wait at all

  // How motion is measured (input.h).
  using Measure = MouseMeasure;
  // Motion in the measure and wheel steps (one step a read that found the wheel turned).
  struct Motion {
    int64_t x = 0, y = 0, wheel = 0;
  };
  // What an operation of the program is (input.h).
  using Op = MouseOp;
  struct Answer {
    Motion motion;      // of a read: since its base
    bool wake = false;  // of a wait's look: a change no read has seen, or what came behind one,
                        // which woke no wait yet
  };

  // Events, in the order they came: positions in screen coordinates, relative motion as the
  // device gives it, buttons 0 left, 1 right, 2 middle, 3 extra.
  void Move(int x, int y, int dx, int dy);
  void Button(int button, bool down, int x, int y);
  void Wheel(int notches);
  // The cursor put elsewhere by the program (no motion): what waits keeps its place to it.
  void Warp(int x, int y);

  Answer Do(Op op);
  void SetMeasure(const Measure& m);  // motion keeps its count across a change of the measure
  // A modal wait begins.
  void ModalStart();
  // The focus moved (also from one window to another on the same side): whether the program
  // has it now. Everything waiting comes in at once; while the program has it not, the motion
  // is nobody's.
  void Focus(bool program);
  // The shown pointer's motion is measured from this point of the measure from now on; the
  // hidden one's from now.
  void Place(int64_t x, int64_t y);

  // The mouse as the changes let in leave it.
  int X() const { return x_; }
  int Y() const { return y_; }
  bool Down(int button) const { return button >= 0 && button < 4 && down_[button]; }
  // Buttons held as the last read of the program saw them or as they are now (bits 1, 2, 4, 8).
  int Held() const;
  // Counters from the start, for readers that keep marks: the relative motion let in, as it
  // came, the wheel in notches as it came, presses let in.
  int64_t TakenDx() const { return takenDx_; }
  int64_t TakenDy() const { return takenDy_; }
  int64_t Notches() const { return notches_; }
  uint32_t Presses(int button) const { return presses_[button & 3]; }
  // Called for each button event let in (the virtual key states follow it).
  std::function<void(int button, bool down)> onButton;

  // For tests: events fed so far, events let in (given way ones included), events waiting;
  // called with the index of each event that gives way; the first invariant above that does not
  // hold (null when they all do).
  uint64_t Fed() const { return fed_; }
  uint64_t LetIn() const { return queue_.empty() ? fed_ : queue_.front().index; }
  size_t Waiting() const { return queue_.size(); }
  std::function<void(uint64_t index)> onGiveWay;
  const char* Broken() const;

 private:
  struct Event {
    uint64_t index;
    bool button;
    bool down;
    int which;
    int x, y;
    int64_t dx, dy;  // moves that wait as one may go beyond 32 bits
    int loX, hiX, loY, hiY;  // where the moves merged into this one went
  };
  enum class Gate {
    Open,    // nothing held back: events come in as they come
    Unseen,  // a change came in that no read of the program has seen: what follows waits
    Seen,    // it was seen: what follows waits for the next taking operation
  };
  enum class Frame {
    None,   // no frame (or read past its change): each read takes the next change
    Empty,  // polled without a change: the first read that finds one takes it for the frame
    Took,   // the frame has its change, which its reads see
  };

  void Arrive(const Event& e);
  bool Take();  // the next change, with what came before it
  void Apply(const Event& e);
  static void Merge(Event* into, const Event& e);
  bool Changes(const Event& e) const;  // a button event that changes the button
  bool ChangesAfterQueue(const Event& e) const;  // as the waiting events leave it
  void Taken();                        // a change came into the state
  bool DragPending() const;
  void LetAllIn();
  void Bound();
  void Remove(size_t i);
  void See();
  Motion Now() const;
  void Shift(const Motion& d);  // moves the marks reads measure from
  void Settle(const Motion& now);  // the motion since the last operation
  int HeldNow() const;
  void Quantize();

  Gate gate_ = Gate::Open;
  Frame frame_ = Frame::None;
  int reads_ = 0;
  uint64_t change_ = 0;      // changes taken
  uint64_t wokeChange_ = 0;  // the change that woke the last wait that woke
  uint64_t wokeFed_ = 0;     // and the events fed by then
  std::deque<Event> queue_;
  uint64_t fed_ = 0;

  int x_ = 0, y_ = 0;
  bool down_[4] = {false, false, false, false};
  int seenX_ = 0, seenY_ = 0, seenBits_ = 0;
  int anchorX_ = 0, anchorY_ = 0;  // where the buttons last changed
  bool dragged_ = false;           // held and gone beyond kFewPixels from there
  int64_t takenDx_ = 0, takenDy_ = 0;
  uint32_t presses_[4] = {0, 0, 0, 0};

  int liveX_ = 0, liveY_ = 0;
  int64_t liveDx_ = 0, liveDy_ = 0;
  int64_t notches_ = 0, quantized_ = 0, steps_ = 0;
  Measure measure_;
  Motion base_, read_, poll_;
  Motion nobodys_;  // Now() at the last operation
  Motion inWait_;   // since an idle wait's last look or poll, while the focus was here
  bool readSince_ = false;  // a read of the program since the last poll
  bool waiting_ = false;
  bool away_ = false;  // the program has not the focus, as the last focus event told
};

}  // namespace plat::detail

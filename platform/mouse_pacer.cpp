/*
 * Paces mouse input so that a program which reads the mouse by polling sees every button change.
 * Fed events apply at once while the gate is open. Once a press or release is applied, the gate
 * shuts and later events wait in a queue; only after a read has seen the change (See) does Take
 * apply waiting events up to the next change. Do runs each program operation: it measures the live
 * position, deltas and wheel against base_. Motion that belongs to an idle wait, or that comes
 * while the focus is away, is hidden by shifting the reference points. Bound keeps the queue short
 * by dropping whole waiting clicks and reports each dropped event through onGiveWay.
 */
#include "platform/mouse_pacer.h"

#include <cstddef>
#include <cstdlib>
#include <algorithm>
#include <vector>

namespace plat::detail {
namespace {
// Both axes must lie within the distance, so the test is a square and not a circle.
bool Near(int ax, int ay, int bx, int by, int within) {
  return std::abs(ax - bx) <= within && std::abs(ay - by) <= within;
}
// Keeps a value within 0 to hi, both edges included.
int64_t Clamp(int64_t v, int64_t hi) { return v < 0 ? 0 : v > hi ? hi : v; }
MousePacer::Motion Minus(const MousePacer::Motion& a, const MousePacer::Motion& b) {
  return {a.x - b.x, a.y - b.y, a.wheel - b.wheel};
}
void Add(MousePacer::Motion* a, const MousePacer::Motion& d) {
  a->x += d.x;
  a->y += d.y;
  a->wheel += d.wheel;
}
}  // namespace

void MousePacer::Move(int x, int y, int dx, int dy) {
  liveX_ = x;
  liveY_ = y;
  liveDx_ += dx;
  liveDy_ += dy;
  // The live values follow every event at once. The event is numbered by fed_ and starts with a
  // box of its own point, which Merge widens.
  Arrive(Event{fed_++, false, false, 0, x, y, dx, dy, x, x, y, y});
}

void MousePacer::Button(int button, bool down, int x, int y) {
  liveX_ = x;
  liveY_ = y;
  // which is masked to 0-3 to index the four button slots; a button event carries no delta.
  Arrive(Event{fed_++, true, down, button & 3, x, y, 0, 0, x, x, y, y});
}

// Notches only accumulate here; Quantize turns them into steps.
void MousePacer::Wheel(int notches) { notches_ += notches; }

void MousePacer::Warp(int x, int y) {
  // Every stored position moves by the distance from the applied x_, y_, so waiting events, the
  // anchor and the seen position keep their place relative to the pointer. Deltas are left alone.
  // Example: with x_ at 10, Warp to 50 moves a waiting move at 12 to 52.
  const int dx = x - x_, dy = y - y_;
  x_ = x;
  y_ = y;
  liveX_ += dx;
  liveY_ += dy;
  seenX_ += dx;
  seenY_ += dy;
  anchorX_ += dx;
  anchorY_ += dy;
  for (Event& e : queue_) {
    e.x += dx;
    e.y += dy;
    e.loX += dx;
    e.hiX += dx;
    e.loY += dy;
    e.hiY += dy;
  }
}

// A press or release that matches its button's state after all waiting events changes nothing and
// travels as a move, so the queue holds only real changes.
void MousePacer::Arrive(const Event& e) {
  if (e.button && !ChangesAfterQueue(e)) {  // only a position: a move
    Event move = e;
    move.button = move.down = false;
    return Arrive(move);
  }
  // With the gate open an event applies at once, and a change shuts the gate until a read sees it.
  if (gate_ == Gate::Open) {
    if (Changes(e) && DragPending()) {
      // The drag's last position is a change of its own, seen with the buttons still down.
      Taken();
      queue_.push_back(e);
      return;
    }
    const bool change = Changes(e);
    Apply(e);
    if (change) Taken();
    return;
  }
  if (!e.button && !queue_.empty() && !queue_.back().button) {
    Merge(&queue_.back(), e);  // two moves in a row wait as one
    return;
  }
  queue_.push_back(e);
  // A waiting press may push the queue past its bound.
  if (e.button && e.down) Bound();
}

bool MousePacer::ChangesAfterQueue(const Event& e) const {
  // The newest waiting event of the same button is the state the new one would follow; if none
  // waits, the applied state decides.
  for (auto i = queue_.rbegin(); i != queue_.rend(); ++i)
    if (i->button && i->which == e.which) return i->down != e.down;
  return down_[e.which] != e.down;
}

// Keeps the newest position, sums the deltas and widens the box over both, so a merged move still
// shows how far the pointer strayed.
void MousePacer::Merge(Event* into, const Event& e) {
  into->x = e.x;
  into->y = e.y;
  into->dx += e.dx;
  into->dy += e.dy;
  into->loX = std::min(into->loX, e.loX);
  into->hiX = std::max(into->hiX, e.hiX);
  into->loY = std::min(into->loY, e.loY);
  into->hiY = std::max(into->hiY, e.hiY);
}

bool MousePacer::DragPending() const {
  // A drag not yet seen in full: buttons are still held, and the position or the held set differs
  // from what the last See recorded.
  return dragged_ && HeldNow() != 0 && (x_ != seenX_ || y_ != seenY_ || HeldNow() != seenBits_);
}

void MousePacer::Apply(const Event& e) {
  x_ = e.x;
  y_ = e.y;
  if (!e.button) {
    takenDx_ += e.dx;
    takenDy_ += e.dy;
    // While any button is held, a box corner more than kFewPixels from the anchor on either axis
    // makes this a drag.
    if ((down_[0] || down_[1] || down_[2] || down_[3]) &&
        (!Near(e.loX, e.loY, anchorX_, anchorY_, kFewPixels) ||
         !Near(e.hiX, e.hiY, anchorX_, anchorY_, kFewPixels)))
      dragged_ = true;
    return;
  }
  if (down_[e.which] == e.down) return;  // the button was so already: no change
  down_[e.which] = e.down;
  if (e.down) ++presses_[e.which];
  // A change resets the anchor to the applied position and clears the drag, so the next drag is
  // measured from here.
  anchorX_ = x_;
  anchorY_ = y_;
  dragged_ = false;
  if (onButton) onButton(e.which, e.down);
}

bool MousePacer::Changes(const Event& e) const { return e.button && down_[e.which] != e.down; }

void MousePacer::Taken() {
  gate_ = Gate::Unseen;
  // change_ numbers each change for WaitLook's wake test.
  ++change_;
}

bool MousePacer::Take() {
  // Waiting events apply only after the last change was seen, and applying stops right after the
  // next change. A pending drag shuts the gate with that change still at the front, so the drag's
  // end is seen first. An empty queue reopens the gate.
  if (gate_ != Gate::Seen) return false;
  while (!queue_.empty()) {
    const Event e = queue_.front();
    const bool change = Changes(e);
    if (change && DragPending()) {
      Taken();
      return true;
    }
    queue_.pop_front();
    Apply(e);
    if (change) {
      Taken();
      return true;
    }
  }
  gate_ = Gate::Open;
  return false;
}

// Applies every waiting event with no pacing, so the program does not see each change.
void MousePacer::LetAllIn() {
  while (!queue_.empty()) {
    const Event e = queue_.front();
    queue_.pop_front();
    Apply(e);
  }
  gate_ = Gate::Open;
}

void MousePacer::Bound() {
  int presses = 0;
  for (const Event& e : queue_) presses += e.button && e.down;
  // Each pass drops one whole click, or returns when no click may go.
  while (presses > kWaitingClicks) {
    // Whole clicks waiting: a press and the next event of its button, a release.
    struct Click {
      size_t press, release;
    };
    std::vector<Click> clicks;
    for (size_t i = 0; i < queue_.size(); ++i) {
      const Event& p = queue_[i];
      if (!p.button || !p.down) continue;
      for (size_t j = i + 1; j < queue_.size(); ++j) {
        const Event& r = queue_[j];
        if (!r.button || r.which != p.which) continue;
        // A press whose next event of its button is not a release forms no click.
        if (!r.down) clicks.push_back({i, j});
        break;
      }
    }
    // The oldest that a later waiting press repeats, else beyond the larger bound the oldest.
    size_t pick = clicks.size();
    for (size_t c = 0; c < clicks.size() && pick == clicks.size(); ++c) {
      const Event& a = queue_[clicks[c].press];
      for (size_t j = clicks[c].release + 1; j < queue_.size(); ++j) {
        const Event& b = queue_[j];
        // A repeat is the same button pressed later within kFewPixels of this press on both axes.
        if (b.button && b.down && b.which == a.which && Near(a.x, a.y, b.x, b.y, kFewPixels)) {
          pick = c;
          break;
        }
      }
    }
    // With no repeat, a click goes only once presses exceed kWaitingPlaces, and then the oldest
    // goes.
    if (pick == clicks.size() && presses > kWaitingPlaces && !clicks.empty()) pick = 0;
    if (pick == clicks.size()) return;
    // The release lies after the press, so removing it first keeps the press's index valid even
    // when the removal merges moves.
    Remove(clicks[pick].release);
    Remove(clicks[pick].press);
    --presses;
  }
}

void MousePacer::Remove(size_t i) {
  // The event's fed number goes to onGiveWay before it is erased. Joining the moves that now meet
  // keeps two moves from waiting side by side.
  if (onGiveWay) onGiveWay(queue_[i].index);
  queue_.erase(queue_.begin() + std::ptrdiff_t(i));
  if (i == 0 || i >= queue_.size()) return;
  if (queue_[i - 1].button || queue_[i].button) return;
  Merge(&queue_[i - 1], queue_[i]);  // the motion around it stays, as one move
  queue_.erase(queue_.begin() + std::ptrdiff_t(i));
}

void MousePacer::See() {
  // Only an unseen change becomes seen. The position and held bits are recorded either way, and
  // DragPending compares against them.
  if (gate_ == Gate::Unseen) gate_ = Gate::Seen;
  seenX_ = x_;
  seenY_ = y_;
  seenBits_ = HeldNow();
}

int MousePacer::HeldNow() const {
  int bits = 0;
  for (int b = 0; b < 4; ++b)
    if (down_[b]) bits |= 1 << b;
  return bits;
}

// A button released since the last See still reports as held until the next See.
int MousePacer::Held() const { return seenBits_ | HeldNow(); }

void MousePacer::Quantize() {
  // The wheel moves at most one step per call: notches_ going from 0 to 3 gives one step, and
  // quantized_ takes 3 so those notches are not counted again.
  const int64_t turned = notches_ - quantized_;
  quantized_ = notches_;
  steps_ += turned > 0 ? 1 : turned < 0 ? -1 : 0;
}

MousePacer::Motion MousePacer::Now() const {
  Motion m;
  // Absolute: the live position from the measure's origin, clamped to 0..width and 0..height.
  // Relative: the summed live deltas.
  if (measure_.absolute) {
    m.x = Clamp(int64_t(liveX_) - measure_.left, measure_.width);
    m.y = Clamp(int64_t(liveY_) - measure_.top, measure_.height);
  } else {
    m.x = liveDx_;
    m.y = liveDy_;
  }
  m.wheel = steps_;
  return m;
}

void MousePacer::Shift(const Motion& d) {
  // Moving all three reference points by d keeps d out of every later difference with them.
  Add(&base_, d);
  Add(&read_, d);
  Add(&poll_, d);
}

void MousePacer::Settle(const Motion& now) {
  // The motion since the last operation: nobody's while the focus is away; else kept apart until
  // the next operation shows whether it came inside an idle wait (a wait's poll or look: it is
  // the wait's) or after it (the program's).
  const Motion d = Minus(now, nobodys_);
  // nobodys_ marks how far motion has been given an owner.
  nobodys_ = now;
  if (away_) Shift(d);
  else Add(&inWait_, d);
}

MousePacer::Answer MousePacer::Do(Op op) {
  // Every operation first quantizes the wheel and settles the motion since the last operation.
  Quantize();
  const Motion now = Now();
  Settle(now);
  Answer a;
  switch (op) {
    case Op::Look:
      break;
    case Op::Poll:
      waiting_ = false;
      inWait_ = {};  // what came after the wait's last look goes on
      // The poll's motion starts at the last read if one came since the previous poll, and
      // otherwise at that poll.
      base_ = readSince_ ? read_ : poll_;
      poll_ = now;
      readSince_ = false;
      Take();
      frame_ = gate_ == Gate::Unseen ? Frame::Took : Frame::Empty;
      reads_ = 0;
      break;
    case Op::Read:
    case Op::Update:
      waiting_ = false;
      inWait_ = {};
      // A frame that took a change lets kReadsOfAPoll reads see it; after that the frame ends, and
      // reads take events themselves.
      if (frame_ == Frame::Took && reads_ >= kReadsOfAPoll) frame_ = Frame::None;
      if (frame_ != Frame::Took) Take();
      // A read that takes a change in an Empty frame starts a counted frame.
      if (gate_ == Gate::Unseen && frame_ == Frame::Empty) {
        frame_ = Frame::Took;
        reads_ = 0;
      }
      if (frame_ == Frame::Took) ++reads_;
      See();
      // Read keeps base_, so repeated reads report motion summed since it; Update restarts from
      // now.
      a.motion = Minus(now, base_);
      if (op == Op::Update) base_ = now;
      read_ = now;
      readSince_ = true;
      break;
    case Op::WaitBegin:
      // What the program read before the wait is read; what came after its read goes on.
      if (readSince_) base_ = read_;
      waiting_ = true;
      inWait_ = {};
      break;
    case Op::WaitPoll:
    case Op::WaitLook:
      if (!waiting_) {
        waiting_ = true;
        inWait_ = {};
      }
      Shift(inWait_);  // the wait's own motion
      inWait_ = {};
      if (op == Op::WaitPoll) {
        Take();
      } else {
        // A change no read has seen and no wait woke on, or what came behind it since.
        a.wake = (gate_ == Gate::Unseen && change_ != wokeChange_) ||
                 (!queue_.empty() && fed_ != wokeFed_);
        // The counters are recorded so that the same change, or the same fed events, wake a wait
        // only once.
        if (a.wake) {
          wokeChange_ = change_;
          wokeFed_ = fed_;
        }
      }
      break;
  }
  return a;
}

void MousePacer::SetMeasure(const Measure& m) {
  // Every reference point and nobodys_ shift by the jump the new measure causes in Now, so the
  // change itself shows as no motion.
  if (m == measure_) return;
  const Motion before = Now();
  measure_ = m;
  const Motion d = Minus(Now(), before);
  Shift(d);
  Add(&nobodys_, d);
}

void MousePacer::ModalStart() {
  // Every waiting event applies, and every reference point is set to now, so a modal loop starts
  // with no pending change or motion.
  LetAllIn();
  See();
  frame_ = Frame::None;
  reads_ = 0;
  Quantize();
  base_ = read_ = poll_ = nobodys_ = Now();
  inWait_ = {};
  readSince_ = false;
  waiting_ = false;
}

void MousePacer::Focus(bool program) {
  LetAllIn();
  Quantize();
  Settle(Now());  // what came before the focus moved is dealt with as before it
  // Away hides motion from now on; back, motion belongs to waits or the program again.
  away_ = !program;
}

void MousePacer::Place(int64_t x, int64_t y) {
  Quantize();
  const Motion now = Now();
  Settle(now);
  inWait_.x = inWait_.y = 0;  // measured from the place from now on
  // Absolute measures motion from the given place; relative measures it from now and ignores x and
  // y.
  base_.x = measure_.absolute ? x : now.x;
  base_.y = measure_.absolute ? y : now.y;
  read_ = base_;
  readSince_ = true;
}

// Checks the rules the pacing keeps and names the first one broken, or returns null when all hold.
const char* MousePacer::Broken() const {
  if (gate_ == Gate::Open && !queue_.empty()) return "events wait behind an open gate";
  bool down[4] = {down_[0], down_[1], down_[2], down_[3]};
  int presses = 0;
  for (size_t i = 0; i < queue_.size(); ++i) {
    const Event& e = queue_[i];
    if (i > 0 && e.index <= queue_[i - 1].index) return "waiting events out of their order";
    if (e.index >= fed_) return "a waiting event that was never fed";
    if (!e.button) {
      if (i > 0 && !queue_[i - 1].button) return "two moves wait side by side";
      continue;
    }
    // The waiting button events are replayed from the applied state, and each one must flip its
    // button.
    if (down[e.which] == e.down) return "a waiting button event that changes nothing";
    down[e.which] = e.down;
    if (!e.down) continue;
    ++presses;
  }
  if (presses > kWaitingPlaces) return "more presses wait than the bound lets";
  if (presses > kWaitingClicks) {
    for (size_t i = 0; i < queue_.size(); ++i) {
      const Event& p = queue_[i];
      if (!p.button || !p.down) continue;
      size_t j = i + 1;
      while (j < queue_.size() && !(queue_[j].button && queue_[j].which == p.which)) ++j;
      if (j == queue_.size()) continue;  // held: no whole click
      for (size_t k = j + 1; k < queue_.size(); ++k) {
        const Event& b = queue_[k];
        if (b.button && b.down && b.which == p.which && Near(p.x, p.y, b.x, b.y, kFewPixels))
          return "a repeated click waits beyond the bound";
      }
    }
  }
  // Read ends the frame once reads_ reaches kReadsOfAPoll, so a higher count breaks that rule.
  if (frame_ == Frame::Took && reads_ > kReadsOfAPoll) return "a frame's change seen too often";
  return nullptr;
}

}  // namespace plat::detail

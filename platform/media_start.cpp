#include "platform/media_start.h"

#include <algorithm>

namespace plat::detail {

void RunStart::Begin(bool afterSeek) {
  if (state_ == State::Off) return;
  this_ = Start{};
  held_.clear();
  // A run after a seek without a kept start is checked against none, so it differs.
  state_ = afterSeek ? State::Checking : State::Keeping;
  if (!afterSeek) kept_.whole = false;
}

void RunStart::Landed(int64_t position, int64_t timestamp) {
  if ((state_ != State::Keeping && state_ != State::Checking) || this_.landed) return;
  this_.landed = true;
  this_.position = position;
  this_.timestamp = timestamp;
  if (state_ == State::Checking && !this_.LandedAs(kept_)) {
    state_ = State::Differs;  // a seek that put the file elsewhere, however it sounds
    held_.clear();
  }
}

RunStart::Out RunStart::Step(const int16_t* sound, int64_t frames) {
  switch (state_) {
    case State::Off:
    case State::Passed: return Out::These;
    case State::Differs: return Out::Nothing;
    case State::Keeping:
      if (Note(sound, frames)) Finish();
      return Out::These;
    case State::Checking:
      if (sound) held_.insert(held_.end(), sound, sound + 2 * frames);
      else held_.resize(held_.size() + size_t(2 * frames), 0);
      return Note(sound, frames) ? Finish() : Out::Nothing;
  }
  return Out::Nothing;
}

// The start is whole, or the run ended within it: kept, or compared with the kept one.
RunStart::Out RunStart::Finish() {
  switch (state_) {
    case State::Keeping:
      kept_ = this_;
      kept_.whole = true;
      state_ = State::Passed;
      return Out::Nothing;
    case State::Checking:
      if (kept_.whole && this_.SameAs(kept_)) {
        state_ = State::Passed;
        return Out::Held;
      }
      state_ = State::Differs;
      held_.clear();
      return Out::Nothing;
    default: return Out::Nothing;
  }
}

// Adds frames to the start of the run; true when that has just become whole.
bool RunStart::Note(const int16_t* sound, int64_t frames) {
  if (this_.frames >= frames_) return false;
  const int64_t n = std::min(frames, frames_ - this_.frames);
  uint64_t hash = this_.hash;
  for (int64_t i = 0; i < 2 * n; ++i) {
    hash ^= uint16_t(sound ? sound[i] : 0);
    hash *= 1099511628211ull;
  }
  this_.hash = hash;
  this_.frames += n;
  return this_.frames == frames_;
}

}  // namespace plat::detail

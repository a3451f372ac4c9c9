// The start check of a music's decoder runs. A run from the file's first byte keeps where its
// sound begins in the file (the first packet's byte position and timestamp) and its first
// frames; a run from where a seek put the file must begin at that packet and give those frames,
// and what it gives is held back until that is known. Pure C++, not for use outside platform/
// (and its tests).
#pragma once
#include <cstdint>
#include <vector>

namespace plat::detail {

class RunStart {
 public:
  // frames: how much of a run's sound its start holds. A check that is off lets everything
  // through and keeps nothing (a video's runs).
  explicit RunStart(int64_t frames, bool on = true)
      : frames_(frames), state_(on ? State::Keeping : State::Off) {}

  // A run begins: where a seek put the file, or at its first byte. A run from the first byte
  // forgets the start that was kept, until it has got that far itself.
  void Begin(bool afterSeek);
  // The run's first packet of sound lies there (-1 or INT64_MIN where the file does not tell);
  // later packets are not looked at.
  void Landed(int64_t position, int64_t timestamp);
  // Frames of the run (null: silence). put(sound, frames) is called with what may be heard
  // now: these frames, nothing while they are held, or everything held once the start is
  // found to be the kept one.
  template <typename Put>
  void Take(const int16_t* sound, int64_t frames, Put&& put) {
    switch (Step(sound, frames)) {
      case Out::These: put(sound, frames); break;
      case Out::Held: Release(put); break;
      case Out::Nothing: break;
    }
  }
  // The run has ended (also within its start): what is held is heard, or found to differ.
  template <typename Put>
  void End(Put&& put) {
    if (Finish() == Out::Held) Release(put);
  }

  // The run began elsewhere or sounds otherwise than the kept start: nothing more of it is
  // heard, and the file is to be read from its first byte.
  bool Differs() const { return state_ == State::Differs; }
  // A start was kept, which a run after a seek can be checked against.
  bool Kept() const { return kept_.whole; }

 private:
  enum class State { Off, Keeping, Checking, Passed, Differs };
  enum class Out { These, Held, Nothing };
  struct Start {
    bool landed = false;
    int64_t position = -1, timestamp = 0;
    int64_t frames = 0;
    uint64_t hash = 14695981039346656037ull;  // FNV-1a of the samples
    bool whole = false;  // of a run that got that far (or ended within it)
    // The same packet: the same position and timestamp. At a known byte, a timestamp that one
    // run lacks is no difference (a packet read after a seek may lack the one it had when read
    // from the first byte).
    bool LandedAs(const Start& o) const {
      return landed && o.landed && position == o.position &&
             (timestamp == o.timestamp ||
              (position >= 0 && (timestamp == INT64_MIN || o.timestamp == INT64_MIN)));
    }
    bool SameAs(const Start& o) const {
      return (landed ? LandedAs(o) : !o.landed) && frames == o.frames && hash == o.hash;
    }
  };

  Out Step(const int16_t* sound, int64_t frames);
  Out Finish();
  bool Note(const int16_t* sound, int64_t frames);
  template <typename Put>
  void Release(Put& put) {
    put(held_.data(), int64_t(held_.size() / 2));
    held_.clear();
  }

  const int64_t frames_;
  State state_;
  Start kept_;  // of the last run from the first byte
  Start this_;  // of this run
  std::vector<int16_t> held_;  // stereo frames of a run being checked
};

}  // namespace plat::detail

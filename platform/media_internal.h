// The players behind the MCI windows of media.h. Not for use outside platform/.
#pragma once
#include <chrono>
#include <cstdint>
#include <memory>

#include "platform/media.h"
#include "platform/window.h"

namespace plat::detail {

// A length the file does not tell: the position jumps to it when the piece has ended.
inline constexpr int64_t kUnknownLength = INT32_MAX;

// The test seam of media.h for the clock of video windows (null: none).
VideoClockSource VideoClock();

// Milliseconds of playing time: runs while playing, held otherwise. A video's clock runs, from
// each start on, on the test's clock when one is set then.
class PlayClock {
 public:
  explicit PlayClock(bool video = false) : video_(video) {}
  int64_t Now() const {
    if (!running_) return baseMs_;
    if (source_) return baseMs_ + source_() - sourceSince_;
    return baseMs_ + std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::steady_clock::now() - since_).count();
  }
  bool running() const { return running_; }
  void Run() {
    if (running_) return;
    source_ = video_ ? VideoClock() : nullptr;
    if (source_) sourceSince_ = source_();
    else since_ = std::chrono::steady_clock::now();
    running_ = true;
  }
  void Hold() {
    baseMs_ = Now();
    running_ = false;
  }
  // Held at ms.
  void Set(int64_t ms) {
    baseMs_ = ms;
    running_ = false;
  }

 private:
  const bool video_;
  int64_t baseMs_ = 0;
  bool running_ = false;
  std::chrono::steady_clock::time_point since_;
  VideoClockSource source_ = nullptr;
  int64_t sourceSince_ = 0;
};

// One file being played. Results of the commands are 0 or an MCIERR_ value; Seek only takes
// the start (0). Main thread only.
class MediaPlayer {
 public:
  virtual ~MediaPlayer() = default;
  virtual intptr_t Play() = 0;
  virtual intptr_t SeekToStart() = 0;  // stops there
  virtual intptr_t Stop() = 0;
  virtual intptr_t Pause() = 0;
  virtual intptr_t Resume() = 0;
  virtual int64_t Position() = 0;
  virtual int64_t Length() = 0;
  // 1000 is normal; a video plays its sound at the level it has.
  virtual intptr_t SetVolume(int) { return 0; }
  // The picture's rectangle ((0, 0, 0, 0) without one) and where it goes in the window.
  virtual Rect Source() const { return Rect{}; }
  virtual intptr_t SetDestination(const Rect&) { return 0; }
  // Shows the due picture in the window's rectangle of the parent; true when one was shown.
  virtual bool Paint(Hwnd, const Rect&) { return false; }
};

// Null when the file cannot be played. A MIDI music plays through SDL_mixer; every other file
// through the ffmpeg libraries, a music as its sound alone.
std::unique_ptr<MediaPlayer> OpenMusic(const char* file);
std::unique_ptr<MediaPlayer> OpenDecoded(const char* file, bool pictures);

// The file can be opened for reading and is a regular file (never blocks on a FIFO).
bool IsReadableFile(const char* file);

// The test seam of media.h for painted pictures (null: none).
VideoFrameHook FrameHook();

}  // namespace plat::detail

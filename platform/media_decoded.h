// The player of the files that the ffmpeg libraries decode: video windows, whose pictures the
// main thread draws with plain OpenGL into the parent window (media_painter.cpp), and every
// music but MIDI. A worker thread decodes; the sound goes to a streaming source of the audio
// device. Not for use outside platform/.
#pragma once
#include <GL/gl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/audio.h"
#include "platform/gl.h"
#include "platform/media.h"
#include "platform/media_demuxer.h"
#include "platform/media_internal.h"
#include "platform/media_start.h"

namespace plat::detail {

constexpr size_t kMaxPictures = 3;  // decoded ahead
// Sound decoded ahead of the device: up to 4 s, so that a decoder that gets no time for a while
// on a busy machine leaves no gaps; half a second of it decoded before a play starts, for which
// the play waits at most 2 s.
constexpr int kRingFrames = 4 * kAudioRate;
constexpr int kPrerollFrames = kAudioRate / 2;
constexpr auto kStartWait = std::chrono::seconds(2);
// A music's restart seeks to the start, and the sound after the seek must begin at the packet
// where a play from the file's first byte began and give that play's first half second (a seek
// in a damaged or joined file may land anywhere): it is held back until that is known, and
// where it differs, the file is read again from its first byte (media_start.h).
constexpr int64_t kStartFrames = kPrerollFrames;
// Resamplers a play has made are kept for its restarts (one of a high rate takes long to make).
constexpr size_t kKeptResamplers = 4;

struct Picture {
  int64_t ms = 0;  // when it is due
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
};

// A video window's player (pictures and sound), or a music's (the sound of the file alone).
class AvPlayer : public MediaPlayer {
 public:
  explicit AvPlayer(bool withPictures) : withPictures_(withPictures), clock_(withPictures) {}
  ~AvPlayer() override {
    StopWorker();
    if (audioOpen_) {
      RemoveAudioStream(this);
      CloseAudio();
    }
    if (texture_ && GetCurrentContext()) glDeleteTextures(1, &texture_);
    demuxer_.reset();
    if (fd_ >= 0) ::close(fd_);
  }

  bool Open(const char* file);

  intptr_t Play() override {
    if (state_ == State::Playing) return 0;
    if (failed_) return MCIERR_HARDWARE;  // the file could not be put back at its start
    if (state_ == State::Stopped && !StartWorker()) return MCIERR_HARDWARE;
    WaitForStart();
    clock_.Run();
    state_ = State::Playing;
    soundOn_ = true;
    atStart_ = false;
    return 0;
  }

  intptr_t SeekToStart() override {
    clock_.Set(0);
    state_ = State::Stopped;
    soundOn_ = false;
    if (atStart_ && !failed_) return 0;  // what was read stays, for formats that cannot seek
    StopWorker();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      pictures_.clear();
      ringCount_ = 0;
      eof_ = false;
    }
    nextPictureMs_ = 0;
    failed_ = !Rewind();
    if (failed_) return MCIERR_HARDWARE;
    atStart_ = true;
    if (!withPictures_) StartWorker();  // decodes ahead while it stands
    return 0;
  }

  intptr_t Stop() override { return Hold(State::Stopped); }
  intptr_t Pause() override { return state_ == State::Playing ? Hold(State::Paused) : 0; }
  intptr_t Resume() override { return state_ == State::Paused ? Play() : 0; }

  int64_t Position() override {
    NoteEnd();
    return std::min(clock_.Now(), length_);
  }

  int64_t Length() override {
    NoteEnd();
    return length_;
  }

  // A music's volume, no louder than normal; a video plays its sound at the level it has.
  intptr_t SetVolume(int volume) override {
    if (!withPictures_) volume_ = std::clamp(volume, 0, 1000);
    return 0;
  }

  Rect Source() const override { return Rect{0, 0, sourceWidth_, sourceHeight_}; }

  intptr_t SetDestination(const Rect& r) override {
    const int64_t w = int64_t(r.right) - r.left, h = int64_t(r.bottom) - r.top;
    if (w < 0 || h < 0 || w > kMaxSide || h > kMaxSide) return MCIERR_OUTOFRANGE;
    destination_ = r;
    std::lock_guard<std::mutex> lock(mutex_);
    destWidth_ = int(w);
    destHeight_ = int(h);
    return 0;
  }

  bool Paint(Hwnd parent, const Rect& window) override;

 private:
  enum class State { Stopped, Playing, Paused };

  intptr_t Hold(State to) {
    clock_.Hold();
    state_ = to;
    soundOn_ = false;
    return 0;
  }

  // A music's worker runs from the moment it stands at its start, a video's from its play (so
  // that its pictures take the destination's size); it waits while enough is decoded ahead.
  bool StartWorker() {
    if (worker_.joinable()) return true;
    stop_ = false;
    try {
      worker_ = std::thread(&AvPlayer::Decode, this);
    } catch (const std::system_error&) {
      return false;
    }
    return true;
  }

  // What a play shows or sounds first is decoded before its clock runs: a picture, or for a
  // file without pictures half a second of sound (or all there is).
  void WaitForStart() {
    std::unique_lock<std::mutex> lock(mutex_);
    decoded_.wait_for(lock, kStartWait, [&] {
      if (eof_ || stop_) return true;
      return video_ ? !pictures_.empty() : ringCount_ >= kPrerollFrames;
    });
  }

  void StopWorker() {
    if (!worker_.joinable()) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    room_.notify_all();
    worker_.join();
  }

  // A piece has ended once the decoder has reached the end of the file and everything it
  // decoded has been taken. A music then stands at its end, and when the file held less than
  // its length said (a file cut short), what it held is its length from then on. A video of
  // unknown length ends there at that length; any other video ends by its clock.
  void NoteEnd() {
    if (state_ != State::Playing) return;
    int64_t placed;
    bool decoded;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!eof_ || !pictures_.empty() || ringCount_ > 0) return;
      placed = placed_;  // the worker has finished
      decoded = soundDecoded_;
    }
    if (!withPictures_) {
      // A play that gave less than one before (a damaged file) leaves the length as it was, and
      // one whose decoder gave no sound (a file that could not be read again) never becomes it.
      // Sound too short to give a device frame (the resampler keeps a few samples back) places
      // none and lasts a millisecond, whose frames a later play may still place: so its runs
      // read the file's start as the first did, and a restart seeks.
      mostPlaced_ = std::max(mostPlaced_, placed);
      const int64_t held =
          std::max<int64_t>(1, (mostPlaced_ * 1000 + kAudioRate / 2) / kAudioRate);
      if ((mostPlaced_ > 0 || decoded) && held < length_) {
        length_ = held;
        lengthFrames_ = mostPlaced_ > 0 ? mostPlaced_ : held * kAudioRate / 1000;
      }
    } else if (length_ != kUnknownLength) {
      return;
    }
    clock_.Set(length_);
    state_ = State::Stopped;
    soundOn_ = false;
  }

  void DropPending() { pending_.clear(); }

  // How big the file is and when it was written and last changed (a write time can be put
  // back, the change time cannot): a file written over is read again.
  static std::array<int64_t, 5> Written(const struct stat& st) {
    return {int64_t(st.st_size), int64_t(st.st_mtim.tv_sec), int64_t(st.st_mtim.tv_nsec),
            int64_t(st.st_ctim.tv_sec), int64_t(st.st_ctim.tv_nsec)};
  }
  bool FileChanged() const {
    struct stat st;
    return ::fstat(fd_, &st) != 0 || Written(st) != written_;
  }
  // What a decoder was made for, as its stream was when the file was opened.
  struct MadeFor {
    ParametersOwner parameters;
    AVRational timeBase = {0, 1};
  };
  bool KeepMadeFor(int stream, MadeFor* made) const;
  void DiscardOtherStreams(AVFormatContext* format) const;
  bool Rewind();
  bool PlaceAtStart(bool trySeek);
  bool SeekToFirst();
  bool ReadAgainFromStart();
  bool Reopen();
  static bool SameStream(const MadeFor& was, const AVStream* now);
  bool RenewSoundDecoder();
  bool AllPlaced() const { return !video_ && lengthFrames_ >= 0 && placed_ >= lengthFrames_; }
  bool TryDecoding();
  int64_t FindLength();
  bool CountSoundMs(int64_t* ms) const;
  bool NextPacket(AVPacket* packet);
  static int PullSound(int16_t* out, int frames, void* user);
  void Decode();
  bool DecodeRun(AVPacket* packet, AVFrame* frame);
  void DecodeFrames(AVCodecContext* codec, AVFrame* frame, const AVPacket* packet);
  void TakePicture(const AVFrame* frame);
  bool FitResampler(const AVFrame* frame);
  void LeaveResampler() { resampler_ = nullptr; }
  void TakeSound(const AVFrame* frame);
  void FlushSound();
  void Place(const int16_t* sound, int64_t frames);
  void PutInRing(const int16_t* sound, int64_t frames);
  bool WaitForRoom();
  void Draw(const Picture& picture, Hwnd parent, const Rect& window);

  const bool withPictures_;  // a video window's: its pictures are decoded and shown

  // Opened once. While the worker runs, only it reads them (and puts new ones in their place
  // when it reads the file again); the main thread only while it does not run.
  int fd_ = -1;
  std::array<int64_t, 5> written_ = {};
  std::unique_ptr<Demuxer> demuxer_;
  AVFormatContext* format_ = nullptr;
  CodecOwner video_;
  CodecOwner audio_;
  int videoStream_ = -1, audioStream_ = -1;
  // The file as it was opened: a file read again must hold the same streams.
  const AVInputFormat* openedFormat_ = nullptr;
  unsigned openedStreams_ = 0;
  MadeFor videoMadeFor_, audioMadeFor_;
  std::deque<PacketOwner> pending_;  // read while the file was tried; played first
  int64_t soundStartTs_ = AV_NOPTS_VALUE;  // of the first packet of sound
  bool atStart_ = true;  // nothing played since the file was opened or seeked to its start
  int sourceWidth_ = 0, sourceHeight_ = 0;
  double frameMs_ = 40;  // of a picture that has no timestamp
  int64_t length_ = kUnknownLength;
  int64_t lengthFrames_ = -1;  // sound past the length is not played (-1: unknown)
  int64_t mostPlaced_ = 0;     // device frames of the longest play that ended (0: none gave any)
  bool failed_ = false;  // the file could not be put back at its start; it plays no more
  bool audioOpen_ = false;

  // The worker's (and the main thread's while it does not run).
  bool soundDecoded_ = false;  // the decoder has given sound since the start (placed or not)
  ScalerOwner sws_;
  // A resampler made for sound of one layout, sample format and rate (null: none can be).
  struct KeptResampler {
    ResamplerOwner swr;
    AVChannelLayout layout = {};
    int format = -1, rate = 0;
    KeptResampler() = default;
    KeptResampler(const KeptResampler&) = delete;
    KeptResampler& operator=(const KeptResampler&) = delete;
    ~KeptResampler() { av_channel_layout_uninit(&layout); }
    bool Fits(const AVFrame* frame) const {
      return frame->format == format && frame->sample_rate == rate &&
             av_channel_layout_compare(&frame->ch_layout, &layout) == 0;
    }
  };
  std::vector<std::unique_ptr<KeptResampler>> resamplers_;  // the newest last
  KeptResampler* resampler_ = nullptr;  // made for the frames that come (null: none yet)
  int64_t placed_ = 0;  // device frames of sound since the start
  RunStart start_{kStartFrames, !withPictures_};  // of a music's runs
  double nextPictureMs_ = 0;

  // The main thread's.
  PlayClock clock_;
  State state_ = State::Stopped;
  Rect destination_;
  GLuint texture_ = 0;
  int textureWidth_ = 0, textureHeight_ = 0;

  // Shared with the worker and the audio device, under mutex_.
  std::thread worker_;
  std::mutex mutex_;
  std::condition_variable room_;      // the worker waits for room
  std::condition_variable decoded_;  // the painter and a play wait for pictures or sound
  bool stop_ = false;
  bool eof_ = false;
  int destWidth_ = 0, destHeight_ = 0;
  std::deque<Picture> pictures_;
  std::vector<int16_t> ring_ = std::vector<int16_t>(size_t(2 * kRingFrames));
  int ringStart_ = 0, ringCount_ = 0;  // frames
  std::atomic<bool> soundOn_{false};
  std::atomic<int> volume_{1000};
};

}  // namespace plat::detail

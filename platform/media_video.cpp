// Files played through the ffmpeg libraries: video windows, whose pictures the main thread draws
// with plain OpenGL into the parent window, and every music but MIDI. A worker thread decodes;
// the sound goes to a streaming source of the audio device.
#include <GL/gl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/intreadwrite.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio.h"
#include "platform/gl.h"
#include "platform/media.h"
#include "platform/media_internal.h"

namespace plat::detail {

namespace {

constexpr int kMaxSide = 16384;           // of a picture in the file and of a destination
constexpr size_t kMaxPictures = 3;        // decoded ahead
// Sound decoded ahead of the device: up to 4 s, so that a decoder that gets no time for a while
// on a busy machine leaves no gaps; half a second of it decoded before a play starts, for which
// the play waits at most 2 s.
constexpr int kRingFrames = 4 * kAudioRate;
constexpr int kPrerollFrames = kAudioRate / 2;
constexpr auto kStartWait = std::chrono::seconds(2);
// What is read while a file is recognised and tried, and while the sound of a file whose
// length is only estimated is counted; what a format that reads whole files (modules) may hold.
constexpr int64_t kOpenBudget = 16 << 20;
constexpr int64_t kCountBudget = 16 << 20;
constexpr int64_t kMaxWholeFile = 64 << 20;
// Sound that comes later than the sound before it ends (a frame the decoder left out) is placed
// after silence; a jump of more than a second starts a new timeline instead.
constexpr int64_t kGapFrames = kAudioRate / 50;
constexpr int64_t kMaxGapFrames = kAudioRate;
// Sound of a higher rate is not played: audio formats end at 768 kHz, and a resampler from
// rates far above takes seconds and hundreds of megabytes to make.
constexpr int kMaxSoundRate = 1000000;

std::atomic<int64_t> g_decodedSound{0};  // device frames, of every player

struct Picture {
  int64_t ms = 0;  // when it is due
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
};

// Our own descriptor, read at a position of its own (two readers may share it). While the
// budget is not negative, it bounds what may still be read.
struct FileSource {
  int fd = -1;
  int64_t size = 0;
  int64_t position = 0;
  int64_t budget = -1;
};

int ReadSource(void* opaque, uint8_t* buf, int size) {
  auto* src = static_cast<FileSource*>(opaque);
  if (src->budget == 0) return AVERROR_EOF;
  if (src->budget > 0) size = int(std::min<int64_t>(size, src->budget));
  const ssize_t n = ::pread(src->fd, buf, size_t(size), off_t(src->position));
  if (n < 0) return AVERROR(errno);
  if (n == 0) return AVERROR_EOF;
  src->position += n;
  if (src->budget > 0) src->budget -= n;
  return int(n);
}

int64_t SeekSource(void* opaque, int64_t offset, int whence) {
  auto* src = static_cast<FileSource*>(opaque);
  switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE: return src->size;
    case SEEK_SET: break;
    case SEEK_CUR: offset += src->position; break;
    case SEEK_END: offset += src->size; break;
    default: return AVERROR(EINVAL);
  }
  if (offset < 0) return AVERROR(EINVAL);
  src->position = offset;
  return offset;
}

// Formats that would open further files or addresses (playlists, concatenation) get none.
int RefuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
  return AVERROR(EPERM);
}

bool SideOk(int side) { return side > 0 && side <= kMaxSide; }

// A demuxer of a FileSource with its stream information. It is given no name: the bytes alone
// decide the format, so that no extension makes a raw stream of arbitrary bytes.
struct Demuxer {
  FileSource source;
  AVIOContext* io = nullptr;
  AVFormatContext* format = nullptr;

  Demuxer() = default;
  Demuxer(const Demuxer&) = delete;
  Demuxer& operator=(const Demuxer&) = delete;
  ~Demuxer() {
    avformat_close_input(&format);
    if (io) av_freep(&io->buffer);
    avio_context_free(&io);
  }

  bool Open(int fd, int64_t size, int64_t budget) {
    source = FileSource{fd, size, 0, budget};
    constexpr int kIoBuffer = 64 << 10;
    auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBuffer));
    if (!buffer) return false;
    io = avio_alloc_context(buffer, kIoBuffer, 0, &source, ReadSource, nullptr, SeekSource);
    if (!io) {
      av_free(buffer);
      return false;
    }
    const AVInputFormat* guessed = nullptr;
    if (av_probe_input_buffer2(io, &guessed, nullptr, nullptr, 0, 0) < 0 || !guessed) return false;
    AVDictionary* options = nullptr;
    if (std::strcmp(guessed->name, "libopenmpt") == 0) {
      // Modules are read whole, and rendered at the device rate.
      if (size > kMaxWholeFile) return false;
      if (source.budget >= 0) source.budget += size;
      av_dict_set(&options, "sample_rate", "22050", 0);
    }
    format = avformat_alloc_context();
    if (!format) {
      av_dict_free(&options);
      return false;
    }
    format->pb = io;
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    format->io_open = RefuseNestedOpen;
    const int opened = avformat_open_input(&format, nullptr, guessed, &options);  // frees format
    av_dict_free(&options);
    return opened >= 0 && avformat_find_stream_info(format, nullptr) >= 0;
  }
};

AVCodecContext* OpenDecoder(const AVStream* stream) {
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!codec) return nullptr;
  AVCodecContext* c = avcodec_alloc_context3(codec);
  if (!c || avcodec_parameters_to_context(c, stream->codecpar) < 0 ||
      avcodec_open2(c, codec, nullptr) < 0)
    avcodec_free_context(&c);
  return c;
}

// A resampler from sound of this layout, sample format and rate to the device format; null for
// a rate that is not played and for a layout the resampler cannot bring to two sides. Channels
// in no order are taken in the usual order of their number; mono goes to both sides at its own
// level, as the sound buffers' does.
SwrContext* MakeResampler(const AVChannelLayout& layout, AVSampleFormat format, int rate) {
  if (rate <= 0 || rate > kMaxSoundRate || layout.nb_channels <= 0 || format < 0) return nullptr;
  AVChannelLayout in = {}, out = {};
  if (layout.order == AV_CHANNEL_ORDER_UNSPEC)
    av_channel_layout_default(&in, layout.nb_channels);
  else if (av_channel_layout_copy(&in, &layout) < 0)
    return nullptr;
  av_channel_layout_default(&out, kAudioChannels);
  const double bothSides[2] = {1.0, 1.0};
  SwrContext* swr = nullptr;
  if (swr_alloc_set_opts2(&swr, &out, AV_SAMPLE_FMT_S16, kAudioRate, &in, format, rate, 0,
                          nullptr) < 0 ||
      (in.nb_channels == 1 && swr_set_matrix(swr, bothSides, 1) < 0) || swr_init(swr) < 0)
    swr_free(&swr);
  av_channel_layout_uninit(&in);
  av_channel_layout_uninit(&out);
  return swr;
}

// Whether sound of this layout and rate can be played, found before a resampler of that rate is
// made: the layout is tried on one at the device rate, which needs no filter.
bool SoundFits(const AVChannelLayout& layout, int rate) {
  if (rate <= 0 || rate > kMaxSoundRate) return false;
  SwrContext* trial = MakeResampler(layout, AV_SAMPLE_FMT_S16, kAudioRate);
  const bool fits = trial != nullptr;
  swr_free(&trial);
  return fits;
}

// A video window's player (pictures and sound), or a music's (the sound of the file alone).
class AvPlayer : public MediaPlayer {
 public:
  explicit AvPlayer(bool withPictures) : withPictures_(withPictures) {}
  ~AvPlayer() override {
    StopWorker();
    if (audioOpen_) {
      RemoveAudioStream(this);
      CloseAudio();
    }
    if (texture_ && GetCurrentContext()) glDeleteTextures(1, &texture_);
    DropPending();
    sws_freeContext(sws_);
    swr_free(&swr_);
    av_channel_layout_uninit(&swrLayout_);
    avcodec_free_context(&video_);
    avcodec_free_context(&audio_);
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
    DropPending();
    placed_ = 0;
    nextPictureMs_ = 0;
    ForgetResampler();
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
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!eof_ || !pictures_.empty() || ringCount_ > 0) return;
      placed = placed_;  // the worker has finished
    }
    if (!withPictures_) {
      // A play that gave less than one before (a damaged file) leaves the length as it was.
      mostPlaced_ = std::max(mostPlaced_, placed);
      const int64_t held =
          std::max<int64_t>(1, (mostPlaced_ * 1000 + kAudioRate / 2) / kAudioRate);
      if (held < length_) {
        length_ = held;
        lengthFrames_ = mostPlaced_;
      }
    } else if (length_ != kUnknownLength) {
      return;
    }
    clock_.Set(length_);
    state_ = State::Stopped;
    soundOn_ = false;
  }

  void DropPending() {
    for (AVPacket* p : pending_) av_packet_free(&p);
    pending_.clear();
  }

  // When and how big the file was written: a file written over is read again.
  static std::array<int64_t, 3> Written(const struct stat& st) {
    return {int64_t(st.st_size), int64_t(st.st_mtim.tv_sec), int64_t(st.st_mtim.tv_nsec)};
  }
  bool FileChanged() const {
    struct stat st;
    return ::fstat(fd_, &st) != 0 || Written(st) != written_;
  }
  bool Rewind();
  bool StartsWhereItStarted();
  bool Reopen();
  bool SameStream(const AVStream* was, const AVStream* now) const;
  bool RenewSoundDecoder();
  bool AllPlaced() const { return !video_ && lengthFrames_ >= 0 && placed_ >= lengthFrames_; }
  bool TryDecoding();
  int64_t FindLength();
  bool CountSoundMs(int64_t* ms) const;
  bool NextPacket(AVPacket* packet);
  static int PullSound(int16_t* out, int frames, void* user);
  void Decode();
  void DecodeFrames(AVCodecContext* codec, AVFrame* frame, const AVPacket* packet);
  void TakePicture(const AVFrame* frame);
  bool FitResampler(const AVFrame* frame);
  void ForgetResampler();
  void TakeSound(const AVFrame* frame);
  void FlushSound();
  void Place(const int16_t* sound, int64_t frames);
  bool WaitForRoom();
  void Draw(const Picture& picture, Hwnd parent, const Rect& window);

  const bool withPictures_;  // a video window's: its pictures are decoded and shown

  // Opened once, read by the worker only while it runs.
  int fd_ = -1;
  std::array<int64_t, 3> written_ = {};
  std::unique_ptr<Demuxer> demuxer_;
  AVFormatContext* format_ = nullptr;
  AVCodecContext* video_ = nullptr;
  AVCodecContext* audio_ = nullptr;
  int videoStream_ = -1, audioStream_ = -1;
  std::deque<AVPacket*> pending_;  // read while the file was tried; played first
  bool atStart_ = true;  // nothing played since the file was opened or seeked to its start
  int sourceWidth_ = 0, sourceHeight_ = 0;
  double frameMs_ = 40;  // of a picture that has no timestamp
  int64_t length_ = kUnknownLength;
  int64_t lengthFrames_ = -1;  // sound past the length is not played (-1: unknown)
  int64_t mostPlaced_ = 0;     // device frames of the longest play that ended
  int64_t firstTs_[2] = {AV_NOPTS_VALUE, AV_NOPTS_VALUE};  // of the pictures' and the sound's
  int64_t firstDuration_[2] = {0, 0};                       // first packets
  bool failed_ = false;  // the file could not be put back at its start; it plays no more
  bool audioOpen_ = false;

  // The worker's (and the main thread's while it does not run).
  SwsContext* sws_ = nullptr;
  SwrContext* swr_ = nullptr;  // made for the format of the frames that come
  AVChannelLayout swrLayout_ = {};
  int swrFormat_ = -1, swrRate_ = 0;  // of the frames it was made for (-1: none)
  int64_t placed_ = 0;  // device frames of sound since the start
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

bool AvPlayer::Open(const char* file) {
  if (!file || !*file) return false;
  av_log_set_level(AV_LOG_QUIET);  // failures are reported by the results alone
  fd_ = ::open(file, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return false;
  written_ = Written(st);
  demuxer_ = std::make_unique<Demuxer>();
  if (!demuxer_->Open(fd_, st.st_size, kOpenBudget)) return false;
  format_ = demuxer_->format;

  if (withPictures_)
    videoStream_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (videoStream_ >= 0) {
    const AVStream* stream = format_->streams[videoStream_];
    const AVCodecParameters* p = stream->codecpar;
    if (!SideOk(p->width) || !SideOk(p->height) ||
        av_image_check_size2(unsigned(p->width), unsigned(p->height), INT64_MAX,
                             AV_PIX_FMT_RGBA, 0, nullptr) < 0)
      return false;
    video_ = OpenDecoder(stream);
    if (!video_) return false;
    sourceWidth_ = p->width;
    sourceHeight_ = p->height;
    destination_ = Rect{0, 0, sourceWidth_, sourceHeight_};
    destWidth_ = sourceWidth_;
    destHeight_ = sourceHeight_;
    const AVRational rate = av_guess_frame_rate(format_, const_cast<AVStream*>(stream), nullptr);
    if (rate.num > 0 && rate.den > 0)
      frameMs_ = std::clamp(1000.0 * rate.den / rate.num, 1.0, 1000.0);
  }
  audioStream_ = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, videoStream_, nullptr, 0);
  if (audioStream_ >= 0) {
    audio_ = OpenDecoder(format_->streams[audioStream_]);
    // Sound that cannot be played is left out: a music of it is refused, a video is silent.
    if (audio_ && !SoundFits(audio_->ch_layout, audio_->sample_rate)) avcodec_free_context(&audio_);
    if (!audio_) audioStream_ = -1;
  }
  if (!video_ && !audio_) return false;
  if (!withPictures_ && !audio_) return false;  // a music is its sound
  for (unsigned i = 0; i < format_->nb_streams; ++i) {
    if (int(i) != videoStream_ && int(i) != audioStream_)
      format_->streams[i]->discard = AVDISCARD_ALL;  // not demuxed further
  }
  // A file that takes the whole budget to be recognised and tried (long runs of bytes that are
  // neither pictures nor sound) would play only that much: it is refused.
  if (!TryDecoding() || demuxer_->source.budget == 0) return false;
  length_ = FindLength();
  if (length_ != kUnknownLength) lengthFrames_ = length_ * kAudioRate / 1000;
  demuxer_->source.budget = -1;  // playing reads the whole file

  if (audio_) {
    if (OpenAudio()) {
      audioOpen_ = true;
      AddAudioStream(PullSound, this);
    } else if (!withPictures_) {
      return false;  // a music that cannot be heard
    } else {
      avcodec_free_context(&audio_);
      audioStream_ = -1;
    }
  }
  return withPictures_ || StartWorker();
}

// Puts the file back at its start. A music is read again from its first byte, so that every
// play gives what the first one gave (a seek in a damaged file may land anywhere); a video
// seeks, unless the file was written over, or the seek fails or lands later than where the file
// began (a damaged index). The sound's decoder is made anew, so that what it leaves out at the
// start (an encoder's delay) is left out again.
bool AvPlayer::Rewind() {
  const int64_t start = format_->start_time == AV_NOPTS_VALUE ? 0 : format_->start_time;
  const bool seeked = withPictures_ && !FileChanged() &&
                      (av_seek_frame(format_, -1, start, AVSEEK_FLAG_BACKWARD) >= 0 ||
                       avformat_seek_file(format_, -1, INT64_MIN, start, INT64_MAX, 0) >= 0) &&
                      StartsWhereItStarted();
  if (!seeked && !Reopen()) return false;
  if (video_) avcodec_flush_buffers(video_);
  return !audio_ || RenewSoundDecoder();
}

// The first packet after a seek comes no later than the one after the first packet of its
// stream when the file was opened; it is kept for the playing.
bool AvPlayer::StartsWhereItStarted() {
  AVPacket* packet = av_packet_alloc();
  if (!packet) return false;
  int which = -1;
  for (int tries = 0; which < 0 && tries < 64; ++tries) {
    if (av_read_frame(format_, packet) < 0) break;
    which = packet->stream_index == videoStream_   ? 0
            : packet->stream_index == audioStream_ ? 1
                                                   : -1;
    if (which < 0) av_packet_unref(packet);
  }
  const int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
  const bool early = which >= 0 && (ts == AV_NOPTS_VALUE || firstTs_[which] == AV_NOPTS_VALUE ||
                                    ts <= firstTs_[which] + firstDuration_[which]);
  if (early) pending_.push_back(packet);
  else av_packet_free(&packet);
  return early;
}

// What a decoder was made for: a stream read again must be the same to go on with it.
bool AvPlayer::SameStream(const AVStream* was, const AVStream* now) const {
  const AVCodecParameters* a = was->codecpar;
  const AVCodecParameters* b = now->codecpar;
  if (a->codec_type != b->codec_type || a->codec_id != b->codec_id || a->format != b->format ||
      a->sample_rate != b->sample_rate || a->block_align != b->block_align ||
      a->bits_per_coded_sample != b->bits_per_coded_sample || a->width != b->width ||
      a->height != b->height || av_cmp_q(was->time_base, now->time_base) != 0 ||
      av_channel_layout_compare(&a->ch_layout, &b->ch_layout) != 0 ||
      a->extradata_size != b->extradata_size ||
      (a->extradata_size > 0 && std::memcmp(a->extradata, b->extradata, size_t(a->extradata_size))))
    return false;
  if (b->codec_type == AVMEDIA_TYPE_AUDIO) return SoundFits(b->ch_layout, b->sample_rate);
  return SideOk(b->width) && SideOk(b->height);
}

bool AvPlayer::RenewSoundDecoder() {
  AVCodecContext* fresh = OpenDecoder(format_->streams[audioStream_]);
  if (!fresh) return false;
  avcodec_free_context(&audio_);
  audio_ = fresh;
  return true;
}

// The file read again from its first byte (a format that cannot seek, a damaged index): the
// same streams as when it was opened, or it is not played on. The file may have been written
// over meanwhile.
bool AvPlayer::Reopen() {
  DropPending();
  struct stat st;
  if (::fstat(fd_, &st) != 0 || st.st_size <= 0) return false;
  written_ = Written(st);
  auto again = std::make_unique<Demuxer>();
  if (!again->Open(fd_, st.st_size, kOpenBudget)) return false;
  AVFormatContext* f = again->format;
  if (f->iformat != format_->iformat || f->nb_streams != format_->nb_streams) return false;
  for (int i : {videoStream_, audioStream_}) {
    if (i >= 0 && !SameStream(format_->streams[i], f->streams[i])) return false;
  }
  for (unsigned i = 0; i < f->nb_streams; ++i)
    f->streams[i]->discard = format_->streams[i]->discard;
  again->source.budget = -1;
  demuxer_ = std::move(again);
  format_ = demuxer_->format;
  return true;
}

// A file is taken when something in it decodes (a music: its sound) within the packets that
// the budget lets it read. They are tried on decoders of their own and kept for the playing.
bool AvPlayer::TryDecoding() {
  AVCodecContext* tryVideo = video_ ? OpenDecoder(format_->streams[videoStream_]) : nullptr;
  AVCodecContext* tryAudio = audio_ ? OpenDecoder(format_->streams[audioStream_]) : nullptr;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  bool decoded = false;
  auto take = [&](AVCodecContext* c, const AVPacket* p) {
    if (!c || avcodec_send_packet(c, p) < 0) return;
    while (avcodec_receive_frame(c, frame) >= 0) {
      if (c == tryAudio ? SoundFits(frame->ch_layout, frame->sample_rate) : withPictures_)
        decoded = true;
      av_frame_unref(frame);
    }
  };
  while (packet && frame && !decoded) {
    if (av_read_frame(format_, packet) < 0) {
      take(tryVideo, nullptr);  // what the decoders hold at the end
      take(tryAudio, nullptr);
      break;
    }
    AVCodecContext* c = packet->stream_index == videoStream_   ? tryVideo
                        : packet->stream_index == audioStream_ ? tryAudio
                                                               : nullptr;
    if (c) {
      const int which = c == tryVideo ? 0 : 1;
      if (firstTs_[which] == AV_NOPTS_VALUE && firstDuration_[which] == 0) {
        firstTs_[which] = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        firstDuration_[which] = std::max<int64_t>(1, packet->duration);
      }
      AVPacket* kept = av_packet_clone(packet);
      if (kept) pending_.push_back(kept);
      take(c, packet);
    }
    av_packet_unref(packet);
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&tryVideo);
  avcodec_free_context(&tryAudio);
  return decoded;
}

// The container's length, or for a file of sound alone whose length is only estimated (from
// its bit rate) or counts the encoder's delay and padding (MP3), the length of its sound. A
// piece shorter than a millisecond lasts one.
int64_t AvPlayer::FindLength() {
  int64_t ms = -1;
  if (format_->duration > 0) {
    ms = std::max<int64_t>(1, av_rescale(format_->duration, 1000, AV_TIME_BASE));
  } else {
    const AVStream* s = format_->streams[videoStream_ >= 0 ? videoStream_ : audioStream_];
    if (s->duration > 0)
      ms = std::max<int64_t>(1, av_rescale_q(s->duration, s->time_base, AVRational{1, 1000}));
  }
  const bool estimated = format_->duration <= 0 ||
                         format_->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE ||
                         std::strcmp(format_->iformat->name, "mp3") == 0;
  // The Opus decoder leaves out the encoder's delay, which the lengths of Ogg and Matroska
  // count (in 48 kHz samples).
  const AVCodecParameters* sound = audio_ ? format_->streams[audioStream_]->codecpar : nullptr;
  if (ms > 0 && sound && !video_ && sound->codec_id == AV_CODEC_ID_OPUS &&
      sound->initial_padding > 0)
    ms = std::max<int64_t>(1, ms - av_rescale(sound->initial_padding, 1000, 48000));
  int64_t counted;
  if (audio_ && !video_ && estimated && CountSoundMs(&counted)) ms = counted;
  return ms > 0 ? std::min<int64_t>(ms, INT32_MAX) : kUnknownLength;
}

// The packets' durations, less what the decoder is told to leave out at either end; false when
// a packet has no duration or the file is longer than the count may read.
bool AvPlayer::CountSoundMs(int64_t* ms) const {
  Demuxer scan;
  if (!scan.Open(fd_, demuxer_->source.size, kCountBudget) ||
      unsigned(audioStream_) >= scan.format->nb_streams)
    return false;
  const AVStream* stream = scan.format->streams[audioStream_];
  if (stream->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) return false;
  const int rate = stream->codecpar->sample_rate;
  for (unsigned i = 0; i < scan.format->nb_streams; ++i)
    if (int(i) != audioStream_) scan.format->streams[i]->discard = AVDISCARD_ALL;
  AVPacket* packet = av_packet_alloc();
  if (!packet || rate <= 0) {
    av_packet_free(&packet);
    return false;
  }
  int64_t total = 0, skipped = 0;
  bool ok = true;
  while (ok && av_read_frame(scan.format, packet) >= 0) {
    if (packet->stream_index == audioStream_) {
      ok = packet->duration > 0;
      total += packet->duration;
      size_t size = 0;
      const uint8_t* skip = av_packet_get_side_data(packet, AV_PKT_DATA_SKIP_SAMPLES, &size);
      if (skip && size >= 8) skipped += int64_t(AV_RL32(skip)) + AV_RL32(skip + 4);
    }
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  if (!ok || scan.source.budget == 0) return false;
  *ms = av_rescale_q(total, stream->time_base, AVRational{1, 1000}) -
        av_rescale(skipped, 1000, rate);
  return *ms > 0;
}

// Nothing while stopped or paused; -1 once the piece's sound has all been taken.
int AvPlayer::PullSound(int16_t* out, int frames, void* user) {
  auto* self = static_cast<AvPlayer*>(user);
  const int volume = self->volume_.load();
  std::lock_guard<std::mutex> lock(self->mutex_);
  if (self->eof_ && self->ringCount_ == 0) return -1;
  if (!self->soundOn_.load()) return 0;
  const int n = std::min(frames, self->ringCount_);
  for (int i = 0; i < n; ++i) {
    const int at = (self->ringStart_ + i) % kRingFrames;
    out[2 * i] = self->ring_[size_t(2 * at)];
    out[2 * i + 1] = self->ring_[size_t(2 * at + 1)];
  }
  if (volume < 1000)
    for (int i = 0; i < 2 * n; ++i) out[i] = int16_t(out[i] * volume / 1000);
  self->ringStart_ = (self->ringStart_ + n) % kRingFrames;
  self->ringCount_ -= n;
  if (n > 0) self->room_.notify_all();
  return n;
}

// Room for one more picture, or for sound when there is no picture to wait for. False once
// the worker is asked to stop.
bool AvPlayer::WaitForRoom() {
  std::unique_lock<std::mutex> lock(mutex_);
  room_.wait(lock, [&] {
    if (stop_) return true;
    if (video_) return pictures_.size() < kMaxPictures;
    return ringCount_ < kRingFrames;
  });
  return !stop_;
}

bool AvPlayer::NextPacket(AVPacket* packet) {
  if (pending_.empty()) return av_read_frame(format_, packet) >= 0;
  AVPacket* kept = pending_.front();
  pending_.pop_front();
  av_packet_move_ref(packet, kept);
  av_packet_free(&kept);
  return true;
}

// Decodes until the end of the file, or for sound alone until the length: nothing past what
// will be heard.
void AvPlayer::Decode() {
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  while (packet && frame && !AllPlaced() && WaitForRoom()) {
    if (!NextPacket(packet)) {
      if (video_) DecodeFrames(video_, frame, nullptr);
      if (audio_) {
        DecodeFrames(audio_, frame, nullptr);
        FlushSound();
      }
      break;
    }
    if (packet->stream_index == videoStream_) DecodeFrames(video_, frame, packet);
    else if (packet->stream_index == audioStream_) DecodeFrames(audio_, frame, packet);
    av_packet_unref(packet);
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  std::lock_guard<std::mutex> lock(mutex_);
  eof_ = true;
  decoded_.notify_all();
}

void AvPlayer::DecodeFrames(AVCodecContext* codec, AVFrame* frame, const AVPacket* packet) {
  if (avcodec_send_packet(codec, packet) < 0) return;  // a damaged packet is left out
  while (!AllPlaced() && avcodec_receive_frame(codec, frame) >= 0) {
    if (codec == video_) TakePicture(frame);
    else TakeSound(frame);
    av_frame_unref(frame);
  }
}

void AvPlayer::TakePicture(const AVFrame* frame) {
  // A picture of another size than the stream said is checked again before it is scaled.
  if (!SideOk(frame->width) || !SideOk(frame->height) || frame->format < 0) return;
  Picture p;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    p.width = destWidth_;
    p.height = destHeight_;
  }
  if (p.width <= 0 || p.height <= 0) return;
  sws_ = sws_getCachedContext(sws_, frame->width, frame->height, AVPixelFormat(frame->format),
                              p.width, p.height, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr,
                              nullptr, nullptr);
  if (!sws_) return;
  p.rgba.resize(size_t(p.width) * size_t(p.height) * 4);
  uint8_t* planes[4] = {p.rgba.data(), nullptr, nullptr, nullptr};
  int strides[4] = {p.width * 4, 0, 0, 0};
  if (sws_scale(sws_, frame->data, frame->linesize, 0, frame->height, planes, strides) <= 0)
    return;
  // A picture without a timestamp (a raw stream) comes one frame after the one before.
  const AVStream* s = format_->streams[videoStream_];
  const int64_t start = s->start_time == AV_NOPTS_VALUE ? 0 : s->start_time;
  const int64_t ts = frame->best_effort_timestamp;
  const double ms = ts == AV_NOPTS_VALUE
                        ? nextPictureMs_
                        : double(av_rescale_q(ts - start, s->time_base, AVRational{1, 1000}));
  nextPictureMs_ = ms + frameMs_;
  p.ms = std::llround(ms);
  std::lock_guard<std::mutex> lock(mutex_);
  pictures_.push_back(std::move(p));
  decoded_.notify_all();
}

// A resampler for the frame's layout, sample format and rate, made anew whenever they change
// (what the one before still holds is played first). False when there is none: the sound of
// such frames is left out.
bool AvPlayer::FitResampler(const AVFrame* frame) {
  if (frame->format == swrFormat_ && frame->sample_rate == swrRate_ &&
      av_channel_layout_compare(&frame->ch_layout, &swrLayout_) == 0)
    return swr_ != nullptr;
  FlushSound();
  ForgetResampler();
  if (av_channel_layout_copy(&swrLayout_, &frame->ch_layout) < 0) return false;
  swrFormat_ = frame->format;
  swrRate_ = frame->sample_rate;
  swr_ = MakeResampler(frame->ch_layout, AVSampleFormat(frame->format), frame->sample_rate);
  return swr_ != nullptr;
}

void AvPlayer::ForgetResampler() {
  swr_free(&swr_);
  av_channel_layout_uninit(&swrLayout_);
  swrFormat_ = -1;
  swrRate_ = 0;
}

void AvPlayer::TakeSound(const AVFrame* frame) {
  if (!FitResampler(frame)) return;
  const int64_t ts = frame->best_effort_timestamp;
  if (ts != AV_NOPTS_VALUE) {
    const AVStream* s = format_->streams[audioStream_];
    const int64_t start = s->start_time == AV_NOPTS_VALUE ? 0 : s->start_time;
    const int64_t at = av_rescale_q(ts - start, s->time_base, AVRational{1, kAudioRate});
    const int64_t gap = at - (placed_ + swr_get_delay(swr_, kAudioRate));
    if (gap > kGapFrames && gap <= kMaxGapFrames) Place(nullptr, gap);
  }
  const int most = swr_get_out_samples(swr_, frame->nb_samples);
  if (most <= 0) return;
  std::vector<int16_t> sound(size_t(most) * 2);
  uint8_t* out[1] = {reinterpret_cast<uint8_t*>(sound.data())};
  const int n = swr_convert(swr_, out, most, const_cast<const uint8_t**>(frame->extended_data),
                            frame->nb_samples);
  if (n > 0) {
    g_decodedSound += n;
    Place(sound.data(), n);
  }
}

// What the resampler still holds.
void AvPlayer::FlushSound() {
  if (!swr_) return;
  const int most = swr_get_out_samples(swr_, 0);
  if (most <= 0) return;
  std::vector<int16_t> sound(size_t(most) * 2);
  uint8_t* out[1] = {reinterpret_cast<uint8_t*>(sound.data())};
  const int n = swr_convert(swr_, out, most, nullptr, 0);
  if (n > 0) {
    g_decodedSound += n;
    Place(sound.data(), n);
  }
}

// Puts frames (null: silence) into the ring, up to the length. A music's worker waits for room;
// a video's drops the oldest sound that nobody took (a stopped device), so that its pictures
// go on.
void AvPlayer::Place(const int16_t* sound, int64_t frames) {
  if (lengthFrames_ >= 0) frames = std::min(frames, lengthFrames_ - placed_);
  if (frames <= 0) return;
  placed_ += frames;
  std::unique_lock<std::mutex> lock(mutex_);
  for (int64_t done = 0; done < frames;) {
    if (ringCount_ == kRingFrames) {
      if (!video_) {
        room_.wait(lock, [&] { return stop_ || ringCount_ < kRingFrames; });
        if (stop_) return;
      } else {
        const int drop = int(std::min<int64_t>(frames - done, kRingFrames));
        ringStart_ = (ringStart_ + drop) % kRingFrames;
        ringCount_ -= drop;
      }
    }
    const int64_t n = std::min<int64_t>(frames - done, kRingFrames - ringCount_);
    for (int64_t i = 0; i < n; ++i) {
      const size_t at = size_t((ringStart_ + ringCount_ + i) % kRingFrames);
      ring_[2 * at] = sound ? sound[2 * (done + i)] : 0;
      ring_[2 * at + 1] = sound ? sound[2 * (done + i) + 1] : 0;
    }
    ringCount_ += int(n);
    done += n;
    decoded_.notify_all();
  }
}

bool AvPlayer::Paint(Hwnd parent, const Rect& window) {
  if (!GetCurrentContext()) return false;
  const bool playing = state_ == State::Playing;
  const int64_t now = clock_.Now();
  Picture due;
  bool have = false;
  {
    // Without a due picture this waits a little, so that a loop around it does not spin.
    std::unique_lock<std::mutex> lock(mutex_);
    auto ready = [&] { return playing && !pictures_.empty() && pictures_.front().ms <= now; };
    if (!ready()) decoded_.wait_for(lock, std::chrono::milliseconds(1), ready);
    while (ready()) {
      due = std::move(pictures_.front());
      pictures_.pop_front();
      have = true;
    }
  }
  if (!have) return false;
  room_.notify_all();
  Draw(due, parent, window);
  if (VideoFrameHook hook = FrameHook()) hook(parent);
  SwapBuffers(GetDC(parent));
  return true;
}

using UseProgramFn = void (*)(GLuint);
using BindFramebufferFn = void (*)(GLenum, GLuint);
using ActiveTextureFn = void (*)(GLenum);

void AvPlayer::Draw(const Picture& picture, Hwnd parent, const Rect& window) {
  Rect client;
  if (!GetClientRect(parent, &client)) return;
  const int cw = client.right - client.left, ch = client.bottom - client.top;
  // The picture goes to the destination inside the window, and is cut to both.
  const int x0 = std::max(window.left + destination_.left, window.left);
  const int y0 = std::max(window.top + destination_.top, window.top);
  const int x1 = std::min(window.left + destination_.right, window.right);
  const int y1 = std::min(window.top + destination_.bottom, window.bottom);
  if (cw <= 0 || ch <= 0 || x1 <= x0 || y1 <= y0) return;

  auto useProgram = reinterpret_cast<UseProgramFn>(GetProcAddress("glUseProgram"));
  auto bindFramebuffer =
      reinterpret_cast<BindFramebufferFn>(GetProcAddress("glBindFramebufferEXT"));
  auto activeTexture = reinterpret_cast<ActiveTextureFn>(GetProcAddress("glActiveTexture"));
  GLint program = 0, framebuffer = 0, activeUnit = GL_TEXTURE0, units = 1, bound = 0;
  if (useProgram) glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  if (bindFramebuffer) glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &framebuffer);
  if (activeTexture) {
    glGetIntegerv(GL_ACTIVE_TEXTURE, &activeUnit);
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
  }

  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
  if (useProgram) useProgram(0);
  if (bindFramebuffer) bindFramebuffer(GL_FRAMEBUFFER_EXT, 0);
  for (GLint u = units - 1; u >= 0; --u) {
    if (activeTexture) activeTexture(GLenum(GL_TEXTURE0 + u));
    for (GLenum target : {GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP})
      glDisable(target);
    for (GLenum gen : {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q})
      glDisable(gen);
  }
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  for (GLenum cap : {GL_DEPTH_TEST, GL_BLEND, GL_ALPHA_TEST, GL_LIGHTING, GL_FOG, GL_CULL_FACE,
                     GL_STENCIL_TEST, GL_COLOR_LOGIC_OP, GL_COLOR_MATERIAL})
    glDisable(cap);
  glDrawBuffer(GL_BACK);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glViewport(0, 0, cw, ch);
  glEnable(GL_SCISSOR_TEST);
  glScissor(x0, ch - y1, x1 - x0, y1 - y0);
  glMatrixMode(GL_TEXTURE);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, cw, ch, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();

  if (!texture_) glGenTextures(1, &texture_);
  glBindTexture(GL_TEXTURE_2D, texture_);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  if (picture.width != textureWidth_ || picture.height != textureHeight_) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, picture.width, picture.height, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, picture.rgba.data());
    textureWidth_ = picture.width;
    textureHeight_ = picture.height;
  } else {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, picture.width, picture.height, GL_RGBA,
                    GL_UNSIGNED_BYTE, picture.rgba.data());
  }
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glColor4f(1, 1, 1, 1);
  const float l = float(window.left + destination_.left), t = float(window.top + destination_.top);
  const float r = float(window.left + destination_.right), b = float(window.top + destination_.bottom);
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex2f(l, t);
  glTexCoord2f(1, 0);
  glVertex2f(r, t);
  glTexCoord2f(1, 1);
  glVertex2f(r, b);
  glTexCoord2f(0, 1);
  glVertex2f(l, b);
  glEnd();

  glBindTexture(GL_TEXTURE_2D, GLuint(bound));
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_TEXTURE);
  glPopMatrix();
  glPopClientAttrib();
  glPopAttrib();
  if (activeTexture) activeTexture(GLenum(activeUnit));
  if (bindFramebuffer) bindFramebuffer(GL_FRAMEBUFFER_EXT, GLuint(framebuffer));
  if (useProgram) useProgram(GLuint(program));
}

}  // namespace

std::unique_ptr<MediaPlayer> OpenDecoded(const char* file, bool pictures) {
  auto player = std::make_unique<AvPlayer>(pictures);
  if (!player->Open(file)) return nullptr;
  return player;
}

}  // namespace plat::detail

int64_t plat::DecodedSoundFrames() { return detail::g_decodedSound.load(); }

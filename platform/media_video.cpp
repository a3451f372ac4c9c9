// Video windows: the ffmpeg libraries decode on a worker thread, the main thread draws the due
// picture with plain OpenGL into the parent window.
#include <GL/gl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <condition_variable>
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
constexpr int kRingFrames = 2 * kAudioRate;  // sound decoded ahead: 2 s

struct Picture {
  int64_t ms = 0;  // when it is due
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
};

// Reads of our own descriptor: the libraries open nothing by name.
int ReadPacket(void* opaque, uint8_t* buf, int size) {
  const int fd = *static_cast<int*>(opaque);
  ssize_t n = ::read(fd, buf, size_t(size));
  if (n < 0) return AVERROR(errno);
  return n == 0 ? AVERROR_EOF : int(n);
}

int64_t SeekPacket(void* opaque, int64_t offset, int whence) {
  const int fd = *static_cast<int*>(opaque);
  if (whence == AVSEEK_SIZE) {
    struct stat st;
    return ::fstat(fd, &st) == 0 ? int64_t(st.st_size) : AVERROR(errno);
  }
  off_t r = ::lseek(fd, off_t(offset), whence & ~AVSEEK_FORCE);
  return r < 0 ? AVERROR(errno) : int64_t(r);
}

// Formats that would open further files or addresses (playlists, concatenation) get none.
int RefuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
  return AVERROR(EPERM);
}

bool SideOk(int side) { return side > 0 && side <= kMaxSide; }

class VideoPlayer : public MediaPlayer {
 public:
  ~VideoPlayer() override {
    StopWorker();
    if (audioOpen_) {
      SetAudioStream(nullptr, this);
      CloseAudio();
    }
    if (texture_ && GetCurrentContext()) glDeleteTextures(1, &texture_);
    sws_freeContext(sws_);
    swr_free(&swr_);
    avcodec_free_context(&video_);
    avcodec_free_context(&audio_);
    avformat_close_input(&format_);
    if (io_) av_freep(&io_->buffer);
    avio_context_free(&io_);
    if (fd_ >= 0) ::close(fd_);
  }

  bool Open(const char* file);

  intptr_t Play() override {
    if (state_ == State::Playing) return 0;
    if (state_ == State::Stopped && !worker_.joinable()) {
      stop_ = false;
      try {
        worker_ = std::thread(&VideoPlayer::Decode, this);
      } catch (const std::system_error&) {
        return MCIERR_HARDWARE;
      }
    }
    clock_.Run();
    state_ = State::Playing;
    soundOn_ = true;
    return 0;
  }

  intptr_t SeekToStart() override {
    StopWorker();
    clock_.Set(0);
    state_ = State::Stopped;
    soundOn_ = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      pictures_.clear();
      ringCount_ = 0;
      eof_ = false;
    }
    const int64_t start = format_->start_time == AV_NOPTS_VALUE ? 0 : format_->start_time;
    if (av_seek_frame(format_, -1, start, AVSEEK_FLAG_BACKWARD) < 0 &&
        avformat_seek_file(format_, -1, INT64_MIN, start, INT64_MAX, 0) < 0)
      return MCIERR_HARDWARE;
    if (video_) avcodec_flush_buffers(video_);
    if (audio_) avcodec_flush_buffers(audio_);
    if (swr_) swr_init(swr_);
    return 0;
  }

  intptr_t Stop() override { return Hold(State::Stopped); }
  intptr_t Pause() override { return state_ == State::Playing ? Hold(State::Paused) : 0; }
  intptr_t Resume() override { return state_ == State::Paused ? Play() : 0; }

  int64_t Position() override {
    if (length_ == kUnknownLength && state_ == State::Playing && Drained()) {
      clock_.Set(length_);
      state_ = State::Stopped;
      soundOn_ = false;
    }
    return std::min(clock_.Now(), length_);
  }

  int64_t Length() const override { return length_; }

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

  void StopWorker() {
    if (!worker_.joinable()) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    room_.notify_all();
    worker_.join();
  }

  bool Drained() {
    std::lock_guard<std::mutex> lock(mutex_);
    return eof_ && pictures_.empty() && ringCount_ == 0;
  }

  static int PullSound(int16_t* out, int frames, void* user);
  void Decode();
  void DecodeFrames(AVCodecContext* codec, AVFrame* frame, const AVPacket* packet);
  void TakePicture(const AVFrame* frame);
  void TakeSound(const AVFrame* frame);
  bool WaitForRoom();
  void Draw(const Picture& picture, Hwnd parent, const Rect& window);

  // Opened once, read by the worker only while it runs.
  int fd_ = -1;
  AVIOContext* io_ = nullptr;
  AVFormatContext* format_ = nullptr;
  AVCodecContext* video_ = nullptr;
  AVCodecContext* audio_ = nullptr;
  int videoStream_ = -1, audioStream_ = -1;
  SwsContext* sws_ = nullptr;  // the worker's
  SwrContext* swr_ = nullptr;  // the worker's
  int sourceWidth_ = 0, sourceHeight_ = 0;
  int64_t length_ = kUnknownLength;
  bool audioOpen_ = false;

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
  std::condition_variable pictured_;  // the painter waits for a picture
  bool stop_ = false;
  bool eof_ = false;
  int destWidth_ = 0, destHeight_ = 0;
  std::deque<Picture> pictures_;
  std::vector<int16_t> ring_ = std::vector<int16_t>(size_t(2 * kRingFrames));
  int ringStart_ = 0, ringCount_ = 0;  // frames
  std::atomic<bool> soundOn_{false};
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

bool VideoPlayer::Open(const char* file) {
  if (!file || !*file) return false;
  av_log_set_level(AV_LOG_QUIET);  // failures are reported by the results alone
  fd_ = ::open(file, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return false;
  constexpr int kIoBuffer = 64 << 10;
  auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBuffer));
  if (!buffer) return false;
  io_ = avio_alloc_context(buffer, kIoBuffer, 0, &fd_, ReadPacket, nullptr, SeekPacket);
  if (!io_) {
    av_free(buffer);
    return false;
  }
  format_ = avformat_alloc_context();
  if (!format_) return false;
  format_->pb = io_;
  format_->flags |= AVFMT_FLAG_CUSTOM_IO;
  format_->io_open = RefuseNestedOpen;
  // The name only helps to guess the format; it is never opened by the libraries.
  if (avformat_open_input(&format_, file, nullptr, nullptr) < 0) return false;  // frees format_
  if (avformat_find_stream_info(format_, nullptr) < 0) return false;

  videoStream_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (videoStream_ >= 0) {
    const AVCodecParameters* p = format_->streams[videoStream_]->codecpar;
    if (!SideOk(p->width) || !SideOk(p->height) ||
        av_image_check_size2(unsigned(p->width), unsigned(p->height), INT64_MAX,
                             AV_PIX_FMT_RGBA, 0, nullptr) < 0)
      return false;
    video_ = OpenDecoder(format_->streams[videoStream_]);
    if (!video_) return false;
    sourceWidth_ = p->width;
    sourceHeight_ = p->height;
    destination_ = Rect{0, 0, sourceWidth_, sourceHeight_};
    destWidth_ = sourceWidth_;
    destHeight_ = sourceHeight_;
  }
  audioStream_ = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, videoStream_, nullptr, 0);
  if (audioStream_ >= 0) {
    audio_ = OpenDecoder(format_->streams[audioStream_]);
    if (audio_ && audio_->sample_rate > 0 && audio_->ch_layout.nb_channels > 0 && OpenAudio()) {
      audioOpen_ = true;
      AVChannelLayout in = {}, out = {};
      if (audio_->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&in, audio_->ch_layout.nb_channels);
      else
        av_channel_layout_copy(&in, &audio_->ch_layout);
      av_channel_layout_default(&out, kAudioChannels);
      if (swr_alloc_set_opts2(&swr_, &out, AV_SAMPLE_FMT_S16, kAudioRate, &in,
                              audio_->sample_fmt, audio_->sample_rate, 0, nullptr) < 0 ||
          swr_init(swr_) < 0)
        swr_free(&swr_);
      av_channel_layout_uninit(&in);
      av_channel_layout_uninit(&out);
    }
    if (!swr_) {
      avcodec_free_context(&audio_);
      audioStream_ = -1;
    }
  }
  if (!video_ && !audio_) return false;
  if (audioOpen_) SetAudioStream(PullSound, this);

  if (format_->duration > 0) {
    length_ = std::min<int64_t>(av_rescale(format_->duration, 1000, AV_TIME_BASE), INT32_MAX);
  } else {
    const AVStream* s = format_->streams[videoStream_ >= 0 ? videoStream_ : audioStream_];
    if (s->duration > 0)
      length_ = std::min<int64_t>(av_rescale_q(s->duration, s->time_base, AVRational{1, 1000}),
                                  INT32_MAX);
  }
  return true;
}

int VideoPlayer::PullSound(int16_t* out, int frames, void* user) {
  auto* self = static_cast<VideoPlayer*>(user);
  if (!self->soundOn_.load()) return 0;
  std::lock_guard<std::mutex> lock(self->mutex_);
  const int n = std::min(frames, self->ringCount_);
  for (int i = 0; i < n; ++i) {
    const int at = (self->ringStart_ + i) % kRingFrames;
    out[2 * i] = self->ring_[size_t(2 * at)];
    out[2 * i + 1] = self->ring_[size_t(2 * at + 1)];
  }
  self->ringStart_ = (self->ringStart_ + n) % kRingFrames;
  self->ringCount_ -= n;
  if (n > 0) self->room_.notify_all();
  return n;
}

// Room for one more picture, or for sound when there is no picture to wait for. False once
// the worker is asked to stop.
bool VideoPlayer::WaitForRoom() {
  std::unique_lock<std::mutex> lock(mutex_);
  room_.wait(lock, [&] {
    if (stop_) return true;
    if (video_) return pictures_.size() < kMaxPictures;
    return ringCount_ < kRingFrames / 2;
  });
  return !stop_;
}

void VideoPlayer::Decode() {
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  while (packet && frame && WaitForRoom()) {
    if (av_read_frame(format_, packet) < 0) {
      if (video_) DecodeFrames(video_, frame, nullptr);
      if (audio_) DecodeFrames(audio_, frame, nullptr);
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
  pictured_.notify_all();
}

void VideoPlayer::DecodeFrames(AVCodecContext* codec, AVFrame* frame, const AVPacket* packet) {
  if (avcodec_send_packet(codec, packet) < 0) return;  // a damaged packet is left out
  while (avcodec_receive_frame(codec, frame) >= 0) {
    if (codec == video_) TakePicture(frame);
    else TakeSound(frame);
    av_frame_unref(frame);
  }
}

void VideoPlayer::TakePicture(const AVFrame* frame) {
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
  const AVStream* s = format_->streams[videoStream_];
  const int64_t start = s->start_time == AV_NOPTS_VALUE ? 0 : s->start_time;
  const int64_t ts = frame->best_effort_timestamp;
  p.ms = ts == AV_NOPTS_VALUE ? 0 : av_rescale_q(ts - start, s->time_base, AVRational{1, 1000});
  std::lock_guard<std::mutex> lock(mutex_);
  pictures_.push_back(std::move(p));
  pictured_.notify_all();
}

void VideoPlayer::TakeSound(const AVFrame* frame) {
  const int most = swr_get_out_samples(swr_, frame->nb_samples);
  if (most <= 0) return;
  std::vector<int16_t> sound(size_t(most) * 2);
  uint8_t* out[1] = {reinterpret_cast<uint8_t*>(sound.data())};
  const int n = swr_convert(swr_, out, most, const_cast<const uint8_t**>(frame->extended_data),
                            frame->nb_samples);
  if (n <= 0) return;
  // Sound that nobody takes (a stopped device) makes room by dropping its oldest part.
  std::lock_guard<std::mutex> lock(mutex_);
  for (int i = 0; i < n; ++i) {
    if (ringCount_ == kRingFrames) {
      ringStart_ = (ringStart_ + 1) % kRingFrames;
      --ringCount_;
    }
    const int at = (ringStart_ + ringCount_) % kRingFrames;
    ring_[size_t(2 * at)] = sound[size_t(2 * i)];
    ring_[size_t(2 * at + 1)] = sound[size_t(2 * i + 1)];
    ++ringCount_;
  }
}

bool VideoPlayer::Paint(Hwnd parent, const Rect& window) {
  if (!GetCurrentContext()) return false;
  const bool playing = state_ == State::Playing;
  const int64_t now = clock_.Now();
  Picture due;
  bool have = false;
  {
    // Without a due picture this waits a little, so that a loop around it does not spin.
    std::unique_lock<std::mutex> lock(mutex_);
    auto ready = [&] { return playing && !pictures_.empty() && pictures_.front().ms <= now; };
    if (!ready()) pictured_.wait_for(lock, std::chrono::milliseconds(1), ready);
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

void VideoPlayer::Draw(const Picture& picture, Hwnd parent, const Rect& window) {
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

std::unique_ptr<MediaPlayer> OpenVideo(const char* file) {
  auto player = std::make_unique<VideoPlayer>();
  if (!player->Open(file)) return nullptr;
  return player;
}

}  // namespace plat::detail

#include "platform/media_decoded.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/intreadwrite.h>
}
#include <fcntl.h>

#include <cmath>
#include <cstring>

namespace plat::detail {

namespace {

// Sound that comes later than the sound before it ends (a frame the decoder left out) is placed
// after silence; a jump of more than a second starts a new timeline instead.
constexpr int64_t kGapFrames = kAudioRate / 50;
constexpr int64_t kMaxGapFrames = kAudioRate;

std::atomic<int64_t> g_decodedSound{0};  // device frames, of every player
std::atomic<int64_t> g_readsAgain{0};    // files read again from their first byte
std::atomic<int64_t> g_resamplersMade{0};  // for the sound of every player

}  // namespace

bool AvPlayer::Open(const char* file) {
  if (!file || !*file) return false;
  av_log_set_level(AV_LOG_QUIET);  // failures are reported by the results alone
  fd_ = ::open(file, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return false;
  written_ = Written(st);
  demuxer_ = std::make_unique<Demuxer>();
  if (!demuxer_->Open(fd_, st.st_size, kOpenBudget)) return false;
  format_ = demuxer_->format.get();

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
    if (audio_ && !SoundFits(audio_->ch_layout, audio_->sample_rate)) audio_.reset();
    if (!audio_) audioStream_ = -1;
  }
  if (!video_ && !audio_) return false;
  if (!withPictures_ && !audio_) return false;  // a music is its sound
  openedFormat_ = format_->iformat;
  openedStreams_ = format_->nb_streams;
  if ((video_ && !KeepMadeFor(videoStream_, &videoMadeFor_)) ||
      (audio_ && !KeepMadeFor(audioStream_, &audioMadeFor_)))
    return false;
  DiscardOtherStreams(format_);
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
      audio_.reset();
      audioStream_ = -1;
    }
  }
  if (withPictures_) return true;
  return StartWorker();  // a run from the first byte, whose start is kept
}

// Puts the file back at its start: a seek, unless the file was written over (or the seek
// fails), when it is read again from its first byte. A music seeks only once a run from its
// first byte has given the start that the run after the seek is checked against.
bool AvPlayer::Rewind() {
  return PlaceAtStart((withPictures_ || start_.Kept()) && !FileChanged());
}

// The file at its start for the worker's next run, by a seek or, where that fails or is not
// tried, read again from its first byte; a music's run begins here, and its start is checked.
// The sound's decoder is made anew, so that what it leaves out at the start (an encoder's delay)
// is left out again.
bool AvPlayer::PlaceAtStart(bool trySeek) {
  DropPending();
  LeaveResampler();
  placed_ = 0;
  soundDecoded_ = false;
  const bool seeked = trySeek && SeekToFirst();
  start_.Begin(seeked);
  if (!seeked && !Reopen()) return false;
  if (video_) avcodec_flush_buffers(video_.get());
  return !audio_ || RenewSoundDecoder();
}

// A video seeks to the file's start time. A music seeks its sound's stream to its first packet
// (where the file's start time may come after one, as the encoder's delay of AAC in MP4 does).
bool AvPlayer::SeekToFirst() {
  int stream = -1;
  int64_t at = format_->start_time == AV_NOPTS_VALUE ? 0 : format_->start_time;
  if (!withPictures_ && soundStartTs_ != AV_NOPTS_VALUE) {
    stream = audioStream_;
    at = soundStartTs_;
  }
  return av_seek_frame(format_, stream, at, AVSEEK_FLAG_BACKWARD) >= 0 ||
         avformat_seek_file(format_, stream, INT64_MIN, at, INT64_MAX, 0) >= 0;
}

// On the worker, when the start after a seek differs from the first play's: the file from its
// first byte, as nothing of this run has been heard. Where the file cannot be read again, the
// next restart reads it again too.
bool AvPlayer::ReadAgainFromStart() { return PlaceAtStart(false); }

// A copy of what the stream's decoder is made for, taken as the file is opened: while it plays,
// the demuxer may change its streams (a joined Ogg file's stream stands for its last link, an
// MPEG-TS stream takes a new rate), and a file read again is compared with the copy.
bool AvPlayer::KeepMadeFor(int stream, MadeFor* made) const {
  made->parameters.reset(avcodec_parameters_alloc());
  if (!made->parameters ||
      avcodec_parameters_copy(made->parameters.get(), format_->streams[stream]->codecpar) < 0)
    return false;
  made->timeBase = format_->streams[stream]->time_base;
  return true;
}

// Streams that are not played are not demuxed further.
void AvPlayer::DiscardOtherStreams(AVFormatContext* format) const {
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    if (int(i) != videoStream_ && int(i) != audioStream_)
      format->streams[i]->discard = AVDISCARD_ALL;
  }
}

// A stream read again must be the one a decoder was made for to go on with it.
bool AvPlayer::SameStream(const MadeFor& was, const AVStream* now) {
  const AVCodecParameters* a = was.parameters.get();
  const AVCodecParameters* b = now->codecpar;
  if (a->codec_type != b->codec_type || a->codec_id != b->codec_id || a->format != b->format ||
      a->sample_rate != b->sample_rate || a->block_align != b->block_align ||
      a->bits_per_coded_sample != b->bits_per_coded_sample || a->width != b->width ||
      a->height != b->height || av_cmp_q(was.timeBase, now->time_base) != 0 ||
      av_channel_layout_compare(&a->ch_layout, &b->ch_layout) != 0 ||
      a->extradata_size != b->extradata_size ||
      (a->extradata_size > 0 && std::memcmp(a->extradata, b->extradata, size_t(a->extradata_size))))
    return false;
  if (b->codec_type == AVMEDIA_TYPE_AUDIO) return SoundFits(b->ch_layout, b->sample_rate);
  return SideOk(b->width) && SideOk(b->height);
}

bool AvPlayer::RenewSoundDecoder() {
  CodecOwner fresh = OpenDecoder(audioMadeFor_.parameters.get());
  if (!fresh) return false;
  audio_ = std::move(fresh);
  return true;
}

// The file read again from its first byte (a format that cannot seek, a damaged index): the
// same streams as when it was opened, or it is not played on. The file may have been written
// over meanwhile; what it is now is kept only when it is taken, so that a file refused looks
// written over (and is read again) at every restart until it holds those streams again.
bool AvPlayer::Reopen() {
  ++g_readsAgain;
  struct stat st;
  if (::fstat(fd_, &st) != 0 || st.st_size <= 0) return false;
  auto again = std::make_unique<Demuxer>();
  if (!again->Open(fd_, st.st_size, kOpenBudget)) return false;
  AVFormatContext* const f = again->format.get();
  if (f->iformat != openedFormat_ || f->nb_streams != openedStreams_) return false;
  if ((video_ && !SameStream(videoMadeFor_, f->streams[videoStream_])) ||
      (audio_ && !SameStream(audioMadeFor_, f->streams[audioStream_])))
    return false;
  DiscardOtherStreams(f);
  again->source.budget = -1;
  demuxer_ = std::move(again);
  format_ = demuxer_->format.get();
  written_ = Written(st);
  return true;
}

// A file is taken when something in it decodes (a music: its sound) within the packets that
// the budget lets it read. They are tried on decoders of their own and kept for the playing.
bool AvPlayer::TryDecoding() {
  const CodecOwner tryVideo = video_ ? OpenDecoder(format_->streams[videoStream_]) : nullptr;
  const CodecOwner tryAudio = audio_ ? OpenDecoder(format_->streams[audioStream_]) : nullptr;
  const PacketOwner packet(av_packet_alloc());
  const FrameOwner frame(av_frame_alloc());
  bool decoded = false;
  auto take = [&](AVCodecContext* c, const AVPacket* p) {
    if (!c || avcodec_send_packet(c, p) < 0) return;
    while (avcodec_receive_frame(c, frame.get()) >= 0) {
      if (c == tryAudio.get() ? SoundFits(frame->ch_layout, frame->sample_rate) : withPictures_)
        decoded = true;
      av_frame_unref(frame.get());
    }
  };
  while (packet && frame && !decoded) {
    if (av_read_frame(format_, packet.get()) < 0) {
      take(tryVideo.get(), nullptr);  // what the decoders hold at the end
      take(tryAudio.get(), nullptr);
      break;
    }
    AVCodecContext* c = packet->stream_index == videoStream_   ? tryVideo.get()
                        : packet->stream_index == audioStream_ ? tryAudio.get()
                                                               : nullptr;
    if (c) {
      if (c == tryAudio.get() && soundStartTs_ == AV_NOPTS_VALUE)
        soundStartTs_ = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
      PacketOwner kept(av_packet_clone(packet.get()));
      if (kept) pending_.push_back(std::move(kept));
      take(c, packet.get());
    }
    av_packet_unref(packet.get());
  }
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
  // count (in 48 kHz samples); an MP4 file's edit list leaves it out already.
  const AVCodecParameters* sound = audio_ ? format_->streams[audioStream_]->codecpar : nullptr;
  const char* const container = format_->iformat->name;
  const bool lengthHoldsDelay =
      std::strcmp(container, "ogg") == 0 || std::strcmp(container, "matroska,webm") == 0;
  if (ms > 0 && sound && !video_ && lengthHoldsDelay && sound->codec_id == AV_CODEC_ID_OPUS &&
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
  AVFormatContext* const format = scan.format.get();
  const AVStream* stream = format->streams[audioStream_];
  if (stream->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) return false;
  const int rate = stream->codecpar->sample_rate;
  for (unsigned i = 0; i < format->nb_streams; ++i)
    if (int(i) != audioStream_) format->streams[i]->discard = AVDISCARD_ALL;
  const PacketOwner owner(av_packet_alloc());
  AVPacket* const packet = owner.get();
  if (!packet || rate <= 0) return false;
  int64_t total = 0, skipped = 0;
  bool ok = true;
  while (ok && av_read_frame(format, packet) >= 0) {
    if (packet->stream_index == audioStream_) {
      ok = packet->duration > 0;
      total += packet->duration;
      size_t size = 0;
      const uint8_t* skip = av_packet_get_side_data(packet, AV_PKT_DATA_SKIP_SAMPLES, &size);
      if (skip && size >= 8) skipped += int64_t(AV_RL32(skip)) + AV_RL32(skip + 4);
    }
    av_packet_unref(packet);
  }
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
  av_packet_move_ref(packet, pending_.front().get());
  pending_.pop_front();
  return true;
}

// Decodes until the end of the file, or for sound alone until the length: nothing past what
// will be heard. A run whose start differs from the first play's reads the file again.
void AvPlayer::Decode() {
  const PacketOwner owner(av_packet_alloc());
  const FrameOwner frameOwner(av_frame_alloc());
  AVPacket* const packet = owner.get();
  AVFrame* const frame = frameOwner.get();
  bool again = packet && frame;
  while (again && DecodeRun(packet, frame)) {
    // However the run ended, what its start holds is heard now, or found to differ.
    start_.End([this](const int16_t* sound, int64_t frames) { PutInRing(sound, frames); });
    again = start_.Differs() && ReadAgainFromStart();
  }
  std::lock_guard<std::mutex> lock(mutex_);
  eof_ = true;
  decoded_.notify_all();
}

// Until the end, the length or a start that differs; false when the worker is asked to stop.
bool AvPlayer::DecodeRun(AVPacket* packet, AVFrame* frame) {
  while (!AllPlaced() && !start_.Differs()) {
    if (!WaitForRoom()) return false;
    if (!NextPacket(packet)) {
      if (video_) DecodeFrames(video_.get(), frame, nullptr);
      if (audio_) {
        DecodeFrames(audio_.get(), frame, nullptr);
        FlushSound();
      }
      return true;
    }
    if (packet->stream_index == videoStream_) {
      DecodeFrames(video_.get(), frame, packet);
    } else if (packet->stream_index == audioStream_) {
      start_.Landed(packet->pos, packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts);
      DecodeFrames(audio_.get(), frame, packet);
    }
    av_packet_unref(packet);
  }
  return true;
}

void AvPlayer::DecodeFrames(AVCodecContext* codec, AVFrame* frame, const AVPacket* packet) {
  if (avcodec_send_packet(codec, packet) < 0) return;  // a damaged packet is left out
  while (!AllPlaced() && !start_.Differs() && avcodec_receive_frame(codec, frame) >= 0) {
    if (codec == video_.get()) TakePicture(frame);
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
  // The cached context is freed when another is made in its place.
  sws_.reset(sws_getCachedContext(sws_.release(), frame->width, frame->height,
                                  AVPixelFormat(frame->format), p.width, p.height,
                                  AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr));
  if (!sws_) return;
  p.rgba.resize(size_t(p.width) * size_t(p.height) * 4);
  uint8_t* planes[4] = {p.rgba.data(), nullptr, nullptr, nullptr};
  int strides[4] = {p.width * 4, 0, 0, 0};
  if (sws_scale(sws_.get(), frame->data, frame->linesize, 0, frame->height, planes, strides) <= 0)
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

// A resampler for the frame's layout, sample format and rate, taken whenever they change (what
// the one before still holds is played first): one the play has made before, set back to its
// start, or a new one. False when there is none: the sound of such frames is left out.
bool AvPlayer::FitResampler(const AVFrame* frame) {
  if (resampler_ && resampler_->Fits(frame)) return resampler_->swr != nullptr;
  FlushSound();
  resampler_ = nullptr;
  for (const std::unique_ptr<KeptResampler>& kept : resamplers_) {
    if (!kept->Fits(frame)) continue;
    if (kept->swr && swr_init(kept->swr.get()) < 0) kept->swr.reset();
    resampler_ = kept.get();
    return resampler_->swr != nullptr;
  }
  auto made = std::make_unique<KeptResampler>();
  if (av_channel_layout_copy(&made->layout, &frame->ch_layout) < 0) return false;
  made->format = frame->format;
  made->rate = frame->sample_rate;
  made->swr = MakeResampler(frame->ch_layout, AVSampleFormat(frame->format), frame->sample_rate);
  ++g_resamplersMade;
  if (resamplers_.size() == kKeptResamplers) resamplers_.erase(resamplers_.begin());
  resamplers_.push_back(std::move(made));
  resampler_ = resamplers_.back().get();
  return resampler_->swr != nullptr;
}

void AvPlayer::TakeSound(const AVFrame* frame) {
  if (!FitResampler(frame)) return;
  if (frame->nb_samples > 0) soundDecoded_ = true;
  SwrContext* const swr = resampler_->swr.get();
  const int64_t ts = frame->best_effort_timestamp;
  if (ts != AV_NOPTS_VALUE) {
    const AVStream* s = format_->streams[audioStream_];
    const int64_t start = s->start_time == AV_NOPTS_VALUE ? 0 : s->start_time;
    const int64_t at = av_rescale_q(ts - start, s->time_base, AVRational{1, kAudioRate});
    const int64_t gap = at - (placed_ + swr_get_delay(swr, kAudioRate));
    if (gap > kGapFrames && gap <= kMaxGapFrames) Place(nullptr, gap);
  }
  const int most = swr_get_out_samples(swr, frame->nb_samples);
  if (most <= 0) return;
  std::vector<int16_t> sound(size_t(most) * 2);
  uint8_t* out[1] = {reinterpret_cast<uint8_t*>(sound.data())};
  const int n = swr_convert(swr, out, most, const_cast<const uint8_t**>(frame->extended_data),
                            frame->nb_samples);
  if (n > 0) {
    g_decodedSound += n;
    Place(sound.data(), n);
  }
}

// What the resampler still holds.
void AvPlayer::FlushSound() {
  SwrContext* const swr = resampler_ ? resampler_->swr.get() : nullptr;
  if (!swr) return;
  const int most = swr_get_out_samples(swr, 0);
  if (most <= 0) return;
  std::vector<int16_t> sound(size_t(most) * 2);
  uint8_t* out[1] = {reinterpret_cast<uint8_t*>(sound.data())};
  const int n = swr_convert(swr, out, most, nullptr, 0);
  if (n > 0) {
    g_decodedSound += n;
    Place(sound.data(), n);
  }
}

// Places frames (null: silence), up to the length, into the ring: every frame of a run passes
// its start check, which holds a run's start back while it is checked.
void AvPlayer::Place(const int16_t* sound, int64_t frames) {
  if (lengthFrames_ >= 0) frames = std::min(frames, lengthFrames_ - placed_);
  if (frames <= 0 || start_.Differs()) return;
  placed_ += frames;
  start_.Take(sound, frames, [this](const int16_t* s, int64_t n) { PutInRing(s, n); });
}

// Puts frames (null: silence) into the ring. A music's worker waits for room; a video's drops
// the oldest sound that nobody took (a stopped device), so that its pictures go on.
void AvPlayer::PutInRing(const int16_t* sound, int64_t frames) {
  if (frames <= 0) return;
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

std::unique_ptr<MediaPlayer> OpenDecoded(const char* file, bool pictures) {
  auto player = std::make_unique<AvPlayer>(pictures);
  if (!player->Open(file)) return nullptr;
  return player;
}

}  // namespace plat::detail

int64_t plat::DecodedSoundFrames() { return detail::g_decodedSound.load(); }
int64_t plat::FilesReadAgain() { return detail::g_readsAgain.load(); }
int64_t plat::SoundResamplersMade() { return detail::g_resamplersMade.load(); }

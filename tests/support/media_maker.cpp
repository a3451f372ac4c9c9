/*
 * Makes audio and video test files through libavformat and libavcodec, plus a ProTracker module
 * and a FLAC header patch built as bytes. A Writer owns the output context and an Encoder owns one
 * stream's codec context. AddStream and OpenStream set up a stream, StartFile opens the file and
 * writes the header, and only then are frames encoded. Encode passes each packet the encoder
 * yields to the interleaving muxer. The writers feed frames, flush each encoder with a null frame
 * and finish with the trailer. For a repeated tone the encoder keeps packet copies, which
 * WriteAgain writes again with shifted timestamps.
 */
#include "tests/support/media_maker.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>
#include <vector>

namespace testsupport {
namespace {

// Frees the output context on every return path. pb, once StartFile has opened it, is closed first
// because freeing the context does not close it.
struct Writer {
  AVFormatContext* format = nullptr;
  ~Writer() {
    if (!format) return;
    if (format->pb) avio_closep(&format->pb);
    avformat_free_context(format);
  }
};

// Frees the codec context and any kept packet clones. The stream itself belongs to the format
// context and is freed with it.
struct Encoder {
  AVCodecContext* codec = nullptr;
  AVStream* stream = nullptr;
  bool keep = false;               // a copy of every packet written is kept in kept
  std::vector<AVPacket*> kept;
  ~Encoder() {
    avcodec_free_context(&codec);
    for (AVPacket* p : kept) av_packet_free(&p);
  }
};

// Sends a frame (null: the end) and writes every packet that comes out.
bool Encode(AVFormatContext* format, Encoder& e, AVFrame* frame) {
  // A failed send returns false at once, before any packet is allocated.
  if (avcodec_send_frame(e.codec, frame) < 0) return false;
  AVPacket* packet = av_packet_alloc();
  int r;
  while ((r = avcodec_receive_packet(e.codec, packet)) >= 0) {
    // Packets come out in the codec's time base. The muxer may have changed the stream's time base
    // when it wrote the header, so timestamps are converted.
    av_packet_rescale_ts(packet, e.codec->time_base, e.stream->time_base);
    packet->stream_index = e.stream->index;
    // The clone is taken after rescaling, so kept packets are already in the stream's time base
    // and WriteAgain can shift them directly.
    if (e.keep) e.kept.push_back(av_packet_clone(packet));
    // A write failure forces r negative, which stops the loop. AVERROR_UNKNOWN is neither EAGAIN
    // nor EOF, so the result is false.
    if (av_interleaved_write_frame(format, packet) < 0) r = AVERROR_UNKNOWN;
    av_packet_unref(packet);
    if (r < 0) break;
  }
  av_packet_free(&packet);
  // EAGAIN means the encoder needs more input, and EOF means it is fully drained after a null
  // frame; both count as success. Any other negative code is a failure.
  return r == AVERROR(EAGAIN) || r == AVERROR_EOF;
}

// The kept packets written again, times more times, each time right after the last one.
bool WriteAgain(AVFormatContext* format, const Encoder& e, int times) {
  // Nothing to repeat counts as success.
  if (times <= 0 || e.kept.empty()) return true;
  const AVPacket* first = e.kept.front();
  const AVPacket* last = e.kept.back();
  if (!first || !last) return false;
  // The length of the whole kept run in stream time-base units. Example: the first dts is 0, the
  // last dts is 1024 and its duration 1024, so span is 2048. Copy t is shifted by t*2048, so copy
  // 1 starts where the original ends.
  const int64_t span = last->dts + last->duration - first->dts;
  for (int t = 1; t <= times; ++t) {
    for (const AVPacket* kept : e.kept) {
      AVPacket* packet = kept ? av_packet_clone(kept) : nullptr;
      if (!packet) return false;
      // Timestamps the encoder left unset stay unset; only set ones are shifted.
      if (packet->pts != AV_NOPTS_VALUE) packet->pts += t * span;
      if (packet->dts != AV_NOPTS_VALUE) packet->dts += t * span;
      const int r = av_interleaved_write_frame(format, packet);
      av_packet_free(&packet);
      if (r < 0) return false;
    }
  }
  return true;
}

// A null codec fails before anything is allocated. Both pointers go into e, so the Encoder's
// destructor frees the codec context even when only the stream failed.
bool AddStream(AVFormatContext* format, Encoder& e, const AVCodec* codec) {
  if (!codec) return false;
  e.stream = avformat_new_stream(format, nullptr);
  e.codec = avcodec_alloc_context3(codec);
  return e.stream && e.codec;
}

bool OpenStream(AVFormatContext* format, Encoder& e) {
  // Containers that want codec headers stored globally need the flag set before the encoder opens.
  if (format->oformat->flags & AVFMT_GLOBALHEADER) e.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(e.codec, e.codec->codec, nullptr) < 0) return false;
  // The parameters are copied after opening because the encoder fills in extradata and frame size
  // only at open.
  e.stream->time_base = e.codec->time_base;
  return avcodec_parameters_from_context(e.stream->codecpar, e.codec) >= 0;
}

// The encoder's first sample format among those the tone can be written in.
AVSampleFormat ToneFormat(const AVCodec* codec) {
  // sample_fmts may be null when the encoder lists none, and then S16 is used. Only formats that
  // PutSample can write are accepted, in the encoder's own order of preference.
  for (const AVSampleFormat* f = codec->sample_fmts; f && *f != AV_SAMPLE_FMT_NONE; ++f) {
    if (*f == AV_SAMPLE_FMT_FLTP || *f == AV_SAMPLE_FMT_FLT || *f == AV_SAMPLE_FMT_S16 ||
        *f == AV_SAMPLE_FMT_S16P || *f == AV_SAMPLE_FMT_S32 || *f == AV_SAMPLE_FMT_S32P ||
        *f == AV_SAMPLE_FMT_U8)
      return *f;
  }
  return AV_SAMPLE_FMT_S16;
}

bool SetUpAudio(AVFormatContext* format, Encoder& e, const AVCodec* codec, AVSampleFormat fmt,
                int rate = 22050, int channels = 1) {
  if (!AddStream(format, e, codec)) return false;
  e.codec->sample_fmt = fmt;
  e.codec->sample_rate = rate;
  // 64 kbit/s for each channel, e.g. 128000 for stereo.
  e.codec->bit_rate = 64000 * channels;
  av_channel_layout_default(&e.codec->ch_layout, channels);
  // A time base of 1/rate makes each pts a count of samples.
  e.codec->time_base = AVRational{1, rate};
  // Lets encoders that are marked experimental open.
  e.codec->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
  return OpenStream(format, e);
}

// One sample of the tone as the frame's format holds it.
void PutSample(AVFrame* frame, int channel, int i, double v) {
  // av_get_packed_sample_fmt below folds planar formats onto their packed form, so one switch
  // serves both.
  const auto fmt = AVSampleFormat(frame->format);
  const bool planar = av_sample_fmt_is_planar(fmt);
  const int channels = frame->ch_layout.nb_channels;
  uint8_t* base = frame->data[planar ? channel : 0];
  // Planar formats give each channel its own plane indexed by i. Packed formats interleave, so
  // stereo sample 5 of channel 1 sits at 5*2+1 = 11.
  const int at = planar ? i : i * channels + channel;
  switch (av_get_packed_sample_fmt(fmt)) {
    case AV_SAMPLE_FMT_FLT: reinterpret_cast<float*>(base)[at] = float(v); break;
    case AV_SAMPLE_FMT_S32: reinterpret_cast<int32_t*>(base)[at] = int32_t(v * 2147483647.0); break;
    // Unsigned 8-bit is centred on 128: v = 0.4 gives 128 + 50.8, rounded to 179.
    case AV_SAMPLE_FMT_U8: base[at] = uint8_t(std::lround(128 + v * 127)); break;
    default: reinterpret_cast<int16_t*>(base)[at] = int16_t(v * 32767); break;
  }
}

// Writes the tone up to toneMs, or toneSamples where that is not -1 (after silentMs of silence),
// in frames of the encoder's size; the last frame may be short (an encoder that needs whole
// frames pads it with silence), the others are whole unless the encoder takes any size.
bool WriteTone(AVFormatContext* format, Encoder& e, int toneMs, int64_t* samplesDone,
               bool last = true, double hz = 440.0, int64_t firstPts = 0, int silentMs = 0,
               int64_t toneSamples = -1) {
  const int rate = e.codec->sample_rate;
  const int channels = e.codec->ch_layout.nb_channels;
  // Silence in samples: 500 ms at 22050 Hz gives 11025.
  const int64_t silent = int64_t(rate) * silentMs / 1000;
  const int64_t total =
      silent + (toneSamples >= 0 ? toneSamples : int64_t(rate) * toneMs / 1000);
  // An encoder that takes any size reports frame_size 0 and then gets frames of 1024.
  const int chunk = e.codec->frame_size > 0 ? e.codec->frame_size : 1024;
  AVFrame* frame = av_frame_alloc();
  bool ok = frame != nullptr;
  while (ok && *samplesDone < total) {
    const bool anySize = e.codec->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE;
    // When this is not the last call, a tail shorter than a frame is held back for a later call
    // unless the encoder takes any size. *samplesDone carries the position across calls, which
    // lets WriteVideo feed the tone in steps.
    if (!last && !anySize && total - *samplesDone < chunk) break;
    const int n = int(std::min<int64_t>(chunk, total - *samplesDone));
    frame->nb_samples = n;
    frame->format = e.codec->sample_fmt;
    frame->sample_rate = rate;
    av_channel_layout_copy(&frame->ch_layout, &e.codec->ch_layout);
    ok = av_frame_get_buffer(frame, 0) >= 0;
    if (!ok) break;
    for (int i = 0; i < n; ++i) {
      // The sample's position within the tone. It is negative during the leading silence, which is
      // written as zeros.
      const int64_t at = *samplesDone + i - silent;
      const double v = at < 0 ? 0.0 : 0.4 * std::sin(2 * M_PI * hz * double(at) / rate);
      for (int c = 0; c < channels; ++c) PutSample(frame, c, i, v);
    }
    // Counted in samples, matching the 1/rate time base, and offset by firstPts.
    frame->pts = firstPts + *samplesDone;
    *samplesDone += n;
    ok = Encode(format, e, frame);
    // Unref drops the buffers, so the next av_frame_get_buffer allocates afresh for a possibly
    // smaller n.
    av_frame_unref(frame);
  }
  av_frame_free(&frame);
  return ok;
}

bool OpenFile(Writer& w, const std::string& path, const char* container) {
  // The container name chooses the muxer. Allocation writes into w.format, so the Writer frees it
  // on any later failure.
  if (avformat_alloc_output_context2(&w.format, nullptr, container, path.c_str()) < 0) return false;
  return true;
}

// The file is opened and the header written only after every stream is set up, since the header is
// built from the streams.
bool StartFile(Writer& w, const std::string& path) {
  return avio_open(&w.format->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 &&
         avformat_write_header(w.format, nullptr) >= 0;
}

}  // namespace

bool WriteOggTone(const std::string& path, int ms) {
  return WriteTone(path, ToneFile{"ogg", "libvorbis", ms});
}

bool WriteTone(const std::string& path, const ToneFile& tone) {
  // Only errors from the libraries are logged.
  av_log_set_level(AV_LOG_ERROR);
  Writer w;
  Encoder a;
  if (!OpenFile(w, path, tone.container)) return false;
  const AVCodec* codec = avcodec_find_encoder_by_name(tone.codec);
  if (!codec || !SetUpAudio(w.format, a, codec, ToneFormat(codec), tone.rate, tone.channels))
    return false;
  // Must be set before the header is written for the muxer to use it.
  a.stream->id = tone.streamId;
  if (!StartFile(w, path)) return false;
  // Packets are kept only when they will be written again.
  a.keep = tone.repeat > 1;
  int64_t done = 0;
  // startMs converted to samples: 1000 ms at 22050 Hz gives a first pts of 22050.
  const int64_t firstPts = int64_t(tone.startMs) * tone.rate / 1000;
  // The repeats are written after the flush so that the kept packets include those the flush
  // yields. The trailer comes last.
  return WriteTone(w.format, a, tone.ms, &done, true, tone.hz, firstPts, tone.silentMs,
                   tone.samples) &&
         Encode(w.format, a, nullptr) && WriteAgain(w.format, a, tone.repeat - 1) &&
         av_write_trailer(w.format) >= 0;
}

// Fills a ColourVideo from the arguments. raw swaps the default mpeg4 encoder for rawvideo.
bool WriteColourVideo(const std::string& path, int width, int height, int fps,
                      const std::vector<uint32_t>& colours, int toneMs, bool raw) {
  ColourVideo v;
  v.width = width;
  v.height = height;
  v.fps = fps;
  v.colours = colours;
  v.toneMs = toneMs;
  if (raw) v.codec = "rawvideo";
  return WriteVideo(path, v);
}

bool WriteVideo(const std::string& path, const ColourVideo& video) {
  av_log_set_level(AV_LOG_ERROR);
  Writer w;
  Encoder v, a;
  if (!OpenFile(w, path, video.container)) return false;
  // AddStream fails on a null encoder, so an unknown codec name returns false here.
  if (!AddStream(w.format, v, avcodec_find_encoder_by_name(video.codec))) return false;
  v.codec->width = video.width;
  v.codec->height = video.height;
  v.codec->pix_fmt = AV_PIX_FMT_YUV420P;
  v.codec->time_base = AVRational{1, video.fps};
  v.codec->framerate = AVRational{video.fps, 1};
  // A group size of 1 and no B-frames make every picture a key frame and keep packets in input
  // order.
  v.codec->gop_size = 1;
  v.codec->max_b_frames = 0;
  v.codec->bit_rate = 2000000;
  av_opt_set_int(v.codec, "qscale", 2, AV_OPT_SEARCH_CHILDREN);
  if (!OpenStream(w.format, v)) return false;
  // The audio stream is added only when there is a tone, always at 22050 Hz with 16-bit samples.
  if (video.toneMs > 0 &&
      !SetUpAudio(w.format, a, avcodec_find_encoder_by_name(video.toneCodec), AV_SAMPLE_FMT_S16,
                  22050, video.toneChannels))
    return false;
  if (!StartFile(w, path)) return false;

  AVFrame* frame = av_frame_alloc();
  bool ok = frame != nullptr;
  int64_t toneDone = 0;
  const int width = video.width, height = video.height;
  // startMs expressed as a picture index and as a sample count: 500 ms at 8 fps gives 4, and at
  // 22050 Hz gives 11025.
  const int64_t firstPicture = int64_t(video.startMs) * video.fps / 1000;
  const int64_t firstSample = int64_t(video.startMs) * 22050 / 1000;
  for (size_t i = 0; ok && i < video.colours.size(); ++i) {
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    ok = av_frame_get_buffer(frame, 0) >= 0;
    if (!ok) break;
    const uint32_t colour = video.colours[i];
    const double r = (colour >> 16) & 255, g = (colour >> 8) & 255, b = colour & 255;
    // Converts RGB to limited-range YCbCr: white 0xFFFFFF gives y = 16 + 0.859*255 = 235 and u = v
    // = 128.
    const int y = int(std::lround(16 + 0.257 * r + 0.504 * g + 0.098 * b));
    const int u = int(std::lround(128 - 0.148 * r - 0.291 * g + 0.439 * b));
    const int vv = int(std::lround(128 + 0.439 * r - 0.368 * g - 0.071 * b));
    // Rows are addressed through linesize because each row may be padded beyond width.
    for (int row = 0; row < height; ++row)
      for (int x = 0; x < width; ++x) frame->data[0][row * frame->linesize[0] + x] = uint8_t(y);
    // In 4:2:0 the chroma planes have half the resolution in each direction.
    for (int row = 0; row < height / 2; ++row)
      for (int x = 0; x < width / 2; ++x) {
        frame->data[1][row * frame->linesize[1] + x] = uint8_t(u);
        frame->data[2][row * frame->linesize[2] + x] = uint8_t(vv);
      }
    // With a time base of 1/fps, each picture's pts is its index.
    frame->pts = firstPicture + int64_t(i);
    ok = Encode(w.format, v, frame);
    av_frame_unref(frame);
    // The sound goes along with the pictures.
    if (ok && a.codec)
      ok = WriteTone(w.format, a, int(std::min<int64_t>(video.toneMs, (i + 1) * 1000 / video.fps)),
                     &toneDone, false, 440.0, firstSample);
  }
  av_frame_free(&frame);
  // Inside the loop the tone is brought up to the end of each picture, holding back partial
  // frames. Example: after the third picture at 8 fps it reaches 375 ms, 8268 samples. Here last =
  // true writes the remainder, including a short final frame, before the audio flush.
  if (ok && a.codec)
    ok = WriteTone(w.format, a, video.toneMs, &toneDone, true, 440.0, firstSample) &&
         Encode(w.format, a, nullptr);
  // The video encoder is flushed last, then the trailer is written.
  return ok && Encode(w.format, v, nullptr) && av_write_trailer(w.format) >= 0;
}

std::string ProTrackerModule(int rows, int speed, int tempo) {
  // The sample's length in two-byte words: 32 words, 64 bytes.
  constexpr int kSampleWords = 32;
  std::string m(20, 'T');  // title
  // 31 sample headers of 30 bytes each.
  for (int i = 0; i < 31; ++i) {
    std::string header(30, '\0');  // name, length, finetune, volume, loop start, loop length
    if (i == 0) {
      // The low bytes of the big-endian length and loop-length fields are both set to 32 words, so
      // the whole sample loops. Volume is 64.
      header[23] = char(kSampleWords);
      header[25] = 64;
      header[29] = char(kSampleWords);
    } else {
      // Unused samples get a loop length of one word.
      header[29] = 1;
    }
    m += header;
  }
  m += char(1);     // song length: one position
  m += char(127);
  m += std::string(128, '\0');  // the order: pattern 0
  m += "M.K.";
  // One pattern of 64 rows × 4 channels × 4 bytes, 1024 bytes.
  std::string pattern(64 * 4 * 4, '\0');
  // Packs a cell: sample high nibble with the top 4 bits of the 12-bit period, the period's low
  // byte, sample low nibble with the effect, then the parameter.
  auto cell = [&](int row, int channel, int sample, int period, int effect, int parameter) {
    char* c = &pattern[size_t((row * 4 + channel) * 4)];
    c[0] = char((sample & 0xF0) | ((period >> 8) & 0x0F));
    c[1] = char(period & 0xFF);
    c[2] = char(((sample & 0x0F) << 4) | effect);
    c[3] = char(parameter);
  };
  // Sample 1 at period 428, with effect F carrying the speed.
  cell(0, 0, 1, 428, 0xF, speed);  // the note, and the speed
  // A second F effect on channel 1 carries the tempo.
  cell(0, 1, 0, 0, 0xF, tempo);
  // Effect D on row rows-1 breaks the pattern there. Example: 16 rows at speed 6 and tempo 125
  // last 16*6*2500/125 = 1920 ms.
  cell(rows - 1, 2, 0, 0, 0xD, 0);  // the pattern ends after this row
  m += pattern;
  // 32 bytes of +100 then 32 of -100: one period of the square wave.
  for (int i = 0; i < 2 * kSampleWords; ++i) m += char(i < kSampleWords ? 100 : -100);
  return m;
}

// STREAMINFO (the first metadata block) starts at byte 8; its total of samples is the low 36
// bits of the eight bytes from byte 18.
bool SetFlacTotalSamples(std::string& flac, uint64_t total) {
  // At least 26 bytes are needed to reach byte 25.
  if (flac.size() < 26 || flac.compare(0, 4, "fLaC") != 0) return false;
  // The high nibble of byte 21 belongs to another field and is kept. The low nibble gets bits 35
  // to 32 of total.
  flac[21] = char((flac[21] & 0xF0) | ((total >> 32) & 0x0F));
  // Bytes 22 to 25 get bits 31 to 0, big-endian. Example: 0x123456789 leaves 1 in byte 21's low
  // nibble and writes 23 45 67 89.
  for (int i = 0; i < 4; ++i) flac[22 + size_t(i)] = char((total >> (24 - 8 * i)) & 0xFF);
  return true;
}

}  // namespace testsupport

#include "tests/support/media_maker.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>

namespace testsupport {
namespace {

struct Writer {
  AVFormatContext* format = nullptr;
  ~Writer() {
    if (!format) return;
    if (format->pb) avio_closep(&format->pb);
    avformat_free_context(format);
  }
};

struct Encoder {
  AVCodecContext* codec = nullptr;
  AVStream* stream = nullptr;
  ~Encoder() { avcodec_free_context(&codec); }
};

// Sends a frame (null: the end) and writes every packet that comes out.
bool Encode(AVFormatContext* format, Encoder& e, AVFrame* frame) {
  if (avcodec_send_frame(e.codec, frame) < 0) return false;
  AVPacket* packet = av_packet_alloc();
  int r;
  while ((r = avcodec_receive_packet(e.codec, packet)) >= 0) {
    av_packet_rescale_ts(packet, e.codec->time_base, e.stream->time_base);
    packet->stream_index = e.stream->index;
    if (av_interleaved_write_frame(format, packet) < 0) r = AVERROR_UNKNOWN;
    av_packet_unref(packet);
    if (r < 0) break;
  }
  av_packet_free(&packet);
  return r == AVERROR(EAGAIN) || r == AVERROR_EOF;
}

bool AddStream(AVFormatContext* format, Encoder& e, const AVCodec* codec) {
  if (!codec) return false;
  e.stream = avformat_new_stream(format, nullptr);
  e.codec = avcodec_alloc_context3(codec);
  return e.stream && e.codec;
}

bool OpenStream(AVFormatContext* format, Encoder& e) {
  if (format->oformat->flags & AVFMT_GLOBALHEADER) e.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(e.codec, e.codec->codec, nullptr) < 0) return false;
  e.stream->time_base = e.codec->time_base;
  return avcodec_parameters_from_context(e.stream->codecpar, e.codec) >= 0;
}

bool SetUpAudio(AVFormatContext* format, Encoder& e, const AVCodec* codec, AVSampleFormat fmt) {
  if (!AddStream(format, e, codec)) return false;
  e.codec->sample_fmt = fmt;
  e.codec->sample_rate = 22050;
  e.codec->bit_rate = 64000;
  av_channel_layout_default(&e.codec->ch_layout, 1);
  e.codec->time_base = AVRational{1, 22050};
  e.codec->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
  return OpenStream(format, e);
}

// Writes toneMs of the tone in frames of the encoder's size (any size when it takes any).
bool WriteTone(AVFormatContext* format, Encoder& e, int toneMs, int64_t* samplesDone) {
  const int64_t total = int64_t(22050) * toneMs / 1000;
  const int chunk = e.codec->frame_size > 0 ? e.codec->frame_size : 1024;
  AVFrame* frame = av_frame_alloc();
  bool ok = frame != nullptr;
  while (ok && *samplesDone < total) {
    frame->nb_samples = chunk;
    frame->format = e.codec->sample_fmt;
    frame->sample_rate = 22050;
    av_channel_layout_default(&frame->ch_layout, 1);
    ok = av_frame_get_buffer(frame, 0) >= 0;
    if (!ok) break;
    for (int i = 0; i < chunk; ++i) {
      const double v = (*samplesDone + i < total)
                           ? 0.4 * std::sin(2 * M_PI * 440.0 * double(*samplesDone + i) / 22050)
                           : 0.0;
      if (e.codec->sample_fmt == AV_SAMPLE_FMT_FLTP)
        reinterpret_cast<float*>(frame->data[0])[i] = float(v);
      else
        reinterpret_cast<int16_t*>(frame->data[0])[i] = int16_t(v * 32767);
    }
    frame->pts = *samplesDone;
    *samplesDone += chunk;
    ok = Encode(format, e, frame);
    av_frame_unref(frame);
  }
  av_frame_free(&frame);
  return ok;
}

bool OpenFile(Writer& w, const std::string& path, const char* container) {
  if (avformat_alloc_output_context2(&w.format, nullptr, container, path.c_str()) < 0) return false;
  return true;
}

bool StartFile(Writer& w, const std::string& path) {
  return avio_open(&w.format->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 &&
         avformat_write_header(w.format, nullptr) >= 0;
}

}  // namespace

bool WriteOggTone(const std::string& path, int ms) {
  Writer w;
  Encoder a;
  if (!OpenFile(w, path, "ogg")) return false;
  const AVCodec* vorbis = avcodec_find_encoder_by_name("libvorbis");
  if (!vorbis) vorbis = avcodec_find_encoder(AV_CODEC_ID_VORBIS);
  if (!vorbis || !SetUpAudio(w.format, a, vorbis, vorbis->sample_fmts[0]) || !StartFile(w, path))
    return false;
  int64_t done = 0;
  return WriteTone(w.format, a, ms, &done) && Encode(w.format, a, nullptr) &&
         av_write_trailer(w.format) >= 0;
}

bool WriteColourVideo(const std::string& path, int width, int height, int fps,
                      const std::vector<uint32_t>& colours, int toneMs, bool raw) {
  Writer w;
  Encoder v, a;
  if (!OpenFile(w, path, "avi")) return false;
  if (!AddStream(w.format, v, avcodec_find_encoder(raw ? AV_CODEC_ID_RAWVIDEO : AV_CODEC_ID_MPEG4)))
    return false;
  v.codec->width = width;
  v.codec->height = height;
  v.codec->pix_fmt = AV_PIX_FMT_YUV420P;
  v.codec->time_base = AVRational{1, fps};
  v.codec->framerate = AVRational{fps, 1};
  v.codec->gop_size = 1;
  v.codec->max_b_frames = 0;
  v.codec->bit_rate = 2000000;
  av_opt_set_int(v.codec, "qscale", 2, AV_OPT_SEARCH_CHILDREN);
  if (!OpenStream(w.format, v)) return false;
  if (toneMs > 0 &&
      !SetUpAudio(w.format, a, avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE), AV_SAMPLE_FMT_S16))
    return false;
  if (!StartFile(w, path)) return false;

  AVFrame* frame = av_frame_alloc();
  bool ok = frame != nullptr;
  int64_t toneDone = 0;
  for (size_t i = 0; ok && i < colours.size(); ++i) {
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    ok = av_frame_get_buffer(frame, 0) >= 0;
    if (!ok) break;
    const double r = (colours[i] >> 16) & 255, g = (colours[i] >> 8) & 255, b = colours[i] & 255;
    const int y = int(std::lround(16 + 0.257 * r + 0.504 * g + 0.098 * b));
    const int u = int(std::lround(128 - 0.148 * r - 0.291 * g + 0.439 * b));
    const int vv = int(std::lround(128 + 0.439 * r - 0.368 * g - 0.071 * b));
    for (int row = 0; row < height; ++row)
      for (int x = 0; x < width; ++x) frame->data[0][row * frame->linesize[0] + x] = uint8_t(y);
    for (int row = 0; row < height / 2; ++row)
      for (int x = 0; x < width / 2; ++x) {
        frame->data[1][row * frame->linesize[1] + x] = uint8_t(u);
        frame->data[2][row * frame->linesize[2] + x] = uint8_t(vv);
      }
    frame->pts = int64_t(i);
    ok = Encode(w.format, v, frame);
    av_frame_unref(frame);
    // The sound goes along with the pictures.
    if (ok && a.codec) ok = WriteTone(w.format, a, int(std::min<int64_t>(toneMs, (i + 1) * 1000 / fps)), &toneDone);
  }
  av_frame_free(&frame);
  if (ok && a.codec) ok = WriteTone(w.format, a, toneMs, &toneDone) && Encode(w.format, a, nullptr);
  return ok && Encode(w.format, v, nullptr) && av_write_trailer(w.format) >= 0;
}

}  // namespace testsupport

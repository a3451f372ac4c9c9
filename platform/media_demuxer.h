// The ffmpeg side of the decoded players: owners of the libraries' handles, a file source read
// at a position of its own, the demuxer over it, decoders and resamplers. Not for use outside
// platform/.
#pragma once
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <memory>

namespace plat::detail {

constexpr int kMaxSide = 16384;  // of a picture in the file and of a destination
// What is read while a file is recognised and tried, and while the sound of a file whose
// length is only estimated is counted.
constexpr int64_t kOpenBudget = 16 << 20;
constexpr int64_t kCountBudget = 16 << 20;

// Owners of the libraries' handles.
struct FreeFormat {
  void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
struct FreeIo {
  void operator()(AVIOContext* io) const {
    av_freep(&io->buffer);
    avio_context_free(&io);
  }
};
struct FreeCodec {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FreePacket {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FreeFrame {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct FreeResampler {
  void operator()(SwrContext* s) const { swr_free(&s); }
};
struct FreeScaler {
  void operator()(SwsContext* s) const { sws_freeContext(s); }
};
struct FreeParameters {
  void operator()(AVCodecParameters* p) const { avcodec_parameters_free(&p); }
};
struct FreeDictionary {
  void operator()(AVDictionary* d) const { av_dict_free(&d); }
};
using FormatOwner = std::unique_ptr<AVFormatContext, FreeFormat>;
using IoOwner = std::unique_ptr<AVIOContext, FreeIo>;
using CodecOwner = std::unique_ptr<AVCodecContext, FreeCodec>;
using PacketOwner = std::unique_ptr<AVPacket, FreePacket>;
using FrameOwner = std::unique_ptr<AVFrame, FreeFrame>;
using ResamplerOwner = std::unique_ptr<SwrContext, FreeResampler>;
using ScalerOwner = std::unique_ptr<SwsContext, FreeScaler>;
using ParametersOwner = std::unique_ptr<AVCodecParameters, FreeParameters>;
using DictionaryOwner = std::unique_ptr<AVDictionary, FreeDictionary>;

// Our own descriptor, read at a position of its own (two readers may share it). While the
// budget is not negative, it bounds what may still be read.
struct FileSource {
  int fd = -1;
  int64_t size = 0;
  int64_t position = 0;
  int64_t budget = -1;
};

// A demuxer of a FileSource with its stream information. It is given no name: the bytes alone
// decide the format, so that no extension makes a raw stream of arbitrary bytes. The format is
// closed before its I/O context is freed.
struct Demuxer {
  FileSource source;
  IoOwner io;
  FormatOwner format;

  Demuxer() = default;
  Demuxer(const Demuxer&) = delete;
  Demuxer& operator=(const Demuxer&) = delete;

  bool Open(int fd, int64_t size, int64_t budget);
};

bool SideOk(int side);

// A decoder for the stream, or for a stream of these parameters, opened; null when there is
// none.
CodecOwner OpenDecoder(const AVStream* stream);
CodecOwner OpenDecoder(const AVCodecParameters* parameters);

// A resampler from sound of this layout, sample format and rate to the device format; null for
// a rate that is not played and for a layout the resampler cannot bring to two sides. Channels
// in no order are taken in the usual order of their number; mono goes to both sides at its own
// level, as the sound buffers' does.
ResamplerOwner MakeResampler(const AVChannelLayout& layout, AVSampleFormat format, int rate);

// Whether sound of this layout and rate can be played, found before a resampler of that rate is
// made: the layout is tried on one at the device rate, which needs no filter.
bool SoundFits(const AVChannelLayout& layout, int rate);

}  // namespace plat::detail

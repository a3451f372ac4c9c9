/*
 * Opens a caller's file descriptor as an ffmpeg demuxer through custom I/O callbacks that read at
 * their own position, optionally capped by a byte budget. The format is chosen by probing the
 * bytes, and any attempt by that format to open further inputs is refused. Decoders are opened
 * from stream parameters. Resamplers bring any accepted layout, sample format and rate to signed
 * 16-bit sound at kAudioRate with kAudioChannels. SoundFits runs the same layout test before the
 * input rate matters.
 */
#include "platform/media_demuxer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/audio.h"

namespace plat::detail {

namespace {

// What a format that reads whole files (modules) may hold.
constexpr int64_t kMaxWholeFile = 64 << 20;
// Sound of a higher rate is not played: audio formats end at 768 kHz, and a resampler from
// rates far above takes seconds and hundreds of megabytes to make.
constexpr int kMaxSoundRate = 1000000;

// The read callback. A budget of 0 reports end of file, a positive budget shortens the request,
// and a negative budget sets no limit.
int ReadSource(void* opaque, uint8_t* buf, int size) {
  auto* src = static_cast<FileSource*>(opaque);
  if (src->budget == 0) return AVERROR_EOF;
  if (src->budget > 0) size = int(std::min<int64_t>(size, src->budget));
  // pread leaves the descriptor's own offset untouched, so another reader sharing fd keeps its
  // place.
  const ssize_t n = ::pread(src->fd, buf, size_t(size), off_t(src->position));
  if (n < 0) return AVERROR(errno);
  if (n == 0) return AVERROR_EOF;
  src->position += n;
  // The budget only counts down while it is positive. With a budget of 100 and reads of 64 then 36
  // bytes, the next call returns AVERROR_EOF.
  if (src->budget > 0) src->budget -= n;
  return int(n);
}

// The seek callback only moves the private position. Seeking past the end is accepted, and the
// next read's pread then returns 0, which becomes end of file.
int64_t SeekSource(void* opaque, int64_t offset, int whence) {
  auto* src = static_cast<FileSource*>(opaque);
  switch (whence & ~AVSEEK_FORCE) {
    // AVSEEK_SIZE asks for the total size, which was given to Open and is not measured.
    case AVSEEK_SIZE: return src->size;
    case SEEK_SET: break;
    case SEEK_CUR: offset += src->position; break;
    case SEEK_END: offset += src->size; break;
    default: return AVERROR(EINVAL);
  }
  // A negative target is rejected and the position is left unchanged.
  if (offset < 0) return AVERROR(EINVAL);
  src->position = offset;
  return offset;
}

// Formats that would open further files or addresses (playlists, concatenation) get none.
int RefuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
  return AVERROR(EPERM);
}

}  // namespace

// Accepts 1 through kMaxSide. Zero and negative sides are refused.
bool SideOk(int side) { return side > 0 && side <= kMaxSide; }

// Returns false at the first failing step. Whatever was already set up stays in io or format for
// the destructor. budget limits the bytes read while probing and opening.
bool Demuxer::Open(int fd, int64_t size, int64_t budget) {
  source = FileSource{fd, size, 0, budget};
  constexpr int kIoBuffer = 64 << 10;
  auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBuffer));
  if (!buffer) return false;
  io.reset(avio_alloc_context(buffer, kIoBuffer, 0, &source, ReadSource, nullptr, SeekSource));
  if (!io) {
    av_free(buffer);
    return false;
  }
  const AVInputFormat* guessed = nullptr;
  // The probe reads through the budgeted source and fails when no format is recognised.
  if (av_probe_input_buffer2(io.get(), &guessed, nullptr, nullptr, 0, 0) < 0 || !guessed)
    return false;
  DictionaryOwner options;
  if (std::strcmp(guessed->name, "libopenmpt") == 0) {
    // Modules are read whole, and rendered at the device rate.
    if (size > kMaxWholeFile) return false;
    // A module format reads the whole file, so the remaining budget is raised by the file size. A
    // negative budget stays unlimited.
    if (source.budget >= 0) source.budget += size;
    AVDictionary* rate = nullptr;
    av_dict_set(&rate, "sample_rate", "22050", 0);
    options.reset(rate);
  }
  AVFormatContext* opening = avformat_alloc_context();
  if (!opening) return false;
  opening->pb = io.get();
  opening->flags |= AVFMT_FLAG_CUSTOM_IO;
  // Together with AVFMT_FLAG_CUSTOM_IO, this keeps all reading on io, and io stays owned by this
  // Demuxer.
  opening->io_open = RefuseNestedOpen;
  AVDictionary* passed = options.release();
  const int opened = avformat_open_input(&opening, nullptr, guessed, &passed);  // frees it
  // On failure, avformat_open_input frees the context itself, so opening is not freed here.
  options.reset(passed);  // what it did not take
  if (opened < 0) return false;
  format.reset(opening);
  // Probing stream information can still read more data, within the same budget.
  return avformat_find_stream_info(format.get(), nullptr) >= 0;
}

CodecOwner OpenDecoder(const AVStream* stream) { return OpenDecoder(stream->codecpar); }

// Returns null when there is no decoder for the codec id, or when allocating, copying the
// parameters or opening fails. CodecOwner frees a context that was already allocated.
CodecOwner OpenDecoder(const AVCodecParameters* parameters) {
  const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
  if (!codec) return nullptr;
  CodecOwner c(avcodec_alloc_context3(codec));
  if (!c || avcodec_parameters_to_context(c.get(), parameters) < 0 ||
      avcodec_open2(c.get(), codec, nullptr) < 0)
    return nullptr;
  return c;
}

ResamplerOwner MakeResampler(const AVChannelLayout& layout, AVSampleFormat format, int rate) {
  // Rates above kMaxSoundRate and invalid formats are refused before any allocation.
  if (rate <= 0 || rate > kMaxSoundRate || layout.nb_channels <= 0 || format < 0) return nullptr;
  AVChannelLayout in = {}, out = {};
  // A layout with unspecified order is replaced by the default layout for its channel count, so 6
  // unordered channels are treated as the standard 6-channel layout.
  if (layout.order == AV_CHANNEL_ORDER_UNSPEC)
    av_channel_layout_default(&in, layout.nb_channels);
  else if (av_channel_layout_copy(&in, &layout) < 0)
    return nullptr;
  av_channel_layout_default(&out, kAudioChannels);
  // One input row with two output coefficients of 1.0. With a stride of 1, mono is copied to left
  // and right at full level.
  const double bothSides[2] = {1.0, 1.0};
  SwrContext* made = nullptr;
  const int set = swr_alloc_set_opts2(&made, &out, AV_SAMPLE_FMT_S16, kAudioRate, &in, format,
                                      rate, 0, nullptr);
  ResamplerOwner swr(made);
  // The matrix must be set before swr_init. Any failing step resets swr, so the caller receives
  // null.
  if (set < 0 || (in.nb_channels == 1 && swr_set_matrix(swr.get(), bothSides, 1) < 0) ||
      swr_init(swr.get()) < 0)
    swr.reset();
  // Both temporary layouts are released on success and on failure alike.
  av_channel_layout_uninit(&in);
  av_channel_layout_uninit(&out);
  return swr;
}

bool SoundFits(const AVChannelLayout& layout, int rate) {
  if (rate <= 0 || rate > kMaxSoundRate) return false;
  // The input rate equals the output rate and the sample format is fixed, so only the layout
  // decides the result.
  return MakeResampler(layout, AV_SAMPLE_FMT_S16, kAudioRate) != nullptr;
}

}  // namespace plat::detail

/*
 * Keeps DirectSound-style buffers in a map keyed by handle under one mutex, and Mix adds every
 * buffer in playing_ into the device stream in passes of at most kChunk frames, summing in 32 bits
 * and saturating back to 16. Each Buffer points at a shared Samples holding the raw bytes in their
 * own format and their length in device frames, so duplicates share memory but keep their own
 * position, gains and resampler. A buffer whose rate differs from kAudioRate takes a Resampler
 * when Play starts it and returns it to an idle list when it stops or ends. Only calling threads
 * trim that list, and they free the trimmed resamplers after the mutex is released.
 */
#include "platform/audio_mixer.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace plat {
namespace {

// Also sizes the stack arrays acc, samples and block at 2 * kChunk, enough for one chunk of
// stereo.
constexpr int kChunk = 1024;        // frames mixed per pass over the playing buffers
// Gains are fixed point with 14 fractional bits, so 16384 is 1.0; volume -600 gives 10^(-0.3) ≈
// 0.501, stored as 8211.
constexpr int kUnity = 1 << 14;     // gain 1.0
constexpr int kGainShift = 14;
// Idle resamplers past this count are cut off by DropIdleBeyondLimit and freed by the caller.
constexpr int kMaxIdleResamplers = 32;

// A sum of several buffers can leave the 16-bit range: 30000 + 10000 gives 32767.
int16_t Saturate(int32_t v) {
  return int16_t(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX));
}

// Only self-consistent PCM headers pass: 16-bit stereo at 11025 Hz needs nBlockAlign 4 and
// nAvgBytesPerSec 44100; cbSize is not looked at.
bool ValidFormat(const WAVEFORMATEX& f) {
  return f.wFormatTag == WAVE_FORMAT_PCM && (f.nChannels == 1 || f.nChannels == 2) &&
         (f.wBitsPerSample == 8 || f.wBitsPerSample == 16) &&
         f.nBlockAlign == f.nChannels * f.wBitsPerSample / 8 &&
         f.nSamplesPerSec >= DSBFREQUENCY_MIN && f.nSamplesPerSec <= DSBFREQUENCY_MAX &&
         f.nAvgBytesPerSec == f.nSamplesPerSec * f.nBlockAlign;
}

// Frames of the device format that a buffer of the format's frames becomes.
int64_t DeviceFrames(const WAVEFORMATEX& f, int64_t sourceFrames) {
  // Rounds up so that a partial device frame still counts: 1001 frames at 44100 Hz give (22072050
  // + 44099) / 44100 = 501.
  return (sourceFrames * kAudioRate + f.nSamplesPerSec - 1) / f.nSamplesPerSec;
}

// Frames of the source as 16-bit signed samples of its own channels.
void ToSigned16(const WAVEFORMATEX& f, const uint8_t* raw, int64_t frame, int frames,
                int16_t* out) {
  const int samples = frames * f.nChannels;
  const uint8_t* p = raw + frame * f.nBlockAlign;
  if (f.wBitsPerSample == 8) {
    // 8-bit samples are unsigned around 128: 0x80 becomes 0, 0x00 becomes -32768 and 0xFF becomes
    // 32512.
    for (int i = 0; i < samples; ++i) out[i] = int16_t((int32_t(p[i]) - 128) * 256);
  } else {
    // 16-bit samples are already signed and interleaved as the device wants, so they are copied as
    // they lie.
    std::memcpy(out, p, size_t(samples) * 2);
  }
}

// Mono samples to both sides, in place from the back: frames frames of mono at the start of
// out become stereo.
void MonoToStereo(int16_t* out, int frames) {
  // Goes from the back because frame i writes slots 2i and 2i+1, which lie at or after i, so each
  // mono sample is read before anything overwrites it.
  for (int i = frames - 1; i >= 0; --i) out[2 * i] = out[2 * i + 1] = out[i];
}

int32_t Gain(double factor) { return int32_t(std::lround(factor * kUnity)); }

double Attenuation(int32_t hundredthsDb) {
  // -10000 and below give exact silence; otherwise a value in hundredths of a decibel maps as
  // 10^(v/2000), so -2000 (-20 dB) gives 0.1.
  return hundredthsDb <= DSBVOLUME_MIN ? 0.0 : std::pow(10.0, hundredthsDb / 2000.0);
}

void AddScaled(int32_t* acc, const int16_t* src, int frames, int32_t left, int32_t right) {
  // Adding half before the shift rounds to nearest; products stay within 32 bits since |sample| ≤
  // 32768 and gain ≤ 16384.
  constexpr int32_t half = 1 << (kGainShift - 1);
  for (int i = 0; i < frames; ++i) {
    acc[2 * i] += (src[2 * i] * left + half) >> kGainShift;
    acc[2 * i + 1] += (src[2 * i + 1] * right + half) >> kGainShift;
  }
}

}  // namespace

// libswresample from a buffer's rate to the device rate, 16-bit, its own channels.
struct AudioMixer::Resampler {
  SwrContext* swr = nullptr;
  // rate and channels are what TakeIdle matches on when it reuses a resampler.
  uint32_t rate = 0;
  int channels = 0;
  Resampler* next = nullptr;  // in the idle list

  ~Resampler() { swr_free(&swr); }

  // Returns null on an allocation failure or any libswresample setup failure; Play reports both as
  // DSERR_OUTOFMEMORY. Input and output share one layout, so only the rate changes.
  static std::unique_ptr<Resampler> Make(uint32_t rate, int channels) {
    std::unique_ptr<Resampler> r(new (std::nothrow) Resampler());
    if (!r) return nullptr;
    r->rate = rate;
    r->channels = channels;
    AVChannelLayout layout;
    av_channel_layout_default(&layout, channels);
    // The context is allocated into r->swr, so when a later step fails, r's destructor frees it on
    // the early return.
    if (swr_alloc_set_opts2(&r->swr, &layout, AV_SAMPLE_FMT_S16, kAudioRate, &layout,
                            AV_SAMPLE_FMT_S16, int(rate), 0, nullptr) < 0 ||
        av_opt_set_int(r->swr, "exact_rational", 1, 0) < 0 || swr_init(r->swr) < 0)
      return nullptr;
    return r;
  }
};

// Shared through shared_ptr by a buffer and its duplicates; the last holder to go frees the bytes.
struct AudioMixer::Samples {
  WAVEFORMATEX format;
  std::vector<uint8_t> raw;  // the bytes as locked and written, in the buffer's format
  // Whole frames only: 1001 bytes at nBlockAlign 4 make 250 frames, and the last byte is kept but
  // never played.
  int64_t sourceFrames = 0;
  int64_t frameCount = 0;    // device frames

  // Decides whether Play gives the buffer a resampler; at the device rate the bytes are read at
  // position directly.
  bool Resampled() const { return format.nSamplesPerSec != uint32_t(kAudioRate); }
};

struct AudioMixer::Buffer {
  int owner = 0;
  bool primary = false;
  uint32_t flags = 0;
  std::shared_ptr<Samples> samples;
  // Stays in 0..frameCount-1; for a resampled buffer it tracks time for Lock and status, while
  // feed tracks what the filter has read.
  int64_t position = 0;  // device frame
  bool playing = false;
  bool looping = false;
  int32_t volume = 0;
  int32_t pan = 0;
  int32_t gainLeft = kUnity;
  int32_t gainRight = kUnity;
  // While a buffer of another rate plays: its resampler and the next source frame it takes.
  std::unique_ptr<Resampler> resampler;
  int64_t feed = 0;

  // A positive pan attenuates the left side by Attenuation(-pan): pan 600 leaves right at g and
  // left at g * 0.501; pan 10000 silences the left.
  void UpdateGains() {
    double g = Attenuation(volume);
    double left = pan > 0 ? g * Attenuation(-pan) : g;
    double right = pan < 0 ? g * Attenuation(pan) : g;
    gainLeft = Gain(left);
    gainRight = Gain(right);
  }
};

AudioMixer::AudioMixer() = default;

// Only the idle list needs freeing here; resamplers held by buffers go with their Buffer when
// buffers_ is destroyed.
AudioMixer::~AudioMixer() {
  while (idle_) {
    std::unique_ptr<Resampler> r(idle_);
    idle_ = r->next;
  }
}

// Primary handles count as absent, so every secondary-buffer call made on one fails with
// DSERR_INVALIDPARAM.
AudioMixer::Buffer* AudioMixer::Find(Hsoundbuffer buffer) {
  auto it = buffers_.find(buffer);
  if (it == buffers_.end() || it->second->primary) return nullptr;
  return it->second.get();
}

std::unique_ptr<AudioMixer::Resampler> AudioMixer::TakeIdle(uint32_t rate, int channels) {
  // Walks by pointer to the link so that unlinking works the same at the head; the first idle
  // resampler of matching rate and channels is taken.
  for (Resampler** at = &idle_; *at; at = &(*at)->next) {
    Resampler* r = *at;
    if (r->rate != rate || r->channels != channels) continue;
    *at = r->next;
    r->next = nullptr;
    --idleCount_;
    return std::unique_ptr<Resampler>(r);
  }
  return nullptr;
}

// Keeps a resampler for the next buffer of its rate; no memory is taken or freed here, so the
// device's thread may call it.
void AudioMixer::KeepIdle(std::unique_ptr<Resampler> r) {
  if (!r) return;
  r->next = idle_;
  idle_ = r.release();
  ++idleCount_;
}

// Keeps the first kMaxIdleResamplers, the most recently kept since KeepIdle pushes at the head,
// and detaches the rest: with 35 idle it walks 32 links and cuts off 3.
std::unique_ptr<AudioMixer::Resampler> AudioMixer::DropIdleBeyondLimit() {
  if (idleCount_ <= kMaxIdleResamplers) return nullptr;
  Resampler** at = &idle_;
  for (int i = 0; i < kMaxIdleResamplers; ++i) at = &(*at)->next;
  std::unique_ptr<Resampler> dropped(*at);  // the rest of the list, freed by the caller
  *at = nullptr;
  idleCount_ = kMaxIdleResamplers;
  return dropped;
}

namespace {
// Frees a list of resamplers made by DropIdleBeyondLimit.
template <typename R>
void FreeList(std::unique_ptr<R> head) {
  while (head) head.reset(head->next);
}
}  // namespace

// Needs the mutex held; a buffer is in playing_ exactly while playing is true, so the find
// succeeds.
void AudioMixer::StopLocked(Buffer& b) {
  if (!b.playing) return;
  b.playing = false;
  playing_.erase(std::find(playing_.begin(), playing_.end(), &b));
  KeepIdle(std::move(b.resampler));
}

// Buffers at the device rate have no resampler. Otherwise feed is the source frame of position,
// rounded down: device frame 441 at 11025 Hz gives 220.
void AudioMixer::Restart(Buffer& b) {
  if (!b.resampler) return;
  swr_init(b.resampler->swr);  // a context made once starts afresh at little cost
  b.feed = b.position * b.samples->format.nSamplesPerSec / kAudioRate;
}

// Checks and allocates before taking the lock; handles count up from 1, so the 0 written on
// failure names no buffer.
Hresult AudioMixer::CreateBuffer(const DSBUFFERDESC* desc, int owner, Hsoundbuffer* out) {
  if (!out) return DSERR_INVALIDPARAM;
  *out = 0;
  if (!desc || desc->dwSize != 36) return DSERR_INVALIDPARAM;
  auto b = std::make_unique<Buffer>();
  b->owner = owner;
  b->flags = desc->dwFlags;
  if (desc->dwFlags & DSBCAPS_PRIMARYBUFFER) {
    if (desc->dwBufferBytes != 0 || desc->lpwfxFormat) return DSERR_INVALIDPARAM;
    b->primary = true;
  } else {
    if (!desc->lpwfxFormat) return DSERR_INVALIDPARAM;
    const WAVEFORMATEX& f = *desc->lpwfxFormat;
    if (!ValidFormat(f)) return DSERR_BADFORMAT;
    if (desc->dwBufferBytes < DSBSIZE_MIN || desc->dwBufferBytes > DSBSIZE_MAX)
      return DSERR_INVALIDPARAM;
    try {
      auto s = std::make_shared<Samples>();
      s->format = f;
      // Filled with silence: 0x80 is the midpoint of 8-bit unsigned, 0 of 16-bit signed.
      s->raw.assign(desc->dwBufferBytes, f.wBitsPerSample == 8 ? 0x80 : 0);
      s->sourceFrames = desc->dwBufferBytes / f.nBlockAlign;
      s->frameCount = DeviceFrames(f, s->sourceFrames);
      b->samples = std::move(s);
    } catch (const std::bad_alloc&) {
      return DSERR_OUTOFMEMORY;
    }
  }
  std::lock_guard<std::mutex> lock(mutex_);
  *out = next_++;
  buffers_.emplace(*out, std::move(b));
  return DS_OK;
}

// Find refuses primary handles, so only secondary buffers can be duplicated; the copy starts
// stopped at position 0, without a resampler.
Hresult AudioMixer::DuplicateBuffer(Hsoundbuffer original, int owner, Hsoundbuffer* out) {
  if (!out) return DSERR_INVALIDPARAM;
  *out = 0;
  std::lock_guard<std::mutex> lock(mutex_);
  Buffer* from = Find(original);
  if (!from) return DSERR_INVALIDPARAM;
  auto b = std::make_unique<Buffer>();
  b->owner = owner;
  b->flags = from->flags;
  b->samples = from->samples;
  b->volume = from->volume;
  b->pan = from->pan;
  b->UpdateGains();
  *out = next_++;
  buffers_.emplace(*out, std::move(b));
  return DS_OK;
}

// Looks up buffers_ directly instead of through Find, so primary handles can be released too; gone
// and dropped are destroyed after the lock scope ends.
Hresult AudioMixer::ReleaseBuffer(Hsoundbuffer buffer) {
  std::unique_ptr<Buffer> gone;  // its samples are freed outside the lock
  std::unique_ptr<Resampler> dropped;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = buffers_.find(buffer);
    if (it == buffers_.end()) return DSERR_INVALIDPARAM;
    StopLocked(*it->second);
    gone = std::move(it->second);
    buffers_.erase(it);
    dropped = DropIdleBeyondLimit();
  }
  FreeList(std::move(dropped));
  return DS_OK;
}

// Stopped buffers are collected into gone so their samples and resamplers are freed after the
// mutex is released.
void AudioMixer::ReleaseOwnedBy(int owner) {
  std::vector<std::unique_ptr<Buffer>> gone;
  std::unique_ptr<Resampler> dropped;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = buffers_.begin(); it != buffers_.end();) {
      if (it->second->owner == owner) {
        StopLocked(*it->second);
        gone.push_back(std::move(it->second));
        it = buffers_.erase(it);
      } else {
        ++it;
      }
    }
    dropped = DropIdleBeyondLimit();
  }
  FreeList(std::move(dropped));
}

// Only checks the format; nothing is stored, since the device format never changes.
Hresult AudioMixer::SetFormat(Hsoundbuffer primary, const WAVEFORMATEX* format) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = buffers_.find(primary);
  if (it == buffers_.end() || !it->second->primary || !format) return DSERR_INVALIDPARAM;
  const WAVEFORMATEX& f = *format;
  bool device = f.wFormatTag == WAVE_FORMAT_PCM && f.nChannels == kAudioChannels &&
                f.nSamplesPerSec == uint32_t(kAudioRate) && f.wBitsPerSample == 16 &&
                f.nBlockAlign == 4 && f.nAvgBytesPerSec == uint32_t(kAudioRate) * 4;
  return device ? DS_OK : DSERR_BADFORMAT;
}

Hresult AudioMixer::Lock(Hsoundbuffer buffer, uint32_t bytes, void** part1, uint32_t* bytes1,
                         void** part2, uint32_t* bytes2) {
  if (!part1 || !bytes1 || !part2 || !bytes2) return DSERR_INVALIDPARAM;
  *part1 = *part2 = nullptr;
  *bytes1 = *bytes2 = 0;
  std::lock_guard<std::mutex> lock(mutex_);
  Buffer* b = Find(buffer);
  if (!b) return DSERR_INVALIDPARAM;
  Samples& s = *b->samples;
  const uint32_t size = uint32_t(s.raw.size());
  // With bytes at most size, the wrapped part ends at or before the cursor and never overlaps the
  // first.
  if (bytes == 0 || bytes > size) return DSERR_INVALIDPARAM;
  // The write cursor is the first byte of the source frame at position: device frame 1000 of an
  // 8-bit mono 11025 Hz buffer is byte 500. Locking 800 of its 1000 bytes gives 500 bytes there
  // and 300 from the start.
  const uint32_t cursor =
      uint32_t(b->position * s.format.nSamplesPerSec / kAudioRate) * s.format.nBlockAlign;
  *part1 = s.raw.data() + cursor;
  *bytes1 = std::min(bytes, size - cursor);
  if (bytes > *bytes1) {
    *part2 = s.raw.data();
    *bytes2 = bytes - *bytes1;
  }
  return DS_OK;
}

// Lock handed out pointers into raw itself, so the data is already in place; this only checks that
// the parts lie inside raw.
Hresult AudioMixer::Unlock(Hsoundbuffer buffer, void* part1, uint32_t bytes1, void* part2,
                           uint32_t bytes2) {
  std::lock_guard<std::mutex> lock(mutex_);
  Buffer* b = Find(buffer);
  if (!b) return DSERR_INVALIDPARAM;
  const Samples& s = *b->samples;
  const uintptr_t begin = reinterpret_cast<uintptr_t>(s.raw.data());
  const uintptr_t size = s.raw.size();
  const uintptr_t p1 = reinterpret_cast<uintptr_t>(part1);
  // p1 - begin is only taken after p1 >= begin, so the unsigned subtraction cannot wrap.
  const bool firstInside = p1 >= begin && p1 - begin <= size && bytes1 <= size - (p1 - begin);
  const bool secondInside = part2 ? reinterpret_cast<uintptr_t>(part2) == begin && bytes2 <= size
                                  : bytes2 == 0;
  return firstInside && secondInside ? DS_OK : DSERR_INVALIDPARAM;
}

// made and dropped are declared before lock, so they are destroyed after it unlocks, and a
// resampler made but not used is freed outside the mutex.
Hresult AudioMixer::Play(Hsoundbuffer buffer, uint32_t flags) {
  std::unique_ptr<Resampler> made, dropped;
  std::unique_lock<std::mutex> lock(mutex_);
  Buffer* b = Find(buffer);
  if (!b) return DSERR_INVALIDPARAM;
  const WAVEFORMATEX& f = b->samples->format;
  if (!b->playing && b->samples->Resampled() && !b->resampler) {
    b->resampler = TakeIdle(f.nSamplesPerSec, f.nChannels);
    if (!b->resampler) {
      // Making one takes up to a few milliseconds, which the device's thread does not wait for.
      const uint32_t rate = f.nSamplesPerSec;
      const int channels = f.nChannels;
      // Mix holds the mutex for a whole pass, so making the context under it would stall the
      // device's thread.
      lock.unlock();
      made = Resampler::Make(rate, channels);
      lock.lock();
      if (!made) return DSERR_OUTOFMEMORY;
      // While unlocked the buffer may have been released, or another Play may have given it a
      // resampler; both are checked again.
      b = Find(buffer);
      if (!b) return DSERR_INVALIDPARAM;
      if (!b->resampler) b->resampler = std::move(made);
    }
  }
  // Updated even while already playing; the position is kept, and a resampler is only restarted
  // when the buffer starts.
  b->looping = (flags & DSBPLAY_LOOPING) != 0;
  if (!b->playing) {
    Restart(*b);
    b->playing = true;
    playing_.push_back(b);
  }
  dropped = DropIdleBeyondLimit();
  lock.unlock();
  FreeList(std::move(dropped));
  return DS_OK;
}

Hresult AudioMixer::Stop(Hsoundbuffer buffer) {
  std::lock_guard<std::mutex> lock(mutex_);
  Buffer* b = Find(buffer);
  if (!b) return DSERR_INVALIDPARAM;
  StopLocked(*b);
  return DS_OK;
}

Hresult AudioMixer::GetStatus(Hsoundbuffer buffer, uint32_t* status) {
  if (!status) return DSERR_INVALIDPARAM;
  *status = 0;
  std::lock_guard<std::mutex> lock(mutex_);
  Buffer* b = Find(buffer);
  if (!b) return DSERR_INVALIDPARAM;
  if (b->playing) *status = DSBSTATUS_PLAYING | (b->looping ? DSBSTATUS_LOOPING : 0);
  return DS_OK;
}

Hresult AudioMixer::SetCurrentPosition(Hsoundbuffer buffer, uint32_t offset) {
  std::lock_guard<std::mutex> lock(mutex_);
  Buffer* b = Find(buffer);
  if (!b) return DSERR_INVALIDPARAM;
  const Samples& s = *b->samples;
  if (offset >= s.raw.size()) return DSERR_INVALIDPARAM;
  const int64_t sourceFrame = offset / s.format.nBlockAlign;
  // Byte offset to source frame to device frame, rounded down and capped at the last frame: offset
  // 1001 in 16-bit mono at 11025 Hz is frame 500, device frame 1000.
  b->position = std::min(sourceFrame * kAudioRate / s.format.nSamplesPerSec, s.frameCount - 1);
  // The filter's history belongs to the old position, so a playing resampler starts again from the
  // new one.
  if (b->playing) Restart(*b);
  return DS_OK;
}

Hresult AudioMixer::SetVolume(Hsoundbuffer buffer, int32_t volume) {
  std::lock_guard<std::mutex> lock(mutex_);
  Buffer* b = Find(buffer);
  if (!b) return DSERR_INVALIDPARAM;
  // The control flag is checked before the range, so a buffer without DSBCAPS_CTRLVOLUME fails
  // with DSERR_CONTROLUNAVAIL for any value.
  if (!(b->flags & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
  if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
  b->volume = volume;
  b->UpdateGains();
  return DS_OK;
}

Hresult AudioMixer::SetPan(Hsoundbuffer buffer, int32_t pan) {
  std::lock_guard<std::mutex> lock(mutex_);
  Buffer* b = Find(buffer);
  if (!b) return DSERR_INVALIDPARAM;
  if (!(b->flags & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
  if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT) return DSERR_INVALIDPARAM;
  b->pan = pan;
  b->UpdateGains();
  return DS_OK;
}

// frames frames of the buffer's own channels at the device rate, from its resampler. Past the
// end of a buffer that does not loop, silence goes in, so that the filter gives out its last
// frames; a looping one goes on from its start.
void AudioMixer::Resample(Buffer& b, int16_t* out, int frames) {
  const Samples& s = *b.samples;
  const WAVEFORMATEX& f = s.format;
  SwrContext* swr = b.resampler->swr;
  const int channels = f.nChannels;
  int16_t block[2 * kChunk];
  const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(block)};
  uint8_t* o[1] = {reinterpret_cast<uint8_t*>(out)};
  // First drains output the filter already holds; an error counts as none.
  int got = std::max(swr_convert(swr, o, frames, in, 0), 0);  // what it holds already
  while (got < frames) {
    // Estimates the source frames still needed plus 2, kept within 16..kChunk so it fits block:
    // 1024 device frames from 11025 Hz give 514.
    const int64_t want = int64_t(frames - got) * f.nSamplesPerSec / kAudioRate + 2;
    int count = int(std::clamp<int64_t>(want, 16, kChunk));
    in[0] = reinterpret_cast<const uint8_t*>(block);
    if (b.feed < s.sourceFrames) {
      count = int(std::min<int64_t>(count, s.sourceFrames - b.feed));
      // 16-bit sources are fed straight from raw; 8-bit ones are converted into block first.
      if (f.wBitsPerSample == 16)
        in[0] = s.raw.data() + b.feed * f.nBlockAlign;
      else
        ToSigned16(f, s.raw.data(), b.feed, count, block);
      b.feed += count;
    } else if (b.looping) {
      // Feeding resumes from the start without flushing, so the filter runs across the wrap.
      b.feed = 0;
      continue;
    } else {
      std::memset(block, 0, size_t(count) * size_t(channels) * 2);
    }
    o[0] = reinterpret_cast<uint8_t*>(out + size_t(got) * size_t(channels));
    const int n = swr_convert(swr, o, frames - got, in, count);
    // On a libswresample error the rest of out is filled with silence below.
    if (n < 0) break;
    got += n;
  }
  std::fill(out + size_t(got) * size_t(channels), out + size_t(frames) * size_t(channels),
            int16_t(0));
}

// Adds the buffer's next frames (at most kChunk, none past its end) into acc.
void AudioMixer::AddBuffer(Buffer& b, int32_t* acc, int frames) {
  const Samples& s = *b.samples;
  const WAVEFORMATEX& f = s.format;
  int16_t samples[2 * kChunk];
  const int16_t* stereo = samples;
  if (b.resampler) {
    Resample(b, samples, frames);
  } else if (f.wBitsPerSample == 16 && f.nChannels == 2) {
    stereo = reinterpret_cast<const int16_t*>(s.raw.data()) + 2 * b.position;
  } else {
    ToSigned16(f, s.raw.data(), b.position, frames, samples);
  }
  if (f.nChannels == 1) MonoToStereo(samples, frames);
  if (b.gainLeft | b.gainRight) AddScaled(acc, stereo, frames, b.gainLeft, b.gainRight);
}

void AudioMixer::MixChunk(int32_t* acc, int frames) {
  for (size_t k = 0; k < playing_.size();) {
    Buffer& b = *playing_[k];
    const Samples& s = *b.samples;
    bool ended = false;
    for (int done = 0; done < frames;) {
      // Splits the chunk at the buffer's end: with frameCount 1500, position 1200 and 1024 frames
      // it takes 300, wraps to 0, then takes 724 if looping.
      int take = int(std::min<int64_t>(frames - done, s.frameCount - b.position));
      AddBuffer(b, acc + 2 * done, take);
      done += take;
      b.position += take;
      if (b.position < s.frameCount) continue;
      b.position = 0;
      if (!b.looping) {
        ended = true;
        break;
      }
    }
    if (ended) {
      b.playing = false;
      KeepIdle(std::move(b.resampler));
      // Swapped with the last entry so that removal takes constant time; k is not advanced so the
      // moved buffer is mixed next, and playing_ changes order.
      playing_[k] = playing_.back();
      playing_.pop_back();
    } else {
      ++k;
    }
  }
}

// The accumulator starts from what the stream already holds, so music stays under the buffers;
// once nothing plays, the rest of the stream is left untouched.
void AudioMixer::Mix(int16_t* stream, int frames) {
  if (!stream || frames <= 0) return;
  std::lock_guard<std::mutex> lock(mutex_);
  int32_t acc[2 * kChunk];
  for (int done = 0; done < frames && !playing_.empty();) {
    const int n = std::min(kChunk, frames - done);
    int16_t* out = stream + 2 * done;
    for (int i = 0; i < 2 * n; ++i) acc[i] = out[i];
    MixChunk(acc, n);
    for (int i = 0; i < 2 * n; ++i) out[i] = Saturate(acc[i]);
    done += n;
  }
}

}  // namespace plat

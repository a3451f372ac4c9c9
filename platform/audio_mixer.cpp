#include "platform/audio_mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace plat {
namespace {

constexpr int kChunk = 1024;        // frames mixed per pass over the playing buffers
constexpr int kUnity = 1 << 14;     // gain 1.0
constexpr int kGainShift = 14;

int16_t Saturate(int32_t v) {
  return int16_t(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX));
}

bool ValidFormat(const WAVEFORMATEX& f) {
  return f.wFormatTag == WAVE_FORMAT_PCM && (f.nChannels == 1 || f.nChannels == 2) &&
         (f.wBitsPerSample == 8 || f.wBitsPerSample == 16) &&
         f.nBlockAlign == f.nChannels * f.wBitsPerSample / 8 &&
         f.nSamplesPerSec >= DSBFREQUENCY_MIN && f.nSamplesPerSec <= DSBFREQUENCY_MAX &&
         f.nAvgBytesPerSec == f.nSamplesPerSec * f.nBlockAlign;
}

// Frames of the device format that a buffer of the format's frames becomes.
int64_t DeviceFrames(const WAVEFORMATEX& f, int64_t sourceFrames) {
  return (sourceFrames * kAudioRate + f.nSamplesPerSec - 1) / f.nSamplesPerSec;
}

// One sample of a source frame as 16-bit signed.
int32_t SourceSample(const WAVEFORMATEX& f, const uint8_t* raw, int64_t frame, int channel) {
  const uint8_t* p = raw + frame * f.nBlockAlign;
  if (f.nChannels == 2) p += channel * (f.wBitsPerSample / 8);
  if (f.wBitsPerSample == 8) return (int32_t(*p) - 128) * 256;
  return int16_t(uint16_t(p[0] | p[1] << 8));
}

// The source resampled to the device rate with linear interpolation, both channels.
void Convert(const WAVEFORMATEX& f, const uint8_t* raw, int64_t sourceFrames, int16_t* out,
             int64_t outFrames) {
  const int64_t rate = f.nSamplesPerSec;
  for (int64_t i = 0; i < outFrames; ++i) {
    const int64_t at = i * rate;
    const int64_t j = at / kAudioRate;
    const int32_t frac = int32_t(at % kAudioRate);
    const int64_t k = std::min(j + 1, sourceFrames - 1);
    for (int c = 0; c < 2; ++c) {
      int32_t a = SourceSample(f, raw, j, c);
      if (frac == 0) {
        out[2 * i + c] = int16_t(a);
        continue;
      }
      int32_t b = SourceSample(f, raw, k, c);
      out[2 * i + c] = int16_t((a * (kAudioRate - frac) + b * frac) / kAudioRate);
    }
  }
}

int32_t Gain(double factor) { return int32_t(std::lround(factor * kUnity)); }

double Attenuation(int32_t hundredthsDb) {
  return hundredthsDb <= DSBVOLUME_MIN ? 0.0 : std::pow(10.0, hundredthsDb / 2000.0);
}

void AddScaled(int32_t* acc, const int16_t* src, int frames, int32_t left, int32_t right) {
  constexpr int32_t half = 1 << (kGainShift - 1);
  for (int i = 0; i < frames; ++i) {
    acc[2 * i] += (src[2 * i] * left + half) >> kGainShift;
    acc[2 * i + 1] += (src[2 * i + 1] * right + half) >> kGainShift;
  }
}

}  // namespace

struct AudioMixer::Samples {
  WAVEFORMATEX format;
  std::vector<uint8_t> raw;     // the bytes as locked and written, in the buffer's format
  std::vector<int16_t> frames;  // the device frames made of them
  int64_t sourceFrames = 0;
  int64_t frameCount = 0;
};

struct AudioMixer::Buffer {
  int owner = 0;
  bool primary = false;
  uint32_t flags = 0;
  std::shared_ptr<Samples> samples;
  int64_t position = 0;  // device frame
  bool playing = false;
  bool looping = false;
  int32_t volume = 0;
  int32_t pan = 0;
  int32_t gainLeft = kUnity;
  int32_t gainRight = kUnity;

  void UpdateGains() {
    double g = Attenuation(volume);
    double left = pan > 0 ? g * Attenuation(-pan) : g;
    double right = pan < 0 ? g * Attenuation(pan) : g;
    gainLeft = Gain(left);
    gainRight = Gain(right);
  }
};

AudioMixer::AudioMixer() = default;
AudioMixer::~AudioMixer() = default;

AudioMixer::Buffer* AudioMixer::Find(Hsoundbuffer buffer) {
  auto it = buffers_.find(buffer);
  if (it == buffers_.end() || it->second->primary) return nullptr;
  return it->second.get();
}

void AudioMixer::StopLocked(Buffer& b) {
  if (!b.playing) return;
  b.playing = false;
  playing_.erase(std::find(playing_.begin(), playing_.end(), &b));
}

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
    const int64_t sourceFrames = desc->dwBufferBytes / f.nBlockAlign;
    const int64_t frames = DeviceFrames(f, sourceFrames);
    if (frames * 4 > int64_t(DSBSIZE_MAX)) return DSERR_OUTOFMEMORY;
    try {
      auto s = std::make_shared<Samples>();
      s->format = f;
      s->raw.assign(desc->dwBufferBytes, f.wBitsPerSample == 8 ? 0x80 : 0);
      s->frames.assign(size_t(frames) * 2, 0);
      s->sourceFrames = sourceFrames;
      s->frameCount = frames;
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

Hresult AudioMixer::ReleaseBuffer(Hsoundbuffer buffer) {
  std::unique_ptr<Buffer> gone;  // its samples are freed outside the lock
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = buffers_.find(buffer);
    if (it == buffers_.end()) return DSERR_INVALIDPARAM;
    StopLocked(*it->second);
    gone = std::move(it->second);
    buffers_.erase(it);
  }
  return DS_OK;
}

void AudioMixer::ReleaseOwnedBy(int owner) {
  std::vector<std::unique_ptr<Buffer>> gone;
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
}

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
  if (bytes == 0 || bytes > size) return DSERR_INVALIDPARAM;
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

Hresult AudioMixer::Unlock(Hsoundbuffer buffer, void* part1, uint32_t bytes1, void* part2,
                           uint32_t bytes2) {
  std::shared_ptr<Samples> s;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Buffer* b = Find(buffer);
    if (!b) return DSERR_INVALIDPARAM;
    s = b->samples;
  }
  const uintptr_t begin = reinterpret_cast<uintptr_t>(s->raw.data());
  const uintptr_t size = s->raw.size();
  const uintptr_t p1 = reinterpret_cast<uintptr_t>(part1);
  const bool firstInside = p1 >= begin && p1 - begin <= size && bytes1 <= size - (p1 - begin);
  const bool secondInside = part2 ? reinterpret_cast<uintptr_t>(part2) == begin && bytes2 <= size
                                  : bytes2 == 0;
  if (!firstInside || !secondInside) return DSERR_INVALIDPARAM;
  std::vector<int16_t> frames;
  try {
    frames.resize(s->frames.size());
  } catch (const std::bad_alloc&) {
    return DSERR_OUTOFMEMORY;
  }
  Convert(s->format, s->raw.data(), s->sourceFrames, frames.data(), s->frameCount);
  std::lock_guard<std::mutex> lock(mutex_);
  s->frames.swap(frames);
  return DS_OK;
}

Hresult AudioMixer::Play(Hsoundbuffer buffer, uint32_t flags) {
  std::lock_guard<std::mutex> lock(mutex_);
  Buffer* b = Find(buffer);
  if (!b) return DSERR_INVALIDPARAM;
  b->looping = (flags & DSBPLAY_LOOPING) != 0;
  if (!b->playing) {
    b->playing = true;
    playing_.push_back(b);
  }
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
  b->position = std::min(sourceFrame * kAudioRate / s.format.nSamplesPerSec, s.frameCount - 1);
  return DS_OK;
}

Hresult AudioMixer::SetVolume(Hsoundbuffer buffer, int32_t volume) {
  std::lock_guard<std::mutex> lock(mutex_);
  Buffer* b = Find(buffer);
  if (!b) return DSERR_INVALIDPARAM;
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

void AudioMixer::MixChunk(int32_t* acc, int frames) {
  for (size_t k = 0; k < playing_.size();) {
    Buffer& b = *playing_[k];
    const Samples& s = *b.samples;
    bool ended = false;
    for (int done = 0; done < frames;) {
      int take = int(std::min<int64_t>(frames - done, s.frameCount - b.position));
      if (b.gainLeft | b.gainRight)
        AddScaled(acc + 2 * done, s.frames.data() + 2 * b.position, take, b.gainLeft,
                  b.gainRight);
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
      playing_[k] = playing_.back();
      playing_.pop_back();
    } else {
      ++k;
    }
  }
}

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

// The DirectSound stand-in's buffers and the mixer that plays them. Plain C++ without SDL, so
// tests render it into a buffer without any device; audio.h puts one mixer behind SDL_mixer.
//
// The device format is 22050 Hz, 16-bit signed, stereo. A buffer keeps its bytes in its own PCM
// format (8-bit unsigned or 16-bit signed, mono or stereo, 100-200000 Hz), as DirectSound does,
// and is converted while it is mixed: 8 bits to 16, mono to both sides, and any other rate to
// the device rate through libswresample's band-limited resampler, which the buffer holds only
// while it plays. Positions are those of the device frames; a byte position of the buffer's own
// format maps to the frame it falls into.
//
// Volume is in hundredths of a decibel, -10000 (silent) to 0; pan from -10000 (left only) to
// 10000 (right only). Gain = 10^(volume / 2000); a pan attenuates the other side by the same
// curve. Buffers made without DSBCAPS_CTRLVOLUME or DSBCAPS_CTRLPAN refuse those calls.
// Every call takes the mixer's one mutex, and so does Mix.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace plat {

using Hresult = int32_t;  // 0 and above: success (as dinput.h)
inline constexpr Hresult DS_OK = 0;
inline constexpr Hresult DSERR_OUTOFMEMORY = int32_t(0x8007000Eu);
inline constexpr Hresult DSERR_INVALIDPARAM = int32_t(0x80070057u);
inline constexpr Hresult DSERR_CONTROLUNAVAIL = int32_t(0x8878001Eu);
inline constexpr Hresult DSERR_INVALIDCALL = int32_t(0x88780032u);
inline constexpr Hresult DSERR_BADFORMAT = int32_t(0x88780064u);
inline constexpr Hresult DSERR_NODRIVER = int32_t(0x88780078u);

using Hsoundbuffer = int;

inline constexpr int kAudioRate = 22050;
inline constexpr int kAudioChannels = 2;

inline constexpr uint16_t WAVE_FORMAT_PCM = 1;
struct WAVEFORMATEX {
  uint16_t wFormatTag = 0;
  uint16_t nChannels = 0;
  uint32_t nSamplesPerSec = 0;
  uint32_t nAvgBytesPerSec = 0;
  uint16_t nBlockAlign = 0;
  uint16_t wBitsPerSample = 0;
  uint16_t cbSize = 0;
};

inline constexpr uint32_t DSBCAPS_PRIMARYBUFFER = 0x1;
inline constexpr uint32_t DSBCAPS_STATIC = 0x2;
inline constexpr uint32_t DSBCAPS_CTRLPAN = 0x40;
inline constexpr uint32_t DSBCAPS_CTRLVOLUME = 0x80;
inline constexpr uint32_t DSBCAPS_GETCURRENTPOSITION2 = 0x10000;
inline constexpr uint32_t DSBSIZE_MIN = 4;
inline constexpr uint32_t DSBSIZE_MAX = 0x0FFFFFFF;
inline constexpr uint32_t DSBFREQUENCY_MIN = 100;
inline constexpr uint32_t DSBFREQUENCY_MAX = 200000;
struct DSBUFFERDESC {
  uint32_t dwSize = 36;
  uint32_t dwFlags = 0;
  uint32_t dwBufferBytes = 0;
  uint32_t dwReserved = 0;
  const WAVEFORMATEX* lpwfxFormat = nullptr;
};

inline constexpr uint32_t DSBPLAY_LOOPING = 0x1;
inline constexpr uint32_t DSBSTATUS_PLAYING = 0x1;
inline constexpr uint32_t DSBSTATUS_LOOPING = 0x4;
inline constexpr int32_t DSBVOLUME_MIN = -10000;
inline constexpr int32_t DSBVOLUME_MAX = 0;
inline constexpr int32_t DSBPAN_LEFT = -10000;
inline constexpr int32_t DSBPAN_RIGHT = 10000;

class AudioMixer {
 public:
  AudioMixer();
  ~AudioMixer();
  AudioMixer(const AudioMixer&) = delete;
  AudioMixer& operator=(const AudioMixer&) = delete;

  // A primary buffer (DSBCAPS_PRIMARYBUFFER, no size, no format), which only takes the device
  // format, or a secondary buffer of dwBufferBytes (DSBSIZE_MIN..DSBSIZE_MAX) bytes of silence
  // in its format. owner tags the buffer for ReleaseOwnedBy.
  Hresult CreateBuffer(const DSBUFFERDESC* desc, int owner, Hsoundbuffer* out);
  // A new buffer on the same sample memory, stopped at 0, with the original's flags, volume and
  // pan.
  Hresult DuplicateBuffer(Hsoundbuffer original, int owner, Hsoundbuffer* out);
  Hresult ReleaseBuffer(Hsoundbuffer buffer);
  void ReleaseOwnedBy(int owner);

  // Primary buffers: the device format is the only one (22050 Hz, 16-bit, stereo); any other
  // PCM format gives DSERR_BADFORMAT.
  Hresult SetFormat(Hsoundbuffer primary, const WAVEFORMATEX* format);

  // bytes from the write cursor (the play position of a stopped buffer): the part up to the end
  // of the buffer, and the rest from its start (null and 0 when the lock does not wrap).
  Hresult Lock(Hsoundbuffer buffer, uint32_t bytes, void** part1, uint32_t* bytes1, void** part2,
               uint32_t* bytes2);
  // The parts must be those Lock gave; what was written there is heard from then on.
  Hresult Unlock(Hsoundbuffer buffer, void* part1, uint32_t bytes1, void* part2, uint32_t bytes2);

  // Starts at once from the current position (again with the new looping flag when playing).
  // A buffer of another rate than the device's takes a resampler: an idle one of its rate, or
  // a new one.
  Hresult Play(Hsoundbuffer buffer, uint32_t flags);
  // Stops; the position stays.
  Hresult Stop(Hsoundbuffer buffer);
  // DSBSTATUS_PLAYING, with DSBSTATUS_LOOPING while it loops.
  Hresult GetStatus(Hsoundbuffer buffer, uint32_t* status);
  // A byte offset in the buffer's own format, below its size.
  Hresult SetCurrentPosition(Hsoundbuffer buffer, uint32_t offset);
  Hresult SetVolume(Hsoundbuffer buffer, int32_t volume);
  Hresult SetPan(Hsoundbuffer buffer, int32_t pan);

  // Adds every playing buffer into frames of interleaved stereo samples (what the stream already
  // holds stays under it), saturating at 16 bits, and moves the buffers on. A buffer that is
  // not looping stops at its end with its position back at 0; a looping one wraps, and a
  // resampled one is filtered across the wrap as one sound.
  void Mix(int16_t* stream, int frames);

 private:
  struct Samples;
  struct Buffer;
  struct Resampler;
  Buffer* Find(Hsoundbuffer buffer);  // a secondary buffer, or null
  void StopLocked(Buffer& b);
  void Restart(Buffer& b);  // the resampler starts afresh at the position
  std::unique_ptr<Resampler> TakeIdle(uint32_t rate, int channels);
  void KeepIdle(std::unique_ptr<Resampler> r);
  std::unique_ptr<Resampler> DropIdleBeyondLimit();  // those to free outside the lock
  void MixChunk(int32_t* acc, int frames);
  void AddBuffer(Buffer& b, int32_t* acc, int frames);
  void Resample(Buffer& b, int16_t* out, int frames);

  std::mutex mutex_;
  std::unordered_map<Hsoundbuffer, std::unique_ptr<Buffer>> buffers_;
  std::vector<Buffer*> playing_;
  Resampler* idle_ = nullptr;  // resamplers of buffers that stopped, a list through their next
  int idleCount_ = 0;
  Hsoundbuffer next_ = 1;
};

}  // namespace plat

/*
 * Offers a DirectSound-style sound API on top of SDL_mixer. Each handle from DirectSoundCreate
 * holds one open of a single shared device, and every buffer call is passed to one process-wide
 * AudioMixer. On the device thread, PostMix adds the mixer's buffers and then every registered
 * stream callback into each output block, unless output is held; RenderSounds does the same mixing
 * into a caller's buffer, starting from silence. A mutex guards the stream list, because the
 * device thread reads it while other code adds or removes streams. The first OpenAudio also adds
 * an exit step that closes the device whatever the open count is.
 */
#include "platform/audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <set>
#include <vector>

#include "platform/process.h"

namespace plat {
namespace {

AudioMixer& Mixer() {
  static AudioMixer* mixer = new AudioMixer();  // outlives the device's thread at exit
  return *mixer;
}

// Counts OpenAudio calls not yet matched by CloseAudio; 0 means the device is closed.
int g_opens = 0;
std::atomic<bool> g_held{false};
std::set<Hsound> g_sounds;
// Handles start at 1, so the 0 written to out on failure is never a live handle.
Hsound g_nextSound = 1;

struct AudioStream {
  AudioStreamFn fn;
  void* user;
};
std::mutex g_streamMutex;
std::vector<AudioStream>& Streams() {
  static auto* streams = new std::vector<AudioStream>();  // outlives the device's thread at exit
  return *streams;
}

// Adds each stream's frames over what out holds, saturating at 16 bits. The most frames a
// stream gave, or -1 when every stream gave none and has ended.
int MixStream(int16_t* out, int frames) {
  // The lock is held for the whole mix, so RemoveAudioStream waits until no stream callback is
  // running.
  std::lock_guard<std::mutex> lock(g_streamMutex);
  int16_t chunk[2 * 1024];
  int most = 0;
  // With no streams, ended starts false, so an empty list returns 0 rather than -1.
  bool ended = !Streams().empty();
  for (const AudioStream& stream : Streams()) {
    int done = 0;
    bool over = false;
    // A stream is asked for at most 1024 frames per call, the size of chunk; for 2500 frames it
    // gets requests of 1024, 1024 and 452.
    while (done < frames) {
      const int want = std::min(1024, frames - done);
      const int result = stream.fn(chunk, want, stream.user);
      // A negative result ends this stream's turn, and it counts as ended only if it gave nothing
      // in this block.
      if (result < 0) {
        over = done == 0;
        break;
      }
      const int got = std::min(result, want);
      int16_t* o = out + 2 * done;
      for (int i = 0; i < 2 * got; ++i)
        o[i] = int16_t(std::clamp(int32_t(o[i]) + int32_t(chunk[i]), -32768, 32767));
      done += got;
      // A short answer leaves the rest of out as it was for this stream.
      if (got < want) break;
    }
    most = std::max(most, done);
    ended = ended && over;
  }
  return ended ? -1 : most;
}

void PostMix(void*, Uint8* stream, int len) {
  if (g_held.load(std::memory_order_relaxed)) return;
  // len is in bytes, and one 16-bit stereo frame takes 4 of them. The streams are added on top of
  // the mixer's output.
  Mixer().Mix(reinterpret_cast<int16_t*>(stream), len / 4);
  MixStream(reinterpret_cast<int16_t*>(stream), len / 4);
}

void EndAudio() {
  // The callback is detached before the device closes.
  Mix_SetPostMix(nullptr, nullptr);
  Mix_CloseAudio();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void CloseAudioAtExit() {
  if (g_opens == 0) return;
  // Zeroing the count makes any later CloseAudio do nothing.
  g_opens = 0;
  EndAudio();
}

bool HasSound(Hsound sound) { return g_sounds.count(sound) != 0; }

}  // namespace

bool OpenAudio() {
  // Nested opens only raise the count; the device and callback are set up once.
  if (g_opens > 0) {
    ++g_opens;
    return true;
  }
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  // No change of rate, format or channels: SDL converts for the hardware.
  if (Mix_OpenAudioDevice(kAudioRate, AUDIO_S16SYS, kAudioChannels, 1024, nullptr, 0) != 0) {
    // A failed device open leaves the audio subsystem as it was before the call.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  Mix_SetPostMix(PostMix, nullptr);
  // The exit step is added once per process, even across close and reopen.
  static bool exitStepAdded = false;
  if (!exitStepAdded) {
    exitStepAdded = true;
    AddExitStep(CloseAudioAtExit);
  }
  g_opens = 1;
  return true;
}

void CloseAudio() {
  // The device closes only when the last open is matched; a close at count 0 is ignored.
  if (g_opens == 0 || --g_opens > 0) return;
  EndAudio();
}

Hresult DirectSoundCreate(Hsound* out) {
  if (!out) return DSERR_INVALIDPARAM;
  *out = 0;
  // On failure out keeps the 0 written above.
  if (!OpenAudio()) return DSERR_NODRIVER;
  *out = g_nextSound++;
  g_sounds.insert(*out);
  return DS_OK;
}

void ReleaseDirectSound(Hsound sound) {
  // An unknown or already released handle does nothing, so one handle never closes the device
  // twice.
  if (!g_sounds.erase(sound)) return;
  Mixer().ReleaseOwnedBy(sound);
  CloseAudio();
}

Hresult SetSoundCooperativeLevel(Hsound sound, Hwnd, unsigned level) {
  if (!HasSound(sound) || level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY)
    return DSERR_INVALIDPARAM;
  return DS_OK;
}

Hresult GetSoundCaps(Hsound sound, DSCAPS* caps) {
  if (!HasSound(sound) || !caps || caps->dwSize != 96) return DSERR_INVALIDPARAM;
  caps->dwMinSecondarySampleRate = DSBFREQUENCY_MIN;
  caps->dwMaxSecondarySampleRate = DSBFREQUENCY_MAX;
  return DS_OK;
}

Hresult CreateSoundBuffer(Hsound sound, const DSBUFFERDESC* desc, Hsoundbuffer* out) {
  // out is zeroed before any check, so a failing call leaves no earlier handle in it.
  if (out) *out = 0;
  if (!HasSound(sound)) return DSERR_INVALIDPARAM;
  return Mixer().CreateBuffer(desc, sound, out);
}

Hresult DuplicateSoundBuffer(Hsound sound, Hsoundbuffer original, Hsoundbuffer* out) {
  if (out) *out = 0;
  if (!HasSound(sound)) return DSERR_INVALIDPARAM;
  return Mixer().DuplicateBuffer(original, sound, out);
}

Hresult ReleaseSoundBuffer(Hsoundbuffer buffer) { return Mixer().ReleaseBuffer(buffer); }

Hresult SetSoundBufferFormat(Hsoundbuffer primary, const WAVEFORMATEX* format) {
  return Mixer().SetFormat(primary, format);
}

Hresult LockSoundBuffer(Hsoundbuffer buffer, uint32_t bytes, void** part1, uint32_t* bytes1,
                        void** part2, uint32_t* bytes2) {
  return Mixer().Lock(buffer, bytes, part1, bytes1, part2, bytes2);
}

Hresult UnlockSoundBuffer(Hsoundbuffer buffer, void* part1, uint32_t bytes1, void* part2,
                          uint32_t bytes2) {
  return Mixer().Unlock(buffer, part1, bytes1, part2, bytes2);
}

Hresult PlaySoundBuffer(Hsoundbuffer buffer, uint32_t flags) {
  return Mixer().Play(buffer, flags);
}

Hresult StopSoundBuffer(Hsoundbuffer buffer) { return Mixer().Stop(buffer); }

Hresult GetSoundBufferStatus(Hsoundbuffer buffer, uint32_t* status) {
  return Mixer().GetStatus(buffer, status);
}

Hresult SetSoundBufferPosition(Hsoundbuffer buffer, uint32_t offset) {
  return Mixer().SetCurrentPosition(buffer, offset);
}

Hresult SetSoundBufferVolume(Hsoundbuffer buffer, int32_t volume) {
  return Mixer().SetVolume(buffer, volume);
}

Hresult SetSoundBufferPan(Hsoundbuffer buffer, int32_t pan) {
  return Mixer().SetPan(buffer, pan);
}

void AddAudioStream(AudioStreamFn fn, void* user) {
  if (!fn) return;
  std::lock_guard<std::mutex> lock(g_streamMutex);
  Streams().push_back(AudioStream{fn, user});
}

void RemoveAudioStream(void* user) {
  std::lock_guard<std::mutex> lock(g_streamMutex);
  std::vector<AudioStream>& streams = Streams();
  streams.erase(std::remove_if(streams.begin(), streams.end(),
                               [&](const AudioStream& s) { return s.user == user; }),
                streams.end());
}

void HoldAudioOutput(bool hold) { g_held = hold; }

int RenderSounds(int16_t* out, int frames) {
  if (!out || frames <= 0) return 0;
  // Returns what MixStream returns: the most frames a stream gave, or -1 when every stream has
  // ended.
  std::fill(out, out + 2 * frames, int16_t(0));
  Mixer().Mix(out, frames);
  return MixStream(out, frames);
}

namespace {
// 150 ms of 880 Hz, faded in and out over 5 ms; 0 when no buffer could be made.
Hsoundbuffer MakeBeep() {
  constexpr int kFrames = kAudioRate * 150 / 1000;
  constexpr int kFade = kAudioRate * 5 / 1000;
  WAVEFORMATEX format;
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = 1;
  format.nSamplesPerSec = kAudioRate;
  format.wBitsPerSample = 16;
  format.nBlockAlign = 2;
  format.nAvgBytesPerSec = kAudioRate * 2;
  DSBUFFERDESC desc;
  desc.dwFlags = DSBCAPS_STATIC;
  desc.dwBufferBytes = kFrames * 2;
  desc.lpwfxFormat = &format;
  Hsoundbuffer beep = 0;
  // Owner 0 matches no device handle, so ReleaseDirectSound never frees the beep.
  if (Mixer().CreateBuffer(&desc, 0, &beep) < 0) return 0;
  void *part1, *part2;
  uint32_t bytes1, bytes2;
  if (Mixer().Lock(beep, desc.dwBufferBytes, &part1, &bytes1, &part2, &bytes2) >= 0) {
    auto* bytes = static_cast<uint8_t*>(part1);
    for (int i = 0; i < kFrames; ++i) {
      // Rises from 0 at each end to 1 after kFade frames; for example, with a 5-frame fade, frame
      // 2 has 0.4.
      double envelope = std::min(1.0, std::min(i, kFrames - 1 - i) / double(kFade));
      // Negative samples keep their two's-complement bits through uint16_t and are then written
      // low byte first.
      auto v = uint16_t(std::lround(8000.0 * envelope * std::sin(2 * M_PI * 880.0 * i / kAudioRate)));
      bytes[2 * i] = uint8_t(v);
      bytes[2 * i + 1] = uint8_t(v >> 8);
    }
    if (Mixer().Unlock(beep, part1, bytes1, part2, bytes2) >= 0) return beep;
  }
  Mixer().ReleaseBuffer(beep);
  return 0;
}
}  // namespace

// The beep's buffer belongs to the layer, and the device stays open from the first beep on.
void MessageBeep(unsigned) {
  static bool open = false;
  static Hsoundbuffer beep = 0;
  // If the open fails, open stays false and the next beep tries again.
  if (!open && !(open = OpenAudio())) return;
  if (!beep && !(beep = MakeBeep())) return;
  // Stopping and rewinding makes a beep that arrives during a beep start over.
  Mixer().Stop(beep);
  Mixer().SetCurrentPosition(beep, 0);
  Mixer().Play(beep, 0);
}

}  // namespace plat

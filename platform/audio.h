// The audio device and the DirectSound stand-in on it.
//
// One SDL audio device, opened through SDL_mixer at 22050 Hz, 16-bit signed, stereo, in chunks
// of 1024 frames, so that music (SDL_mixer's own) and sound buffers share it. The buffers of
// audio_mixer.h are mixed into SDL_mixer's post-mix stream, over whatever music it holds.
// Without an audio device (no driver, no hardware) nothing opens, and every call fails at once.
#pragma once
#include <cstdint>

#include "platform/audio_mixer.h"
#include "platform/window.h"

namespace plat {

// The device, counted: the first open makes it (SDL audio and SDL_mixer), the last close ends
// it. True when the device is open. ExitProcess closes it for good.
bool OpenAudio();
void CloseAudio();

// The DirectSound interface: one reference of the device, and the buffers made on it.
using Hsound = int;
Hresult DirectSoundCreate(Hsound* out);  // DSERR_NODRIVER without an audio device
// Releases the interface and every buffer made on it.
void ReleaseDirectSound(Hsound sound);

inline constexpr unsigned DSSCL_NORMAL = 1;
inline constexpr unsigned DSSCL_PRIORITY = 2;
inline constexpr unsigned DSSCL_EXCLUSIVE = 3;
inline constexpr unsigned DSSCL_WRITEPRIMARY = 4;
// Accepts the four levels. The device is shared with every program here, so neither the level
// nor the window changes anything.
Hresult SetSoundCooperativeLevel(Hsound sound, Hwnd window, unsigned level);

struct DSCAPS {
  uint32_t dwSize = 96;
  uint32_t dwMinSecondarySampleRate = 0;
  uint32_t dwMaxSecondarySampleRate = 0;
};
// Fails with DSERR_INVALIDPARAM unless dwSize is 96.
Hresult GetSoundCaps(Hsound sound, DSCAPS* caps);

// The buffer calls of audio_mixer.h on the device's mixer.
Hresult CreateSoundBuffer(Hsound sound, const DSBUFFERDESC* desc, Hsoundbuffer* out);
Hresult DuplicateSoundBuffer(Hsound sound, Hsoundbuffer original, Hsoundbuffer* out);
Hresult ReleaseSoundBuffer(Hsoundbuffer buffer);
Hresult SetSoundBufferFormat(Hsoundbuffer primary, const WAVEFORMATEX* format);
Hresult LockSoundBuffer(Hsoundbuffer buffer, uint32_t bytes, void** part1, uint32_t* bytes1,
                        void** part2, uint32_t* bytes2);
Hresult UnlockSoundBuffer(Hsoundbuffer buffer, void* part1, uint32_t bytes1, void* part2,
                          uint32_t bytes2);
Hresult PlaySoundBuffer(Hsoundbuffer buffer, uint32_t flags);
Hresult StopSoundBuffer(Hsoundbuffer buffer);
Hresult GetSoundBufferStatus(Hsoundbuffer buffer, uint32_t* status);
Hresult SetSoundBufferPosition(Hsoundbuffer buffer, uint32_t offset);
Hresult SetSoundBufferVolume(Hsoundbuffer buffer, int32_t volume);
Hresult SetSoundBufferPan(Hsoundbuffer buffer, int32_t pan);

// Streaming sources (the sound of a video or of a decoded music) beside the buffers: fn writes
// at most frames frames of the device format into out and returns how many it wrote (the rest
// is silence), or -1 when it wrote none and has nothing more to come (its piece has ended); the
// results are added over the music and the buffers. They run on the device's thread. A source
// is known by its user; once RemoveAudioStream returns, it is no longer called.
using AudioStreamFn = int (*)(int16_t* out, int frames, void* user);
void AddAudioStream(AudioStreamFn fn, void* user);
void RemoveAudioStream(void* user);

// Test seams: while held, the device mixes neither the buffers nor the stream, which then move
// only when RenderSounds mixes them into out (frames of the device format, silence first). It
// returns how many frames the streaming sources gave (the most that one gave in a row from the
// start, 0 without sources), or -1 when every source gave none and said it has ended.
void HoldAudioOutput(bool hold);
int RenderSounds(int16_t* out, int frames);

}  // namespace plat

// Sound effects: the sound device, the 4096 sound slots (a WAV file each, in up to four buffers
// so that it can be heard up to four times at once) and the sound commands. Main thread only.
#pragma once
#include <cstdint>

#include "core/rt_string.h"
#include "platform/audio.h"

class FileStream;

class SoundDevice {
 public:
  plat::Hsound interface = 0;  // 0 = no sound device
  plat::DSCAPS caps;           // as read after creation; nothing reads them afterwards

  SoundDevice() = default;
  SoundDevice(const SoundDevice&) = delete;
  SoundDevice& operator=(const SoundDevice&) = delete;
  ~SoundDevice() { Release(); }

  // 1 on success; 0 when the device or its cooperative level cannot be set up; the failing
  // result when the primary buffer cannot be made or given the device format.
  int Create(plat::Hwnd window);
  // The cooperative level again, for a window made anew.
  void SetWindow(plat::Hwnd window);
  bool GetCaps();
  void Release();
};

inline constexpr int kSoundSlots = 4096;
inline constexpr int kSoundSlotBuffers = 4;

class SoundSlot {
 public:
  int32_t count = 0;    // buffers; 0 = empty slot
  int32_t current = 0;  // the buffer that plays next when it is idle
  const char* fileName = nullptr;  // the name given to Load, read only while it loads
  SoundDevice* device = nullptr;
  // Buffer 0 holds the sound; buffers 1 to count-1 are duplicates sharing its samples.
  plat::Hsoundbuffer buffers[kSoundSlotBuffers] = {};

  SoundSlot() = default;
  SoundSlot(const SoundSlot&) = delete;
  SoundSlot& operator=(const SoundSlot&) = delete;
  ~SoundSlot() { Free(); }

  // Replaces what the slot held with the WAV file (buffers clamped to 1..4); false leaves the
  // slot empty.
  bool Load(SoundDevice* device, const char* fileName, int buffers);
  bool LoadWav();
  // The index of the buffer that started, or -1. volume 0-100, pan -10000..10000.
  int Play(int pan, int volume, uint32_t flags);
  // The buffer to play: the current one when idle, else the next one, stopped and rewound.
  plat::Hsoundbuffer NextBuffer();
  bool IsPlaying(int buffer);
  // Stops and rewinds one buffer, or every buffer for an index that is not one of them.
  bool Stop(int buffer);
  void Free();
  void Clear();
  void Unload();
  // An empty buffer 0 of a PCM format, and buffer 0 filled from a stream (offset -1: where the
  // stream stands).
  bool CreateBuffer(int bytes, int samplesPerSec, int bitsPerSample, int blockAlign, bool stereo);
  bool FillBuffer(FileStream* stream, int bytes, int offset);
  // One volume (0-100, as Play) for every buffer of a loaded slot.
  void SetVolume(int volume);
};

// Made by the start-up, freed by the shutdown; null outside. They point at the device and the
// table that MakeSoundObjects keeps in their owners.
extern SoundDevice* SoundDevicePointer;
extern SoundSlot* SoundSlots;  // kSoundSlots slots

// A new device (not created) and a new table of empty slots, in their owners; what was held
// before is freed first.
void MakeSoundObjects();
// The start-up's step: the device and the slot table, the device created with the main
// window and set to the display engine's.
void CreateSound(plat::Hwnd mainWindow, plat::Hwnd engineWindow);
// The shutdown's step: every slot freed from the last to the first, the table, the device.
void DestroySound();

// The sound commands. A channel names a slot and its buffer: slot * 256 + buffer.
int FindFreeSoundSlot();
void LoadSound(const RtString& file, uint32_t slot, int buffers);
int PlaySound(uint32_t slot, double pan, double volume);
int IsSoundPlaying(int channel);
void StopSound(int channel);
void StopAllSounds();

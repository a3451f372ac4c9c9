/*
 * Keeps the sound device and the slot table, and loads, plays and stops WAV sounds.
 * MakeSoundObjects stores both in owners held by Lasting and publishes raw pointers,
 * SoundDevicePointer and SoundSlots, which every command checks for null. A slot's Load reads the
 * WAV through FileStream, checking each size against what remains, and makes buffer 0, with pan
 * and volume control when allowed and plain otherwise. It fills that buffer and duplicates it;
 * Play takes a buffer through NextBuffer. The commands report through the error state: 7 for a
 * slot out of range or no free slot, 3 for a failed load.
 */
#include "shell/sound.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "core/error_state.h"
#include "core/lasting.h"
#include "files/file_stream.h"
#include "files/pack_resolver.h"

SoundDevice* SoundDevicePointer = nullptr;
SoundSlot* SoundSlots = nullptr;

namespace {

std::unique_ptr<SoundDevice>& SoundDeviceOwner() {
  static Lasting<std::unique_ptr<SoundDevice>> owner;
  return *owner;
}

std::unique_ptr<SoundSlot[]>& SoundSlotsOwner() {
  static Lasting<std::unique_ptr<SoundSlot[]>> owner;
  return *owner;
}

constexpr uint32_t kFlagsWithControls = plat::DSBCAPS_STATIC | plat::DSBCAPS_CTRLPAN |
                                        plat::DSBCAPS_CTRLVOLUME |
                                        plat::DSBCAPS_GETCURRENTPOSITION2;  // 0x100C2
constexpr uint32_t kFlagsPlain = plat::DSBCAPS_STATIC | plat::DSBCAPS_GETCURRENTPOSITION2;

uint32_t StatusOf(plat::Hsoundbuffer buffer) {
  uint32_t status = 0;
  // A failed status read counts as 0, so the buffer is treated as not playing.
  if (plat::GetSoundBufferStatus(buffer, &status) < 0) status = 0;
  return status;
}

bool StopAndRewind(plat::Hsoundbuffer buffer) {
  // The position is reset only when the stop succeeded.
  return plat::StopSoundBuffer(buffer) >= 0 && plat::SetSoundBufferPosition(buffer, 0) >= 0;
}

// Hundredths of a decibel for a volume of 0-100: 100 gives 0, 50 gives -602, 0 silence.
int32_t Attenuation(int volume) {
  if (volume <= 0) return plat::DSBVOLUME_MIN;
  // Another example: 10 gives -2000. Values above 100 give a positive result.
  return int32_t(2000.0 * std::log10(volume / 100.0));
}

// WAV reading: sizes come from the file and are checked against what it holds.
int64_t Remaining(const FileStream& s) { return s.size - s.position; }

// Remaining is checked first, so a short file fails without a partial read.
bool ReadFull(FileStream& s, void* dst, int32_t n) { return Remaining(s) >= n && s.Read(dst, n); }

bool Skip(FileStream& s, int64_t n) { return n <= Remaining(s) && s.Seek(s.position + n); }

uint32_t Le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
// Little-endian, e.g. bytes 10 00 00 00 read as 16.
uint32_t Le32(const uint8_t* p) { return Le16(p) | Le16(p + 2) << 16; }

// Skips chunks (each by exactly its size) up to the one with the id; size receives its size.
bool FindChunk(FileStream& s, const char* id, uint32_t* size) {
  uint8_t header[8];
  while (ReadFull(s, header, 8)) {
    *size = Le32(header + 4);
    if (std::memcmp(header, id, 4) == 0) return true;
    if (!Skip(s, *size)) return false;
  }
  return false;
}

}  // namespace

int SoundDevice::Create(plat::Hwnd window) {
  Release();
  // Release comes first, so a second Create drops the old interface.
  if (plat::DirectSoundCreate(&interface) != plat::DS_OK) return 0;
  if (plat::SetSoundCooperativeLevel(interface, window, plat::DSSCL_PRIORITY) != plat::DS_OK)
    return 0;
  plat::DSBUFFERDESC desc;
  desc.dwFlags = plat::DSBCAPS_PRIMARYBUFFER;
  plat::Hsoundbuffer primary = 0;
  plat::Hresult hr = plat::CreateSoundBuffer(interface, &desc, &primary);
  if (hr < 0) return hr;
  plat::WAVEFORMATEX format;
  // 16-bit stereo gives a block of 2 × 2 = 4 bytes, and 22050 × 4 = 88200 bytes per second.
  format.wFormatTag = plat::WAVE_FORMAT_PCM;
  format.nChannels = 2;
  format.nSamplesPerSec = 22050;
  format.nAvgBytesPerSec = 88200;
  format.nBlockAlign = 4;
  format.wBitsPerSample = 16;
  hr = plat::SetSoundBufferFormat(primary, &format);
  plat::ReleaseSoundBuffer(primary);  // the format stays in force
  if (hr < 0) return hr;
  GetCaps();
  return 1;
}

void SoundDevice::SetWindow(plat::Hwnd window) {
  if (interface) plat::SetSoundCooperativeLevel(interface, window, plat::DSSCL_PRIORITY);
}

bool SoundDevice::GetCaps() {
  // The structure's size is set before the query.
  caps.dwSize = 96;
  return interface && plat::GetSoundCaps(interface, &caps) >= 0;
}

void SoundDevice::Release() {
  plat::ReleaseDirectSound(interface);
  interface = 0;
}

bool SoundSlot::Load(SoundDevice* soundDevice, const char* name, int bufferCount) {
  Free();
  current = 0;
  device = soundDevice;
  // For example, 0 becomes 1 and 9 becomes 4. On each failure count and fileName are reset, so the
  // slot reads as free to FindFreeSoundSlot.
  bufferCount = std::clamp(bufferCount, 1, kSoundSlotBuffers);
  if (!device || !device->interface) {
    count = 0;
    fileName = nullptr;
    return false;
  }
  count = bufferCount;
  fileName = name;
  if (!LoadWav()) {
    count = 0;
    fileName = nullptr;
    return false;
  }
  for (int i = 1; i < count; ++i)
    plat::DuplicateSoundBuffer(device->interface, buffers[0], &buffers[i]);
  return true;
}

bool SoundSlot::LoadWav() {
  if (!fileName || !*fileName) return false;
  FileStream s;
  if (!s.Open(fileName)) return false;
  uint8_t riff[12];
  if (!ReadFull(s, riff, 12) || std::memcmp(riff, "RIFF", 4) != 0 ||
      std::memcmp(riff + 8, "WAVE", 4) != 0)
    return false;
  // The 16 format bytes are read whatever the chunk says, but they must be in the file.
  uint32_t size = 0;
  uint8_t format[16];
  // Extra format bytes beyond 16 are skipped, so the data search starts at the next chunk.
  if (!FindChunk(s, "fmt ", &size) || !ReadFull(s, format, 16) ||
      (size > 16 && !Skip(s, int64_t(size) - 16)))
    return false;
  const uint32_t channels = Le16(format + 2);  // 0 and 1 are mono, more are told as stereo
  const uint32_t samplesPerSec = Le32(format + 4);
  const uint32_t blockAlign = Le16(format + 12);
  const uint32_t bitsPerSample = Le16(format + 14);
  // A block that ends inside the samples loads what it holds; a file must hold them all.
  if (!FindChunk(s, "data", &size) || (!s.memory && size > Remaining(s)) ||
      size > uint32_t(INT32_MAX) || samplesPerSec > uint32_t(INT32_MAX))
    return false;
  if (!CreateBuffer(int(size), int(samplesPerSec), int(bitsPerSample), int(blockAlign),
                    channels > 1))
    return false;
  if (!FillBuffer(&s, int(size), -1)) {
    // The half-made buffer is released, so a failed load holds nothing.
    plat::ReleaseSoundBuffer(buffers[0]);
    buffers[0] = 0;
    return false;
  }
  return true;
}

bool SoundSlot::CreateBuffer(int bytes, int samplesPerSec, int bitsPerSample, int blockAlign,
                             bool stereo) {
  if (!device || !device->interface || bytes < 0 || samplesPerSec < 0 || bitsPerSample < 0 ||
      blockAlign < 0)
    return false;
  // Any buffer 0 held before is released first.
  plat::ReleaseSoundBuffer(buffers[0]);
  buffers[0] = 0;
  plat::WAVEFORMATEX format;
  format.wFormatTag = plat::WAVE_FORMAT_PCM;
  format.nChannels = stereo ? 2 : 1;
  format.nSamplesPerSec = uint32_t(samplesPerSec);
  format.nBlockAlign = uint16_t(blockAlign);
  format.wBitsPerSample = uint16_t(bitsPerSample);
  // Computed in 64 bits, e.g. 44100 × 4 = 176400.
  format.nAvgBytesPerSec = uint32_t(uint64_t(samplesPerSec) * uint64_t(blockAlign));
  plat::DSBUFFERDESC desc;
  desc.dwFlags = kFlagsWithControls;
  desc.dwBufferBytes = uint32_t(bytes);
  desc.lpwfxFormat = &format;
  if (plat::CreateSoundBuffer(device->interface, &desc, &buffers[0]) >= 0) return true;
  desc.dwFlags = kFlagsPlain;  // a buffer without pan and volume control
  if (plat::CreateSoundBuffer(device->interface, &desc, &buffers[0]) >= 0) return true;
  // With the device cleared, Play and SetVolume refuse this slot until it is loaded again.
  device = nullptr;
  return false;
}

bool SoundSlot::FillBuffer(FileStream* stream, int bytes, int offset) {
  if (!stream || bytes < 0) return false;
  if (offset != -1) {
    if (offset < 0 || (stream->memory && offset > stream->size) || !stream->Seek(offset))
      return false;
  }
  void *part1 = nullptr, *part2 = nullptr;
  uint32_t bytes1 = 0, bytes2 = 0;
  // The locked region can come in two parts; the second is read only when it is non-empty. Unlock
  // runs even after a failed read.
  if (plat::LockSoundBuffer(buffers[0], uint32_t(bytes), &part1, &bytes1, &part2, &bytes2) < 0)
    return false;
  bool read = stream->Read(part1, int32_t(bytes1)) &&
              (bytes2 == 0 || stream->Read(part2, int32_t(bytes2)));
  bool unlocked = plat::UnlockSoundBuffer(buffers[0], part1, bytes1, part2, bytes2) >= 0;
  return read && unlocked;
}

plat::Hsoundbuffer SoundSlot::NextBuffer() {
  if (current < 0 || current >= kSoundSlotBuffers) return 0;
  plat::Hsoundbuffer b = buffers[current];
  if (!b) return 0;
  // Example with count 3: buffer 0 is playing, so current moves to 1. If buffer 1 plays too, it is
  // stopped and rewound for reuse. With count 1, a playing buffer gives 0, and Play returns -1.
  if (StatusOf(b) & plat::DSBSTATUS_PLAYING) {
    if (count <= 1) return 0;  // a single buffer is not restarted
    current = current + 1 < count ? current + 1 : 0;
    b = buffers[current];
    if (StatusOf(b) & plat::DSBSTATUS_PLAYING) StopAndRewind(b);
  }
  return b;
}

int SoundSlot::Play(int pan, int volume, uint32_t flags) {
  if (!device || count <= 0 || !device->interface) return -1;
  plat::Hsoundbuffer b = NextBuffer();
  if (!b) return -1;
  // Refused by a buffer without the controls: it plays at full volume, centred.
  plat::SetSoundBufferVolume(b, Attenuation(volume));
  plat::SetSoundBufferPan(b, pan);
  // The buffer index is returned; PlaySound combines it with the slot number.
  return plat::PlaySoundBuffer(b, flags) >= 0 ? current : -1;
}

bool SoundSlot::IsPlaying(int buffer) {
  if (buffer < 0 || buffer >= count) return false;
  return (StatusOf(buffers[buffer]) & plat::DSBSTATUS_PLAYING) != 0;
}

bool SoundSlot::Stop(int buffer) {
  if (!device || count <= 0 || !device->interface) return false;
  if (buffer >= 0 && buffer < count) return StopAndRewind(buffers[buffer]);
  for (int i = 0; i < count; ++i)
    if (!StopAndRewind(buffers[i])) return false;
  return true;
}

void SoundSlot::Free() {
  if (device && device->interface && count > 0) {
    for (int i = 0; i < count; ++i)
      if (!StopAndRewind(buffers[i])) break;
  }
  // Buffers are released even without a device, so handles are never kept.
  for (int i = 0; i < count; ++i) {
    if (buffers[i]) plat::ReleaseSoundBuffer(buffers[i]);
    buffers[i] = 0;
  }
  current = 0;
  count = 0;
}

// Forgets the slot without releasing its buffers; Unload runs Free first.
void SoundSlot::Clear() {
  count = 0;
  current = 0;
  fileName = nullptr;
  device = nullptr;
}

void SoundSlot::Unload() {
  Free();
  Clear();
}

void SoundSlot::SetVolume(int volume) {
  if (!device || !device->interface || count <= 0) return;
  const int32_t attenuation = Attenuation(volume);
  for (int i = 0; i < count; ++i) plat::SetSoundBufferVolume(buffers[i], attenuation);
}

void MakeSoundObjects() {
  // Whatever was held before is destroyed first.
  DestroySound();
  SoundDeviceOwner() = std::make_unique<SoundDevice>();
  SoundSlotsOwner() = std::make_unique<SoundSlot[]>(kSoundSlots);
  SoundDevicePointer = SoundDeviceOwner().get();
  SoundSlots = SoundSlotsOwner().get();
}

void CreateSound(plat::Hwnd mainWindow, plat::Hwnd engineWindow) {
  MakeSoundObjects();
  // The result is not checked; without a device interface every Load fails and LoadSound sets
  // error 3.
  SoundDevicePointer->Create(mainWindow);
  SoundDevicePointer->SetWindow(engineWindow);
}

void DestroySound() {
  // Slots are freed from the last to the first, before the device they use.
  if (SoundSlotsOwner())
    for (int i = kSoundSlots - 1; i >= 0; --i) SoundSlotsOwner()[i].Free();
  SoundSlotsOwner().reset();
  SoundSlots = nullptr;
  if (SoundDeviceOwner()) SoundDeviceOwner()->Release();
  SoundDeviceOwner().reset();
  SoundDevicePointer = nullptr;
}

int FindFreeSoundSlot() {
  ClearError();
  if (SoundSlots) {
    // The search runs from the top slot down, so with all slots empty it returns 4095.
    for (int i = kSoundSlots - 1; i >= 0; --i)
      if (SoundSlots[i].count <= 0) return i;
  }
  SetError(7);
  return -1;
}

void LoadSound(const RtString& file, uint32_t slot, int buffers) {
  ClearError();
  if (slot >= uint32_t(kSoundSlots)) {
    SetError(7);
    return;
  }
  // A name found nowhere (or too long for the work area) becomes empty, which loads nothing.
  char resolved[kMaxPath];
  // An empty name makes LoadWav fail, so the slot stays empty and error 3 is set.
  if (!ResolveFileName(DataResolver, file.data, resolved, true)) resolved[0] = 0;
  if (!SoundSlots || !SoundSlots[slot].Load(SoundDevicePointer, resolved, buffers)) SetError(3);
}

int PlaySound(uint32_t slot, double pan, double volume) {
  if (slot >= uint32_t(kSoundSlots)) {
    SetError(7);
    return 0;
  }
  if (std::isnan(pan)) pan = 0.0;
  if (std::isnan(volume)) volume = 0.0;
  // Pan 0.5 gives 5000 and volume 0.5 gives 50; a volume of 2.0 is capped at 100, and NaN counts
  // as 0.
  const int panValue = int(std::clamp(pan, -1.0, 1.0) * 10000.0);
  const int volumeValue = int(std::clamp(volume * 100.0, 0.0, 100.0));
  if (!SoundSlots) return -1;
  int buffer = SoundSlots[slot].Play(panValue, volumeValue, 0);
  // Slot 3, buffer 2 gives 770.
  return buffer < 0 ? -1 : int(slot) * 256 + buffer;
}

int IsSoundPlaying(int channel) {
  // 770 gives slot 3 and buffer 2; a negative channel gives a negative slot and error 7.
  const int slot = channel >> 8;
  if (slot < 0 || slot >= kSoundSlots) {
    SetError(7);
    return 0;
  }
  return SoundSlots && SoundSlots[slot].IsPlaying(channel & 255) ? 1 : 0;
}

void StopSound(int channel) {
  // A channel out of range is ignored without an error.
  if (channel < 0 || (channel >> 8) >= kSoundSlots || !SoundSlots) return;
  SoundSlots[channel >> 8].Stop(channel & 255);
}

void StopAllSounds() {
  if (!SoundSlots) return;
  // -1 is outside every slot's range, so Stop stops all of its buffers.
  for (int i = 0; i < kSoundSlots; ++i) SoundSlots[i].Stop(-1);
}

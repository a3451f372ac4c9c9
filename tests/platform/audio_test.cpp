// The mixer rendered into buffers without any device, and the audio layer on SDL's dummy
// driver (held, so that only the test moves its buffers).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/msgbox.h"

using namespace plat;

namespace {

constexpr uint32_t kControls = DSBCAPS_STATIC | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME;

WAVEFORMATEX Format(int channels, int rate, int bits) {
  WAVEFORMATEX f;
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = uint16_t(channels);
  f.nSamplesPerSec = uint32_t(rate);
  f.wBitsPerSample = uint16_t(bits);
  f.nBlockAlign = uint16_t(channels * bits / 8);
  f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
  return f;
}

std::string Samples16(const std::vector<int>& values) {
  std::string s;
  for (int v : values) {
    s += char(v & 0xFF);
    s += char((v >> 8) & 0xFF);
  }
  return s;
}

// 16-bit mono at the device rate.
std::vector<int> Sine(int frames, double hz, int rate, double amplitude) {
  std::vector<int> v;
  for (int i = 0; i < frames; ++i)
    v.push_back(int(std::lround(amplitude * std::sin(2 * M_PI * hz * i / rate))));
  return v;
}

std::vector<int> Ramp(int frames, int step) {
  std::vector<int> v;
  for (int i = 0; i < frames; ++i) v.push_back((i + 1) * step);
  return v;
}

// Writes the bytes through a lock of the whole buffer.
void Fill(AudioMixer& m, Hsoundbuffer b, const std::string& bytes) {
  void *p1, *p2;
  uint32_t n1, n2;
  ASSERT_EQ(m.Lock(b, uint32_t(bytes.size()), &p1, &n1, &p2, &n2), DS_OK);
  ASSERT_EQ(n1 + n2, bytes.size());
  std::memcpy(p1, bytes.data(), n1);
  if (n2) std::memcpy(p2, bytes.data() + n1, n2);
  ASSERT_EQ(m.Unlock(b, p1, n1, p2, n2), DS_OK);
}

Hsoundbuffer Make(AudioMixer& m, const WAVEFORMATEX& f, const std::string& bytes,
                  uint32_t flags = kControls) {
  DSBUFFERDESC d;
  d.dwFlags = flags;
  d.dwBufferBytes = uint32_t(bytes.size());
  d.lpwfxFormat = &f;
  Hsoundbuffer b = 0;
  EXPECT_EQ(m.CreateBuffer(&d, 1, &b), DS_OK);
  Fill(m, b, bytes);
  return b;
}

Hsoundbuffer MakeMono(AudioMixer& m, const std::vector<int>& values, uint32_t flags = kControls) {
  return Make(m, Format(1, kAudioRate, 16), Samples16(values), flags);
}

// Interleaved stereo frames mixed onto silence (or onto what `under` holds).
std::vector<int16_t> Render(AudioMixer& m, int frames, int16_t under = 0) {
  std::vector<int16_t> out(size_t(frames) * 2, under);
  m.Mix(out.data(), frames);
  return out;
}

uint32_t Status(AudioMixer& m, Hsoundbuffer b) {
  uint32_t s = 0xFF;
  EXPECT_EQ(m.GetStatus(b, &s), DS_OK);
  return s;
}

int ZeroCrossings(const std::vector<int16_t>& stereo, int channel) {
  int n = 0;
  for (size_t i = 2 + size_t(channel); i < stereo.size(); i += 2)
    if ((stereo[i - 2] < 0) != (stereo[i] < 0)) ++n;
  return n;
}

}  // namespace

TEST(AudioMixer, VolumeAndPanFollowTheDecibelCurves) {
  const std::vector<int> tone = Sine(200, 1000, kAudioRate, 10000);
  struct Case {
    int volume, pan;
    double left, right;  // gains
  } cases[] = {
      {0, 0, 1, 1},
      {0, -10000, 1, 0},
      {0, 10000, 0, 1},
      {-2000, 0, 0.1, 0.1},
      {-2000, -10000, 0.1, 0},
      {-2000, 10000, 0, 0.1},
      {0, 2000, 0.1, 1},          // the other side by the same curve
      {-602, -1204, 0.5, 0.125},  // about half, and a quarter of that
      {-10000, 0, 0, 0},          // silent
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "volume " << c.volume << " pan " << c.pan);
    AudioMixer m;
    Hsoundbuffer b = MakeMono(m, tone);
    ASSERT_EQ(m.SetVolume(b, c.volume), DS_OK);
    ASSERT_EQ(m.SetPan(b, c.pan), DS_OK);
    ASSERT_EQ(m.Play(b, 0), DS_OK);
    std::vector<int16_t> out = Render(m, 200);
    for (int i = 0; i < 200; ++i) {
      ASSERT_NEAR(out[2 * i], tone[i] * c.left, 1.5) << i;
      ASSERT_NEAR(out[2 * i + 1], tone[i] * c.right, 1.5) << i;
    }
  }
}

TEST(AudioMixer, OverlappingBuffersSumAndClipAt16Bits) {
  struct Case {
    int a, b, under, sum;
  } cases[] = {
      {20000, -5000, 0, 15000},
      {20000, 20000, 0, 32767},
      {-20000, -20000, 0, -32768},
      {30000, 10000, -20000, 20000},  // what the stream holds counts before the clip
      {1000, 2000, 3000, 6000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " + " << c.b << " over " << c.under);
    AudioMixer m;
    Hsoundbuffer a = MakeMono(m, std::vector<int>(50, c.a));
    Hsoundbuffer b = MakeMono(m, std::vector<int>(30, c.b));
    m.Play(a, 0);
    m.Play(b, 0);
    std::vector<int16_t> out = Render(m, 60, int16_t(c.under));
    EXPECT_EQ(out[0], c.sum);
    EXPECT_EQ(out[59], c.sum);        // frame 29: both
    EXPECT_EQ(out[60], std::clamp(c.a + c.under, -32768, 32767));  // frame 30: b has ended
    EXPECT_EQ(out[100], c.under);     // frame 50: both ended
  }
}

TEST(AudioMixer, EndsRewindLoopsWrapAndStopKeepsThePosition) {
  AudioMixer m;
  const std::vector<int> ramp = Ramp(100, 100);
  Hsoundbuffer b = MakeMono(m, ramp);

  m.Play(b, 0);
  EXPECT_EQ(Status(m, b), DSBSTATUS_PLAYING);
  std::vector<int16_t> out = Render(m, 150);
  EXPECT_EQ(out[2 * 99], ramp[99]);
  EXPECT_EQ(out[2 * 100], 0);
  EXPECT_EQ(Status(m, b), 0u);
  m.Play(b, 0);  // back at 0
  EXPECT_EQ(Render(m, 1)[0], ramp[0]);

  m.Stop(b);
  m.SetCurrentPosition(b, 0);
  m.Play(b, DSBPLAY_LOOPING);
  EXPECT_EQ(Status(m, b), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
  out = Render(m, 2530);  // 25 rounds and 30 frames, across mixing chunks
  EXPECT_EQ(out[2 * 100], ramp[0]);
  EXPECT_EQ(out[2 * 1299], ramp[99]);
  EXPECT_EQ(out[2 * 2500], ramp[0]);
  EXPECT_EQ(Status(m, b), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);

  m.Stop(b);
  EXPECT_EQ(Status(m, b), 0u);
  EXPECT_EQ(Render(m, 1)[0], 0);
  m.Play(b, 0);
  EXPECT_EQ(Render(m, 1)[0], ramp[30]);
}

TEST(AudioMixer, ConvertsFormatsAndRatesWithLinearInterpolation) {
  AudioMixer m;
  // 11025 Hz mono: every second frame lies between two of the file's.
  Hsoundbuffer b = Make(m, Format(1, 11025, 16), Samples16({0, 1000, 2000, -2000}));
  m.Play(b, 0);
  std::vector<int16_t> out = Render(m, 9);
  const int expected[] = {0, 500, 1000, 1500, 2000, 0, -2000, -2000, 0};
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(out[2 * i], expected[i]) << i;
    EXPECT_EQ(out[2 * i + 1], expected[i]) << i;
  }

  // 8-bit unsigned stereo at 44100 Hz: every second frame is kept.
  b = Make(m, Format(2, 44100, 8), std::string("\x00\xFF\x80\x40\x90\x70\xC0\x10", 8));
  m.Play(b, 0);
  out = Render(m, 3);
  EXPECT_EQ(out[0], -32768);
  EXPECT_EQ(out[1], 32512);
  EXPECT_EQ(out[2], 0x10 * 256);
  EXPECT_EQ(out[3], -0x10 * 256);
  EXPECT_EQ(out[4], 0);

  // An 8-bit mono 11025 Hz tone of 441 Hz keeps its pitch: 882 zero crossings a second.
  std::string tone;
  for (int i = 0; i < 11025; ++i)
    tone += char(uint8_t(128 + std::lround(100 * std::sin(2 * M_PI * 441 * (i + 0.5) / 11025))));
  b = Make(m, Format(1, 11025, 8), tone);
  m.Play(b, 0);
  out = Render(m, kAudioRate);
  EXPECT_NEAR(ZeroCrossings(out, 0), 882, 2);
  EXPECT_NEAR(ZeroCrossings(out, 1), 882, 2);
}

TEST(AudioMixer, BuffersWithoutControlsRefuseVolumeAndPan) {
  AudioMixer m;
  Hsoundbuffer plain = MakeMono(m, std::vector<int>(10, 4000), DSBCAPS_STATIC);
  EXPECT_EQ(m.SetVolume(plain, -2000), DSERR_CONTROLUNAVAIL);
  EXPECT_EQ(m.SetPan(plain, 10000), DSERR_CONTROLUNAVAIL);
  m.Play(plain, 0);
  std::vector<int16_t> out = Render(m, 1);
  EXPECT_EQ(out[0], 4000);  // full volume, centred
  EXPECT_EQ(out[1], 4000);

  Hsoundbuffer b = MakeMono(m, std::vector<int>(10, 4000));
  EXPECT_EQ(m.SetVolume(b, 1), DSERR_INVALIDPARAM);
  EXPECT_EQ(m.SetVolume(b, -10001), DSERR_INVALIDPARAM);
  EXPECT_EQ(m.SetPan(b, 10001), DSERR_INVALIDPARAM);
  EXPECT_EQ(m.SetPan(b, -10001), DSERR_INVALIDPARAM);
}

TEST(AudioMixer, DuplicatesShareSamplesWithTheirOwnPositionVolumeAndPan) {
  AudioMixer m;
  const std::vector<int> ramp = Ramp(100, 10);
  Hsoundbuffer a = MakeMono(m, ramp);
  m.SetVolume(a, -2000);
  Hsoundbuffer d = 0;
  ASSERT_EQ(m.DuplicateBuffer(a, 1, &d), DS_OK);
  EXPECT_EQ(m.SetPan(d, -10000), DS_OK);  // the duplicate has the controls too
  m.SetVolume(d, 0);

  m.Play(a, 0);
  Render(m, 10);
  m.Play(d, 0);
  std::vector<int16_t> out = Render(m, 1);
  EXPECT_EQ(out[0], ramp[10] / 10 + ramp[0]);
  EXPECT_EQ(out[1], ramp[10] / 10);  // the duplicate is left only

  // New bytes written through the original are heard from the duplicate.
  m.Stop(a);
  m.Stop(d);
  m.SetCurrentPosition(d, 0);
  Fill(m, a, Samples16(std::vector<int>(100, -3000)));
  m.Play(d, 0);
  EXPECT_EQ(Render(m, 1)[0], -3000);
  // The samples live on with the duplicate.
  ASSERT_EQ(m.ReleaseBuffer(a), DS_OK);
  EXPECT_EQ(Render(m, 1)[0], -3000);
  EXPECT_EQ(m.Play(a, 0), DSERR_INVALIDPARAM);
}

TEST(AudioMixer, RefusesFormatsSizesAndStaleHandles) {
  AudioMixer m;
  struct Case {
    const char* what;
    WAVEFORMATEX format;
    uint32_t bytes;
    Hresult result;
  } cases[] = {
      {"16-bit stereo", Format(2, 44100, 16), 400, DS_OK},
      {"8-bit mono, lowest rate", Format(1, 100, 8), 4, DS_OK},
      {"24-bit", Format(1, 22050, 24), 300, DSERR_BADFORMAT},
      {"6 channels", Format(6, 22050, 16), 1200, DSERR_BADFORMAT},
      {"6 channels told as 2", [] { auto f = Format(2, 22050, 16); f.nBlockAlign = 12; f.nAvgBytesPerSec = 22050 * 12; return f; }(), 1200, DSERR_BADFORMAT},
      {"not PCM", [] { auto f = Format(1, 22050, 16); f.wFormatTag = 3; return f; }(), 100, DSERR_BADFORMAT},
      {"rate 99", Format(1, 99, 8), 100, DSERR_BADFORMAT},
      {"rate 0", Format(1, 0, 8), 100, DSERR_BADFORMAT},
      {"wrong average", [] { auto f = Format(1, 22050, 16); f.nAvgBytesPerSec = 1; return f; }(), 100, DSERR_BADFORMAT},
      {"3 bytes", Format(1, 22050, 8), 3, DSERR_INVALIDPARAM},
      {"beyond the largest", Format(1, 22050, 8), DSBSIZE_MAX + 1, DSERR_INVALIDPARAM},
      {"too many device frames", Format(1, 100, 8), DSBSIZE_MAX, DSERR_OUTOFMEMORY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DSBUFFERDESC d;
    d.dwFlags = kControls;
    d.dwBufferBytes = c.bytes;
    d.lpwfxFormat = &c.format;
    Hsoundbuffer b = -1;
    EXPECT_EQ(m.CreateBuffer(&d, 1, &b), c.result);
    EXPECT_EQ(b != 0, c.result == DS_OK);
  }

  DSBUFFERDESC d;
  d.dwSize = 20;
  WAVEFORMATEX f = Format(1, 22050, 16);
  d.lpwfxFormat = &f;
  d.dwBufferBytes = 100;
  Hsoundbuffer b = 0;
  EXPECT_EQ(m.CreateBuffer(&d, 1, &b), DSERR_INVALIDPARAM);

  // The primary buffer takes the device format only.
  DSBUFFERDESC p;
  p.dwFlags = DSBCAPS_PRIMARYBUFFER;
  Hsoundbuffer primary = 0;
  ASSERT_EQ(m.CreateBuffer(&p, 1, &primary), DS_OK);
  EXPECT_EQ(m.SetFormat(primary, &(f = Format(2, 22050, 16))), DS_OK);
  EXPECT_EQ(m.SetFormat(primary, &(f = Format(2, 44100, 16))), DSERR_BADFORMAT);
  EXPECT_EQ(m.Play(primary, 0), DSERR_INVALIDPARAM);
  p.dwBufferBytes = 100;
  EXPECT_EQ(m.CreateBuffer(&p, 1, &b), DSERR_INVALIDPARAM);

  // Released, unknown and zero handles do nothing.
  Hsoundbuffer gone = MakeMono(m, {1, 2, 3});
  EXPECT_EQ(m.SetFormat(gone, &f), DSERR_INVALIDPARAM);
  ASSERT_EQ(m.ReleaseBuffer(gone), DS_OK);
  void *p1, *p2;
  uint32_t n1, n2, status;
  for (Hsoundbuffer h : {gone, Hsoundbuffer(0), Hsoundbuffer(9999)}) {
    EXPECT_EQ(m.Play(h, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(m.Stop(h), DSERR_INVALIDPARAM);
    EXPECT_EQ(m.GetStatus(h, &status), DSERR_INVALIDPARAM);
    EXPECT_EQ(m.SetVolume(h, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(m.SetPan(h, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(m.SetCurrentPosition(h, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(m.Lock(h, 2, &p1, &n1, &p2, &n2), DSERR_INVALIDPARAM);
    EXPECT_EQ(m.DuplicateBuffer(h, 1, &b), DSERR_INVALIDPARAM);
    EXPECT_EQ(m.ReleaseBuffer(h), DSERR_INVALIDPARAM);
  }
}

TEST(AudioMixer, LocksWrapFromTheWriteCursor) {
  AudioMixer m;
  Hsoundbuffer b = MakeMono(m, Ramp(8, 1));  // 16 bytes
  ASSERT_EQ(m.SetCurrentPosition(b, 7), DS_OK);  // inside frame 3
  void *p1, *p2;
  uint32_t n1, n2;
  ASSERT_EQ(m.Lock(b, 16, &p1, &n1, &p2, &n2), DS_OK);
  EXPECT_EQ(n1, 10u);
  EXPECT_EQ(n2, 6u);
  EXPECT_EQ(static_cast<uint8_t*>(p1) - static_cast<uint8_t*>(p2), 6);
  EXPECT_EQ(*static_cast<uint8_t*>(p1), 4);  // frame 3 holds 4
  EXPECT_EQ(m.Unlock(b, p2, n1, p2, n2 + 20), DSERR_INVALIDPARAM);
  EXPECT_EQ(m.Unlock(b, static_cast<uint8_t*>(p1) + 1, n1, p2, n2), DSERR_INVALIDPARAM);
  EXPECT_EQ(m.Unlock(b, p1, n1, p2, n2), DS_OK);

  ASSERT_EQ(m.SetCurrentPosition(b, 0), DS_OK);
  ASSERT_EQ(m.Lock(b, 4, &p1, &n1, &p2, &n2), DS_OK);
  EXPECT_EQ(n1, 4u);
  EXPECT_EQ(p2, nullptr);
  EXPECT_EQ(n2, 0u);
  EXPECT_EQ(m.Lock(b, 17, &p1, &n1, &p2, &n2), DSERR_INVALIDPARAM);
  EXPECT_EQ(m.Lock(b, 0, &p1, &n1, &p2, &n2), DSERR_INVALIDPARAM);
  EXPECT_EQ(m.SetCurrentPosition(b, 16), DSERR_INVALIDPARAM);
}

// The layer's own device on SDL's dummy driver.
class AudioDevice : public ::testing::Test {
 protected:
  void SetUp() override { HoldAudioOutput(true); }
  void TearDown() override { HoldAudioOutput(false); }
};

TEST_F(AudioDevice, DirectSoundOnTheSharedDevice) {
  Hsound ds = 0;
  ASSERT_EQ(DirectSoundCreate(&ds), DS_OK);
  ASSERT_NE(ds, 0);
  EXPECT_EQ(SetSoundCooperativeLevel(ds, 0, DSSCL_PRIORITY), DS_OK);
  EXPECT_EQ(SetSoundCooperativeLevel(ds, 0, 9), DSERR_INVALIDPARAM);
  DSCAPS caps;
  ASSERT_EQ(GetSoundCaps(ds, &caps), DS_OK);
  EXPECT_EQ(caps.dwMaxSecondarySampleRate, DSBFREQUENCY_MAX);
  caps.dwSize = 20;
  EXPECT_EQ(GetSoundCaps(ds, &caps), DSERR_INVALIDPARAM);

  WAVEFORMATEX f = Format(1, kAudioRate, 16);
  DSBUFFERDESC d;
  d.dwFlags = kControls;
  d.dwBufferBytes = 2000;
  d.lpwfxFormat = &f;
  Hsoundbuffer b = 0, dup = 0;
  ASSERT_EQ(CreateSoundBuffer(ds, &d, &b), DS_OK);
  ASSERT_EQ(DuplicateSoundBuffer(ds, b, &dup), DS_OK);
  void *p1, *p2;
  uint32_t n1, n2;
  ASSERT_EQ(LockSoundBuffer(b, 2000, &p1, &n1, &p2, &n2), DS_OK);
  std::string bytes = Samples16(std::vector<int>(1000, 1200));
  std::memcpy(p1, bytes.data(), n1);
  ASSERT_EQ(UnlockSoundBuffer(b, p1, n1, p2, n2), DS_OK);
  ASSERT_EQ(SetSoundBufferVolume(b, 0), DS_OK);
  ASSERT_EQ(SetSoundBufferPan(dup, 10000), DS_OK);
  ASSERT_EQ(PlaySoundBuffer(b, 0), DS_OK);
  ASSERT_EQ(PlaySoundBuffer(dup, DSBPLAY_LOOPING), DS_OK);
  std::vector<int16_t> out(200);
  RenderSounds(out.data(), 100);
  EXPECT_EQ(out[0], 1200);
  EXPECT_EQ(out[1], 2400);
  uint32_t status = 0;
  ASSERT_EQ(GetSoundBufferStatus(dup, &status), DS_OK);
  EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
  EXPECT_EQ(StopSoundBuffer(dup), DS_OK);
  EXPECT_EQ(SetSoundBufferPosition(dup, 0), DS_OK);

  // Releasing the interface releases its buffers.
  ReleaseDirectSound(ds);
  EXPECT_EQ(GetSoundBufferStatus(b, &status), DSERR_INVALIDPARAM);
  EXPECT_EQ(ReleaseSoundBuffer(dup), DSERR_INVALIDPARAM);
  EXPECT_EQ(CreateSoundBuffer(ds, &d, &b), DSERR_INVALIDPARAM);
  EXPECT_EQ(b, 0);
  ReleaseDirectSound(ds);  // a second release does nothing
}

TEST_F(AudioDevice, MessageBeepIsAShortTone) {
  MessageBeep(MB_ICONWARNING);
  std::vector<int16_t> out(2 * kAudioRate / 5);  // 200 ms
  RenderSounds(out.data(), kAudioRate / 5);
  int loud = 0;
  for (int16_t s : out) loud += std::abs(s) > 4000;
  EXPECT_GT(loud, 1000);
  // 880 Hz for 150 ms: 264 zero crossings, then silence.
  EXPECT_NEAR(ZeroCrossings(out, 0), 264, 3);
  EXPECT_EQ(out[out.size() - 2], 0);
  // A second beep starts it again.
  MessageBeep(MB_OK);
  RenderSounds(out.data(), kAudioRate / 5);
  EXPECT_NEAR(ZeroCrossings(out, 1), 264, 3);
}

// The mixer rendered into buffers without any device, and the audio layer on SDL's dummy
// driver (held, so that only the test moves its buffers).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/msgbox.h"
#include "tests/support/le_bytes.h"

using namespace plat;
using lebytes::Put16;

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

TEST(AudioMixer, ConvertsFormatsAtTheDeviceRateSampleForSample) {
  AudioMixer m;
  // 8-bit unsigned stereo and 16-bit mono, at 22050 Hz: no filter, every sample as it is.
  Hsoundbuffer b = Make(m, Format(2, 22050, 8), std::string("\x00\xFF\x80\x40\x90\x70", 6));
  m.Play(b, 0);
  std::vector<int16_t> out = Render(m, 4);
  const int stereo[] = {-32768, 32512, 0, -64 * 256, 16 * 256, -16 * 256, 0, 0};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(out[i], stereo[i]) << i;
  b = Make(m, Format(1, 22050, 16), Samples16({5, -300, 32767}));
  m.Play(b, 0);
  out = Render(m, 3);
  EXPECT_EQ(out, (std::vector<int16_t>{5, 5, -300, -300, 32767, 32767}));
}

namespace {

// A sine of one channel, 16-bit mono.
std::string SineBytes(int frames, double hz, int rate, double amplitude) {
  return Samples16(Sine(frames, hz, rate, amplitude));
}

// Root mean square of the left side's frames from..to.
double Rms(const std::vector<int16_t>& stereo, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += double(stereo[2 * i]) * stereo[2 * i];
  return std::sqrt(sum / double(to - from));
}

// Amplitude of the left side at hz (Goertzel), over frames from..to.
double ToneLevel(const std::vector<int16_t>& stereo, size_t from, size_t to, double hz) {
  const double w = 2 * M_PI * hz / kAudioRate;
  double s1 = 0, s2 = 0;
  for (size_t i = from; i < to; ++i) {
    const double s0 = stereo[2 * i] + 2 * std::cos(w) * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double power = s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2;
  return 2 * std::sqrt(std::max(power, 0.0)) / double(to - from);
}

}  // namespace

TEST(AudioMixer, OtherRatesAreResampledBandLimited) {
  struct Case {
    const char* what;
    int rate;
    double hz;      // the tone in the file
    double heard;   // its amplitude after conversion (of 10000)
    double alias;   // a frequency that must stay silent, the alias or image of the tone (or 0)
  } cases[] = {
      // Above the device's 11025 Hz: filtered out, not folded down.
      {"15 kHz at 44100 Hz", 44100, 15000, 0, 7050},
      {"14 kHz at 48000 Hz", 48000, 14000, 0, 8050},
      // Below it: heard at its level.
      {"5 kHz at 44100 Hz", 44100, 5000, 10000, 0},
      {"6 kHz at 48000 Hz", 48000, 6000, 10000, 0},
      // Up from 11025 Hz and 8000 Hz: the image mirrored at the source's half rate is not heard.
      {"3 kHz at 11025 Hz", 11025, 3000, 10000, 8025},
      {"1 kHz at 8000 Hz", 8000, 1000, 10000, 7000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AudioMixer m;
    Hsoundbuffer b = Make(m, Format(1, c.rate, 16), SineBytes(c.rate, c.hz, c.rate, 10000));
    m.Play(b, 0);
    std::vector<int16_t> out = Render(m, kAudioRate);
    const size_t from = 2000, to = kAudioRate - 2000;  // away from the ends
    if (c.heard > 0) {
      EXPECT_NEAR(ToneLevel(out, from, to, c.hz), c.heard, c.heard * 0.02);
      EXPECT_NEAR(Rms(out, from, to), c.heard / std::sqrt(2.0), c.heard * 0.02);
    } else {
      EXPECT_LT(Rms(out, from, to), 30);
    }
    if (c.alias > 0) {
      EXPECT_LT(ToneLevel(out, from, to, c.alias), 30);
    }
    EXPECT_EQ(out[2 * 100], out[2 * 100 + 1]);  // mono on both sides
  }
}

TEST(AudioMixer, ResampledBuffersKeepTheirPitchLengthAndLoops) {
  // An 8-bit mono 11025 Hz tone of 441 Hz keeps its pitch: 882 zero crossings a second.
  AudioMixer m;
  std::string tone;
  for (int i = 0; i < 11025; ++i)
    tone += char(uint8_t(128 + std::lround(100 * std::sin(2 * M_PI * 441 * (i + 0.5) / 11025))));
  Hsoundbuffer b = Make(m, Format(1, 11025, 8), tone);
  m.Play(b, 0);
  std::vector<int16_t> out = Render(m, kAudioRate);
  EXPECT_NEAR(ZeroCrossings(out, 0), 882, 2);
  EXPECT_NEAR(ZeroCrossings(out, 1), 882, 2);

  // A buffer plays as many device frames as its own frames last, then ends; the very short and
  // the lowest rate too.
  struct Length {
    int rate, channels, frames;
    int64_t device;
  } lengths[] = {
      {11025, 1, 1000, 2000}, {44100, 2, 1001, 501}, {48000, 1, 4800, 2205},
      {100, 1, 4, 882},       {200000, 2, 2000, 221},
  };
  for (const Length& l : lengths) {
    SCOPED_TRACE(testing::Message() << l.rate << " Hz, " << l.frames << " frames");
    std::string bytes;
    for (int i = 0; i < l.frames * l.channels; ++i) Put16(bytes, 12000);
    Hsoundbuffer d = Make(m, Format(l.channels, l.rate, 16), bytes);
    m.Play(d, 0);
    out = Render(m, int(l.device) - 1);
    EXPECT_EQ(Status(m, d), DSBSTATUS_PLAYING);
    EXPECT_GT(Rms(out, out.size() / 4, out.size() / 2), 6000);  // the constant is heard
    Render(m, 1);
    EXPECT_EQ(Status(m, d), 0u);
  }

  // Looping, the filter runs across the wrap: 441 Hz over 25 whole periods at 11025 Hz keeps
  // going without a step at the join.
  Hsoundbuffer loop = Make(m, Format(1, 11025, 16), SineBytes(625, 441, 11025, 10000));
  m.Play(loop, DSBPLAY_LOOPING);
  out = Render(m, 5000);
  int largestStep = 0;
  for (size_t i = 100; i < out.size() / 2; ++i)  // past the filter's start, over three joins
    largestStep = std::max(largestStep, std::abs(out[2 * i] - out[2 * i - 2]));
  EXPECT_LT(largestStep, 1400);  // the steepest step of the tone itself is 2 pi 441 / 22050
  EXPECT_NEAR(ZeroCrossings(out, 0), 882 * 5000 / kAudioRate, 2);
  // Rewound and played once, it ends after one round.
  m.Stop(loop);
  m.SetCurrentPosition(loop, 0);
  m.Play(loop, 0);
  out = Render(m, 1250);
  EXPECT_EQ(Status(m, loop), 0u);
  EXPECT_GT(Rms(out, 100, 1100), 6000);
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

namespace {

// A streaming source of one value that gives frames frames and then says it has ended; one of
// -1 frames never ends and gives nothing (a decoder that is behind).
struct CountedSource {
  int frames;
  int16_t value;
};
int GiveCounted(int16_t* out, int frames, void* user) {
  auto* s = static_cast<CountedSource*>(user);
  if (s->frames < 0) return 0;
  if (s->frames == 0) return -1;
  const int n = std::min(frames, s->frames);
  std::fill(out, out + 2 * n, s->value);
  s->frames -= n;
  return n;
}

}  // namespace

TEST_F(AudioDevice, StreamsAddUpAndRenderingTellsWhatTheyGave) {
  CountedSource a{1500, 100}, b{300, 20}, behind{-1, 0};
  std::vector<int16_t> out(2 * 2000);
  EXPECT_EQ(RenderSounds(out.data(), 10), 0);  // no sources
  AddAudioStream(GiveCounted, &a);
  AddAudioStream(GiveCounted, &b);
  EXPECT_EQ(RenderSounds(out.data(), 1000), 1000);
  EXPECT_EQ(out[2 * 299 + 1], 120);
  EXPECT_EQ(out[2 * 300], 100);
  EXPECT_EQ(RenderSounds(out.data(), 2000), 500);  // the last of a; b has ended
  EXPECT_EQ(out[2 * 499], 100);
  EXPECT_EQ(out[2 * 500], 0);
  EXPECT_EQ(RenderSounds(out.data(), 10), -1);  // every source has ended
  AddAudioStream(GiveCounted, &behind);
  EXPECT_EQ(RenderSounds(out.data(), 10), 0);  // one may still give
  RemoveAudioStream(&behind);
  RemoveAudioStream(&a);
  EXPECT_EQ(RenderSounds(out.data(), 10), -1);
  RemoveAudioStream(&b);
  EXPECT_EQ(RenderSounds(out.data(), 10), 0);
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

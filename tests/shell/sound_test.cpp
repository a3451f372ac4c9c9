// Sound slots and commands on SDL's dummy audio driver. The device's output is held, so the
// buffers move only when a test renders them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/error_state.h"
#include "files/file_stream.h"
#include "files/pack_resolver.h"
#include "files/pack_writer.h"
#include "shell/sound.h"
#include "tests/files/files_test_util.h"
#include "tests/shell/shell_fixture.h"
#include "tests/shell/wav_fixture.h"
#include "tests/support/process_stats.h"

using namespace shelltest;
using filestest::MemBlock;
using filestest::WriteBytes;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Stereo frames of what plays now.
std::vector<int16_t> Render(int frames) {
  std::vector<int16_t> out(size_t(frames) * 2);
  plat::RenderSounds(out.data(), frames);
  return out;
}

class SoundTest : public ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    plat::HoldAudioOutput(true);
    CreateSound(0, 0);
    ASSERT_NE(SoundDevicePointer->interface, 0) << "the dummy driver opens";
  }
  void TearDown() override {
    ShellFixture::TearDown();
    plat::HoldAudioOutput(false);
  }
  // A file of the test's folder, loaded into the slot; the error code of the load.
  int Load(const std::string& bytes, uint32_t slot, int buffers = 1) {
    WriteBytes(dir_ + "/sound.wav", bytes);
    LoadSound(RtString("sound.wav"), slot, buffers);
    return GetErrorCode();
  }
};

}  // namespace

TEST_F(SoundTest, BuffersTakeTurnsAndAFullSlotRestartsTheNextOne) {
  struct Case {
    int buffers;
    int count;
    std::vector<int> plays;  // channels of five plays of slot 7
  } cases[] = {
      {1, 1, {1792, -1, -1, -1, -1}},  // a single playing buffer is not restarted
      {0, 1, {1792, -1, -1, -1, -1}},
      {2, 2, {1792, 1793, 1792, 1793, 1792}},
      {4, 4, {1792, 1793, 1794, 1795, 1792}},
      {9, 4, {1792, 1793, 1794, 1795, 1792}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.buffers);
    ASSERT_EQ(Load(FlatWav(2000, 1000), 7, c.buffers), 0);
    EXPECT_EQ(SoundSlots[7].count, c.count);
    std::vector<int> plays;
    for (int i = 0; i < 5; ++i) {
      plays.push_back(PlaySound(7, 0, 1));
      Render(10);
    }
    EXPECT_EQ(plays, c.plays);
    EXPECT_EQ(GetErrorCode(), 0);
    // Every buffer plays: as many copies as buffers are heard at once, the restarted one from
    // its start, the others 10 frames further each.
    for (int b = 0; b < c.count; ++b) EXPECT_EQ(IsSoundPlaying(1792 + b), 1) << b;
    EXPECT_EQ(Render(1)[0], 1000 * c.count);
  }
  // A single buffer goes on where it was.
  std::string ramp;
  for (int i = 0; i < 100; ++i) Put16(ramp, uint32_t(i * 10));
  ASSERT_EQ(Load(PcmWav(1, 22050, 16, ramp), 7), 0);
  EXPECT_EQ(PlaySound(7, 0, 1), 1792);
  Render(10);
  EXPECT_EQ(PlaySound(7, 0, 1), -1);
  EXPECT_EQ(Render(1)[0], 100);
}

TEST_F(SoundTest, StopIsPlayingAndTheEndOfASound) {
  ASSERT_EQ(Load(FlatWav(100, 500), 7, 2), 0);
  EXPECT_EQ(PlaySound(7, 0, 1), 1792);
  EXPECT_EQ(PlaySound(7, 0, 1), 1793);
  EXPECT_EQ(IsSoundPlaying(1794), 0);  // no such buffer: not playing, no error
  EXPECT_EQ(GetErrorCode(), 0);

  StopSound(1792);
  EXPECT_EQ(IsSoundPlaying(1792), 0);
  EXPECT_EQ(IsSoundPlaying(1793), 1);
  StopSound(1792 + 255);  // not one of its buffers: all of them
  EXPECT_EQ(IsSoundPlaying(1793), 0);
  EXPECT_EQ(Render(1)[0], 0);

  // The buffer that played last goes first while idle; a sound ends by itself.
  EXPECT_EQ(PlaySound(7, 0, 1), 1793);
  Render(99);
  EXPECT_EQ(IsSoundPlaying(1793), 1);
  Render(1);
  EXPECT_EQ(IsSoundPlaying(1793), 0);

  PlaySound(7, 0, 1);
  PlaySound(7, 0, 1);
  StopAllSounds();
  EXPECT_EQ(IsSoundPlaying(1792) + IsSoundPlaying(1793), 0);

  // Channels of slots outside the table.
  StopSound(-5);
  StopSound(4096 * 256);
  for (int channel : {-1, 4096 * 256, std::numeric_limits<int>::min()}) {
    ClearError();
    EXPECT_EQ(IsSoundPlaying(channel), 0);
    EXPECT_EQ(GetErrorCode(), 7) << channel;
  }
}

TEST_F(SoundTest, SlotNumbersAndFreeSlots) {
  EXPECT_EQ(FindFreeSoundSlot(), 4095);
  ASSERT_EQ(Load(FlatWav(100, 500), 4095), 0);
  EXPECT_EQ(FindFreeSoundSlot(), 4094);

  ClearError();
  EXPECT_EQ(PlaySound(4096, 0, 1), 0);
  EXPECT_EQ(GetErrorCode(), 7);
  EXPECT_EQ(Load(FlatWav(100, 500), 4096), 7);
  EXPECT_EQ(Load(FlatWav(100, 500), uint32_t(-1)), 7);
  EXPECT_EQ(FindFreeSoundSlot(), 4094);  // nothing was loaded
  EXPECT_EQ(GetErrorCode(), 0);

  // PlaySound sets no error for an empty slot and keeps the one that was set.
  SetError(3);
  EXPECT_EQ(PlaySound(12, 0, 1), -1);
  EXPECT_EQ(GetErrorCode(), 3);

  // A failed load empties the slot it was meant for.
  EXPECT_EQ(Load("not a wav", 4095), 3);
  EXPECT_EQ(SoundSlots[4095].count, 0);
  EXPECT_EQ(PlaySound(4095, 0, 1), -1);
  EXPECT_EQ(FindFreeSoundSlot(), 4095);

  for (int i = 0; i < kSoundSlots; ++i) SoundSlots[i].count = 1;
  EXPECT_EQ(FindFreeSoundSlot(), -1);
  EXPECT_EQ(GetErrorCode(), 7);
  for (int i = 0; i < kSoundSlots; ++i) SoundSlots[i].count = 0;
}

TEST_F(SoundTest, PlaySoundTurnsPanAndVolumeIntoTheDeviceRanges) {
  struct Case {
    double pan, volume;
    double left, right;  // gains heard
  } cases[] = {
      {0, 1, 1, 1},
      {2.0, 1, 0, 1},        // fully right
      {-1, 1, 1, 0},
      {0.5, 1, 0.00316, 1},  // -5000 on the left
      {0, 1.5, 1, 1},        // at most 100
      {0, 0.5, 0.5, 0.5},    // 50: -602
      {0, 0.1, 0.1, 0.1},    // 10: -2000
      {0, -1, 0, 0},         // silent
      {kNaN, 1, 1, 1},       // NaN counts as 0
      {0, kNaN, 0, 0},
      {kInf, kInf, 0, 1},
      {-kInf, 1, 1, 0},
      {0, -kInf, 0, 0},
  };
  ASSERT_EQ(Load(FlatWav(100, 10000), 3), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "pan " << c.pan << " volume " << c.volume);
    StopSound(3 * 256);
    ASSERT_EQ(PlaySound(3, c.pan, c.volume), 768);
    std::vector<int16_t> out = Render(1);
    EXPECT_NEAR(out[0], 10000 * c.left, 2);
    EXPECT_NEAR(out[1], 10000 * c.right, 2);
  }
}

TEST_F(SoundTest, WavFilesThatLoadFromDiskAndFromMemory) {
  const std::string tone = Samples16({3000, 3000, 3000, 3000});
  struct Case {
    const char* what;
    std::string file;
    int left, right;  // the frame heard at `at`, within `slack` for a file of another rate
    int at = 0, slack = 0;
  } cases[] = {
      {"plain", FlatWav(10, -1234), -1234, -1234},
      {"a list before fmt, a fact between fmt and data",
       Riff(Chunk("LIST", "INFOabcd") + Chunk("fmt ", FmtBody(1, 22050, 16)) +
            Chunk("fact", std::string("\x04\0\0\0", 4)) + Chunk("data", tone)),
       3000, 3000},
      {"fmt of 18 bytes", Riff(Chunk("fmt ", FmtBody(1, 22050, 16, -1, 2)) + Chunk("data", tone)),
       3000, 3000},
      {"an odd chunk without a pad byte",
       Riff(Chunk("junk", "abc") + Chunk("fmt ", FmtBody(1, 22050, 16)) + Chunk("data", tone)),
       3000, 3000},
      {"8-bit stereo 11025 Hz",
       PcmWav(2, 11025, 8, std::string("\xC0\x40\xC0\x40\xC0\x40", 6)), 64 * 256, -64 * 256, 0, 2},
      {"16-bit stereo 44100 Hz", [] {
         std::string samples;
         for (int i = 0; i < 200; ++i) samples += Samples16({1000, -2000});
         return PcmWav(2, 44100, 16, samples);
       }(),
       1000, -2000, 50, 20},
      {"data running past the RIFF size", [&] {
         std::string f = FlatWav(10, 777);
         f[4] = 8;
         return f;
       }(),
       777, 777},
      {"0 channels, read as mono",
       Riff(Chunk("fmt ", FmtBody(0, 22050, 16, 2)) + Chunk("data", tone)), 3000, 3000},
      {"a fmt chunk of 14 bytes, read as 16",
       Riff(Chunk("fmt ", FmtBody(1, 22050, 16), 14) + Chunk("data", tone)), 3000, 3000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Load(c.file, 1, 2), 0);
    EXPECT_EQ(SoundSlots[1].count, 2);
    EXPECT_EQ(PlaySound(1, 0, 1), 256);
    std::vector<int16_t> disk = Render(c.at + 1);
    EXPECT_NEAR(disk[2 * size_t(c.at)], c.left, c.slack);
    EXPECT_NEAR(disk[2 * size_t(c.at) + 1], c.right, c.slack);
    StopAllSounds();

    MemBlock block(c.file);
    ASSERT_TRUE(SoundSlots[1].Load(SoundDevicePointer, block.name(), 1));
    EXPECT_EQ(PlaySound(1, 0, 1), 256);
    EXPECT_EQ(Render(c.at + 1), disk);
    StopAllSounds();
  }
}

TEST_F(SoundTest, BadWavFilesFailWithoutReadingOutsideThem) {
  const std::string fmt = Chunk("fmt ", FmtBody(1, 22050, 16));
  const std::string data = Chunk("data", Samples16({1, 2, 3, 4}));
  const std::string good = Riff(fmt + data);
  struct Case {
    const char* what;
    std::string file;
  } cases[] = {
      {"empty", ""},
      {"truncated header", good.substr(0, 10)},
      {"not WAVE", std::string("RIFF\x10\0\0\0AVI ", 12) + fmt + data},
      {"not RIFF", "RIFX" + good.substr(4)},
      {"no fmt chunk", Riff(data)},
      {"only data before fmt", Riff(data + fmt)},
      {"no data chunk", Riff(fmt)},
      {"data header cut short", Riff(fmt + std::string("data\x08\0", 6))},
      {"fmt header cut short", good.substr(0, 16)},
      {"fmt of 14 bytes, its 16 running into the data header",
       Riff(Chunk("fmt ", FmtBody(1, 22050, 16).substr(0, 14)) + data)},
      {"fmt of 14 bytes at the end", Riff(Chunk("fmt ", FmtBody(1, 22050, 16).substr(0, 14)))},
      {"fmt running past the end", Riff(Chunk("fmt ", FmtBody(1, 22050, 16), 4000))},
      {"fmt rest running past the end", Riff(Chunk("fmt ", FmtBody(1, 22050, 16), 40) + data)},
      {"a chunk before fmt running past the end", Riff(Chunk("LIST", "abcd", 0xFFFFFFF0) + fmt + data)},
      {"data of 4 GB", Riff(fmt + Chunk("data", Samples16({1, 2}), 0xFFFFFFFF))},
      {"data beyond the largest buffer", Riff(fmt + Chunk("data", Samples16({1, 2}), 0x10000000))},
      {"data header at the end", Riff(fmt + Chunk("data", "", 8))},
      {"an odd chunk with a pad byte",
       Riff(Chunk("junk", std::string("abc\0", 4), 3) + fmt + data)},
      {"block align 0", Riff(Chunk("fmt ", FmtBody(1, 22050, 16, 0)) + data)},
      {"24-bit", Riff(Chunk("fmt ", FmtBody(1, 22050, 24)) + Chunk("data", std::string(12, 'x')))},
      {"32-bit", Riff(Chunk("fmt ", FmtBody(1, 22050, 32)) + data)},
      {"6 channels", Riff(Chunk("fmt ", FmtBody(6, 22050, 16)) + Chunk("data", std::string(24, 'x')))},
      {"rate 0", Riff(Chunk("fmt ", FmtBody(1, 0, 16)) + data)},
      {"no samples", Riff(fmt + Chunk("data", ""))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Load(good, 9, 3), 0);
    EXPECT_EQ(Load(c.file, 9, 3), 3);
    EXPECT_EQ(SoundSlots[9].count, 0);
    EXPECT_EQ(PlaySound(9, 0, 1), -1);
    // From a block of exactly the file's bytes (ASan watches its ends).
    MemBlock block(c.file);
    EXPECT_FALSE(SoundSlots[9].Load(SoundDevicePointer, block.name(), 1));
    EXPECT_EQ(SoundSlots[9].count, 0);
  }
}

TEST_F(SoundTest, ABlockThatEndsInsideItsSamplesLoadsWhatItHolds) {
  const std::string fmt = Chunk("fmt ", FmtBody(1, 22050, 16));
  struct Case {
    const char* what;
    std::string file;
    std::vector<int> held;  // the samples there
    int frames;             // the buffer's frames, as the data chunk says
  } cases[] = {
      {"1000 bytes said, 8 there", Riff(fmt + Chunk("data", Samples16({100, 200, 300, 400}), 1000)),
       {100, 200, 300, 400}, 500},
      {"cut short by one byte",
       Riff(fmt + Chunk("data", Samples16({-5, -6, -7, -8}))).substr(0, 51), {-5, -6, -7}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Load(c.file, 4), 3);  // on disk the samples must all be there
    EXPECT_EQ(SoundSlots[4].count, 0);
    MemBlock block(c.file);
    ASSERT_TRUE(SoundSlots[4].Load(SoundDevicePointer, block.name(), 1));
    ASSERT_EQ(PlaySound(4, 0, 1), 1024);
    std::vector<int16_t> out = Render(c.frames - 1);
    for (int i = 0; i < c.frames - 1; ++i) {
      const int expected = i < int(c.held.size()) ? c.held[size_t(i)] : 0;  // silence after them
      ASSERT_EQ(out[2 * size_t(i)], expected) << i;
    }
    EXPECT_EQ(IsSoundPlaying(1024), 1);
    Render(1);
    EXPECT_EQ(IsSoundPlaying(1024), 0);
  }
}


TEST_F(SoundTest, ASoundTakesTheMemoryOfItsOwnSamples) {
  struct Case {
    const char* what;
    int channels, rate, bits, frames;
  } cases[] = {
      {"8-bit mono 100 Hz, 304 KB", 1, 100, 8, 304000},  // 268 MB at the device rate
      {"16-bit mono 22050 Hz, 16 MB", 1, 22050, 16, 8 << 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int64_t samples = int64_t(c.frames) * c.channels * c.bits / 8;
    const int64_t converted = (int64_t(c.frames) * 22050 + c.rate - 1) / c.rate * 4;
    WriteBytes(dir_ + "/big.wav",
               PcmWav(c.channels, c.rate, c.bits, std::string(size_t(samples), '\x01')));
    ASSERT_TRUE(testsupport::ResetPeakMemory());
    const int64_t before = testsupport::StatusBytes("VmRSS:");
    LoadSound(RtString("big.wav"), 6, 4);
    ASSERT_EQ(GetErrorCode(), 0);
    const int64_t grown = testsupport::StatusBytes("VmHWM:") - before;
    EXPECT_LT(grown, converted * 13 / 10);
    EXPECT_LT(grown, samples * 13 / 10 + (4 << 20));  // its own bytes, and a little more
    ASSERT_EQ(PlaySound(6, 0, 1), 6 * 256);
    EXPECT_EQ(Render(2)[2], c.bits == 8 ? (1 - 128) * 256 : 0x0101);
    SoundSlots[6].Free();
  }
}

TEST_F(SoundTest, NamesFromThePackAndNamesThatOpenNothing) {
  const std::string wav = FlatWav(50, 4321);
  std::string packed = "base";
  std::string error;
  ASSERT_TRUE(AppendPack(packed, {{"BEEP.WAV", wav}}, false, &error)) << error;
  WriteBytes(dir_ + "/packed", packed);
  CreatePackResolvers();
  SetPackFiles(RtString((dir_ + "/packed").c_str()), RtString((dir_ + "/packed").c_str()));

  LoadSound(RtString("Media/beep.wav"), 2, 1);  // only in the pack: a registered block
  EXPECT_EQ(GetErrorCode(), 0);
  EXPECT_EQ(PlaySound(2, 0, 1), 512);
  EXPECT_EQ(Render(1)[0], 4321);

  // A block nobody registered, a name too long for any path, a name found nowhere.
  std::string bytes = wav;
  char forged[64];
  std::snprintf(forged, sizeof forged, "mem://%8zx.%8zx", bytes.size(),
                reinterpret_cast<size_t>(bytes.data()));
  for (const std::string& name : {std::string(forged), "Media/" + std::string(3000, 'a') + ".wav",
                                  std::string("Media/none.wav"), std::string()}) {
    LoadSound(RtString(name.c_str()), 2, 1);
    EXPECT_EQ(GetErrorCode(), 3) << name.substr(0, 40);
    EXPECT_EQ(SoundSlots[2].count, 0);
  }
}

TEST_F(SoundTest, WithoutADeviceOrATableNothingPlays) {
  MakeSoundObjects();  // as a failed Create leaves them
  EXPECT_EQ(Load(FlatWav(100, 500), 5), 3);
  EXPECT_EQ(SoundSlots[5].count, 0);
  EXPECT_EQ(PlaySound(5, 0, 1), -1);
  EXPECT_EQ(GetErrorCode(), 3);
  EXPECT_EQ(IsSoundPlaying(5 * 256), 0);
  EXPECT_FALSE(SoundSlots[5].Stop(-1));
  StopAllSounds();
  EXPECT_EQ(FindFreeSoundSlot(), 4095);
  SoundDevicePointer->SetWindow(1);
  EXPECT_FALSE(SoundDevicePointer->GetCaps());

  DestroySound();  // after the shutdown
  EXPECT_EQ(Load(FlatWav(100, 500), 5), 3);
  EXPECT_EQ(PlaySound(5, 0, 1), -1);
  EXPECT_EQ(IsSoundPlaying(5 * 256), 0);
  StopSound(5 * 256);
  StopAllSounds();
  EXPECT_EQ(FindFreeSoundSlot(), -1);
  EXPECT_EQ(GetErrorCode(), 7);
}

TEST_F(SoundTest, SlotOperationsWithoutACommand) {
  SoundDevice& device = *SoundDevicePointer;
  EXPECT_EQ(device.caps.dwMaxSecondarySampleRate, plat::DSBFREQUENCY_MAX);
  EXPECT_TRUE(device.GetCaps());

  // A buffer of a given format, filled from a stream at an offset.
  SoundSlot slot;
  slot.device = &device;
  ASSERT_TRUE(slot.CreateBuffer(8, 22050, 16, 2, false));
  MemBlock block("skip" + Samples16({8000, 8000, 8000, 8000}));
  FileStream s;
  ASSERT_TRUE(s.Open(block.name()));
  EXPECT_FALSE(slot.FillBuffer(&s, 8, 13));  // beyond the block
  ASSERT_TRUE(slot.FillBuffer(&s, 8, 4));
  slot.count = 1;
  slot.SetVolume(50);
  EXPECT_EQ(slot.Play(0, 100, 0), 0);  // Play sets its own volume
  EXPECT_EQ(Render(1)[0], 8000);
  slot.SetVolume(50);
  EXPECT_NEAR(Render(1)[0], 4000, 2);
  EXPECT_EQ(slot.Play(0, 50, plat::DSBPLAY_LOOPING), -1);  // still playing, one buffer
  slot.Stop(0);
  EXPECT_EQ(slot.Play(0, 50, plat::DSBPLAY_LOOPING), 0);
  Render(10);
  EXPECT_TRUE(slot.IsPlaying(0));  // looping

  slot.Unload();
  EXPECT_EQ(slot.count, 0);
  EXPECT_EQ(slot.device, nullptr);
  EXPECT_EQ(slot.buffers[0], 0);
  EXPECT_EQ(Render(1)[0], 0);

  // Clear forgets the sound without freeing its buffers.
  MemBlock wav(FlatWav(10, 1));
  ASSERT_TRUE(slot.Load(&device, wav.name(), 2));
  EXPECT_EQ(slot.fileName, wav.name());
  plat::Hsoundbuffer kept[2] = {slot.buffers[0], slot.buffers[1]};
  slot.Clear();
  EXPECT_EQ(slot.count, 0);
  EXPECT_EQ(slot.device, nullptr);
  EXPECT_EQ(slot.fileName, nullptr);
  EXPECT_EQ(slot.buffers[0], kept[0]);
  for (plat::Hsoundbuffer b : kept) EXPECT_EQ(plat::ReleaseSoundBuffer(b), plat::DS_OK);
}

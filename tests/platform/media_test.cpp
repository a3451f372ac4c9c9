// The MCI window stand-in: lengths of Standard MIDI Files, and music windows on SDL's dummy
// audio driver with files the test makes.
#include <SDL_mixer.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "platform/media.h"
#include "platform/messages.h"
#include "tests/shell/wav_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/media_maker.h"
#include "tests/support/midi_maker.h"

using namespace testsupport;

namespace {

int64_t MidiLength(const std::string& bytes) {
  int64_t ms = -1;
  if (!plat::ReadMidiLengthMs(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &ms))
    return -1;
  return ms;
}

}  // namespace

TEST(MediaMidi, LengthFollowsTheTempoMapAndTheDivision) {
  const std::string notes = MidiNote(0, 60, 100) + MidiNote(480, 60, 0, true);  // one quarter
  struct Case {
    const char* what;
    std::string file;
    int64_t ms;
  } cases[] = {
      {"four quarters at 100 a minute", OneTrackMidi(96, 600000, 4), 2400},
      {"default tempo, trailing rest", MidiHeader(0, 1, 480) + MidiChunk("MTrk", notes + MidiEnd(240)),
       750},
      {"tempo change after two quarters",
       MidiHeader(0, 1, 480) +
           MidiChunk("MTrk", MidiTempo(0, 500000) + MidiNote(0, 60, 90) +
                                 MidiTempo(960, 250000) + MidiNote(1920, 60, 0, false) +
                                 MidiEnd(0)),
       2000},
      {"format 1: tempo track and a longer note track",
       MidiHeader(1, 2, 480) + MidiChunk("MTrk", MidiTempo(0, 1000000) + MidiEnd(0)) +
           MidiChunk("MTrk", notes + MidiNote(480, 62, 100) + MidiEnd(0)),
       2000},
      // The synthesizer plays the patterns of format 2 together, under every track's tempo.
      {"format 2: patterns at once",
       MidiHeader(2, 2, 480) + MidiChunk("MTrk", notes + MidiNote(0, 62, 100) + MidiEnd(960)) +
           MidiChunk("MTrk", MidiTempo(0, 250000) + notes + MidiEnd(0)),
       750},
      {"sysex and meta events, then a new status",
       MidiHeader(0, 1, 480) +
           MidiChunk("MTrk", MidiNote(0, 60, 100) + std::string("\x00\xF0\x01\xF7", 4) +
                                 MidiNote(480, 60, 0) + MidiEnd(0)),
       500},
      {"other chunks, sysex and text events",
       MidiHeader(0, 1, 480) + MidiChunk("XFIH", "abc") +
           MidiChunk("MTrk", std::string("\x00\xF0\x03\x7E\x7F\xF7", 6) +
                                 std::string("\x00\xFF\x01\x02hi", 6) + notes + MidiEnd(0)),
       500},
      {"no end-of-track event", MidiHeader(0, 1, 480) + MidiChunk("MTrk", notes), 500},
  };
  for (const Case& c : cases) EXPECT_EQ(MidiLength(c.file), c.ms) << c.what;
}

TEST(MediaMidi, BrokenFilesAreRefused) {
  const std::string good = OneTrackMidi(480, 500000, 2);
  struct Case {
    const char* what;
    std::string file;
  } cases[] = {
      {"empty", ""},
      {"header only, cut", good.substr(0, 10)},
      {"not MThd", "RIFF" + good.substr(4)},
      {"division 0", MidiHeader(0, 1, 0) + good.substr(14)},
      {"SMPTE time, which the synthesizer does not play", MidiHeader(0, 1, 0xE728) + good.substr(14)},
      {"SMPTE of 23 frames", MidiHeader(0, 1, 0xE928) + good.substr(14)},
      {"format 3", MidiHeader(3, 1, 480) + good.substr(14)},
      {"no tracks", MidiHeader(0, 0, 480) + good.substr(14)},
      {"fewer tracks than said", MidiHeader(1, 2, 480) + good.substr(14)},
      {"track past the end", good.substr(0, good.size() - 3)},
      {"event cut at the chunk's end",
       MidiHeader(0, 1, 480) + MidiChunk("MTrk", std::string("\x00\x90\x3C", 3))},
      {"running status without a status",
       MidiHeader(0, 1, 480) + MidiChunk("MTrk", std::string("\x00\x3C\x40", 3))},
      {"running status after a system exclusive event",
       MidiHeader(0, 1, 480) + MidiChunk("MTrk", MidiNote(0, 60, 100) +
                                                     std::string("\x00\xF0\x01\xF7", 4) +
                                                     MidiNote(480, 60, 0, true) + MidiEnd(0))},
      {"running status after a meta event",
       MidiHeader(0, 1, 480) + MidiChunk("MTrk", MidiNote(0, 60, 100) +
                                                     std::string("\x00\xFF\x01\x02hi", 6) +
                                                     MidiNote(480, 60, 0, true) + MidiEnd(0))},
      {"delta of five bytes",
       MidiHeader(0, 1, 480) + MidiChunk("MTrk", std::string("\x81\x81\x81\x81\x01\x90\x3C\x40", 8))},
      {"system message", MidiHeader(0, 1, 480) + MidiChunk("MTrk", std::string("\x00\xF1\x00", 3))},
      {"meta longer than the track",
       MidiHeader(0, 1, 480) + MidiChunk("MTrk", std::string("\x00\xFF\x01\x20hi", 6))},
  };
  for (const Case& c : cases) EXPECT_EQ(MidiLength(c.file), -1) << c.what;
  // Huge deltas at the slowest tempo stop at the largest length.
  std::string slow = MidiTempo(0, 0xFFFFFF);
  for (int i = 0; i < 200; ++i) slow += MidiVarLen(0x0FFFFFFF) + std::string("\xFF\x01\x00", 3);
  EXPECT_EQ(MidiLength(MidiHeader(0, 1, 1) + MidiChunk("MTrk", slow)), INT32_MAX);
}

namespace {

using Clock = std::chrono::steady_clock;

intptr_t Send(plat::Hwnd w, unsigned message, intptr_t lParam = 0) {
  return plat::SendMciMessage(w, message, 0, lParam);
}

class MediaMusic : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = MakeTempDir(); }
  void TearDown() override {
    plat::CloseAllMciWindows();
    RemoveTree(dir_);
  }
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  plat::Hwnd Open(const std::string& path) { return plat::MCIWndCreate(0, 0, plat::WS_POPUP, path.c_str()); }
  // Milliseconds since t.
  static int64_t Since(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
  }
  static void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

  std::string dir_;
};

}  // namespace

TEST_F(MediaMusic, WavAndOggPlayPauseResumeStopAndSeek) {
  const std::string wav = Write("tone.wav", shelltest::FlatWav(22050, 3000));  // 1000 ms
  const std::string ogg = dir_ + "/tone.ogg";
  ASSERT_TRUE(WriteOggTone(ogg, 800));
  for (const auto& [path, length] : {std::pair{wav, 1000}, std::pair{ogg, 800}}) {
    SCOPED_TRACE(path);
    const plat::Hwnd w = Open(path);
    ASSERT_NE(w, 0);
    EXPECT_EQ(Send(w, plat::MCIWNDM_SETTIMEFORMATA, reinterpret_cast<intptr_t>("ms")), 0);
    EXPECT_EQ(Send(w, plat::MCIWNDM_SETTIMEFORMATA, reinterpret_cast<intptr_t>("frames")),
              plat::MCIERR_BAD_TIME_FORMAT);
    EXPECT_NEAR(double(Send(w, plat::MCIWNDM_GETLENGTH)), length, 2);
    EXPECT_EQ(Send(w, plat::MCIWNDM_GETSTART), 0);
    EXPECT_EQ(Send(w, plat::MCIWNDM_GETEND), Send(w, plat::MCIWNDM_GETLENGTH));
    EXPECT_EQ(Send(w, plat::MCIWNDM_GETPOSITIONA), 0);

    ASSERT_EQ(Send(w, plat::MCI_SEEK, plat::MCIWND_START), 0);
    Clock::time_point started = Clock::now();
    ASSERT_EQ(Send(w, plat::MCI_PLAY), 0);
    SleepMs(200);
    EXPECT_NEAR(double(Send(w, plat::MCIWNDM_GETPOSITIONA)), double(Since(started)), 50);
    EXPECT_EQ(Mix_PlayingMusic(), 1);

    // Paused, the position holds; resumed, it goes on from there.
    ASSERT_EQ(Send(w, plat::MCI_PAUSE), 0);
    const intptr_t paused = Send(w, plat::MCIWNDM_GETPOSITIONA);
    EXPECT_EQ(Mix_PausedMusic(), 1);
    SleepMs(150);
    EXPECT_EQ(Send(w, plat::MCIWNDM_GETPOSITIONA), paused);
    started = Clock::now();
    ASSERT_EQ(Send(w, plat::MCI_RESUME), 0);
    SleepMs(100);
    EXPECT_NEAR(double(Send(w, plat::MCIWNDM_GETPOSITIONA)), double(paused + Since(started)), 50);

    // Stopped, it keeps its place and plays on from it; seeking goes back to the start.
    ASSERT_EQ(Send(w, plat::MCI_STOP), 0);
    const intptr_t stopped = Send(w, plat::MCIWNDM_GETPOSITIONA);
    SleepMs(50);
    EXPECT_EQ(Send(w, plat::MCIWNDM_GETPOSITIONA), stopped);
    EXPECT_EQ(Send(w, plat::MCI_RESUME), 0);  // only a paused window resumes
    EXPECT_EQ(Send(w, plat::MCIWNDM_GETPOSITIONA), stopped);
    ASSERT_EQ(Send(w, plat::MCI_SEEK, plat::MCIWND_START), 0);
    EXPECT_EQ(Send(w, plat::MCIWNDM_GETPOSITIONA), 0);
    EXPECT_EQ(Mix_PlayingMusic(), 0);
    EXPECT_EQ(Send(w, plat::MCI_SEEK, 100), plat::MCIERR_OUTOFRANGE);

    EXPECT_EQ(Send(w, plat::WM_CLOSE), 0);
    EXPECT_EQ(Send(w, plat::MCIWNDM_GETLENGTH), 0);  // a stale window answers nothing
  }
}

TEST_F(MediaMusic, APieceThatEndsStandsAtItsLengthUntilSeekedBack) {
  const plat::Hwnd w = Open(Write("short.wav", shelltest::FlatWav(2205, 100)));  // 100 ms
  ASSERT_NE(w, 0);
  ASSERT_EQ(Send(w, plat::MCI_PLAY), 0);
  SleepMs(250);
  EXPECT_EQ(Send(w, plat::MCIWNDM_GETPOSITIONA), 100);
  EXPECT_EQ(Mix_PlayingMusic(), 0);
  EXPECT_EQ(Send(w, plat::MCI_PLAY), 0);  // at the end, playing plays nothing
  EXPECT_EQ(Mix_PlayingMusic(), 0);
  Send(w, plat::MCI_SEEK, plat::MCIWND_START);
  Send(w, plat::MCI_PLAY);
  EXPECT_EQ(Mix_PlayingMusic(), 1);
  EXPECT_LT(Send(w, plat::MCIWNDM_GETPOSITIONA), 50);
}

TEST_F(MediaMusic, VolumeAndTheOneMusicOfTheMixer) {
  const plat::Hwnd a = Open(Write("a.wav", shelltest::FlatWav(22050, 100)));
  const plat::Hwnd b = Open(Write("b.wav", shelltest::FlatWav(22050, 100)));
  ASSERT_NE(a, 0);
  ASSERT_NE(b, 0);
  EXPECT_EQ(Send(a, plat::MCIWNDM_SETVOLUME, 500), 0);
  Send(a, plat::MCI_PLAY);
  EXPECT_EQ(Mix_VolumeMusic(-1), MIX_MAX_VOLUME / 2);
  Send(a, plat::MCIWNDM_SETVOLUME, 5000);  // no louder than normal
  EXPECT_EQ(Mix_VolumeMusic(-1), MIX_MAX_VOLUME);
  Send(a, plat::MCIWNDM_SETVOLUME, -20);
  EXPECT_EQ(Mix_VolumeMusic(-1), 0);
  // The second window takes the music over; the first stands where it was.
  Send(b, plat::MCI_PLAY);
  EXPECT_EQ(Mix_VolumeMusic(-1), MIX_MAX_VOLUME);
  const intptr_t at = Send(a, plat::MCIWNDM_GETPOSITIONA);
  SleepMs(60);
  EXPECT_EQ(Send(a, plat::MCIWNDM_GETPOSITIONA), at);
  EXPECT_GT(Send(b, plat::MCIWNDM_GETPOSITIONA), 0);
  Send(b, plat::WM_CLOSE);
  EXPECT_EQ(Mix_PlayingMusic(), 0);
}

TEST_F(MediaMusic, MidiPlaysWithTheLengthOfItsEvents) {
  const plat::Hwnd w = Open(Write("tune.mid", OneTrackMidi(192, 400000, 3)));  // 3 x 400 ms
  ASSERT_NE(w, 0) << "SDL_mixer plays MIDI with a sound font";
  EXPECT_EQ(Send(w, plat::MCIWNDM_GETLENGTH), 1200);
  const Clock::time_point started = Clock::now();
  ASSERT_EQ(Send(w, plat::MCI_PLAY), 0);
  SleepMs(100);
  EXPECT_EQ(Mix_PlayingMusic(), 1);
  EXPECT_NEAR(double(Send(w, plat::MCIWNDM_GETPOSITIONA)), double(Since(started)), 50);
}

TEST_F(MediaMusic, BadFilesMakeNoWindow) {
  const std::string wav = shelltest::FlatWav(22050, 100);
  const std::string midi = OneTrackMidi(480, 500000, 4);
  std::string noise;
  for (int i = 0; i < 4000; ++i) noise += char((i * 7919 + 13) % 251);
  ASSERT_TRUE(WriteOggTone(dir_ + "/good.ogg", 300));
  const std::string ogg = ReadFile(dir_ + "/good.ogg");
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty.wav", ""},          {"empty.ogg", ""},
      {"cut.wav", wav.substr(0, 30)}, {"cut.ogg", ogg.substr(0, 40)},
      {"cut.mid", midi.substr(0, midi.size() - 5)},
      {"noise.wav", noise},       {"noise.ogg", noise},
      {"noise.mp3", noise},       {"noise.mid", "MThd" + noise},
      {"noise.flac", "fLaC" + noise},
  };
  for (const Case& c : cases) EXPECT_EQ(Open(Write(c.name, c.bytes)), 0) << c.name;
  EXPECT_EQ(Open(dir_ + "/missing.wav"), 0);
  ASSERT_EQ(mkdir((dir_ + "/folder.wav").c_str(), 0700), 0);
  EXPECT_EQ(Open(dir_ + "/folder.wav"), 0);
  ASSERT_EQ(mkfifo((dir_ + "/fifo.wav").c_str(), 0600), 0);
  EXPECT_EQ(Open(dir_ + "/fifo.wav"), 0);  // and does not wait for a writer
  EXPECT_EQ(Open(""), 0);
  EXPECT_EQ(plat::MCIWndCreate(0, 0, plat::WS_POPUP, nullptr), 0);
  // A video window needs a parent.
  EXPECT_EQ(plat::MCIWndCreate(0, 0, plat::WS_CHILD, Write("ok.wav", wav).c_str()), 0);
  EXPECT_EQ(Mix_PlayingMusic(), 0);
}

TEST_F(MediaMusic, NamesAreOpenedAsGiven) {
  for (const char* name : {"with blank.wav", "quote\"d 'name'.wav", "K\xE4se.wav", "a%d.wav"}) {
    const plat::Hwnd w = Open(Write(name, shelltest::FlatWav(22050, 100)));
    EXPECT_NE(w, 0) << name;
    EXPECT_EQ(Send(w, plat::MCIWNDM_GETLENGTH), 1000) << name;
  }
}

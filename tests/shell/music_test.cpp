// Music and video commands: music on SDL's dummy audio driver (with the clock seam for the
// loop), video into the main window on the offscreen driver with pixels read back.
#include <GL/gl.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/call_by_name.h"
#include "core/error_state.h"
#include "core/hooks.h"
#include "files/pack_resolver.h"
#include "files/pack_writer.h"
#include "platform/audio.h"
#include "platform/cp1252.h"
#include "platform/media.h"
#include "platform/messages.h"
#include "shell/display_engine.h"
#include "shell/frame.h"
#include "shell/input_devices.h"
#include "shell/music.h"
#include "shell/runtime.h"
#include "shell/settings.h"
#include "tests/files/files_test_util.h"
#include "tests/shell/fake_clock.h"
#include "tests/shell/main_window_events.h"
#include "tests/shell/shell_fixture.h"
#include "tests/shell/wav_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/heard_sound.h"
#include "tests/support/media_maker.h"
#include "tests/support/midi_maker.h"
#include "tests/support/process_stats.h"

using namespace shelltest;
using testsupport::NothingHeard;
using testsupport::RenderHeld;
using testsupport::SoundComes;
using filestest::WriteBytes;

namespace {

using Clock = std::chrono::steady_clock;

void RealSleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

intptr_t Position() {
  return plat::SendMciMessage(MusicState.window, plat::MCIWNDM_GETPOSITIONA, 0, 0);
}

int64_t MsSince(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// Runs what starts the music's clock: the span in which it started.
struct Started {
  Clock::time_point sent, returned;
};
template <typename Fn>
Started Start(Fn start) {
  Started s;
  s.sent = Clock::now();
  start();
  s.returned = Clock::now();
  return s;
}

// A music that plays from `from` since it started stands at least as far on as the time since
// the start returned, and no further than the time since it began.
void ExpectPlayedSince(intptr_t from, const Started& s) {
  const int64_t least = from + MsSince(s.returned);
  const int64_t position = Position();
  const int64_t most = from + MsSince(s.sent);
  EXPECT_GE(position, least);
  EXPECT_LE(position, most);
}

// The audio output is held: the music is heard only when a test renders it.
class MusicTest : public ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    plat::HoldAudioOutput(true);
  }
  void TearDown() override {
    FakeClock::Remove();
    g_coreHooks.programFunctions = nullptr;
    ShellFixture::TearDown();
    plat::HoldAudioOutput(false);
  }
  // A 16-bit mono WAV of ms milliseconds in the test's folder, named as the system spells name.
  std::string Wav(const std::string& name, int ms) {
    WriteBytes(dir_ + "/" + plat::Cp1252ToUtf8(name), FlatWav(22050 * ms / 1000, 2000));
    return name;
  }
  int Play(const std::string& name, bool loop = false) {
    PlayMusic(RtString(name.c_str()), loop);
    return GetErrorCode();
  }
};

int g_resumed = 0;
double Resumed() {
  ++g_resumed;
  return 0;
}

}  // namespace

TEST_F(MusicTest, PlayStopAndTheErrorState) {
  EXPECT_EQ(Play("missing.wav"), 3);
  EXPECT_EQ(MusicState.window, 0);
  EXPECT_EQ(IsMusicPlaying(), 0);

  // A paused program counts as resumed when a music starts.
  static const CallByNameEntry table[] = {{Resumed, "QVN_ON_RESUME"}, {nullptr, nullptr}};
  g_coreHooks.programFunctions = table;
  g_pauseState.paused = 1;
  g_resumed = 0;
  SetError(7);
  EXPECT_EQ(Play(Wav("tone.wav", 1000)), 0);
  EXPECT_NE(MusicState.window, 0);
  EXPECT_EQ(MusicFileName().str(), "tone.wav");
  EXPECT_EQ(MusicState.loopEnd, 0);
  EXPECT_EQ(MusicState.volume, 1.0);
  EXPECT_EQ(IsMusicPlaying(), 1);
  EXPECT_EQ(g_pauseState.paused, 0);
  EXPECT_EQ(g_resumed, 1);
  EXPECT_TRUE(SoundComes());

  // A missing file stops the music that played.
  EXPECT_EQ(Play("missing.ogg"), 3);
  EXPECT_EQ(MusicState.window, 0);
  EXPECT_TRUE(NothingHeard());

  // A piece that is not looped stays open after its end and no longer counts as playing.
  EXPECT_EQ(Play(Wav("short.wav", 1000)), 0);
  testsupport::RenderStreams();
  EXPECT_NE(MusicState.window, 0);
  EXPECT_EQ(IsMusicPlaying(), 0);
  EXPECT_EQ(Position(), 1000);
  const Started restarted = Start([] { EXPECT_EQ(RestartMusic(), 0); });
  EXPECT_EQ(IsMusicPlaying(), 1);
  ExpectPlayedSince(0, restarted);

  StopMusic();
  EXPECT_EQ(MusicState.window, 0);
  EXPECT_EQ(MusicState.volume, -1.0);
  EXPECT_EQ(IsMusicPlaying(), 0);
  EXPECT_TRUE(NothingHeard());
  EXPECT_EQ(RestartMusic(), 0);  // nothing to restart: the null window answers 0
}

TEST_F(MusicTest, PauseAndResumeKeepThePosition) {
  Wav("tone.wav", 3000);
  const Started played = Start([this] { ASSERT_EQ(Play("tone.wav"), 0); });
  RealSleep(150);
  const int64_t least = MsSince(played.returned);
  PauseMusic(true);
  const intptr_t paused = Position();
  EXPECT_GE(paused, least);
  EXPECT_LE(paused, MsSince(played.sent));
  RealSleep(150);
  EXPECT_EQ(Position(), paused);
  EXPECT_EQ(IsMusicPlaying(), 1);  // judged by its position
  PauseMusic(true);                // twice: the same
  const Started resumed = Start([] { PauseMusic(false); });
  RealSleep(100);
  ExpectPlayedSince(paused, resumed);
}

TEST_F(MusicTest, ALoopingMusicIsRestartedByTheClockUnlessPaused) {
  FakeClock::Install();
  ReadClockMs();  // the clock's first reading: 0
  FakeClock::SetMs(1000);
  ASSERT_EQ(Play(Wav("loop.wav", 200), true), 0);
  // 200 ms count as 500.
  EXPECT_NEAR(MusicState.loopEnd, 1500, 1);
  EXPECT_TRUE(SoundComes());
  testsupport::RenderStreams();  // the piece itself ends
  EXPECT_EQ(IsMusicPlaying(), 1);  // a looping music plays at all times
  EXPECT_TRUE(NothingHeard());

  FakeClock::SetMs(1490);
  CheckMusicLoop();
  EXPECT_NEAR(MusicState.loopEnd, 1500, 1);
  EXPECT_TRUE(NothingHeard());
  FakeClock::SetMs(1500);
  const int64_t reads = plat::FilesReadAgain();
  const Started restarted = Start([] { CheckMusicLoop(); });
  EXPECT_NEAR(MusicState.loopEnd, 2000, 1);
  ExpectPlayedSince(0, restarted);
  EXPECT_TRUE(SoundComes());
  EXPECT_EQ(plat::FilesReadAgain(), reads);  // it seeked to its start

  // Paused for 10 s: never restarted meanwhile, and the next restart moves 10 s later.
  FakeClock::SetMs(1600);
  PauseMusic(true);
  EXPECT_NEAR(MusicState.loopEnd, -2000, 1);
  EXPECT_NEAR(MusicState.pausedAt, 1600, 1);
  const intptr_t at = Position();
  FakeClock::SetMs(11600);
  CheckMusicLoop();
  EXPECT_NEAR(MusicState.loopEnd, -2000, 1);
  EXPECT_EQ(Position(), at);
  EXPECT_TRUE(NothingHeard());
  PauseMusic(false);
  EXPECT_NEAR(MusicState.loopEnd, 12000, 1);

  // Volume: sent when it changes, and every new music starts at normal volume.
  auto level = [] {
    RealSleep(30);
    return RenderHeld(64)[2 * 32];
  };
  EXPECT_EQ(level(), 2000);
  SetMusicVolume(0.5);
  EXPECT_EQ(level(), 1000);
  plat::SendMciMessage(MusicState.window, plat::MCIWNDM_SETVOLUME, 0, 1000);
  SetMusicVolume(0.5);  // the same again: not sent
  EXPECT_EQ(level(), 2000);
  SetMusicVolume(std::nan(""));  // taken as 0
  EXPECT_EQ(level(), 0);
  ASSERT_EQ(Play("loop.wav"), 0);
  EXPECT_TRUE(SoundComes());
  EXPECT_EQ(level(), 2000);
  EXPECT_EQ(MusicState.loopEnd, 0);  // not looping: never restarted
  FakeClock::SetMs(100000);
  CheckMusicLoop();
  EXPECT_EQ(MusicState.loopEnd, 0);

  // A volume set without a music is kept and replaced by the next start.
  StopMusic();
  SetMusicVolume(0.25);
  EXPECT_EQ(MusicState.volume, 0.25);
  ASSERT_EQ(Play("loop.wav"), 0);
  EXPECT_EQ(MusicState.volume, 1.0);
}

TEST_F(MusicTest, MusicThatCannotBeSeekedPlaysAndLoops) {
  // IMA ADPCM in WAV with a block align of 0, which the demuxer cannot seek.
  ASSERT_TRUE(testsupport::WriteTone(dir_ + "/ima.wav", {"wav", "adpcm_ima_wav", 600}));
  std::string ima = testsupport::ReadFile(dir_ + "/ima.wav");
  const size_t fmt = ima.find("fmt ");
  ASSERT_LT(fmt, ima.size());
  ima[fmt + 20] = ima[fmt + 21] = 0;
  WriteBytes(dir_ + "/unaligned.wav", ima);
  FakeClock::Install();
  ReadClockMs();
  FakeClock::SetMs(1000);
  ASSERT_EQ(Play("unaligned.wav", true), 0);
  ASSERT_NE(MusicState.window, 0);
  const double length = MusicState.loopEnd - 1000;
  EXPECT_NEAR(length, 620, 30);
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    const double heard = testsupport::HeardMs(testsupport::RenderStreams());
    EXPECT_GT(heard, 590);
    EXPECT_LT(heard, length + 1);
    FakeClock::SetMs(MusicState.loopEnd);
    CheckMusicLoop();  // from its first byte again
  }
}

TEST_F(MusicTest, AMusicWhoseSoundChangesMidwayIsHeardWholeAtEveryLoop) {
  // Ogg Opus files joined (3 s stereo, then 6 s mono: the file lasts the last one's 6 s), and
  // MPEG-TS whose MP2 sound goes on on a new PID after 8 s (the first PID's 8 s are played).
  using testsupport::ToneFile;
  auto made = [&](const ToneFile& tone) {
    EXPECT_TRUE(testsupport::WriteTone(dir_ + "/part", tone));
    return testsupport::ReadFile(dir_ + "/part");
  };
  ToneFile moved{"mpegts", "mp2", 8000, 44100, 1};
  moved.startMs = 8000;
  moved.streamId = 0x200;
  WriteBytes(dir_ + "/joined.opus", made({"ogg", "libopus", 3000, 48000, 2}) +
                                        made({"ogg", "libopus", 6000, 48000, 1}));
  WriteBytes(dir_ + "/moved.ts", made({"mpegts", "mp2", 8000, 44100, 1}) + made(moved));
  FakeClock::Install();
  ReadClockMs();
  for (const auto& [name, ms] : {std::pair{"joined.opus", 6000}, std::pair{"moved.ts", 8020}}) {
    SCOPED_TRACE(name);
    FakeClock::SetMs(1000);
    ASSERT_EQ(Play(name, true), 0);
    ASSERT_NE(MusicState.window, 0);
    for (int pass = 0; pass < 3; ++pass) {
      SCOPED_TRACE(pass);
      EXPECT_NEAR(testsupport::HeardMs(testsupport::RenderStreams()), ms, 10);
      FakeClock::SetMs(MusicState.loopEnd);
      CheckMusicLoop();
    }
    StopMusic();
  }
}

TEST_F(MusicTest, ARestartOfAMusicWrittenOverAnswersItsFailureUntilItsBytesAreBack) {
  ASSERT_TRUE(testsupport::WriteTone(dir_ + "/ima.wav", {"wav", "adpcm_ima_wav", 600}));
  std::string ima = testsupport::ReadFile(dir_ + "/ima.wav");
  const size_t fmt = ima.find("fmt ");
  ASSERT_LT(fmt, ima.size());
  ima[fmt + 20] = ima[fmt + 21] = 0;  // cannot be seeked: a restart reads it again
  ASSERT_TRUE(testsupport::WriteTone(dir_ + "/pcm.wav", {"wav", "pcm_s16le", 600}));
  ASSERT_TRUE(testsupport::WriteTone(dir_ + "/tone.flac", {"flac", "flac", 600}));
  FakeClock::Install();
  ReadClockMs();
  for (const std::string& bytes : {ima, testsupport::ReadFile(dir_ + "/pcm.wav")}) {
    FakeClock::SetMs(1000);
    WriteBytes(dir_ + "/music.wav", bytes);
    ASSERT_EQ(Play("music.wav", true), 0);
    const intptr_t length = plat::SendMciMessage(MusicState.window, plat::MCIWNDM_GETLENGTH, 0, 0);
    EXPECT_GT(testsupport::HeardMs(testsupport::RenderStreams()), 590);
    EXPECT_EQ(RestartMusic(), 0);
    EXPECT_GT(testsupport::HeardMs(testsupport::RenderStreams()), 590);
    // FLAC bytes written over it: nothing plays, every restart says so, the length stays.
    WriteBytes(dir_ + "/music.wav", testsupport::ReadFile(dir_ + "/tone.flac"));
    for (int restart = 0; restart < 3; ++restart) {
      EXPECT_EQ(RestartMusic(), int(plat::MCIERR_HARDWARE)) << restart;
      EXPECT_TRUE(NothingHeard()) << restart;
      EXPECT_EQ(plat::SendMciMessage(MusicState.window, plat::MCIWNDM_GETLENGTH, 0, 0), length);
    }
    FakeClock::SetMs(MusicState.loopEnd);
    CheckMusicLoop();
    EXPECT_TRUE(NothingHeard());
    // Its bytes back, it plays from its start again.
    WriteBytes(dir_ + "/music.wav", bytes);
    EXPECT_EQ(RestartMusic(), 0);
    EXPECT_GT(testsupport::HeardMs(testsupport::RenderStreams()), 590);
    FakeClock::SetMs(MusicState.loopEnd);
    CheckMusicLoop();
    EXPECT_GT(testsupport::HeardMs(testsupport::RenderStreams()), 590);
    StopMusic();
  }
}

TEST_F(MusicTest, AJoinedMusicWhosePartsBeginSilentRestartsOnItsFirstPart) {
  // Ogg Opus files joined: 1 s of silence then 3 s of 440 Hz stereo, 1 s of silence then 6 s
  // of 660 Hz mono. A seek to the start lands on the second part, which begins as silently.
  using testsupport::ToneFile;
  ToneFile first{"ogg", "libopus", 3000, 48000, 2}, second{"ogg", "libopus", 6000, 48000, 1};
  first.silentMs = second.silentMs = 1000;
  second.hz = 660;
  std::string joined;
  for (const ToneFile& part : {first, second}) {
    ASSERT_TRUE(testsupport::WriteTone(dir_ + "/part", part));
    joined += testsupport::ReadFile(dir_ + "/part");
  }
  WriteBytes(dir_ + "/joined.opus", joined);
  auto fromItsStart = [](const std::vector<int16_t>& out) {
    EXPECT_EQ(testsupport::ToneHzAt(out, 500), 0);
    EXPECT_NEAR(testsupport::ToneHzAt(out, 2000), 440, 20);
    EXPECT_EQ(testsupport::ToneHzAt(out, 4500), 0);
    EXPECT_NEAR(testsupport::ToneHzAt(out, 6000), 660, 20);
  };
  FakeClock::Install();
  ReadClockMs();
  FakeClock::SetMs(1000);
  ASSERT_EQ(Play("joined.opus", true), 0);
  ASSERT_NE(MusicState.window, 0);
  // Every loop restart follows a play into the second part.
  for (int pass = 0; pass < 3; ++pass) {
    SCOPED_TRACE(pass);
    fromItsStart(testsupport::RenderStreams());
    FakeClock::SetMs(MusicState.loopEnd);
    CheckMusicLoop();
  }
  // Restarted after a whole play, and from the middle of the second part.
  for (int restart = 0; restart < 3; ++restart) {
    SCOPED_TRACE(restart);
    if (restart == 2) testsupport::RenderStreams(size_t(plat::kAudioRate) * 6);
    else testsupport::RenderStreams();
    EXPECT_EQ(RestartMusic(), 0);
    fromItsStart(testsupport::RenderStreams());
  }
}

TEST_F(MusicTest, AFileCutShortEndsAndLoopsWhereItsSoundEnds) {
  // A FLAC file of 3 s, cut after 45% of its bytes.
  ASSERT_TRUE(testsupport::WriteTone(dir_ + "/whole.flac", {"flac", "flac", 3000, 44100, 2}));
  const std::string whole = testsupport::ReadFile(dir_ + "/whole.flac");
  WriteBytes(dir_ + "/cut.flac", whole.substr(0, whole.size() * 45 / 100));
  ASSERT_EQ(Play("cut.flac"), 0);
  ASSERT_NE(MusicState.window, 0);
  EXPECT_EQ(IsMusicPlaying(), 1);
  const double heard = testsupport::HeardMs(testsupport::RenderStreams());
  ASSERT_GT(heard, 900);
  ASSERT_LT(heard, 2000);
  EXPECT_EQ(IsMusicPlaying(), 0);

  // Looping, it is restarted once what it holds has played, and then after that length.
  FakeClock::Install();
  ReadClockMs();
  FakeClock::SetMs(1000);
  ASSERT_EQ(Play("cut.flac", true), 0);
  EXPECT_NEAR(MusicState.loopEnd, 4000, 1);  // the length the file says, until it has played
  FakeClock::SetMs(1000 + heard - 100);
  CheckMusicLoop();
  EXPECT_NEAR(MusicState.loopEnd, 4000, 1);
  EXPECT_NEAR(testsupport::HeardMs(testsupport::RenderStreams()), heard, 1);
  EXPECT_EQ(IsMusicPlaying(), 1);
  CheckMusicLoop();
  EXPECT_NEAR(MusicState.loopEnd, 4000, 1);  // its time has not come yet
  FakeClock::SetMs(1000 + heard + 20);
  CheckMusicLoop();
  EXPECT_NEAR(MusicState.loopEnd, 1000 + 2 * heard, 25);
  EXPECT_NEAR(testsupport::HeardMs(testsupport::RenderStreams()), heard, 1);
}

TEST_F(MusicTest, ALoopingPieceOfLessThanADeviceFrameIsRestartedEveryHalfSecondOnceItHasPlayed) {
  // 4 samples at 192 kHz in a FLAC file whose header says 3 s.
  testsupport::ToneFile tone{"flac", "flac", 0, 192000, 1};
  tone.samples = 4;
  ASSERT_TRUE(testsupport::WriteTone(dir_ + "/tiny.flac", tone));
  std::string flac = testsupport::ReadFile(dir_ + "/tiny.flac");
  ASSERT_TRUE(testsupport::SetFlacTotalSamples(flac, 3 * 192000));
  WriteBytes(dir_ + "/tiny.flac", flac);
  FakeClock::Install();
  ReadClockMs();
  FakeClock::SetMs(1000);
  ASSERT_EQ(Play("tiny.flac", true), 0);
  EXPECT_NEAR(MusicState.loopEnd, 4000, 1);  // the length the header says, until it has played
  testsupport::RenderStreams();
  // It lasts a millisecond, which counts as 500, at every restart.
  for (int restart = 0; restart < 3; ++restart) {
    SCOPED_TRACE(restart);
    const double due = MusicState.loopEnd;
    FakeClock::SetMs(due);
    CheckMusicLoop();
    EXPECT_NEAR(MusicState.loopEnd, due + 500, 1);
    testsupport::RenderStreams();
    EXPECT_EQ(Position(), 1);
    EXPECT_EQ(plat::SendMciMessage(MusicState.window, plat::MCIWNDM_GETLENGTH, 0, 0), 1);
  }
}

TEST_F(MusicTest, AMusicOnlyInThePackPlaysFromATemporaryCopy) {
  std::string packed = "base", error;
  ASSERT_TRUE(AppendPack(packed, {{"SONG.WAV", FlatWav(22050, 1000)}, {"TUNE.MID", testsupport::OneTrackMidi(96, 500000, 2)}}, false, &error))
      << error;
  WriteBytes(dir_ + "/packed", packed);
  CreatePackResolvers();
  SetPackFiles(RtString((dir_ + "/packed").c_str()), RtString((dir_ + "/packed").c_str()));

  ASSERT_EQ(Play("Media/song.wav"), 0);
  const std::string copy = MusicFileName().str();
  EXPECT_EQ(copy.rfind(dir_ + "/sbx", 0), 0u) << copy;
  EXPECT_EQ(testsupport::ReadFile(copy), FlatWav(22050, 1000));
  EXPECT_NE(MusicState.window, 0);
  EXPECT_EQ(IsMusicPlaying(), 1);
  EXPECT_EQ(plat::SendMciMessage(MusicState.window, plat::MCIWNDM_GETLENGTH, 0, 0), 1000);

  // The next name the resolver hands out replaces the copy.
  ASSERT_EQ(Play("tune.mid"), 0);
  EXPECT_NE(MusicState.window, 0);
  EXPECT_EQ(plat::SendMciMessage(MusicState.window, plat::MCIWNDM_GETLENGTH, 0, 0), 1000);
  struct stat st;
  EXPECT_NE(stat(copy.c_str(), &st), 0);
}

TEST_F(MusicTest, NamesOpenTheFileTheyNameOrNone) {
  for (const char* name : {"with blank.wav", "\"quoted\" 'name'.wav", "K\xE4se.wav"}) {
    ASSERT_EQ(Play(Wav(name, 1000)), 0) << name;
    EXPECT_NE(MusicState.window, 0) << name;
    EXPECT_EQ(MusicFileName().str(), name);
  }
  // The system's bytes of that name, taken as Windows-1252, name another file.
  EXPECT_EQ(Play("K\xC3\xA4se.wav"), 3);
  EXPECT_EQ(MusicState.window, 0);
  // Too long for the work area: found nowhere, although a file of its first 1023 bytes exists
  // in a folder.
  std::string folder = dir_;
  while (folder.size() < 900) {
    folder += "/" + std::string(100, 'd');
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  }
  std::string full = folder + "/" + std::string(1022 - folder.size(), 'f');
  ASSERT_EQ(full.size(), 1023u);
  WriteBytes(full, FlatWav(22050, 100));
  ASSERT_EQ(Play(full), 0);
  EXPECT_NE(MusicState.window, 0);
  EXPECT_EQ(Play(full + ".wav"), 3);
  EXPECT_EQ(MusicState.window, 0);
  // A zero byte inside a name ends nothing early.
  Wav("tone.wav", 1000);
  PlayMusic(RtString::FromBytes("tone.wav\0.txt", 13), false);
  EXPECT_EQ(GetErrorCode(), 3);
  EXPECT_EQ(MusicState.window, 0);
}

TEST_F(MusicTest, FilesThatCannotBePlayedPlayNothingAndAreNotReported) {
  const std::string wav = FlatWav(22050, 100);
  const std::string midi = testsupport::OneTrackMidi(480, 500000, 4);
  std::string noise;
  for (int i = 0; i < 3000; ++i) noise += char((i * 7919 + 13) % 251);
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty.wav", ""},
      {"cut.wav", wav.substr(0, 30)},
      // 124 bytes said to be sound of 200 MHz, which no resampler takes in good time.
      {"rate.wav", PcmWav(1, 200000001, 16, Samples16(std::vector<int>(40, 3000)))},
      {"cut.mid", midi.substr(0, midi.size() - 5)},
      {"noise.ogg", noise},
      {"noise.mid", "MThd" + noise},
  };
  for (const Case& c : cases) {
    WriteBytes(dir_ + "/" + c.name, c.bytes);
    SetError(5);
    for (bool loop : {false, true}) {
      EXPECT_EQ(Play(c.name, loop), 0) << c.name;
      EXPECT_EQ(MusicState.window, 0) << c.name;
      EXPECT_EQ(IsMusicPlaying(), 0) << c.name;
    }
    CheckMusicLoop();  // the restart of a window that is not there does nothing
  }
  EXPECT_TRUE(NothingHeard());
}

TEST_F(MusicTest, TheSoundOfVideoFilesAndOfEveryDecodedFormatPlays) {
  struct Case {
    const char* name;
    testsupport::ToneFile tone;
  } cases[] = {
      {"aac.mp4", {"mp4", "aac", 600, 44100, 2}},
      {"opus.webm", {"webm", "libopus", 600, 48000, 2}},
      {"vorbis.webm", {"webm", "libvorbis", 600, 44100, 1}},
      {"opus.ogg", {"ogg", "libopus", 600, 48000, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(testsupport::WriteTone(dir_ + "/" + c.name, c.tone));
    ASSERT_EQ(Play(c.name), 0);
    ASSERT_NE(MusicState.window, 0);
    EXPECT_NEAR(double(plat::SendMciMessage(MusicState.window, plat::MCIWNDM_GETLENGTH, 0, 0)), 600,
                20);
    EXPECT_EQ(IsMusicPlaying(), 1);
    EXPECT_TRUE(SoundComes());
  }
  // A video file's sound, without its pictures.
  testsupport::ColourVideo video;
  video.colours.assign(8, 0x336699);  // 1 s at 8 pictures a second
  video.toneMs = 1000;
  ASSERT_TRUE(testsupport::WriteVideo(dir_ + "/film.avi", video));
  ASSERT_EQ(Play("film.avi"), 0);
  ASSERT_NE(MusicState.window, 0);
  EXPECT_TRUE(SoundComes());
}

TEST_F(MusicTest, APieceEndsWithItsLengthAndLoopsAtIt) {
  // The first FLAC frame zeroed (a player that cannot start such a file would report it as
  // playing for ever): it plays, silent where the frame was, and ends.
  ASSERT_TRUE(testsupport::WriteTone(dir_ + "/good.flac", {"flac", "flac", 400}));
  std::string flac = testsupport::ReadFile(dir_ + "/good.flac");
  const size_t first = flac.find("\xFF\xF8"), second = flac.find("\xFF\xF8", first + 2);
  ASSERT_LT(second, flac.size());
  for (size_t at = first; at < second; ++at) flac[at] = 0;
  WriteBytes(dir_ + "/damaged.flac", flac);
  ASSERT_EQ(Play("damaged.flac"), 0);
  ASSERT_NE(MusicState.window, 0);
  EXPECT_EQ(IsMusicPlaying(), 1);
  EXPECT_TRUE(SoundComes());
  testsupport::RenderStreams();
  EXPECT_EQ(IsMusicPlaying(), 0);

  // A looping music is restarted after the length that is heard.
  FakeClock::Install();
  ReadClockMs();
  FakeClock::SetMs(1000);
  WriteBytes(dir_ + "/song.mod", testsupport::ProTrackerModule(20, 6, 125));  // 2.4 s
  ASSERT_EQ(Play("song.mod", true), 0);
  EXPECT_NEAR(MusicState.loopEnd, 3400, 20);
  using namespace testsupport;
  const std::string pattern =
      MidiTempo(0, 500000) + MidiNote(0, 60, 100) + MidiNote(960, 60, 0, true) + MidiEnd(0);
  WriteBytes(dir_ + "/patterns.mid",
             MidiHeader(2, 2, 480) + MidiChunk("MTrk", pattern) + MidiChunk("MTrk", pattern));
  ASSERT_EQ(Play("patterns.mid", true), 0);  // two patterns of 1 s, played together
  EXPECT_NEAR(MusicState.loopEnd, 2000, 1);
  // Ten frames at 44.1 kHz last a millisecond, which counts as 500.
  WriteBytes(dir_ + "/tiny.wav", PcmWav(2, 44100, 16, Samples16(std::vector<int>(20, 3000))));
  ASSERT_EQ(Play("tiny.wav", true), 0);
  EXPECT_NEAR(MusicState.loopEnd, 1500, 1);
}

namespace {

// 16 colours, each at least 85 from any other in red or green.
uint32_t FrameColour(int i) { return uint32_t((i & 3) * 85) << 16 | uint32_t((i >> 2) * 85) << 8 | 128; }

// The frame whose colour the pixel shows, or -1.
int FrameOf(uint32_t rgba) {
  const int r = int(rgba & 255), g = int((rgba >> 8) & 255), b = int((rgba >> 16) & 255);
  for (int i = 0; i < 16; ++i) {
    const uint32_t c = FrameColour(i);
    if (std::abs(r - int(c >> 16)) < 30 && std::abs(g - int((c >> 8) & 255)) < 30 &&
        std::abs(b - int(c & 255)) < 30)
      return i;
  }
  return -1;
}

uint32_t ReadPixel(int x, int y) {  // window coordinates, (0, 0) at the top left
  uint8_t p[4] = {};
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  glReadPixels(x, 480 - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The clock that video windows play by, driven by the test: every reading moves it on by a
// step. While a clip's pictures are followed, it stands still where the next picture is due
// until that picture has been shown, and after the last one at the clip's end, where a looped
// play begins again; so a decoder that the machine keeps waiting neither loses a picture nor
// ends the play early. The runtime's frame clock can be moved with it.
struct VideoClock {
  static constexpr int64_t kStepMs = 5;
  static inline int64_t now = 0;
  static inline int64_t limit = -1;     // where it stands until a picture is shown (-1: none)
  static inline int64_t playStart = -1;  // the reading at which the play's clock started
  static inline int pictures = 0, shown = 0;
  static inline int64_t intervalMs = 0, lengthMs = 0;
  static inline bool movesFrameClock = false;
  static inline bool standing = false;
  static inline Clock::time_point standingSince;

  // Pictures of a clip of length ms (INT32_MAX: it says none), one every interval ms or a
  // little less. Its play starts at the next reading.
  static void Follow(int count, int64_t interval, int64_t length) {
    Reset();
    pictures = count;
    intervalMs = interval;
    lengthMs = length;
    limit = now + interval / 2;  // the first picture is due at the play's start
  }
  // A play of sound alone: the clock moves on at every reading.
  static void Free() { Reset(); }
  static void Reset() {
    pictures = shown = 0;
    limit = playStart = -1;
    standing = false;
    movesFrameClock = false;
  }

  static int64_t Read() {
    const int64_t to = limit < 0 ? now + kStepMs : std::min(now + kStepMs, limit);
    if (to == now) StandStill();
    if (movesFrameClock) FakeClock::Advance(double(to - now));
    now = to;
    if (playStart < 0) playStart = now;
    return now;
  }
  static void Shown() {
    standing = false;
    if (pictures <= 0) return;
    if (++shown % pictures != 0) {
      limit = now + intervalMs;
    } else if (lengthMs >= INT32_MAX) {
      limit = -1;  // it ends with its last picture
    } else {
      limit = playStart + lengthMs;  // its end, where it may begin again
      playStart = limit;
    }
  }

 private:
  // A picture that never comes lets the play go on after the hang bound, so that the test fails
  // on what it saw instead of hanging.
  static void StandStill() {
    if (!standing) {
      standing = true;
      standingSince = Clock::now();
    } else if (Clock::now() - standingSince > testsupport::kHangBound) {
      limit = -1;
    }
  }
};

struct Seen {
  int frames = 0;
  std::vector<int> centre, top, inside;  // frames shown at those points, per picture
  std::vector<int64_t> ms;               // the video clock's reading when each was shown
  std::vector<int16_t> sound;
};
Seen g_seen;
std::function<void(int)> g_onFrame;

void RecordFrame(plat::Hwnd) {
  g_seen.centre.push_back(FrameOf(ReadPixel(320, 240)));
  g_seen.top.push_back(FrameOf(ReadPixel(320, 30)));
  g_seen.inside.push_back(FrameOf(ReadPixel(5, 65)));
  g_seen.ms.push_back(VideoClock::now);
  ++g_seen.frames;
  VideoClock::Shown();
  if (g_onFrame) g_onFrame(g_seen.frames);
}

class GlVideo : public ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    OpenGLVantrel* e = MakeEngine();
    MainWindowHandle = e->window;
    e->EnterWindowedMode();
    MakeInput();
    e->PumpMessages(nullptr);
    g_seen = Seen{};
    g_onFrame = nullptr;
    plat::SetVideoFrameHook(RecordFrame);
    VideoClock::Free();
    plat::SetVideoClockSource(VideoClock::Read);
  }
  void TearDown() override {
    plat::SetVideoFrameHook(nullptr);
    plat::SetVideoClockSource(nullptr);
    VideoClock::Reset();
    FakeClock::Remove();
    plat::HoldAudioOutput(false);
    g_onFrame = nullptr;
    ShellFixture::TearDown();
  }
  std::string Video(const std::string& name, int width, int height, int frames, int toneMs = 0) {
    std::vector<uint32_t> colours;
    for (int i = 0; i < frames; ++i) colours.push_back(FrameColour(i % 16));
    EXPECT_TRUE(testsupport::WriteColourVideo(dir_ + "/" + name, width, height, 8, colours, toneMs));
    return name;
  }
  // The length that a video window of the file reports (0 without one).
  int64_t LengthOf(const std::string& name) {
    const plat::Hwnd w = plat::MCIWndCreate(MainWindowHandle, 0, plat::WS_CHILD,
                                            (dir_ + "/" + name).c_str());
    const int64_t ms = plat::SendMciMessage(w, plat::MCIWNDM_GETLENGTH, 0, 0);
    plat::SendMciMessage(w, plat::WM_CLOSE, 0, 0);
    return ms;
  }
  // The video clock follows the file's pictures, one every intervalMs.
  void Follow(const std::string& name, int pictures, int64_t intervalMs = 125) {
    const int64_t length = LengthOf(name);
    ASSERT_GT(length, 0) << name;
    VideoClock::Follow(pictures, intervalMs, length);
  }
};

// Frames in order, each at most once in a row, none unknown.
void ExpectInOrder(const std::vector<int>& frames) {
  for (size_t i = 1; i < frames.size(); ++i) {
    EXPECT_GE(frames[i], 0) << i;
    EXPECT_GT(frames[i], frames[i - 1]) << i;
  }
}

// Each picture shown when it is due by the video clock of a play begun after the reading start
// (picture index[i] is due index[i] * frameMs after the play's first reading), and before the
// next one is.
void ExpectShownWhenDue(const std::vector<int>& index, int64_t start, int64_t frameMs) {
  for (size_t i = 0; i < index.size() && i < g_seen.ms.size(); ++i) {
    const int64_t due = start + VideoClock::kStepMs + index[i] * frameMs;
    EXPECT_GE(g_seen.ms[i], due) << i;
    EXPECT_LT(g_seen.ms[i], due + frameMs) << i;
  }
}

// Every picture of a clip of count pictures shown once, in order.
void ExpectEveryPicture(int count) {
  std::vector<int> all;
  for (int i = 0; i < count; ++i) all.push_back(i);
  EXPECT_EQ(g_seen.centre, all);
}

}  // namespace

TEST_F(GlVideo, FramesShowInOrderScaledToTheClientAreaWithTheirSound) {
  const std::string name = Video("colours.avi", 32, 24, 16, 2000);
  // State that the video must leave as it was.
  GLuint texture;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glEnable(GL_BLEND);
  glViewport(1, 2, 3, 4);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 10, 0, 10, -1, 1);
  plat::HoldAudioOutput(true);
  g_onFrame = [](int n) {
    if (n == 1) g_seen.sound = testsupport::RenderStreams(512);
  };

  Follow(name, 16);
  const int64_t start = VideoClock::now;
  EXPECT_EQ(PlayVideoOnce(RtString(name.c_str())), 0);
  // 16 pictures at 8 a second play for 2 s by the video's clock, which runs from the play on,
  // and end there.
  const int64_t took = VideoClock::now - start;
  EXPECT_GE(took, 2000);
  EXPECT_LT(took, 2000 + 125);

  // 320 x 240 pictures fill 640 x 480; the pictures come in order, each when it is due.
  ExpectEveryPicture(16);
  EXPECT_EQ(g_seen.centre, g_seen.inside);
  ExpectShownWhenDue(g_seen.centre, start, 125);
  int loud = 0;
  for (int16_t s : g_seen.sound) loud += std::abs(s) > 1000;
  EXPECT_GT(loud, 100) << "the video's tone reaches the device";

  GLint bound = 0, viewport[4], mode = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glGetIntegerv(GL_VIEWPORT, viewport);
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  GLfloat projection[16];
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  EXPECT_EQ(GLuint(bound), texture);
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
  EXPECT_EQ(viewport[0] * 1000 + viewport[1] * 100 + viewport[2] * 10 + viewport[3], 1234);
  EXPECT_EQ(mode, GL_PROJECTION);
  EXPECT_FLOAT_EQ(projection[0], 0.2f);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  glDeleteTextures(1, &texture);
}

TEST_F(GlVideo, ATypedKeyOrAButtonEndsItKeysWithoutACharacterDoNot) {
  // 640 x 360 in 640 x 480: 60 pixels above and below.
  const std::string name = Video("wide.avi", 64, 36, 16);
  QueueTypedChar('x');  // typed before the video: dropped
  g_onFrame = [](int n) {
    if (n == 1) {
      Tap(SDL_SCANCODE_RIGHT);
      Tap(SDL_SCANCODE_ESCAPE);
    }
    if (n == 3) PushText("a");
  };
  Follow(name, 16);
  EXPECT_EQ(PlayVideoOnce(RtString(name.c_str())), 0);
  // It goes on after the keys without a character, and the typed one ends it by the next
  // picture, long before its last.
  EXPECT_GE(g_seen.frames, 3);
  EXPECT_LE(g_seen.frames, 4);
  ASSERT_FALSE(g_seen.centre.empty());
  EXPECT_LT(g_seen.centre.back(), 15);
  ExpectInOrder(g_seen.centre);
  for (size_t i = 0; i < g_seen.top.size(); ++i) {
    EXPECT_EQ(g_seen.inside[i], g_seen.centre[i]) << i;  // 5 pixels below the offset
    EXPECT_EQ(g_seen.top[i], -1) << i;                   // above the picture
  }
  EXPECT_EQ(InputDevicesPointer->typedChars.count, 0);

  // Looped, it plays on past its end until a mouse button goes down; a looping music goes on
  // looping meanwhile, by the runtime's clock, which moves with the video's.
  FakeClock::Install();
  WriteBytes(dir_ + "/loop.wav", FlatWav(2205, 500));
  PlayMusic(RtString("loop.wav"), true);
  const double firstLoopEnd = MusicState.loopEnd;
  g_seen = Seen{};
  static int wrapped;  // the picture count at which it began again
  wrapped = 0;
  g_onFrame = [](int n) {
    const std::vector<int>& c = g_seen.centre;
    if (!wrapped && n >= 2 && c[size_t(n) - 1] < c[size_t(n) - 2]) wrapped = n;
    if (wrapped && n == wrapped + 2) PushButton(true);
  };
  Follow(name, 16);
  VideoClock::movesFrameClock = true;
  const int64_t start = VideoClock::now;
  EXPECT_EQ(PlayVideoLooped(RtString(name.c_str())), 0);
  PushButton(false);
  ASSERT_GE(wrapped, 2);
  EXPECT_GE(g_seen.ms[size_t(wrapped) - 1] - start, 2000);  // the whole video before it began again
  EXPECT_EQ(g_seen.frames, wrapped + 2);
  EXPECT_EQ(g_seen.centre[size_t(wrapped) - 2], 15);
  EXPECT_EQ(g_seen.centre[size_t(wrapped) - 1], 0);
  int wraps = 0;  // back to the first frames
  for (size_t i = 1; i < g_seen.centre.size(); ++i) wraps += g_seen.centre[i] < g_seen.centre[i - 1];
  EXPECT_EQ(wraps, 1);
  EXPECT_GE(MusicState.loopEnd, firstLoopEnd + 1000);  // restarted every 500 ms meanwhile
}

// Input from before the video is discarded whole: clicks that wait when it starts do not end
// it; a new click does.
TEST_F(GlVideo, ClicksWaitingWhenItStartsDoNotEndIt) {
  const std::string name = Video("clicks.avi", 64, 48, 16);
  for (int i = 0; i < 2; ++i) {
    PushButton(true);
    PushButton(false);
  }
  g_onFrame = [](int n) {
    if (n != 3) return;
    PushButton(true);
    PushButton(false);
  };
  Follow(name, 16);
  EXPECT_EQ(PlayVideoOnce(RtString(name.c_str())), 0);
  EXPECT_GE(g_seen.frames, 3);
  EXPECT_LE(g_seen.frames, 4);
}

TEST_F(GlVideo, MissingAndUnplayableFilesAnswerThree) {
  const std::string good = testsupport::ReadFile(dir_ + "/" + Video("good.avi", 32, 24, 4));
  // Pictures wider than any picture the player takes.
  std::vector<uint32_t> two(2, 0x808080);
  ASSERT_TRUE(testsupport::WriteColourVideo(dir_ + "/huge.avi", 16400, 2, 8, two, 0, true));
  ASSERT_TRUE(testsupport::WriteColourVideo(dir_ + "/wide.avi", 16384, 64, 8, two, 0, true));
  std::string noise;
  for (int i = 0; i < 3000; ++i) noise += char((i * 7919 + 13) % 251);
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty.avi", ""},
      {"cut.avi", good.substr(0, 100)},
      {"noise.avi", noise},
      {"noise.mp4", noise},
  };
  for (const Case& c : cases) {
    WriteBytes(dir_ + "/" + c.name, c.bytes);
    EXPECT_EQ(PlayVideoOnce(RtString(c.name)), 3) << c.name;
  }
  EXPECT_EQ(PlayVideoOnce(RtString("huge.avi")), 3);
  Follow("wide.avi", 2);
  EXPECT_EQ(PlayVideoOnce(RtString("wide.avi")), 0);  // the widest, scaled to 640 x 2
  EXPECT_EQ(g_seen.frames, 2);
  g_seen = Seen{};
  EXPECT_EQ(PlayVideoOnce(RtString("missing.avi")), 3);
  EXPECT_EQ(g_seen.frames, 0);
  ASSERT_EQ(mkdir((dir_ + "/folder.avi").c_str(), 0700), 0);
  EXPECT_EQ(PlayVideoOnce(RtString("folder.avi")), 3);
  // Without a main window there is no video window.
  const plat::Hwnd main = MainWindowHandle;
  MainWindowHandle = 0;
  EXPECT_EQ(PlayVideoOnce(RtString("good.avi")), 3);
  MainWindowHandle = main;
  Follow("good.avi", 4);
  EXPECT_EQ(PlayVideoOnce(RtString("good.avi")), 0);
  ExpectEveryPicture(4);
  // The runtime's name of a file the system names in UTF-8.
  WriteBytes(dir_ + "/Vid\xC3\xA9o.avi", good);
  g_seen = Seen{};
  Follow("Vid\xE9o.avi", 4);
  EXPECT_EQ(PlayVideoOnce(RtString("Vid\xE9o.avi")), 0);
  ExpectEveryPicture(4);
}

TEST_F(GlVideo, PicturesWithoutTimestampsFollowTheFrameRate) {
  // A raw H.264 stream holds no timestamps: 25 pictures at 25 a second last a second.
  testsupport::ColourVideo clip;
  clip.container = "h264";
  clip.codec = "libx264";
  clip.fps = 25;
  for (int i = 0; i < 25; ++i) clip.colours.push_back(FrameColour(i % 16));
  ASSERT_TRUE(testsupport::WriteVideo(dir_ + "/clip.h264", clip));
  Follow("clip.h264", 25, 40);
  const int64_t start = VideoClock::now;
  EXPECT_EQ(PlayVideoOnce(RtString("clip.h264")), 0);
  // The last picture is due 24 steps of 40 ms after the first.
  EXPECT_GE(VideoClock::now - start, 960);
  // The pictures in order (their colours begin again after 16), each when it is due.
  std::vector<int> shown;
  int round = 0;
  for (size_t i = 0; i < g_seen.centre.size(); ++i) {
    EXPECT_GE(g_seen.centre[i], 0) << i;
    if (i > 0 && g_seen.centre[i] < g_seen.centre[i - 1]) ++round;
    shown.push_back(g_seen.centre[i] + 16 * round);
  }
  ASSERT_FALSE(shown.empty());
  ExpectInOrder(shown);
  EXPECT_EQ(shown.front(), 0);
  EXPECT_EQ(shown.back(), 24);
  ExpectShownWhenDue(shown, start, 40);
}

TEST_F(GlVideo, SoundThatChangesItsLayoutOrRateMidStreamPlaysOn) {
  // Two MPEG-TS clips one after the other, the second going on where the first ends: the first
  // with stereo sound, the second with mono.
  std::string joined;
  for (int channels : {2, 1}) {
    testsupport::ColourVideo clip;
    clip.container = "mpegts";
    for (int i = 0; i < 8; ++i) clip.colours.push_back(FrameColour(channels == 2 ? i : 8 + i));
    clip.toneMs = 1000;
    clip.toneCodec = "mp2";
    clip.toneChannels = channels;
    clip.startMs = channels == 2 ? 0 : 1000;
    ASSERT_TRUE(testsupport::WriteVideo(dir_ + "/clip.ts", clip));
    joined += testsupport::ReadFile(dir_ + "/clip.ts");
  }
  WriteBytes(dir_ + "/joined.ts", joined);
  Follow("joined.ts", 16);
  EXPECT_EQ(PlayVideoOnce(RtString("joined.ts")), 0);
  ExpectEveryPicture(16);  // the pictures of the second clip too

  // MPEG audio files one after the other (stereo, mono, mono at twice the rate), whole and
  // with damaged bytes.
  std::string sound;
  const testsupport::ToneFile parts[] = {{"mp3", "libmp3lame", 300, 22050, 2},
                                         {"mp3", "libmp3lame", 300, 22050, 1},
                                         {"mp3", "libmp3lame", 300, 44100, 1}};
  for (const testsupport::ToneFile& part : parts) {
    ASSERT_TRUE(testsupport::WriteTone(dir_ + "/part.mp3", part));
    sound += testsupport::ReadFile(dir_ + "/part.mp3");
  }
  WriteBytes(dir_ + "/joined.mp3", sound);
  for (size_t at = 200; at < sound.size(); at += 397) sound[at] = char(sound[at] ^ 0x5A);
  WriteBytes(dir_ + "/damaged.mp3", sound);
  for (const char* name : {"joined.mp3", "damaged.mp3"}) {
    VideoClock::Free();
    const int64_t start = VideoClock::now;
    EXPECT_EQ(PlayVideoOnce(RtString(name)), 0) << name;
    EXPECT_GT(VideoClock::now - start, 700) << name;  // the sound of all three parts
  }
}

TEST_F(GlVideo, SoundNoResamplerTakesLeavesTheVideoSilent) {
  // An AVI whose PCM sound says it has 200 MHz: its pictures play, its sound is left out.
  std::string avi = testsupport::ReadFile(dir_ + "/" + Video("loud.avi", 32, 24, 8, 1000));
  size_t format = avi.find("strf");  // the sound's: PCM (1), one channel
  while (format < avi.size() && avi.compare(format + 8, 4, std::string("\x01\0\x01\0", 4)) != 0)
    format = avi.find("strf", format + 4);
  ASSERT_LT(format, avi.size());
  for (int i = 0; i < 4; ++i) avi[format + 12 + i] = char((200000001u >> (8 * i)) & 0xFF);
  WriteBytes(dir_ + "/rate.avi", avi);
  plat::HoldAudioOutput(true);
  g_onFrame = [](int n) {
    if (n != 1) return;
    g_seen.sound.resize(2 * 512);
    plat::RenderSounds(g_seen.sound.data(), 512);
  };
  Follow("rate.avi", 8);
  EXPECT_EQ(PlayVideoOnce(RtString("rate.avi")), 0);
  ExpectEveryPicture(8);
  ASSERT_EQ(g_seen.sound.size(), 2u * 512);
  for (int16_t s : g_seen.sound) ASSERT_EQ(s, 0);
}

TEST_F(GlVideo, HugeFilesOfUnknownContentAreRefusedAfterABoundedRead) {
  // A gigabyte of zeros (a sparse file) under names of raw streams and of formats whose
  // readers take whole files, after a MIDI header, and after a short MP3 file.
  ASSERT_TRUE(testsupport::WriteTone(dir_ + "/short.mp3", {"mp3", "libmp3lame", 300}));
  const std::string mp3 = testsupport::ReadFile(dir_ + "/short.mp3");
  constexpr int64_t kGiga = int64_t(1) << 30, kBound = 200 << 20;
  struct Case {
    const char* name;
    std::string head;
    // Memory is not measured after the MP3 file: its decoder grows one buffer over the bytes
    // read in small steps, and a sanitizer build keeps every step.
    bool memory = true;
  } cases[] = {
      {"huge.m4v", ""}, {"huge.h264", ""}, {"huge.mjpeg", ""}, {"huge.dv", ""},
      {"huge.mod", ""}, {"huge.mp3", ""},  {"huge.wav", ""},   {"huge.bin", ""},
      {"huge.mid", "MThd"}, {"zeros.mp3", mp3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_ + "/" + c.name;
    WriteBytes(path, c.head);
    ASSERT_EQ(truncate(path.c_str(), kGiga), 0);
    ASSERT_TRUE(testsupport::ResetPeakMemory());
    const int64_t before = testsupport::StatusBytes("VmRSS:");
    const int64_t read = testsupport::BytesRead();
    PlayMusic(RtString(c.name), false);
    EXPECT_EQ(GetErrorCode(), 0);
    EXPECT_EQ(MusicState.window, 0);
    EXPECT_EQ(PlayVideoOnce(RtString(c.name)), 3);
    EXPECT_LT(testsupport::BytesRead() - read, kBound);
    if (c.memory) {
      EXPECT_LT(testsupport::StatusBytes("VmHWM:") - before, kBound);
    }
    unlink(path.c_str());
  }
}

TEST_F(GlVideo, ShutdownStopsTheMusic) {
  plat::HoldAudioOutput(true);
  WriteBytes(dir_ + "/loop.wav", FlatWav(22050, 3000));
  PlayMusic(RtString("loop.wav"), true);
  ASSERT_NE(MusicState.window, 0);
  SetMusicVolume(0.5);
  EXPECT_TRUE(SoundComes());
  ShutdownRuntime();
  EXPECT_EQ(MusicState.window, 0);
  EXPECT_EQ(MusicState.loopEnd, 0);
  EXPECT_EQ(MusicState.volume, -1.0);
  EXPECT_TRUE(NothingHeard());
}

// The MCI window stand-in: lengths of Standard MIDI Files, and music windows on SDL's dummy
// audio driver with files the test makes.
#include <SDL_mixer.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio.h"
#include "platform/cp1252.h"
#include "platform/media.h"
#include "platform/messages.h"
#include "tests/shell/wav_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/heard_sound.h"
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
      {"SMPTE time, which the synthesizer does not play",
       MidiHeader(0, 1, 0xE728) + good.substr(14)},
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

// The audio device's output is held: decoded music is heard only when a test renders it.
class MediaMusic : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDir();
    plat::HoldAudioOutput(true);
  }
  void TearDown() override {
    plat::CloseAllMciWindows();
    plat::HoldAudioOutput(false);
    RemoveTree(dir_);
  }
  // The file is named as the system spells name; the path returned is the runtime's.
  std::string Write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ + "/" + plat::Cp1252ToUtf8(name), std::ios::binary) << bytes;
    return dir_ + "/" + name;
  }
  std::string Tone(const std::string& name, const ToneFile& tone) {
    const std::string path = dir_ + "/" + name;
    EXPECT_TRUE(WriteTone(path, tone)) << name;
    return path;
  }
  plat::Hwnd Open(const std::string& path) {
    return plat::MCIWndCreate(0, 0, plat::WS_POPUP, path.c_str());
  }
  // Milliseconds since t.
  static int64_t Since(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
  }
  static void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
  // Sends a play (or resume) message; the span in which the window's clock started.
  struct Started {
    Clock::time_point sent, returned;
  };
  static Started Start(plat::Hwnd w, unsigned message = plat::MCI_PLAY) {
    Started s;
    s.sent = Clock::now();
    EXPECT_EQ(Send(w, message), 0);
    s.returned = Clock::now();
    return s;
  }
  // A window that plays from `from` since it started stands at least as far on as the time
  // since the message returned, and no further than the time since it was sent.
  static void ExpectPlayedSince(plat::Hwnd w, intptr_t from, const Started& s) {
    const int64_t least = from + Since(s.returned);
    const int64_t position = Send(w, plat::MCIWNDM_GETPOSITIONA);
    const int64_t most = from + Since(s.sent);
    EXPECT_GE(position, least);
    EXPECT_LE(position, most);
  }
  static std::vector<int16_t> Render(int frames) { return RenderHeld(frames); }
  static bool Heard() { return SoundComes(); }
  static bool Silent() { return NothingHeard(); }
  // Plays the window and renders its sound for ms, or until it ends, in the sound's own time:
  // the frames from its start.
  static std::vector<int16_t> PlayAndRender(plat::Hwnd w, int ms) {
    if (Send(w, plat::MCI_PLAY) != 0) return {};
    return RenderStreams(size_t(ms) * plat::kAudioRate / 1000);
  }
  std::string dir_;
};

}  // namespace

TEST_F(MediaMusic, DecodedMusicIsHeardForTheLengthItReports) {
  struct Case {
    const char* name;
    ToneFile tone;
    int padding = 0;  // whole frames, and an encoder's delay that the file does not tell
  } cases[] = {
      {"vorbis.ogg", {"ogg", "libvorbis", 500}},
      {"opus.ogg", {"ogg", "libopus", 500, 48000, 2}},
      {"flac.flac", {"flac", "flac", 500, 44100, 2}},
      {"lame22.mp3", {"mp3", "libmp3lame", 500}},  // the encoder's delay and padding are left out
      {"lame44.mp3", {"mp3", "libmp3lame", 500, 44100, 2}},
      {"lame8.mp3", {"mp3", "libmp3lame", 500, 8000, 1}},
      {"pcm44.wav", {"wav", "pcm_s16le", 500, 44100, 1}},
      {"pcm8.wav", {"wav", "pcm_u8", 500, 8000, 2}},
      {"aac.mp4", {"mp4", "aac", 500, 44100, 2}},
      {"opus.webm", {"webm", "libopus", 500, 48000, 2}},
      {"vorbis.webm", {"webm", "libvorbis", 500, 44100, 2}},
      {"mp2.ts", {"mpegts", "mp2", 500, 44100, 2}, 30},
      {"aac.adts", {"adts", "aac", 500}, 70},  // a length told by the bit rate only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const plat::Hwnd w = Open(Tone(c.name, c.tone));
    ASSERT_NE(w, 0);
    const double length = double(Send(w, plat::MCIWNDM_GETLENGTH));
    EXPECT_GT(length, c.tone.ms - 20);
    EXPECT_LT(length, c.tone.ms + 20 + c.padding);
    EXPECT_NEAR(HeardMs(PlayAndRender(w, c.tone.ms + 300)), length, 20);
    Send(w, plat::WM_CLOSE);
  }
  // An MP3 file behind an ID3 tag larger than what is read to recognise a format.
  std::string tag("ID3\x03\x00\x00", 6);
  for (int shift : {21, 14, 7, 0}) tag += char(((2 << 20) >> shift) & 0x7F);
  tag += std::string(2 << 20, '\0');
  for (size_t i = 20; i < tag.size(); i += 7) tag[i] = char(i * 31);  // as a picture would be
  const plat::Hwnd tagged = Open(Write("tagged.mp3", tag + ReadFile(dir_ + "/lame22.mp3")));
  ASSERT_NE(tagged, 0);
  EXPECT_NEAR(double(Send(tagged, plat::MCIWNDM_GETLENGTH)), 500, 20);
  Send(tagged, plat::WM_CLOSE);
  // A module, 20 rows of 6 ticks at 125 beats a minute: 2.4 s, and nothing after them.
  const plat::Hwnd w = Open(Write("song.mod", ProTrackerModule(20, 6, 125)));
  ASSERT_NE(w, 0);
  EXPECT_NEAR(double(Send(w, plat::MCIWNDM_GETLENGTH)), 2400, 20);
  EXPECT_NEAR(HeardMs(PlayAndRender(w, 2800)), 2400, 20);
}

TEST_F(MediaMusic, SoundThatChangesItsLayoutOrRateMidStreamPlaysOn) {
  // MPEG audio files one after the other: stereo, mono, then mono at twice the rate.
  std::string joined;
  const ToneFile parts[] = {{"mp2", "mp2", 300, 22050, 2}, {"mp2", "mp2", 300, 22050, 1},
                            {"mp2", "mp2", 300, 44100, 1}};
  for (const ToneFile& part : parts) joined += ReadFile(Tone("part.mp2", part));
  const std::string path = Write("joined.mp2", joined);
  const plat::Hwnd w = Open(path);
  ASSERT_NE(w, 0);
  const double length = double(Send(w, plat::MCIWNDM_GETLENGTH));
  EXPECT_GT(length, 900);  // each part in whole frames of 1152 samples
  EXPECT_LT(length, 1100);
  const std::vector<int16_t> out = PlayAndRender(w, 1300);
  // Every part is heard, each for its time.
  for (int ms : {150, 450, 750}) EXPECT_TRUE(HeardAt(out, ms)) << ms;
  EXPECT_NEAR(HeardMs(out), length, 20);
}

TEST_F(MediaMusic, SoundThatChangesMidwaySoundsAgainFromItsStartAtEveryRestart) {
  // Two Ogg Opus files joined, 3 s stereo then 6 s mono; the same with a second of silence
  // before each tone (and 660 Hz in the second), or with the same tone at both starts; MPEG-TS
  // whose MP2 sound goes from 44.1 kHz mono to 48 kHz stereo after 8 s on the same PID, or goes
  // on on a new PID. While such a file plays, the demuxer's stream stands for its last link or
  // gets a new one, and a seek to the start lands on the last link.
  const std::string opus = ReadFile(Tone("stereo.opus", {"ogg", "libopus", 3000, 48000, 2})) +
                           ReadFile(Tone("mono.opus", {"ogg", "libopus", 6000, 48000, 1}));
  ToneFile silentStereo{"ogg", "libopus", 3000, 48000, 2};
  ToneFile silentMono{"ogg", "libopus", 6000, 48000, 1};
  silentStereo.silentMs = silentMono.silentMs = 1000;
  silentMono.hz = 660;
  const std::string silent =
      ReadFile(Tone("stereo.opus", silentStereo)) + ReadFile(Tone("mono.opus", silentMono));
  const std::string alike = ReadFile(Tone("short.opus", {"ogg", "libopus", 3000, 48000, 2})) +
                            ReadFile(Tone("long.opus", {"ogg", "libopus", 6000, 48000, 2}));
  const std::string first = ReadFile(Tone("first.ts", {"mpegts", "mp2", 8000, 44100, 1}));
  ToneFile wider{"mpegts", "mp2", 8000, 48000, 2};
  wider.startMs = 8000;
  ToneFile moved{"mpegts", "mp2", 8000, 44100, 1};
  moved.startMs = 8000;
  moved.streamId = 0x200;
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"joined.opus", opus},
      {"silent starts.opus", silent},
      {"alike starts.opus", alike},
      {"wider.ts", first + ReadFile(Tone("wider.ts", wider))},
      {"moved.ts", first + ReadFile(Tone("moved.ts", moved))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const plat::Hwnd w = Open(Write(c.name, c.bytes));
    ASSERT_NE(w, 0);
    ASSERT_EQ(Send(w, plat::MCI_SEEK, plat::MCIWND_START), 0);
    const std::vector<int16_t> played = PlayAndRender(w, 20000);
    const intptr_t length = Send(w, plat::MCIWNDM_GETLENGTH);
    EXPECT_NEAR(double(played.size() / 2) * 1000 / plat::kAudioRate, double(length), 0.5);
    EXPECT_TRUE(HeardAt(played, 1500));
    EXPECT_GT(HeardMs(played), double(length) - 100);
    // Every restart plays the same sound again, from the start.
    for (int play = 0; play < 2; ++play) {
      SCOPED_TRACE(play);
      EXPECT_EQ(Send(w, plat::MCI_SEEK, plat::MCIWND_START), 0);
      EXPECT_TRUE(PlayAndRender(w, 20000) == played);
      EXPECT_EQ(Send(w, plat::MCIWNDM_GETLENGTH), length);
    }
    Send(w, plat::WM_CLOSE);
  }
}

TEST_F(MediaMusic, APieceLastsWhatItHoldsAndAtLeastAMillisecond) {
  struct Case {
    int channels, rate, frames;
    intptr_t ms;
  } cases[] = {
      {2, 44100, 1, 1},   {2, 44100, 10, 1},  // 40 bytes of samples
      {1, 22050, 1, 1},   {1, 22050, 11, 1},  {1, 22050, 12, 1}, {1, 22050, 28, 1},
      {1, 22050, 33, 1},  {1, 22050, 34, 2},  {1, 8000, 100, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frames << " frames at " << c.rate);
    const std::string samples =
        shelltest::Samples16(std::vector<int>(size_t(c.frames) * size_t(c.channels), 3000));
    const plat::Hwnd w =
        Open(Write("short.wav", shelltest::PcmWav(c.channels, c.rate, 16, samples)));
    ASSERT_NE(w, 0);
    EXPECT_EQ(Send(w, plat::MCIWNDM_GETLENGTH), c.ms);
    const std::vector<int16_t> out = PlayAndRender(w, 100);
    if (c.rate == plat::kAudioRate) {  // heard to the length, without a resampler's filter
      EXPECT_NEAR(HeardMs(out), c.frames * 1000.0 / c.rate, 0.5);
    }
    Send(w, plat::WM_CLOSE);
  }
}

TEST_F(MediaMusic, DecodedMusicPlaysPausesResumesStopsAndSeeks) {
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
    EXPECT_TRUE(Silent());  // opened, not playing

    ASSERT_EQ(Send(w, plat::MCI_SEEK, plat::MCIWND_START), 0);
    const Started played = Start(w);
    EXPECT_TRUE(Heard());
    SleepMs(150);
    ExpectPlayedSince(w, 0, played);

    // Paused, the position holds and nothing is heard; resumed, it goes on from there.
    ASSERT_EQ(Send(w, plat::MCI_PAUSE), 0);
    const intptr_t paused = Send(w, plat::MCIWNDM_GETPOSITIONA);
    EXPECT_TRUE(Silent());
    SleepMs(100);
    EXPECT_EQ(Send(w, plat::MCIWNDM_GETPOSITIONA), paused);
    const Started resumed = Start(w, plat::MCI_RESUME);
    EXPECT_TRUE(Heard());
    SleepMs(50);
    ExpectPlayedSince(w, paused, resumed);

    // Stopped, it keeps its place and plays on from it; seeking goes back to the start.
    ASSERT_EQ(Send(w, plat::MCI_STOP), 0);
    const intptr_t stopped = Send(w, plat::MCIWNDM_GETPOSITIONA);
    EXPECT_TRUE(Silent());
    EXPECT_EQ(Send(w, plat::MCIWNDM_GETPOSITIONA), stopped);
    EXPECT_EQ(Send(w, plat::MCI_RESUME), 0);  // only a paused window resumes
    EXPECT_EQ(Send(w, plat::MCIWNDM_GETPOSITIONA), stopped);
    ASSERT_EQ(Send(w, plat::MCI_SEEK, plat::MCIWND_START), 0);
    EXPECT_EQ(Send(w, plat::MCIWNDM_GETPOSITIONA), 0);
    EXPECT_TRUE(Silent());
    EXPECT_EQ(Send(w, plat::MCI_SEEK, 100), plat::MCIERR_OUTOFRANGE);
    ASSERT_EQ(Send(w, plat::MCI_PLAY), 0);  // from the start again
    EXPECT_NEAR(HeardMs(PlayAndRender(w, length + 200)), length, 20);

    EXPECT_EQ(Send(w, plat::WM_CLOSE), 0);
    EXPECT_EQ(Send(w, plat::MCIWNDM_GETLENGTH), 0);  // a stale window answers nothing
    EXPECT_TRUE(Silent());
  }
}

TEST_F(MediaMusic, MusicThatCannotBeSeekedIsReadAgainFromItsStart) {
  // IMA ADPCM in WAV; with a block align of 0 the demuxer cannot seek it.
  const std::string ima = ReadFile(Tone("ima.wav", {"wav", "adpcm_ima_wav", 600}));
  std::string unaligned = ima;
  const size_t fmt = unaligned.find("fmt ");
  ASSERT_LT(fmt, unaligned.size());
  unaligned[fmt + 20] = unaligned[fmt + 21] = 0;
  for (const auto& [name, bytes] :
       {std::pair{"aligned.wav", ima}, std::pair{"unaligned.wav", unaligned}}) {
    SCOPED_TRACE(name);
    const plat::Hwnd w = Open(Write(name, bytes));
    ASSERT_NE(w, 0);
    const intptr_t length = Send(w, plat::MCIWNDM_GETLENGTH);
    EXPECT_NEAR(double(length), 620, 30);  // in whole blocks
    // The tone, and what the last block holds after it.
    auto heardWhole = [&](const std::vector<int16_t>& out) {
      return HeardMs(out) > 590 && HeardMs(out) < double(length) + 1;
    };
    // At the start already: what was read while the file was recognised stays.
    EXPECT_EQ(Send(w, plat::MCI_SEEK, plat::MCIWND_START), 0);
    EXPECT_TRUE(heardWhole(PlayAndRender(w, 1000)));
    // From the end, and from the middle, back to the start.
    EXPECT_EQ(Send(w, plat::MCI_SEEK, plat::MCIWND_START), 0);
    EXPECT_EQ(Send(w, plat::MCIWNDM_GETPOSITIONA), 0);
    EXPECT_TRUE(heardWhole(PlayAndRender(w, 1000)));
    ASSERT_EQ(Send(w, plat::MCI_SEEK, plat::MCIWND_START), 0);
    EXPECT_EQ(PlayAndRender(w, 200).size(), 2u * 200 * plat::kAudioRate / 1000);
    ASSERT_EQ(Send(w, plat::MCI_STOP), 0);
    EXPECT_EQ(Send(w, plat::MCI_SEEK, plat::MCIWND_START), 0);
    EXPECT_TRUE(heardWhole(PlayAndRender(w, 1000)));
    Send(w, plat::WM_CLOSE);
  }
}

namespace {

// The same frames, but for the last 5 ms: after a seek the Ogg demuxer leaves the encoder's
// padding at the end of Vorbis sound in (up to the length), where it trims it when the file is
// read from its first byte.
::testing::AssertionResult SameSound(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
  const size_t end = 2 * size_t(plat::kAudioRate) * 5 / 1000;
  const size_t n = std::min(a.size(), b.size());
  if (std::max(a.size(), b.size()) - n > end) {
    return ::testing::AssertionFailure() << a.size() / 2 << " frames, then " << b.size() / 2;
  }
  for (size_t i = 0; i + end < n; ++i) {
    if (a[i] != b[i]) return ::testing::AssertionFailure() << "they differ at frame " << i / 2;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace

TEST_F(MediaMusic, ARestartSeeksAndPlaysWhatTheFirstPlayGave) {
  // A restart of a file that did not change seeks to its start instead of reading the file
  // again, in every container, and the play after it gives the first play's frames again.
  const std::string flac = ReadFile(Tone("flac.flac", {"flac", "flac", 1000, 44100, 2}));
  // Its first frame without its sync code: the packet that the seek lands on has no timestamp.
  std::string unsynced = flac;
  unsynced.replace(unsynced.find("\xFF\xF8"), 2, 2, '\0');
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"pcm.wav", ReadFile(Tone("pcm.wav", {"wav", "pcm_s16le", 1000, 22050, 1}))},
      {"flac.flac", flac},
      {"unsynced.flac", unsynced},
      {"vorbis.ogg", ReadFile(Tone("vorbis.ogg", {"ogg", "libvorbis", 1000, 44100, 2}))},
      {"lame.mp3", ReadFile(Tone("lame.mp3", {"mp3", "libmp3lame", 1000, 44100, 2}))},
      {"opus.ogg", ReadFile(Tone("opus.ogg", {"ogg", "libopus", 1000, 48000, 2}))},
      {"aac.m4a", ReadFile(Tone("aac.m4a", {"mp4", "aac", 1000, 44100, 2}))},
      {"opus.webm", ReadFile(Tone("opus.webm", {"webm", "libopus", 1000, 48000, 1}))},
      {"mp2.ts", ReadFile(Tone("mp2.ts", {"mpegts", "mp2", 1000, 44100, 2}))},
      {"song.mod", ProTrackerModule(20, 6, 125)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const plat::Hwnd w = Open(Write(c.name, c.bytes));
    ASSERT_NE(w, 0);
    const int64_t readsBefore = plat::FilesReadAgain();
    ASSERT_EQ(Send(w, plat::MCI_SEEK, plat::MCIWND_START), 0);
    const std::vector<int16_t> played = PlayAndRender(w, 5000);
    EXPECT_GT(HeardMs(played), 900);
    // From the end, and from the middle of a play.
    ASSERT_EQ(Send(w, plat::MCI_SEEK, plat::MCIWND_START), 0);
    EXPECT_TRUE(SameSound(PlayAndRender(w, 5000), played));
    ASSERT_EQ(Send(w, plat::MCI_SEEK, plat::MCIWND_START), 0);
    EXPECT_EQ(PlayAndRender(w, 200).size(), 2u * 200 * plat::kAudioRate / 1000);
    ASSERT_EQ(Send(w, plat::MCI_STOP), 0);
    ASSERT_EQ(Send(w, plat::MCI_SEEK, plat::MCIWND_START), 0);
    EXPECT_TRUE(SameSound(PlayAndRender(w, 5000), played));
    EXPECT_EQ(plat::FilesReadAgain(), readsBefore);
    Send(w, plat::WM_CLOSE);
  }
}

TEST_F(MediaMusic, AFileCutShortEndsWhereItsSoundEnds) {
  struct Case {
    const char* name;
    ToneFile tone;
  } cases[] = {
      {"cut.flac", {"flac", "flac", 3000, 44100, 2}},
      {"cut.webm", {"webm", "libopus", 3000, 48000, 2}},
      {"cut.wav", {"wav", "pcm_s16le", 3000, 44100, 2}},  // whose length is its size's
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string whole = ReadFile(Tone(c.name, c.tone));
    const plat::Hwnd w = Open(Write(c.name, whole.substr(0, whole.size() * 45 / 100)));
    ASSERT_NE(w, 0);
    const double heard = HeardMs(PlayAndRender(w, 4000));
    EXPECT_GT(heard, 900);
    EXPECT_LT(heard, 2000);
    // Played to the end of what it holds, that is its length from then on.
    const intptr_t length = Send(w, plat::MCIWNDM_GETLENGTH);
    EXPECT_NEAR(double(length), heard, 20);
    EXPECT_EQ(Send(w, plat::MCIWNDM_GETEND), length);
    EXPECT_EQ(Send(w, plat::MCIWNDM_GETPOSITIONA), length);
    ASSERT_EQ(Send(w, plat::MCI_SEEK, plat::MCIWND_START), 0);
    EXPECT_NEAR(HeardMs(PlayAndRender(w, 4000)), heard, 1);
    EXPECT_EQ(Send(w, plat::MCIWNDM_GETLENGTH), length);
    EXPECT_EQ(Send(w, plat::MCIWNDM_GETPOSITIONA), length);
    Send(w, plat::WM_CLOSE);
  }
  // Sun audio whose header says 8000 bytes of 8-bit sound at 8 kHz (1 s): 800 of them are there.
  std::string au(".snd", 4);
  for (uint32_t v : {24u, 8000u, 2u, 8000u, 1u})
    for (int shift : {24, 16, 8, 0}) au += char((v >> shift) & 0xFF);
  for (int i = 0; i < 800; ++i) au += char((i / 20) % 2 ? 0x30 : 0xD0);
  const plat::Hwnd w = Open(Write("cut.au", au));
  ASSERT_NE(w, 0);
  EXPECT_EQ(Send(w, plat::MCIWNDM_GETLENGTH), 1000);  // until it has played
  EXPECT_NEAR(HeardMs(PlayAndRender(w, 2000)), 100, 2);
  EXPECT_EQ(Send(w, plat::MCIWNDM_GETLENGTH), 100);
  EXPECT_EQ(Send(w, plat::MCIWNDM_GETPOSITIONA), 100);
}

TEST_F(MediaMusic, APieceThatEndsStandsAtItsLengthUntilSeekedBack) {
  const plat::Hwnd w = Open(Write("short.wav", shelltest::FlatWav(2205, 3000)));  // 100 ms
  ASSERT_NE(w, 0);
  EXPECT_NEAR(HeardMs(PlayAndRender(w, 200)), 100, 1);
  EXPECT_EQ(Send(w, plat::MCIWNDM_GETPOSITIONA), 100);  // its sound has all been played
  SleepMs(150);
  EXPECT_EQ(Send(w, plat::MCIWNDM_GETPOSITIONA), 100);
  EXPECT_TRUE(Silent());
  EXPECT_EQ(Send(w, plat::MCI_PLAY), 0);  // at the end, playing plays nothing
  EXPECT_TRUE(Silent());
  EXPECT_EQ(Send(w, plat::MCIWNDM_GETPOSITIONA), 100);
  Send(w, plat::MCI_SEEK, plat::MCIWND_START);
  const Started again = Start(w);
  ExpectPlayedSince(w, 0, again);
  EXPECT_TRUE(Heard());
}

TEST_F(MediaMusic, APlayDecodesNoSoundPastItsLength) {
  // Files whose length says less than they hold: two Ogg Vorbis files joined (the second one's
  // 200 ms is the length the libraries give), a FLAC file whose header says 100 ms.
  const std::string joined = ReadFile(Tone("long.ogg", {"ogg", "libvorbis", 30000})) +
                             ReadFile(Tone("short.ogg", {"ogg", "libvorbis", 200}));
  std::string flac = ReadFile(Tone("long.flac", {"flac", "flac", 30000, 44100, 1}));
  ASSERT_TRUE(SetFlacTotalSamples(flac, 4410));
  struct Case {
    const char* name;
    std::string bytes;
    int ms;
  } cases[] = {{"joined.ogg", joined, 200}, {"short.flac", flac, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const plat::Hwnd w = Open(Write(c.name, c.bytes));
    ASSERT_NE(w, 0);
    const intptr_t length = Send(w, plat::MCIWNDM_GETLENGTH);
    EXPECT_NEAR(double(length), c.ms, 10);
    const int64_t before = plat::DecodedSoundFrames();
    // Played, and restarted as a looping music is, it gives its length each time and nothing
    // past it is decoded: far less than the second of sound the file holds on.
    for (int play = 0; play < 3; ++play) {
      SCOPED_TRACE(play);
      ASSERT_EQ(Send(w, plat::MCI_SEEK, plat::MCIWND_START), 0);
      EXPECT_NEAR(HeardMs(PlayAndRender(w, 1000)), double(length), 20);
      EXPECT_EQ(Send(w, plat::MCIWNDM_GETLENGTH), length);
    }
    EXPECT_LT(plat::DecodedSoundFrames() - before, plat::kAudioRate);
    Send(w, plat::WM_CLOSE);
  }
}

TEST_F(MediaMusic, APieceTooShortForADeviceFrameLastsAMillisecondFromItsFirstPlayOn) {
  // Headers that claim a second or more for sound too short to give a frame of the device: the
  // piece ends where its sound ends, as a file cut short does, and lasts a millisecond; its
  // restarts seek, as any other file's do.
  // Sun audio, 16-bit mono samples of 3000 behind a header that gives the size of its data.
  auto au = [](int rate, int samples, int claimedMs) {
    std::string bytes(".snd", 4);
    const uint32_t claimed = uint32_t(int64_t(rate) * 2 * claimedMs / 1000);
    for (uint32_t v : {24u, claimed, 3u, uint32_t(rate), 1u})
      for (int shift : {24, 16, 8, 0}) bytes += char((v >> shift) & 0xFF);
    for (int i = 0; i < samples; ++i) bytes += std::string("\x0B\xB8", 2);
    return bytes;
  };
  auto flac = [&](int rate, int samples, int claimedMs) {
    ToneFile tone{"flac", "flac", 0, rate, 1};
    tone.samples = samples;
    std::string bytes = ReadFile(Tone("tiny.flac", tone));
    EXPECT_TRUE(SetFlacTotalSamples(bytes, uint64_t(rate) * uint64_t(claimedMs) / 1000));
    return bytes;
  };
  struct Case {
    const char* name;
    std::string bytes;
    intptr_t claimedMs;
  } cases[] = {
      {"1 sample at 44.1 kHz.flac", flac(44100, 1, 1000), 1000},
      {"1 sample at 48 kHz.flac", flac(48000, 1, 1000), 1000},
      {"4 samples at 192 kHz.flac", flac(192000, 4, 3000), 3000},
      {"1 sample at 48 kHz.au", au(48000, 1, 1000), 1000},
      {"44 samples at 44.1 kHz.flac", flac(44100, 44, 1000), 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const plat::Hwnd w = Open(Write(c.name, c.bytes));
    ASSERT_NE(w, 0);
    EXPECT_EQ(Send(w, plat::MCIWNDM_GETLENGTH), c.claimedMs);  // until it has played
    // Played, and restarted as a looping music is, it ends at once and stands at its end.
    for (int play = 0; play < 4; ++play) {
      SCOPED_TRACE(play);
      const int64_t reads = plat::FilesReadAgain();
      if (play > 0) {
        ASSERT_EQ(Send(w, plat::MCI_SEEK, plat::MCIWND_START), 0);
      }
      EXPECT_LE(PlayAndRender(w, 1000).size() / 2, size_t(plat::kAudioRate) / 1000);
      EXPECT_EQ(Send(w, plat::MCIWNDM_GETLENGTH), 1);
      EXPECT_EQ(Send(w, plat::MCIWNDM_GETPOSITIONA), 1);
      EXPECT_EQ(Send(w, plat::MCIWNDM_GETEND), 1);
      EXPECT_EQ(plat::FilesReadAgain() - reads, 0) << "read again, where a restart seeks";
    }
    Send(w, plat::WM_CLOSE);
  }
}

TEST_F(MediaMusic, ARestartKeepsTheResamplersThePlayMade) {
  // 100 Ogg FLAC files of 655,340 Hz joined, whose resampler takes long to make; the file lasts
  // the last one's 50 ms.
  const std::string link = ReadFile(Tone("link.ogg", {"ogg", "flac", 50, 655340, 1}));
  std::string chained;
  for (int i = 0; i < 100; ++i) chained += link;
  const int64_t before = plat::SoundResamplersMade();
  const plat::Hwnd w = Open(Write("chained.ogg", chained));
  ASSERT_NE(w, 0);
  ASSERT_EQ(Send(w, plat::MCI_SEEK, plat::MCIWND_START), 0);
  const std::vector<int16_t> played = PlayAndRender(w, 1000);
  EXPECT_GT(HeardMs(played), 40);
  const int64_t made = plat::SoundResamplersMade() - before;
  EXPECT_GE(made, 1);
  // Restarted as a looping music is, from its end and from its middle: the same rate and
  // layout again, and no resampler made anew.
  for (int play = 0; play < 3; ++play) {
    SCOPED_TRACE(play);
    ASSERT_EQ(Send(w, plat::MCI_SEEK, plat::MCIWND_START), 0);
    EXPECT_TRUE(SameSound(PlayAndRender(w, 1000), played));
  }
  ASSERT_EQ(Send(w, plat::MCI_SEEK, plat::MCIWND_START), 0);
  EXPECT_EQ(PlayAndRender(w, 20).size(), 2u * 20 * plat::kAudioRate / 1000);
  ASSERT_EQ(Send(w, plat::MCI_STOP), 0);
  ASSERT_EQ(Send(w, plat::MCI_SEEK, plat::MCIWND_START), 0);
  EXPECT_TRUE(SameSound(PlayAndRender(w, 1000), played));
  EXPECT_EQ(plat::SoundResamplersMade() - before, made);
  Send(w, plat::WM_CLOSE);
}

TEST_F(MediaMusic, AFileWrittenOverWhilePlayingIsReadAgainOnlyAsItWas) {
  // IMA ADPCM in WAV with a block align of 0, which the demuxer cannot seek: a seek to the start
  // reads the file again.
  auto unaligned = [&](const ToneFile& tone) {
    std::string ima = ReadFile(Tone("ima.wav", tone));
    const size_t fmt = ima.find("fmt ");
    EXPECT_LT(fmt, ima.size());
    if (fmt < ima.size()) ima[fmt + 20] = ima[fmt + 21] = 0;
    return ima;
  };
  const std::string first = unaligned({"wav", "adpcm_ima_wav", 600, 44100, 2});
  // The header of a mono file made to say eight channels at 1 MHz.
  std::string wide = unaligned({"wav", "adpcm_ima_wav", 300, 22050, 1});
  const size_t fmt = wide.find("fmt ");
  ASSERT_LT(fmt, wide.size());
  wide[fmt + 10] = 8;
  for (int i = 0; i < 4; ++i) wide[fmt + 12 + size_t(i)] = char((1000000 >> (8 * i)) & 0xFF);
  // PCM in WAV, which seeks.
  const std::string pcm = ReadFile(Tone("pcm.wav", {"wav", "pcm_s16le", 600, 44100, 2}));
  const std::string flac = ReadFile(Tone("over.flac", {"flac", "flac", 600, 44100, 2}));
  struct Case {
    const char* what;
    std::string bytes;
    bool plays;
    std::string before;
  } cases[] = {
      {"the same bytes", first, true, first},
      {"another rate and layout", unaligned({"wav", "adpcm_ima_wav", 300, 22050, 1}), false, first},
      {"eight channels at 1 MHz", wide, false, first},
      {"FLAC", flac, false, first},
      {"the same bytes over a file that seeks", pcm, true, pcm},
      {"FLAC over a file that seeks", flac, false, pcm},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Write("played.wav", c.before);
    const plat::Hwnd w = Open(path);
    ASSERT_NE(w, 0);
    EXPECT_GT(HeardMs(PlayAndRender(w, 1000)), 590);
    Write("played.wav", c.bytes);
    if (c.plays) {
      ASSERT_EQ(Send(w, plat::MCI_SEEK, plat::MCIWND_START), 0);
      EXPECT_GT(HeardMs(PlayAndRender(w, 1000)), 590);
    } else {
      // The restart fails, and the play after it answers so.
      EXPECT_EQ(Send(w, plat::MCI_SEEK, plat::MCIWND_START), plat::MCIERR_HARDWARE);
      EXPECT_EQ(Send(w, plat::MCI_PLAY), plat::MCIERR_HARDWARE);
      EXPECT_TRUE(Silent());
      EXPECT_EQ(Send(w, plat::MCI_PLAY), plat::MCIERR_HARDWARE);
    }
    Send(w, plat::WM_CLOSE);
  }
}

TEST_F(MediaMusic, AFileRefusedWhenReadAgainFailsEveryRestartUntilItsBytesAreBack) {
  // Files of 10 s written over 1 s into their first play: with a file of another container, or
  // with as many zero bytes and the write time put back.
  const std::string wav = ReadFile(Tone("a.wav", {"wav", "pcm_s16le", 10000, 44100, 2}));
  const std::string flac = ReadFile(Tone("a.flac", {"flac", "flac", 10000, 44100, 2}));
  const std::string m4a = ReadFile(Tone("a.m4a", {"mp4", "aac", 10000, 44100, 2}));
  const std::string ogg = ReadFile(Tone("b.ogg", {"ogg", "libvorbis", 3000, 22050, 1}));
  struct Case {
    const char* what;
    std::string bytes, over;
    bool keepWriteTime;
  } cases[] = {
      {"FLAC over WAV", wav, flac, false},
      {"WAV over FLAC", flac, wav, false},
      {"Ogg Vorbis over M4A", m4a, ogg, false},
      {"zeros over WAV, its write time put back", wav, std::string(wav.size(), '\0'), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Write("played", c.bytes);
    const plat::Hwnd w = Open(path);
    ASSERT_NE(w, 0);
    const intptr_t length = Send(w, plat::MCIWNDM_GETLENGTH);
    EXPECT_NEAR(double(length), 10000, 30);
    const std::vector<int16_t> first = PlayAndRender(w, 1000);
    ASSERT_GT(HeardMs(first), 990);
    struct stat before;
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    Write("played", c.over);
    if (c.keepWriteTime) {
      const timespec times[2] = {before.st_atim, before.st_mtim};
      ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
    // Every restart fails, and the length stays.
    for (int restart = 0; restart < 3; ++restart) {
      SCOPED_TRACE(restart);
      EXPECT_EQ(Send(w, plat::MCI_SEEK, plat::MCIWND_START), plat::MCIERR_HARDWARE);
      EXPECT_EQ(Send(w, plat::MCI_PLAY), plat::MCIERR_HARDWARE);
      EXPECT_TRUE(Silent());
      EXPECT_EQ(Send(w, plat::MCIWNDM_GETLENGTH), length);
    }
    // Its own bytes back, it plays again from its start, and seeks at the restart after that.
    Write("played", c.bytes);
    for (int restart = 0; restart < 2; ++restart) {
      SCOPED_TRACE(restart);
      const int64_t reads = plat::FilesReadAgain();
      ASSERT_EQ(Send(w, plat::MCI_SEEK, plat::MCIWND_START), 0);
      EXPECT_TRUE(SameSound(PlayAndRender(w, 1000), first));
      EXPECT_EQ(Send(w, plat::MCIWNDM_GETLENGTH), length);
      EXPECT_EQ(plat::FilesReadAgain() - reads, restart == 0 ? 1 : 0);
    }
    Send(w, plat::WM_CLOSE);
  }
}

TEST_F(MediaMusic, EveryPlayLeavesTheEncodersDelayOut) {
  struct Case {
    const char* name;
    ToneFile tone;
  } cases[] = {
      {"opus.ogg", {"ogg", "libopus", 3000, 48000, 2}},
      {"opus.webm", {"webm", "libopus", 3000, 48000, 2}},
      {"opus.mp4", {"mp4", "libopus", 3000, 48000, 2}},  // whose edit list leaves it out
      {"aac.mp4", {"mp4", "aac", 1000, 44100, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const plat::Hwnd w = Open(Tone(c.name, c.tone));
    ASSERT_NE(w, 0);
    const intptr_t length = Send(w, plat::MCIWNDM_GETLENGTH);
    EXPECT_NEAR(double(length), c.tone.ms, 2);
    // A play stopped in its middle, then whole plays from the start.
    ASSERT_EQ(Send(w, plat::MCI_SEEK, plat::MCIWND_START), 0);
    EXPECT_EQ(PlayAndRender(w, 200).size(), 2u * 200 * plat::kAudioRate / 1000);
    ASSERT_EQ(Send(w, plat::MCI_STOP), 0);
    std::vector<double> heard;
    for (int play = 0; play < 2; ++play) {
      SCOPED_TRACE(play);
      ASSERT_EQ(Send(w, plat::MCI_SEEK, plat::MCIWND_START), 0);
      const std::vector<int16_t> out = PlayAndRender(w, c.tone.ms + 500);
      EXPECT_EQ(out.size(), 2u * c.tone.ms * plat::kAudioRate / 1000);
      heard.push_back(HeardMs(out));
      EXPECT_NEAR(heard.back(), c.tone.ms, 2);
      EXPECT_NEAR(double(Send(w, plat::MCIWNDM_GETLENGTH)), double(length), 1);
    }
    EXPECT_NEAR(heard[1], heard[0], 0.5);
    Send(w, plat::WM_CLOSE);
  }
}

TEST_F(MediaMusic, VolumeAndMusicsHeardTogether) {
  const plat::Hwnd a = Open(Write("a.wav", shelltest::FlatWav(22050, 8000)));
  const plat::Hwnd b = Open(Write("b.wav", shelltest::FlatWav(22050, 3000)));
  ASSERT_NE(a, 0);
  ASSERT_NE(b, 0);
  auto level = [] {
    SleepMs(40);
    return Render(64)[2 * 32];
  };
  ASSERT_EQ(Send(a, plat::MCI_PLAY), 0);
  EXPECT_TRUE(Heard());
  EXPECT_EQ(level(), 8000);
  EXPECT_EQ(Send(a, plat::MCIWNDM_SETVOLUME, 500), 0);
  EXPECT_EQ(level(), 4000);
  Send(a, plat::MCIWNDM_SETVOLUME, 5000);  // no louder than normal
  EXPECT_EQ(level(), 8000);
  Send(a, plat::MCIWNDM_SETVOLUME, -20);
  EXPECT_EQ(level(), 0);
  Send(a, plat::MCIWNDM_SETVOLUME, 1000);
  // Decoded musics play side by side, as MCI windows do.
  ASSERT_EQ(Send(b, plat::MCI_PLAY), 0);
  SleepMs(40);
  EXPECT_EQ(level(), 11000);
  Send(b, plat::WM_CLOSE);
  EXPECT_EQ(level(), 8000);
}

TEST_F(MediaMusic, MidiWindowsTakeTheOneMusicOfTheMixerOver) {
  const plat::Hwnd a = Open(Write("a.mid", OneTrackMidi(480, 500000, 4)));
  const plat::Hwnd b = Open(Write("b.mid", OneTrackMidi(480, 500000, 4)));
  ASSERT_NE(a, 0);
  ASSERT_NE(b, 0);
  EXPECT_EQ(Send(a, plat::MCIWNDM_SETVOLUME, 500), 0);
  Send(a, plat::MCI_PLAY);
  EXPECT_EQ(Mix_PlayingMusic(), 1);
  EXPECT_EQ(Mix_VolumeMusic(-1), MIX_MAX_VOLUME / 2);
  Send(a, plat::MCIWNDM_SETVOLUME, 5000);  // no louder than normal
  EXPECT_EQ(Mix_VolumeMusic(-1), MIX_MAX_VOLUME);
  // The second window takes the music over; the first stands where it was.
  Send(b, plat::MCI_PLAY);
  const intptr_t at = Send(a, plat::MCIWNDM_GETPOSITIONA);
  SleepMs(60);
  EXPECT_EQ(Send(a, plat::MCIWNDM_GETPOSITIONA), at);
  EXPECT_GT(Send(b, plat::MCIWNDM_GETPOSITIONA), 0);
  Send(b, plat::WM_CLOSE);
  EXPECT_EQ(Mix_PlayingMusic(), 0);
}

namespace {

// Frames of the mixer's output in which SDL_mixer's music sounds, counted from the first mix
// in which it plays.
struct MusicTap {
  std::atomic<int64_t> frames{0}, start{-1}, last{-1};
};
MusicTap g_tap;

void CountMusic(int, void* stream, int len, void*) {
  const auto* s = static_cast<const int16_t*>(stream);
  const int64_t n = len / 4;
  if (g_tap.start < 0 && Mix_PlayingMusic()) g_tap.start = g_tap.frames.load();
  for (int64_t i = 0; i < n; ++i)
    if (std::abs(s[2 * i]) > 64 || std::abs(s[2 * i + 1]) > 64) g_tap.last = g_tap.frames + i;
  g_tap.frames += n;
}

}  // namespace

TEST_F(MediaMusic, MidiIsHeardForTheLengthItReports) {
  plat::HoldAudioOutput(false);  // SDL_mixer's music goes on in real time
  // Held organ notes, which end at once; format 2 plays its patterns together.
  const std::string organ("\x00\xC0\x13", 3);
  const std::string pattern = MidiTempo(0, 500000) + organ + MidiNote(0, 60, 100) +
                              MidiNote(1920, 60, 0, true) + MidiEnd(0);  // 2 s
  struct Case {
    const char* name;
    std::string file;
    int64_t ms;
  } cases[] = {
      {"one.mid", MidiHeader(0, 1, 480) + MidiChunk("MTrk", pattern), 2000},
      {"patterns.mid",
       MidiHeader(2, 2, 480) + MidiChunk("MTrk", pattern) + MidiChunk("MTrk", pattern), 2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const plat::Hwnd w = Open(Write(c.name, c.file));
    ASSERT_NE(w, 0);
    EXPECT_EQ(Send(w, plat::MCIWNDM_GETLENGTH), c.ms);
    g_tap.start = -1;
    g_tap.last = -1;
    ASSERT_NE(Mix_RegisterEffect(MIX_CHANNEL_POST, CountMusic, nullptr, nullptr), 0);
    ASSERT_EQ(Send(w, plat::MCI_PLAY), 0);
    // Until the synthesizer has ended and 800 ms more have been mixed after the length.
    const int64_t enough = (c.ms + 800) * plat::kAudioRate / 1000;
    const Clock::time_point deadline = Clock::now() + testsupport::kHangBound;
    while (Clock::now() < deadline &&
           (Mix_PlayingMusic() || g_tap.start < 0 || g_tap.frames - g_tap.start < enough))
      SleepMs(10);
    Mix_UnregisterEffect(MIX_CHANNEL_POST, CountMusic);
    ASSERT_GE(g_tap.start, 0);
    // The notes end with the length; the organ's release follows them for a short while.
    const double heard = double(g_tap.last - g_tap.start + 1) * 1000 / plat::kAudioRate;
    EXPECT_GT(heard, double(c.ms) - 20);
    EXPECT_LT(heard, double(c.ms) + 500);
    Send(w, plat::WM_CLOSE);
  }
  // SMPTE time, which the synthesizer does not play, makes no window.
  const std::string smpte = organ + MidiNote(0, 60, 100) + MidiNote(2000, 60, 0, true) + MidiEnd(0);
  EXPECT_EQ(Open(Write("smpte.mid", MidiHeader(0, 1, 0xE728) + MidiChunk("MTrk", smpte))), 0);
}

TEST_F(MediaMusic, MidiPlaysWithTheLengthOfItsEvents) {
  const plat::Hwnd w = Open(Write("tune.mid", OneTrackMidi(192, 400000, 3)));  // 3 x 400 ms
  ASSERT_NE(w, 0) << "SDL_mixer plays MIDI with a sound font";
  EXPECT_EQ(Send(w, plat::MCIWNDM_GETLENGTH), 1200);
  const Started played = Start(w);
  SleepMs(100);
  EXPECT_EQ(Mix_PlayingMusic(), 1);
  ExpectPlayedSince(w, 0, played);
}

TEST_F(MediaMusic, BadFilesMakeNoWindow) {
  const std::string wav = shelltest::FlatWav(22050, 100);
  const std::string midi = OneTrackMidi(480, 500000, 4);
  std::string noise;
  for (int i = 0; i < 4000; ++i) noise += char((i * 7919 + 13) % 251);
  ASSERT_TRUE(WriteOggTone(dir_ + "/good.ogg", 300));
  const std::string ogg = ReadFile(dir_ + "/good.ogg");
  // A FLAC file whose every audio frame is zeroed opens but cannot start: it is refused.
  std::string flac = ReadFile(Tone("good.flac", {"flac", "flac", 500}));
  for (size_t at = flac.find("\xFF\xF8"); at < flac.size(); ++at) flac[at] = 0;
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty.wav", ""},          {"empty.ogg", ""},
      {"cut.wav", wav.substr(0, 30)}, {"cut.ogg", ogg.substr(0, 40)},
      {"cut.mid", midi.substr(0, midi.size() - 5)},
      {"noise.wav", noise},       {"noise.ogg", noise},
      {"noise.mp3", noise},       {"noise.mid", "MThd" + noise},
      {"noise.flac", "fLaC" + noise}, {"noise.mp4", noise},
      {"zeroed.flac", flac},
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

TEST_F(MediaMusic, SoundNoResamplerTakesMakesNoWindow) {
  // WAV files of one level on every channel. Above 1 MHz a resampler would take seconds and
  // hundreds of megabytes to make; channels in no known order cannot be brought to two sides.
  struct Case {
    const char* name;
    int channels, rate, frames;
    bool plays;
  } cases[] = {
      {"200 MHz.wav", 1, 200000001, 40, false},  // 124 bytes
      {"33 MHz.wav", 1, 33576482, 400, false},
      {"1 MHz and 1 Hz.wav", 1, 1000001, 100001, false},
      {"1 MHz.wav", 1, 1000000, 100000, true},
      {"8 channels.wav", 8, 22050, 2205, true},
      {"9 channels.wav", 9, 22050, 2205, false},
      {"65 channels.wav", 65, 22050, 2205, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string samples =
        shelltest::Samples16(std::vector<int>(size_t(c.frames) * size_t(c.channels), 3000));
    const plat::Hwnd w = Open(Write(c.name, shelltest::PcmWav(c.channels, c.rate, 16, samples)));
    EXPECT_EQ(w != 0, c.plays);
    if (!w) continue;
    EXPECT_EQ(Send(w, plat::MCIWNDM_GETLENGTH), 100);
    EXPECT_NEAR(HeardMs(PlayAndRender(w, 300)), 100, 2);
    Send(w, plat::WM_CLOSE);
  }
}

TEST_F(MediaMusic, AFileWhoseFirstFrameIsDamagedPlaysForItsLength) {
  // The first FLAC frame zeroed: the rest is heard where it belongs, after silence.
  std::string flac = ReadFile(Tone("good.flac", {"flac", "flac", 600}));
  const size_t first = flac.find("\xFF\xF8"), second = flac.find("\xFF\xF8", first + 2);
  ASSERT_LT(second, flac.size());
  for (size_t at = first; at < second; ++at) flac[at] = 0;
  const plat::Hwnd w = Open(Write("damaged.flac", flac));
  ASSERT_NE(w, 0);
  EXPECT_EQ(Send(w, plat::MCIWNDM_GETLENGTH), 600);
  const std::vector<int16_t> out = PlayAndRender(w, 900);
  EXPECT_FALSE(HeardAt(out, 50));  // in the damaged frame
  EXPECT_TRUE(HeardAt(out, 500));
  EXPECT_NEAR(HeardMs(out), 600, 20);
  EXPECT_EQ(Send(w, plat::MCIWNDM_GETPOSITIONA), 600);  // played to its end
}

TEST_F(MediaMusic, NamesAreOpenedAsGiven) {
  for (const char* name : {"with blank.wav", "quote\"d 'name'.wav", "K\xE4se.wav", "a%d.wav"}) {
    const plat::Hwnd w = Open(Write(name, shelltest::FlatWav(22050, 100)));
    EXPECT_NE(w, 0) << name;
    EXPECT_EQ(Send(w, plat::MCIWNDM_GETLENGTH), 1000) << name;
  }
  EXPECT_EQ(Open(dir_ + "/K\xC3\xA4se.wav"), 0);  // the system's bytes as a name: another file
}

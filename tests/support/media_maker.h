// Media files made by the tests through the ffmpeg libraries: a Vorbis tone in Ogg, and a
// video of solid-colour frames in AVI (MPEG-4 Part 2 or raw pictures, with a PCM tone when
// asked).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// ms of a 440 Hz tone at 22050 Hz mono in Ogg Vorbis. False when the libraries could not
// write it.
bool WriteOggTone(const std::string& path, int ms);

// A tone of ms milliseconds (after silentMs of silence) in a container ("ogg", "mp4", "webm",
// "mp3", "flac", "mpegts", ...) through an encoder of that name ("libvorbis", "libopus", "aac",
// "libmp3lame", "flac", "mp2", ...), every channel alike.
struct ToneFile {
  const char* container;
  const char* codec;
  int ms;
  int rate = 22050;
  int channels = 1;
  double hz = 440.0;
  int startMs = 0;   // the timestamps begin there (a file that goes on where another ends)
  int streamId = 0;  // the stream's id in the container (an MPEG-TS PID); 0: the muxer's own
  int repeat = 1;    // the encoded tone's packets written this many times, one after the other
  int silentMs = 0;  // silence before the tone
  int samples = -1;  // the tone's length in samples, in place of ms (-1: ms)
};
bool WriteTone(const std::string& path, const ToneFile& tone);

// One colour (0xRRGGBB) per frame, at fps; toneMs > 0 adds that much 440 Hz sound. raw: the
// pictures uncompressed (any size).
bool WriteColourVideo(const std::string& path, int width, int height, int fps,
                      const std::vector<uint32_t>& colours, int toneMs = 0, bool raw = false);

// The same in any container and through any video encoder ("avi" and "mpeg4" as above; "h264"
// and "libx264" make a raw H.264 stream, which holds no timestamps).
struct ColourVideo {
  int width = 32, height = 24, fps = 8;
  std::vector<uint32_t> colours;
  const char* container = "avi";
  const char* codec = "mpeg4";
  int toneMs = 0;  // at 22050 Hz
  const char* toneCodec = "pcm_s16le";  // one that takes 16-bit samples
  int toneChannels = 1;
  int startMs = 0;  // the timestamps begin there (a file that goes on where another ends)
};
bool WriteVideo(const std::string& path, const ColourVideo& video);

// A four-channel ProTracker module ("M.K."): one pattern of rows rows that ends with a pattern
// break, at speed ticks a row and tempo (beats a minute: a tick is 2.5 / tempo seconds), with
// one looped square wave sounding from the first row to the end. It lasts
// rows * speed * 2500 / tempo milliseconds.
std::string ProTrackerModule(int rows, int speed, int tempo);

// Makes a FLAC file's STREAMINFO say total samples (it holds what it holds). False for bytes
// that are not a FLAC file.
bool SetFlacTotalSamples(std::string& flac, uint64_t total);

}  // namespace testsupport

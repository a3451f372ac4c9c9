// MCI windows, MIDI music through SDL_mixer, and the length of a Standard MIDI File.
#include "platform/media.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "platform/audio.h"
#include "platform/cp1252.h"
#include "platform/media_internal.h"
#include "platform/messages.h"
#include "platform/process.h"

namespace plat {
namespace detail {

bool IsReadableFile(const char* file) {
  if (!file || !*file) return false;
  int fd = ::open(file, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ::close(fd);
  return regular;
}

namespace {

// Sound fonts Debian ships for FluidSynth, tried in order unless SDL_SOUNDFONTS names one.
const char* const kSoundFonts[] = {"/usr/share/sounds/sf2/default-GM.sf2",
                                   "/usr/share/sounds/sf2/TimGM6mb.sf2",
                                   "/usr/share/sounds/sf2/FluidR3_GM.sf2"};

void InitMixerOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  const char* env = std::getenv("SDL_SOUNDFONTS");
  if (!env || !*env) {
    for (const char* font : kSoundFonts) {
      if (IsReadableFile(font)) {
        Mix_SetSoundFonts(font);
        break;
      }
    }
  }
  Mix_Init(MIX_INIT_MID);
}

constexpr int64_t kMaxMidiFile = 64 << 20;

// Whether the file begins as a Standard MIDI File does; such a file is read whole when it is
// not too large for that (the synthesizer reads it so), else out stays empty.
bool ReadIfMidi(const char* file, std::vector<uint8_t>* out) {
  int fd = ::open(file, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  char magic[4];
  const bool midi = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                    ::pread(fd, magic, 4, 0) == 4 && std::memcmp(magic, "MThd", 4) == 0;
  if (midi && st.st_size <= kMaxMidiFile) {
    out->resize(size_t(st.st_size));
    size_t got = 0;
    while (got < out->size()) {
      ssize_t n = ::read(fd, out->data() + got, out->size() - got);
      if (n <= 0) break;
      got += size_t(n);
    }
    out->resize(got);
  }
  ::close(fd);
  return midi;
}

class MidiPlayer;
MidiPlayer* g_musicOwner = nullptr;  // the player whose music SDL_mixer holds

// SDL_mixer's one music, a MIDI piece. While this player holds it, the music is playing or
// paused in SDL_mixer (a stopped piece is paused there, so that it goes on where it stood).
class MidiPlayer : public MediaPlayer {
 public:
  MidiPlayer(std::vector<uint8_t> bytes, Mix_Music* music, int64_t length)
      : bytes_(std::move(bytes)), music_(music), length_(length) {}
  ~MidiPlayer() override {
    if (g_musicOwner == this) {
      Mix_HaltMusic();
      g_musicOwner = nullptr;
    }
    Mix_FreeMusic(music_);
    CloseAudio();
  }

  intptr_t Play() override {
    Refresh();
    if (atEnd_ || state_ == State::Playing) return 0;
    return Start();
  }

  intptr_t SeekToStart() override {
    if (g_musicOwner == this) {
      Mix_HaltMusic();
      g_musicOwner = nullptr;
    }
    clock_.Set(0);
    atEnd_ = false;
    state_ = State::Stopped;
    return 0;
  }

  intptr_t Stop() override {
    Refresh();
    if (state_ == State::Stopped) return 0;
    if (g_musicOwner == this) Mix_PauseMusic();
    clock_.Hold();
    state_ = State::Stopped;
    return 0;
  }

  intptr_t Pause() override {
    Refresh();
    if (state_ != State::Playing) return 0;
    if (g_musicOwner == this) Mix_PauseMusic();
    clock_.Hold();
    state_ = State::Paused;
    return 0;
  }

  intptr_t Resume() override {
    Refresh();
    return state_ == State::Paused ? Start() : 0;
  }

  int64_t Position() override {
    Refresh();
    if (atEnd_) return length_;
    return std::min(clock_.Now(), length_);
  }

  int64_t Length() override { return length_; }

  intptr_t SetVolume(int volume) override {
    volume_ = int(std::clamp<int64_t>(int64_t(volume) * MIX_MAX_VOLUME / 1000, 0, MIX_MAX_VOLUME));
    if (g_musicOwner == this) Mix_VolumeMusic(volume_);
    return 0;
  }

 private:
  enum class State { Stopped, Playing, Paused };

  // Goes on from the position: in SDL_mixer's music when this player holds it, else from the
  // start of a new play (a MIDI piece, which SDL_mixer cannot seek, from its beginning).
  intptr_t Start() {
    if (g_musicOwner == this) {
      Mix_ResumeMusic();
    } else {
      if (g_musicOwner) g_musicOwner->LoseMusic();
      Mix_VolumeMusic(volume_);
      if (Mix_PlayMusic(music_, 0) != 0) return MCIERR_HARDWARE;
      g_musicOwner = this;
      const int64_t at = clock_.Now();
      if (at > 0 && Mix_SetMusicPosition(double(at) / 1000.0) != 0) clock_.Set(0);
    }
    clock_.Run();
    state_ = State::Playing;
    return 0;
  }

  // Another player took SDL_mixer's music: this one stands where it was.
  void LoseMusic() {
    clock_.Hold();
    if (state_ != State::Paused) state_ = State::Stopped;
    g_musicOwner = nullptr;
  }

  // A piece that SDL_mixer has played to its end stands at its length.
  void Refresh() {
    if (g_musicOwner != this || state_ != State::Playing || Mix_PlayingMusic()) return;
    Mix_HaltMusic();
    g_musicOwner = nullptr;
    clock_.Hold();
    atEnd_ = true;
    state_ = State::Stopped;
  }

  std::vector<uint8_t> bytes_;  // the file, which the music reads from
  Mix_Music* music_;
  int64_t length_;
  PlayClock clock_;
  State state_ = State::Stopped;
  bool atEnd_ = false;
  int volume_ = MIX_MAX_VOLUME;
};

}  // namespace

std::unique_ptr<MediaPlayer> OpenMusic(const char* file) {
  if (!IsReadableFile(file)) return nullptr;
  std::vector<uint8_t> bytes;
  if (!ReadIfMidi(file, &bytes)) return OpenDecoded(file, false);
  // SDL_mixer knows no MIDI length; a file our reading refuses is one the synthesizer cannot
  // play as its length says.
  int64_t length = 0;
  if (!ReadMidiLengthMs(bytes.data(), bytes.size(), &length) || !OpenAudio()) return nullptr;
  InitMixerOnce();
  SDL_RWops* source = SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
  Mix_Music* music = source ? Mix_LoadMUSType_RW(source, MUS_MID, 1) : nullptr;
  if (!music) {
    CloseAudio();
    return nullptr;
  }
  return std::make_unique<MidiPlayer>(std::move(bytes), music, length);
}

}  // namespace detail

namespace {

struct MciWindow {
  Hwnd parent = 0;
  Rect rect;  // in the parent's client area
  std::unique_ptr<detail::MediaPlayer> player;
};

std::map<Hwnd, MciWindow>& MciWindows() {
  static auto* windows = new std::map<Hwnd, MciWindow>();
  return *windows;
}

// Apart from the handles of window.h, so that a handle of one kind is stale for the other.
Hwnd g_nextMciWindow = 0x40000;
VideoFrameHook g_frameHook = nullptr;
VideoClockSource g_videoClock = nullptr;

MciWindow* FindMci(Hwnd window) {
  auto it = MciWindows().find(window);
  return it == MciWindows().end() ? nullptr : &it->second;
}

bool IsTimeFormatMs(const char* format) {
  return format && (strcasecmp(format, "ms") == 0 || strcasecmp(format, "milliseconds") == 0);
}

}  // namespace

namespace detail {
VideoFrameHook FrameHook() { return g_frameHook; }
VideoClockSource VideoClock() { return g_videoClock; }
}  // namespace detail

void SetVideoFrameHook(VideoFrameHook hook) { g_frameHook = hook; }
void SetVideoClockSource(VideoClockSource source) { g_videoClock = source; }

Hwnd MCIWndCreate(Hwnd parent, Hinstance, uint32_t style, const char* file) {
  const bool child = (style & WS_CHILD) != 0;
  if (child && !IsWindow(parent)) return 0;
  const std::string name = Cp1252ToUtf8(file ? file : "");
  std::unique_ptr<detail::MediaPlayer> player =
      child ? detail::OpenDecoded(name.c_str(), true) : detail::OpenMusic(name.c_str());
  if (!player) return 0;
  static bool exitStepAdded = false;
  if (!exitStepAdded) {
    exitStepAdded = true;
    AddExitStep(CloseAllMciWindows);
  }
  MciWindow w;
  w.parent = child ? parent : 0;
  const Rect source = player->Source();
  w.rect = Rect{0, 0, source.right - source.left, source.bottom - source.top};
  w.player = std::move(player);
  const Hwnd handle = g_nextMciWindow++;
  MciWindows().emplace(handle, std::move(w));
  return handle;
}

intptr_t SendMciMessage(Hwnd window, unsigned message, uintptr_t, intptr_t lParam) {
  MciWindow* w = FindMci(window);
  if (!w) return 0;
  detail::MediaPlayer& p = *w->player;
  switch (message) {
    case MCI_PLAY: return p.Play();
    case MCI_SEEK: return lParam == MCIWND_START ? p.SeekToStart() : MCIERR_OUTOFRANGE;
    case MCI_STOP: return p.Stop();
    case MCI_PAUSE: return p.Pause();
    case MCI_RESUME: return p.Resume();
    case MCIWNDM_SETTIMEFORMATA:
      return IsTimeFormatMs(reinterpret_cast<const char*>(lParam)) ? 0 : MCIERR_BAD_TIME_FORMAT;
    case MCIWNDM_GETLENGTH: return intptr_t(p.Length());
    case MCIWNDM_GETSTART: return 0;
    case MCIWNDM_GETEND: return intptr_t(p.Length());
    case MCIWNDM_GETPOSITIONA: return intptr_t(p.Position());
    case MCIWNDM_SETVOLUME: return p.SetVolume(int(std::clamp<intptr_t>(lParam, 0, INT32_MAX)));
    case MCIWNDM_GET_SOURCE:
      if (lParam) *reinterpret_cast<Rect*>(lParam) = p.Source();
      return 0;
    case MCIWNDM_PUT_DEST:
      return lParam ? p.SetDestination(*reinterpret_cast<const Rect*>(lParam)) : MCIERR_OUTOFRANGE;
    case WM_CLOSE:
      MciWindows().erase(window);
      return 0;
    default:
      return 0;
  }
}

bool SetMciWindowPos(Hwnd window, Hwnd, int x, int y, int width, int height, unsigned flags) {
  MciWindow* w = FindMci(window);
  if (!w) return false;
  if (!(flags & SWP_NOMOVE)) {
    const int wd = w->rect.right - w->rect.left, ht = w->rect.bottom - w->rect.top;
    w->rect = Rect{x, y, x + wd, y + ht};
  }
  if (!(flags & SWP_NOSIZE)) {
    w->rect.right = w->rect.left + std::max(width, 0);
    w->rect.bottom = w->rect.top + std::max(height, 0);
  }
  return true;
}

bool PaintMciWindow(Hwnd window) {
  MciWindow* w = FindMci(window);
  return w && w->parent && w->player->Paint(w->parent, w->rect);
}

void CloseAllMciWindows() { MciWindows().clear(); }

// Standard MIDI File: "MThd" with format, track count and division, then chunks; "MTrk"
// chunks hold events, each after a variable-length delta time.
namespace {

class MidiBytes {
 public:
  MidiBytes(const uint8_t* p, size_t n) : p_(p), n_(n) {}
  bool AtEnd() const { return i_ >= n_; }
  size_t Left() const { return n_ - i_; }
  bool Byte(uint32_t* v) {
    if (i_ >= n_) return false;
    *v = p_[i_++];
    return true;
  }
  bool Be(int bytes, uint32_t* v) {
    if (Left() < size_t(bytes)) return false;
    uint32_t x = 0;
    for (int k = 0; k < bytes; ++k) x = x << 8 | p_[i_++];
    *v = x;
    return true;
  }
  // At most four bytes of seven bits.
  bool VarLen(uint32_t* v) {
    uint32_t x = 0;
    for (int k = 0; k < 4; ++k) {
      uint32_t b;
      if (!Byte(&b)) return false;
      x = x << 7 | (b & 0x7F);
      if (!(b & 0x80)) {
        *v = x;
        return true;
      }
    }
    return false;
  }
  bool Skip(uint64_t bytes) {
    if (bytes > Left()) return false;
    i_ += size_t(bytes);
    return true;
  }
  const uint8_t* Here() const { return p_ + i_; }

 private:
  const uint8_t* p_;
  size_t n_;
  size_t i_ = 0;
};

struct TempoChange {
  uint64_t tick;
  uint32_t microsPerQuarter;
};

struct MidiTrack {
  uint64_t endTick = 0;
  std::vector<TempoChange> tempos;
};

bool ReadTrack(MidiBytes t, MidiTrack* track) {
  uint64_t tick = 0;
  uint32_t running = 0;
  while (!t.AtEnd()) {
    uint32_t delta, status;
    if (!t.VarLen(&delta) || !t.Byte(&status)) return false;
    tick += delta;
    if (status < 0x80) {  // running status: this byte is the first data byte
      if (!running) return false;
      const int more = (running & 0xE0) == 0xC0 ? 0 : 1;  // program change, channel pressure
      if (!t.Skip(uint64_t(more))) return false;
    } else if (status < 0xF0) {
      running = status;
      if (!t.Skip((status & 0xE0) == 0xC0 ? 1 : 2)) return false;
    } else if (status == 0xF0 || status == 0xF7) {  // these end running status
      running = 0;
      uint32_t len;
      if (!t.VarLen(&len) || !t.Skip(len)) return false;
    } else if (status == 0xFF) {
      running = 0;
      uint32_t type, len;
      if (!t.Byte(&type) || !t.VarLen(&len) || len > t.Left()) return false;
      const uint8_t* data = t.Here();
      t.Skip(len);
      if (type == 0x51 && len >= 3) {
        const uint32_t tempo = uint32_t(data[0]) << 16 | uint32_t(data[1]) << 8 | data[2];
        if (tempo > 0) track->tempos.push_back(TempoChange{tick, tempo});
      } else if (type == 0x2F) {
        break;  // end of track
      }
    } else {
      return false;  // system messages other than these have no place in a file
    }
  }
  track->endTick = tick;
  return true;
}

// Microseconds from tick 0 to end under a tempo map sorted by tick.
double MetricalMicros(uint64_t end, const std::vector<TempoChange>& tempos, uint32_t division) {
  double micros = 0;
  uint64_t at = 0;
  uint32_t tempo = 500000;  // 120 quarters a minute until the first change
  for (const TempoChange& c : tempos) {
    if (c.tick >= end) break;
    micros += double(c.tick - at) * tempo / division;
    at = c.tick;
    tempo = c.microsPerQuarter;
  }
  return micros + double(end - at) * tempo / division;
}

}  // namespace

bool ReadMidiLengthMs(const uint8_t* data, size_t size, int64_t* ms) {
  if (!data || !ms) return false;
  MidiBytes f(data, size);
  uint32_t id, len, format, trackCount, division;
  if (!f.Be(4, &id) || id != 0x4D546864 || !f.Be(4, &len) || len < 6 || !f.Be(2, &format) ||
      !f.Be(2, &trackCount) || !f.Be(2, &division) || !f.Skip(len - 6))
    return false;
  // The synthesizer plays metrical time only, and every track of a file at once.
  if (format > 2 || trackCount == 0 || division == 0 || (division & 0x8000)) return false;

  std::vector<MidiTrack> tracks;
  while (tracks.size() < trackCount) {
    if (!f.Be(4, &id) || !f.Be(4, &len) || len > f.Left()) return false;
    if (id == 0x4D54726B) {  // "MTrk"
      MidiTrack track;
      if (!ReadTrack(MidiBytes(f.Here(), len), &track)) return false;
      tracks.push_back(std::move(track));
    }
    f.Skip(len);  // other chunks are skipped
  }

  // Tracks side by side under one tempo map, made of the tempo changes of every track.
  uint64_t end = 0;
  std::vector<TempoChange> tempos;
  for (const MidiTrack& t : tracks) {
    end = std::max(end, t.endTick);
    tempos.insert(tempos.end(), t.tempos.begin(), t.tempos.end());
  }
  std::stable_sort(tempos.begin(), tempos.end(),
                   [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
  const double micros = MetricalMicros(end, tempos, division);
  *ms = std::llround(std::min(micros / 1000.0, double(INT32_MAX)));
  return true;
}

}  // namespace plat

// Videos, as PlayVideo opens them: any bytes make no window, or a video window whose pictures
// are decoded, checked and scaled to its destination and drawn into its parent (a window of
// SDL's offscreen driver with a GL context; without one the pictures are decoded alone), and
// whose sound goes to the mixer. It plays for a bounded stretch of its own clock, its position
// never going back nor past its length, the GL state it changes restored; it can be seeked back
// and played again, and closing it stops it.
#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "fuzz/fuzz_files.h"
#include "fuzz/fuzz_target.h"
#include "platform/audio.h"
#include "platform/gl.h"
#include "platform/media.h"
#include "platform/messages.h"
#include "platform/window.h"
#include "tests/support/media_maker.h"

namespace {

intptr_t Send(plat::Hwnd w, unsigned message, intptr_t lParam = 0) {
  return plat::SendMciMessage(w, message, 0, lParam);
}

intptr_t Send(plat::Hwnd w, unsigned message, const void* lParam) {
  return Send(w, message, reinterpret_cast<intptr_t>(lParam));
}

intptr_t ParentProc(plat::Hwnd window, unsigned message, uintptr_t wParam, intptr_t lParam) {
  return plat::DefWindowProc(window, message, wParam, lParam);
}

// The parent window, with its GL context current; 0 when none can be made.
plat::Hwnd Parent() {
  static const plat::Hwnd parent = [] {
    plat::WindowClass wc;
    wc.proc = ParentProc;
    wc.name = "VideoFuzz";
    if (!plat::RegisterWindowClass(wc)) return plat::Hwnd(0);
    const plat::Hwnd w =
        plat::CreateWindowEx(0, "VideoFuzz", "video", plat::WS_POPUP, 0, 0, 96, 64, 0, 1);
    plat::PixelFormatDescriptor pfd;
    pfd.flags = plat::PFD_DRAW_TO_WINDOW | plat::PFD_SUPPORT_OPENGL | plat::PFD_DOUBLEBUFFER;
    if (!w || !plat::SetPixelFormat(plat::GetDC(w), 1, &pfd)) return w;
    const plat::Hglrc context = plat::CreateContext(plat::GetDC(w));
    if (context) plat::MakeCurrent(plat::GetDC(w), context);
    return w;
  }();
  return parent;
}

// Plays the window for up to 150 ms of its clock (or 2000 paints), painting it and taking its
// sound as the device would.
void PlayAWhile(plat::Hwnd w, intptr_t length) {
  FUZZ_CHECK(Send(w, plat::MCI_PLAY) == 0);
  intptr_t last = 0;
  int16_t sound[2 * 512];
  for (int paints = 0; paints < 2000; ++paints) {
    plat::PaintMciWindow(w);
    plat::RenderSounds(sound, 512);
    const intptr_t position = Send(w, plat::MCIWNDM_GETPOSITIONA);
    FUZZ_CHECK(position >= last && position <= length);
    last = position;
    if (position >= std::min<intptr_t>(length, 150)) break;
  }
}

std::string Made(const testsupport::ColourVideo& video) {
  const std::string path = fuzzfiles::Folder() + "/seed.bin";
  if (!testsupport::WriteVideo(path, video)) return std::string();
  return fuzzfiles::ReadFile(path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    plat::HoldAudioOutput(true);  // only this target moves the streams
    return true;
  }();
  (void)ready;
  const plat::Hwnd parent = Parent();
  if (!parent) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string path = fuzzfiles::WriteFile("in.bin", bytes);
  const plat::Hwnd w = plat::MCIWndCreate(
      parent, 0, plat::WS_CHILD | plat::WS_VISIBLE | plat::MCIWNDF_NOPLAYBAR, path.c_str());
  if (!w) return 0;
  const intptr_t length = Send(w, plat::MCIWNDM_GETLENGTH);
  FUZZ_CHECK(length >= 1 && length <= INT32_MAX);
  plat::Rect source;
  FUZZ_CHECK(Send(w, plat::MCIWNDM_GET_SOURCE, &source) == 0);
  const int sw = source.right - source.left, sh = source.bottom - source.top;
  FUZZ_CHECK(sw >= 0 && sw <= 16384 && sh >= 0 && sh <= 16384 && (sw > 0) == (sh > 0));
  // Scaled to an odd size inside the parent, as PlayVideo centres it.
  const plat::Rect destination{0, 0, 37, 23};
  FUZZ_CHECK(Send(w, plat::MCIWNDM_PUT_DEST, &destination) == 0);
  plat::SetMciWindowPos(w, 0, 5, 7, 37, 23, plat::SWP_NOACTIVATE);

  // State the painter must leave as it was.
  const bool gl = plat::GetCurrentContext() != 0;
  GLuint texture = 0;
  if (gl) {
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glEnable(GL_BLEND);
    glViewport(1, 2, 30, 20);
  }
  PlayAWhile(w, length);
  FUZZ_CHECK(Send(w, plat::MCI_STOP) == 0);
  FUZZ_CHECK(Send(w, plat::MCI_SEEK, plat::MCIWND_START) == 0);
  FUZZ_CHECK(Send(w, plat::MCIWNDM_GETPOSITIONA) == 0);
  PlayAWhile(w, length);
  if (gl) {
    GLint bound = 0, viewport[4] = {};
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glGetIntegerv(GL_VIEWPORT, viewport);
    FUZZ_CHECK(GLuint(bound) == texture && glIsEnabled(GL_BLEND));
    FUZZ_CHECK(viewport[0] == 1 && viewport[1] == 2 && viewport[2] == 30 && viewport[3] == 20);
    glDisable(GL_BLEND);
    glDeleteTextures(1, &texture);
  }
  FUZZ_CHECK(Send(w, plat::WM_CLOSE) == 0);
  FUZZ_CHECK(Send(w, plat::MCIWNDM_GETLENGTH) == 0);  // gone
  return 0;
}

std::vector<std::string> FuzzSeeds() {
  using testsupport::ColourVideo;
  const std::vector<uint32_t> colours = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
  std::vector<std::string> seeds;
  auto add = [&](const std::string& bytes) {
    if (!bytes.empty()) seeds.push_back(bytes);
  };
  ColourVideo avi;  // MPEG-4 Part 2 in AVI with PCM sound
  avi.width = 16;
  avi.height = 12;
  avi.colours = colours;
  avi.toneMs = 300;
  add(Made(avi));
  ColourVideo raw = avi;  // raw pictures, silent
  raw.codec = "rawvideo";
  raw.width = 6;
  raw.height = 4;
  raw.toneMs = 0;
  add(Made(raw));
  ColourVideo mkv = avi;  // Matroska, stereo sound
  mkv.container = "matroska";
  mkv.toneChannels = 2;
  add(Made(mkv));
  ColourVideo h264 = avi;  // a raw H.264 stream, without timestamps
  h264.container = "h264";
  h264.codec = "libx264";
  h264.toneMs = 0;
  add(Made(h264));
  // MPEG-TS files one after the other: the picture's size and the sound's layout change midway.
  ColourVideo first = avi;
  first.container = "mpegts";
  first.toneCodec = "mp2";
  ColourVideo second = first;
  second.width = 24;
  second.height = 8;
  second.toneChannels = 2;
  second.startMs = 500;
  const std::string a = Made(first), b = Made(second);
  if (!a.empty() && !b.empty()) seeds.push_back(a + b);
  return seeds;
}

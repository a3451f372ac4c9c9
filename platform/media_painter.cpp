// The painter of video windows: the due picture drawn with plain OpenGL into the parent
// window, the GL state it changes restored.
#include "platform/media_decoded.h"

namespace plat::detail {

// Takes the latest picture whose time has come, discards the earlier due ones, and draws it.
// Returns false when there is no current GL context or nothing is due.
bool AvPlayer::Paint(Hwnd parent, const Rect& window) {
  if (!GetCurrentContext()) return false;
  const bool playing = state_ == State::Playing;
  // The playing state and the time are read once, before the lock, so every test of ready uses the
  // same instant.
  const int64_t now = clock_.Now();
  Picture due;
  bool have = false;
  {
    // Without a due picture this waits a little, so that a loop around it does not spin.
    std::unique_lock<std::mutex> lock(mutex_);
    auto ready = [&] { return playing && !pictures_.empty() && pictures_.front().ms <= now; };
    if (!ready()) decoded_.wait_for(lock, std::chrono::milliseconds(1), ready);
    // Every due picture is popped and only the last one is kept. With queued times 100, 140 and
    // 180 ms and now at 150, the picture at 140 is drawn and the one at 180 stays queued.
    while (ready()) {
      due = std::move(pictures_.front());
      pictures_.pop_front();
      have = true;
    }
  }
  if (!have) return false;
  // Space was freed in the queue, so any thread waiting on room_ for space is woken once the lock
  // is released.
  room_.notify_all();
  Draw(due, parent, window);
  // The hook runs after drawing and before the swap, so it sees the finished back buffer.
  if (VideoFrameHook hook = FrameHook()) hook(parent);
  SwapBuffers(GetDC(parent));
  return true;
}

using UseProgramFn = void (*)(GLuint);
using BindFramebufferFn = void (*)(GLenum, GLuint);
using ActiveTextureFn = void (*)(GLenum);

// Clips the destination to the window in the parent's client coordinates and draws the picture
// there. All fixed-function state it touches is put back afterwards.
void AvPlayer::Draw(const Picture& picture, Hwnd parent, const Rect& window) {
  Rect client;
  if (!GetClientRect(parent, &client)) return;
  const int cw = client.right - client.left, ch = client.bottom - client.top;
  // The picture goes to the destination inside the window, and is cut to both.
  const int x0 = std::max(window.left + destination_.left, window.left);
  const int y0 = std::max(window.top + destination_.top, window.top);
  const int x1 = std::min(window.left + destination_.right, window.right);
  const int y1 = std::min(window.top + destination_.bottom, window.bottom);
  // An empty client area or an empty clip draws nothing, and no GL state is changed.
  if (cw <= 0 || ch <= 0 || x1 <= x0 || y1 <= y0) return;

  // These entry points are looked up at run time. Any that is missing is neither saved, reset nor
  // restored.
  auto useProgram = reinterpret_cast<UseProgramFn>(GetProcAddress("glUseProgram"));
  auto bindFramebuffer =
      reinterpret_cast<BindFramebufferFn>(GetProcAddress("glBindFramebufferEXT"));
  auto activeTexture = reinterpret_cast<ActiveTextureFn>(GetProcAddress("glActiveTexture"));
  GLint program = 0, framebuffer = 0, activeUnit = GL_TEXTURE0, units = 1, bound = 0;
  // The program, framebuffer binding and active unit are saved and restored by hand, outside the
  // attribute push and pop.
  if (useProgram) glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  if (bindFramebuffer) glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &framebuffer);
  if (activeTexture) {
    glGetIntegerv(GL_ACTIVE_TEXTURE, &activeUnit);
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
  }

  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
  if (useProgram) useProgram(0);
  if (bindFramebuffer) bindFramebuffer(GL_FRAMEBUFFER_EXT, 0);
  // Texturing and coordinate generation are turned off on every unit. Counting down leaves unit 0
  // active for the quad.
  for (GLint u = units - 1; u >= 0; --u) {
    if (activeTexture) activeTexture(GLenum(GL_TEXTURE0 + u));
    for (GLenum target : {GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP})
      glDisable(target);
    for (GLenum gen : {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q})
      glDisable(gen);
  }
  // The unit-0 2D binding is read here so it can be rebound after the player's own texture is
  // used.
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  for (GLenum cap : {GL_DEPTH_TEST, GL_BLEND, GL_ALPHA_TEST, GL_LIGHTING, GL_FOG, GL_CULL_FACE,
                     GL_STENCIL_TEST, GL_COLOR_LOGIC_OP, GL_COLOR_MATERIAL})
    glDisable(cap);
  glDrawBuffer(GL_BACK);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glViewport(0, 0, cw, ch);
  glEnable(GL_SCISSOR_TEST);
  // GL counts rows from the bottom. With ch at 480 and the clip y at 20..220, the scissor box
  // starts at y 260 and is 200 rows high.
  glScissor(x0, ch - y1, x1 - x0, y1 - y0);
  glMatrixMode(GL_TEXTURE);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  // The top and bottom are swapped so that y grows downward, matching window coordinates.
  glOrtho(0, cw, ch, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();

  // The texture is created on the first draw and then kept in texture_.
  if (!texture_) glGenTextures(1, &texture_);
  glBindTexture(GL_TEXTURE_2D, texture_);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  // A new size reallocates the texture storage. Parameters are set only then, because this texture
  // is used for nothing else.
  if (picture.width != textureWidth_ || picture.height != textureHeight_) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // A single level makes the texture complete without mipmaps.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, picture.width, picture.height, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, picture.rgba.data());
    textureWidth_ = picture.width;
    textureHeight_ = picture.height;
  } else {
    // The size is unchanged, so only the texels are replaced.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, picture.width, picture.height, GL_RGBA,
                    GL_UNSIGNED_BYTE, picture.rgba.data());
  }
  glEnable(GL_TEXTURE_2D);
  // REPLACE with a white color shows the texels unmodified.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glColor4f(1, 1, 1, 1);
  // The quad covers the whole destination, not the clip. The scissor trims what lies outside the
  // window, so the picture stays scaled to the full destination.
  const float l = float(window.left + destination_.left), t = float(window.top + destination_.top);
  const float r = float(window.left + destination_.right), b = float(window.top + destination_.bottom);
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex2f(l, t);
  glTexCoord2f(1, 0);
  glVertex2f(r, t);
  glTexCoord2f(1, 1);
  glVertex2f(r, b);
  glTexCoord2f(0, 1);
  glVertex2f(l, b);
  glEnd();

  // The binding is restored before the attribute pop, while unit 0 is still active.
  glBindTexture(GL_TEXTURE_2D, GLuint(bound));
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_TEXTURE);
  glPopMatrix();
  glPopClientAttrib();
  glPopAttrib();
  // The active unit, framebuffer and program are restored only after the attributes, in the
  // reverse order of saving.
  if (activeTexture) activeTexture(GLenum(activeUnit));
  if (bindFramebuffer) bindFramebuffer(GL_FRAMEBUFFER_EXT, GLuint(framebuffer));
  if (useProgram) useProgram(GLuint(program));
}

}  // namespace plat::detail

/*
 * Redirects drawing into a sprite's texture through render targets. Where framebuffer objects are
 * available a target binds an EXT framebuffer; otherwise drawing goes to the window's corner and
 * is copied into the sprite when the target ends. CreateRenderTarget gives the sprite a blank
 * texture and builds a framebuffer with a depth renderbuffer on it. BeginRenderTarget always ends
 * the current target first, then either binds the framebuffer or saves the screen corner into the
 * backup sprite and draws the target sprite there. EndCurrentTarget unbinds, or copies the corner
 * into the sprite and restores the screen from the backup. savedBinding is -1 while unbound, and
 * otherwise holds the binding to return to.
 */
#include "gfx2d/render_targets.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "files/error_log.h"
#include "gfx2d/background_slots.h"
#include "gfx2d/primitives.h"
#include "gfx2d/render_state.h"
#include "gfx2d/sprite_draw.h"
#include "gfx2d/sprite_store.h"
#include "gfx2d/texture_upload.h"
#include "platform/gl.h"
#include "shell/display_engine.h"
#include "shell/gl_state.h"

int32_t SavedOrientation = 0;

namespace {

const FramebufferEntryPointTable& Fbo() { return FramebufferEntryPoints; }

void Log(const char* text) { AppendErrorLog(text); }

// A savedBinding of -1 marks an unbound target.
bool IsBound(const RenderTarget& t) { return t.savedBinding != -1; }

// Drawing of the copy with blending off and draw alpha 1, put back as it was afterwards.
class OpaqueDrawing {
 public:
  // Blending is switched back on in the destructor only if its cache entry was 1; the draw alpha
  // and current colour are always restored.
  explicit OpaqueDrawing(OpenGLVantrel& engine)
      : engine_(engine), blend_(GlStateCache[kCacheBlend]), alpha_(engine.drawAlpha) {
    SwitchGlState(kCacheBlend, false);
    engine.drawAlpha = 1.0f;
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  }
  ~OpaqueDrawing() {
    if (blend_ == 1) SwitchGlState(kCacheBlend, true);
    engine_.drawAlpha = alpha_;
    glColor4f(1.0f, 1.0f, 1.0f, alpha_);
  }
  OpaqueDrawing(const OpaqueDrawing&) = delete;
  OpaqueDrawing& operator=(const OpaqueDrawing&) = delete;

 private:
  OpenGLVantrel& engine_;
  int32_t blend_;
  float alpha_;
};

// The first half of beginning a target, and all of ending one.
void EndCurrentTarget(OpenGLVantrel& engine) {
  // A bound framebuffer returns to its saved binding. A copied target takes the window corner into
  // its sprite, then the backup is drawn back over the corner.
  if (RenderTarget* t = CurrentRenderTarget(engine)) {
    if (FramebufferObjectsFlag == 1 && IsBound(*t)) {
      UnbindRenderTarget(*t);
    } else if (SpriteInTable(engine, t->sprite)) {
      // The window's corner into the sprite, then the screen area back as it was.
      const int s = t->sprite;
      const SpriteRecord& r = engine.sprites[s];
      CaptureScreenToSprite(engine, s, 0, 0, r.imageWidth, r.imageHeight);
      {
        OpaqueDrawing opaque(engine);
        // The fill covers the sprite's texture size, not just its image size.
        FillRect(engine, 0, 0, engine.sprites[s].textureWidth, engine.sprites[s].textureHeight, 0);
        const int32_t alphaTest = GlStateCache[kCacheAlphaTest];
        SwitchGlState(kCacheAlphaTest, false);
        // With the alpha test off, even transparent backup pixels overwrite the corner.
        DrawSprite(engine, kTargetBackupSprite, 0, 0);
        if (alphaTest == 1) SwitchGlState(kCacheAlphaTest, true);
      }
      // Only the copy path changed the orientation, so only it restores SavedOrientation.
      engine.orientation = SavedOrientation;
    }
  }
  // Runs even when no target was current, so the viewport always returns to the whole screen.
  engine.currentRenderTarget = -1;
  engine.SetViewport(0, 0, 0, 0);
}

void SetDepthStorage(GLenum format, int w, int h) {
  Fbo().glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, format, w, h);
}

}  // namespace

int32_t QueryFramebufferBinding() {
  // Without framebuffer objects the binding reads as 0.
  if (!FramebufferObjectsFlag) return 0;
  GLint binding = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &binding);
  return binding;
}

int32_t QueryColorAttachmentName() {
  if (!FramebufferObjectsFlag || !Fbo().glGetFramebufferAttachmentParameterivEXT) return 0;
  GLint name = 0;
  Fbo().glGetFramebufferAttachmentParameterivEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT,
                                                 GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME_EXT,
                                                 &name);
  return name;
}

bool BindRenderTarget(RenderTarget& t) {
  if (!FramebufferObjectsFlag || !Fbo().glBindFramebufferEXT) return false;
  // Rebinding would store the target's own framebuffer in savedBinding and lose the binding to
  // return to.
  if (IsBound(t)) {
    Log("Trying to rebind the same FBO again. Need to end first\n");
    return false;
  }
  t.savedBinding = QueryFramebufferBinding();
  Fbo().glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, GLuint(t.framebuffer));
  return true;
}

bool UnbindRenderTarget(RenderTarget& t) {
  // Returns to the binding saved at bind time, then marks the target unbound.
  if (!FramebufferObjectsFlag || !IsBound(t) || !Fbo().glBindFramebufferEXT) return false;
  Fbo().glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, GLuint(t.savedBinding));
  t.savedBinding = -1;
  return true;
}

void DestroyRenderTarget(RenderTarget& t) {
  UnbindRenderTarget(t);
  if (t.framebuffer != 0 && Fbo().glDeleteFramebuffersEXT) {
    const GLuint fb = GLuint(t.framebuffer);
    Fbo().glDeleteFramebuffersEXT(1, &fb);
  }
  if (t.depthRenderbuffer != 0 && Fbo().glDeleteRenderbuffersEXT) {
    const GLuint rb = GLuint(t.depthRenderbuffer);
    Fbo().glDeleteRenderbuffersEXT(1, &rb);
  }
  t = RenderTarget{0, 0, -1, 0, 0, -1};
}

bool InitRenderTarget(RenderTarget& t, int w, int h, uint32_t texture, bool depth) {
  // Re-initialising a target first frees its old framebuffer and renderbuffer.
  DestroyRenderTarget(t);
  if (w < 1 || h < 1) {
    char line[96];
    std::snprintf(line, sizeof line, "can't create FBO for neg dims %dx%d\n", w, h);
    Log(line);
    return false;
  }
  const FramebufferEntryPointTable& f = Fbo();
  // Every entry point is needed; if any one is missing the target is not made, and nothing is
  // logged.
  if (!FramebufferObjectsFlag || !f.glGenFramebuffersEXT || !f.glGenRenderbuffersEXT ||
      !f.glBindRenderbufferEXT || !f.glRenderbufferStorageEXT || !f.glCheckFramebufferStatusEXT ||
      !f.glBindFramebufferEXT || !f.glDeleteFramebuffersEXT || !f.glDeleteRenderbuffersEXT ||
      !f.glFramebufferTexture2DEXT || !f.glFramebufferRenderbufferEXT)
    return false;
  GLuint fb = 0;
  f.glGenFramebuffersEXT(1, &fb);
  if (fb == 0) {
    Log("glGenFramebuffersExt failed\n");
    return false;
  }
  t.framebuffer = int32_t(fb);
  // Saved so that UnbindRenderTarget can return to the earlier binding after the completeness
  // check.
  t.savedBinding = QueryFramebufferBinding();
  f.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, fb);
  if (depth) {
    GLuint rb = 0;
    f.glGenRenderbuffersEXT(1, &rb);
    if (rb == 0) {
      Log("glGenRenderbuffersExt failed\n");
      DestroyRenderTarget(t);
      return false;
    }
    t.depthRenderbuffer = int32_t(rb);
    f.glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, rb);
    // Errors of earlier calls must not count as a refused format.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
    // Depth formats are tried in the order 24, 32, 16. Only GL_INVALID_ENUM counts as a refusal,
    // so a driver refusing 24 and 32 ends with 16.
    SetDepthStorage(GL_DEPTH_COMPONENT24, w, h);
    if (glGetError() == GL_INVALID_ENUM) {
      Log("depth 24 failed, try 32\n");
      SetDepthStorage(GL_DEPTH_COMPONENT32, w, h);
    }
    if (glGetError() == GL_INVALID_ENUM) {
      Log("depth 32 failed, try 16\n");
      SetDepthStorage(GL_DEPTH_COMPONENT16, w, h);
    }
    f.glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT,
                                   GL_RENDERBUFFER_EXT, rb);
  }
  f.glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D,
                              GLuint(texture), 0);
  const GLenum status = f.glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
  // On success the target is unbound and keeps its size. On failure the status is logged in hex
  // and the objects are deleted.
  if (status == GL_FRAMEBUFFER_COMPLETE_EXT) {
    UnbindRenderTarget(t);
    t.width = w;
    t.height = h;
    return true;
  }
  char line[64];
  std::snprintf(line, sizeof line, "glBindRenderbufferExt failed %x\n", unsigned(status));
  Log(line);
  DestroyRenderTarget(t);
  return false;
}

bool CreateRenderTarget(OpenGLVantrel& engine, int n, int sprite, int w, int h) {
  // The unsigned compare rejects negatives too: n = -1 becomes 0xFFFFFFFF.
  if (uint32_t(n) >= uint32_t(kRenderTargets)) return false;
  if (!SpriteInTable(engine, sprite)) return false;
  GLint maxSide = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
  // Both the requested side and the texture side from TextureSideFor must fit the limits.
  if (w > kMaxImageSide || h > kMaxImageSide || TextureSideFor(w) > maxSide ||
      TextureSideFor(h) > maxSide)
    return false;
  // A target being remade while current is ended first.
  if (engine.currentRenderTarget == n) EndRenderTarget(engine);
  // A side below 1 gives the smallest texture and an image side of 0; the record holds no
  // negative size.
  const int tw = TextureSideFor(w), th = TextureSideFor(h);
  w = std::max(w, 0);
  h = std::max(h, 0);
  // The sprite is gone from here on, even if a later step fails.
  DeleteSprite(engine, sprite);
  ImageBuffer canvas;
  if (!canvas.Resize(tw, th)) return false;
  canvas.hasRealAlpha = 1;
  SpriteRecord& r = engine.sprites[sprite];
  if (!UploadImageTexture(canvas, 0, 0, tw, th, r.texture, nullptr, false, false)) return false;
  SetSpriteSize(r, w, h, tw, th);
  RenderTarget& t = engine.renderTargets[n];
  // The framebuffer has the texture's size, not the image's.
  if (!InitRenderTarget(t, tw, th, r.texture, true)) return false;
  t.sprite = sprite;
  return true;
}

const RenderTarget* CurrentRenderTarget(const OpenGLVantrel& engine) {
  const int t = engine.currentRenderTarget;
  // -1 and other out-of-range indices give null.
  return t >= 0 && t < kRenderTargets ? &engine.renderTargets[t] : nullptr;
}

RenderTarget* CurrentRenderTarget(OpenGLVantrel& engine) {
  return const_cast<RenderTarget*>(CurrentRenderTarget(std::as_const(engine)));
}

bool RenderTargetIsCopied(const OpenGLVantrel& engine) {
  const RenderTarget* t = CurrentRenderTarget(engine);
  // Copied means a target is current without a bound framebuffer.
  return t && !(FramebufferObjectsFlag == 1 && IsBound(*t));
}

void BeginRenderTarget(OpenGLVantrel& engine, int n) {
  // Ending runs first even for an invalid n, which then acts as an end.
  EndCurrentTarget(engine);
  if (uint32_t(n) >= uint32_t(kRenderTargets)) return;
  RenderTarget& t = engine.renderTargets[n];
  const int s = t.sprite;
  if (!SpriteInTable(engine, s)) return;
  const int w = engine.sprites[s].imageWidth, h = engine.sprites[s].imageHeight;
  // A target never made has no framebuffer: it is copied like one without the extension.
  const bool framebuffer = FramebufferObjectsFlag == 1 && t.framebuffer != 0 &&
                           FramebufferEntryPoints.glBindFramebufferEXT;
  // Both the engine viewport and the GL viewport are set to the image size.
  if (framebuffer && !IsBound(t)) {
    t.savedBinding = QueryFramebufferBinding();
    FramebufferEntryPoints.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, GLuint(t.framebuffer));
    engine.currentRenderTarget = n;
    engine.SetViewport(0, 0, w, h);
    glViewport(0, 0, w, h);
  } else {
    // An already-bound framebuffer is logged, and the target is then handled by copying.
    if (framebuffer) Log("Trying to rebind the same FBO again. Need to end first\n");
    // A copied target of a sprite without an image would take the whole window for its
    // drawing and free the sprite at its end: the screen stays current.
    if (w <= 0 || h <= 0) return;
    // While the corner is set up, the orientation is 0 and no target is current, so the viewport
    // and capture act on the screen.
    SavedOrientation = engine.orientation;
    engine.orientation = 0;
    engine.currentRenderTarget = -1;
    engine.SetViewport(0, 0, w, h);
    const int32_t key = engine.spriteColourKey;
    // The key is -1 during the capture and restored right after it.
    engine.spriteColourKey = -1;
    CaptureScreenToSprite(engine, kTargetBackupSprite, 0, 0, w, h);
    engine.spriteColourKey = key;
    {
      OpaqueDrawing opaque(engine);
      // The corner is filled with the key, which has alpha 0, and the sprite is drawn over it
      // opaque.
      FillRect(engine, 0, 0, w, h, key);
      DrawSprite(engine, s, 0, 0);
    }
    engine.currentRenderTarget = n;
  }
  // The sprite's alpha mask is dropped, as its pixels will change; the early returns above skip
  // this.
  engine.alphaMasks[s].reset();
}

void EndRenderTarget(OpenGLVantrel& engine) { EndCurrentTarget(engine); }

void CreateRenderTarget(int n, int sprite, int w, int h) {
  OpenGLVantrel* engine = DisplayEngine;
  if (!engine) return;
  // Failure deletes the sprite.
  if (!CreateRenderTarget(*engine, n, sprite, w, h)) DeleteSprite(*engine, sprite);
}

void UseRenderTarget(int n) {
  OpenGLVantrel* engine = DisplayEngine;
  if (!engine) return;
  // A negative n ends the current target.
  if (n >= 0) BeginRenderTarget(*engine, n);
  else EndRenderTarget(*engine);
}

/*
 * Points the shell's hook table at the 2D library's operations for sprite images, the clear
 * colour, fonts, text, background slots and render targets; the shell calls these through the
 * table once RegisterGfx2D has run.
 */
#include "gfx2d/gfx2d.h"

#include "gfx2d/background_slots.h"
#include "gfx2d/fonts.h"
#include "gfx2d/primitives.h"
#include "gfx2d/render_state.h"
#include "gfx2d/render_targets.h"
#include "gfx2d/sprite_store.h"
#include "gfx2d/text.h"
#include "shell/hooks.h"

void RegisterGfx2D() {
  g_shellHooks.freeAllImages = FreeAllImages;
  g_shellHooks.bindSpriteTextures = BindSpriteTextures;
  g_shellHooks.setClearColour = [](int colour) { SetClearColour(colour); };
  g_shellHooks.installBuiltinFont = InstallBuiltinFont;
  g_shellHooks.loadFontFile = LoadFontFile;
  g_shellHooks.selectFont = SelectFont;
  g_shellHooks.drawText2D = DrawText2D;
  g_shellHooks.drawTextStrip = DrawTextStrip;
  g_shellHooks.freeBackgroundSlot = FreeBackgroundSlot;
  g_shellHooks.drawBackgroundSlot = DrawBackgroundSlot;
  g_shellHooks.endRenderTarget = EndRenderTarget;
  // The hook passes the engine as well as the target; the lambda drops the engine, since
  // DestroyRenderTarget takes the target alone.
  g_shellHooks.destroyRenderTarget = [](OpenGLVantrel&, RenderTarget& t) {
    DestroyRenderTarget(t);
  };
  g_shellHooks.captureScreenToBackground = CaptureScreenToBackground;
}

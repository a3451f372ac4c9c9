/*
 * Fills the shell's 3D hooks with lambdas over Vantrel3D. Creation builds the engine on the
 * display and yields null when memory runs out, deletion frees it, and the shadow-pass and shader
 * hooks forward to the engine passed in.
 */
#include "gfx3d/gfx3d.h"

#include <new>

#include "gfx3d/engine3d.h"
#include "shell/hooks.h"

void RegisterGfx3D() {
  g_shellHooks.createEngine3D = [](OpenGLVantrel& display) -> Vantrel3D* {
    try {
      return new Vantrel3D(&display);
    } catch (const std::bad_alloc&) {
      return nullptr;  // no engine: the 3D commands do nothing
    }
  };
  g_shellHooks.deleteEngine3D = [](Vantrel3D* engine) { delete engine; };
  g_shellHooks.setShadowPass = [](Vantrel3D* engine, bool on) { engine->SetShadowPass(on); };
  g_shellHooks.useShader = [](Vantrel3D* engine, int slot) { engine->UseShader(uint32_t(slot)); };
  g_shellHooks.selectMipmappedTextures = SelectMipmappedTextures;
}

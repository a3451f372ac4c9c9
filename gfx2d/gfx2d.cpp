#include "gfx2d/gfx2d.h"

#include "gfx2d/render_state.h"
#include "gfx2d/sprite_store.h"
#include "shell/hooks.h"

void RegisterGfx2D() {
  g_shellHooks.deleteSprite = DeleteSprite;
  g_shellHooks.bindSpriteTextures = BindSpriteTextures;
}

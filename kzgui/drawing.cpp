/*
 * Draws the widgets of a dialog with the 2D primitives. kzgui_draw_widget dispatches each widget
 * on its TYPE and passes the widget's top; every draw function then works from x = 0. Gradient
 * boxes and four-line outlines are the shared building blocks, and sprite and colour captions are
 * recognised by their prefixes. kzgui_text_layout serves both drawing and hit testing of text.
 * Drawing also writes state back: COUNT for lists and radios, HEIGHT for plain texts, and caret
 * position and selection clamps for text fields; afterwards the display engine's sprite textures
 * are bound again if drawing changed them.
 */
#include "kzgui/drawing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/math_random.h"
#include "core/numeric.h"
#include "core/string_funcs.h"
#include "files/platform_info.h"
#include "gfx2d/background_slots.h"
#include "gfx2d/convert.h"
#include "gfx2d/fonts.h"
#include "gfx2d/polygon_batch.h"
#include "gfx2d/primitives.h"
#include "gfx2d/render_state.h"
#include "gfx2d/sprite_draw.h"
#include "gfx2d/sprite_store.h"
#include "gfx2d/text.h"
#include "kzgui/helpers.h"
#include "kzgui/properties.h"
#include "kzgui/texts.h"
#include "shell/display_engine.h"
#include "shell/frame.h"

using gfx2d::ClampToInt;

namespace {

using kz::BeginsWith;
using kz::CurrentCell;
using kz::FontCell;
using kz::Sane;
using kz::ScrollBarDragged;
using kz::Split;

int Trunc(double v) { return DoubleToInt(v); }

// The colours of a box: bright first.
struct ColourPair {
  int32_t bright, norm;
};

// The hover pair for a widget under the mouse that takes input, else the normal pair.
ColourPair BoxColours(const GuiDialog& d, const GuiWidget& w) {
  // Read-only widgets never show hover colours.
  if (w.HOVER > 0 && w.READONLY == 0) return {d.COL_HOVER_BRIGHT, d.COL_HOVER_NORM};
  return {d.COL_BRIGHT, d.COL_NORM};
}

// The number behind a five-character caption prefix.
int NumberAfterPrefix(const RtString& text) { return text.Substring(5, -1).ToInt(); }

// A sprite caption ("SPR_B" + sprite) or a colour swatch ("SPR_C" + colour) in the content box
// (x, y, w, h), each at its alpha; false for a caption of text.
bool DrawPictureCaption(const RtString& caption, int x, int y, int w, int h, double spriteAlpha,
                        double colourAlpha) {
  // Sprites are fitted one pixel inside the box, while colour swatches fill the whole box.
  if (BeginsWith(caption, kz::kSpritePrefix)) {
    SetBlendAlpha(spriteAlpha);
    kzgui_draw_sprite_fitted(NumberAfterPrefix(caption), x + 1, y + 1, w - 2, h - 2);
    return true;
  }
  if (BeginsWith(caption, kz::kColourPrefix)) {
    SetBlendAlpha(colourAlpha);
    FillRect2D(x, y, w, h, NumberAfterPrefix(caption));
    return true;
  }
  return false;
}

// Polygon vertices carry texture coordinates 0, 0 and a colour.
void AddVertex(double x, double y, int colour) { AddPolygonVertex(x, y, 0, 0, colour); }

bool IsSpaceOrTab(char c) { return c == ' ' || c == '\t'; }

}  // namespace

// The four sides stop one pixel short of each end, so the corner pixels stay undrawn. Example: x 0
// and w 10 give right 9, and each line spans 1..8. Sums are done in 64 bits and clamped.
double kzgui_draw_outline(int x, int y, int w, int h, int colour) {
  const int right = ClampToInt(i64(x) + w - 1), bottom = ClampToInt(i64(y) + h - 1);
  DrawLine2D(x + 1, bottom, right - 1, bottom, colour);
  DrawLine2D(right, y + 1, right, bottom - 1, colour);
  DrawLine2D(x + 1, y, right - 1, y, colour);
  DrawLine2D(x, y + 1, x, bottom - 1, colour);
  return 0;
}

double kzgui_draw_gradient_box(int c1, int c2, int x, int y, int w, int h) {
  // -1 means not yet known. The platform key is read once and cached as 0 or 1 for all later
  // boxes.
  if (KZgui.drawRangeElements == -1)
    KZgui.drawRangeElements = GetPlatformInfo(kz::kDrawRangeElementsKey).ToInt() != 0 ? 1 : 0;
  if (c1 == c2) {
    FillRect2D(x, y, w, h, c2);
    return 0;
  }
  // Boxes at least 0.65 times as wide as they are high shade from top to bottom, narrower ones
  // from left to right. The first 35% carries c1 and the rest c2.
  const bool bands = double(w) >= 0.65 * double(h);
  // Without the feature both parts are flat rectangles. Example 100 by 20 at y 0: rows 0..6 are c1
  // (height 7), then from row 7 a height of Trunc(13 + 0.99) = 13; the 0.99 rounds the lower part
  // up so it reaches the bottom.
  if (KZgui.drawRangeElements == 0) {
    if (bands) {
      FillRect2D(x, y, w, Trunc(0.35 * h), c1);
      FillRect2D(x, Trunc(y + 0.35 * h), w, Trunc(0.65 * h + 0.99), c2);
    } else {
      FillRect2D(x, y, Trunc(0.35 * w), h, c1);
      FillRect2D(Trunc(x + 0.35 * w), y, Trunc(0.65 * w + 0.99), h, c2);
    }
    return 0;
  }
  const double X = x, Y = y, W = w, H = h;
  // With the feature, one triangle strip of six vertices blends from c1 to c2 across the first 35%
  // and stays c2 after.
  BeginPolygonBatch(-1, kBatchTriangleStrip);
  if (bands) {
    AddVertex(X + W, Y, c1);
    AddVertex(X, Y, c1);
    AddVertex(X + W, Y + 0.35 * H, c2);
    AddVertex(X, Y + 0.35 * H, c2);
    AddVertex(X + W, Y + H, c2);
    AddVertex(X, Y + H, c2);
  } else {
    AddVertex(X, Y, c1);
    AddVertex(X, Y + H, c1);
    AddVertex(X + 0.35 * W, Y, c2);
    AddVertex(X + 0.35 * W, Y + H, c2);
    AddVertex(X + W, Y, c2);
    AddVertex(X + W, Y + H, c2);
  }
  EndPolygonBatch();
  return 0;
}

double kzgui_draw_sprite_fitted(int sprite, int x, int y, int w, int h) {
  // An empty target or a sprite of zero size draws nothing.
  if (w <= 0 || h <= 0) return 0;
  int32_t sw = 0, sh = 0;
  QuerySpriteSize(sprite, sw, sh);
  if (sw == 0 || sh == 0) return 0;
  // A sprite that fits is centred unscaled. A larger one is scaled by the smaller ratio, keeping
  // its proportions: 200 by 100 into 100 by 100 gives s 0.5, drawn 100 by 50 at y + 25.
  if (sw <= w && sh <= h) {
    DrawSpriteAt(sprite, x + (w - sw) / 2, y + (h - sh) / 2);
    return 0;
  }
  const double s = std::min(double(h) / sh, double(w) / sw);
  DrawSpriteStretched(sprite, Trunc(x + (w - sw * s) * 0.5), Trunc(y + (h - sh * s) * 0.5),
                      Trunc(sw * s), Trunc(sh * s));
  return 0;
}

double kzgui_print(const RtString& text, int x, int y, int bold) {
  // Bold adds a second copy one pixel to the right under blend alpha -0.5, drawn before the
  // regular text.
  if (bold) {
    SetBlendAlpha(-0.5);
    DrawText2D(text, x + 1, y, KZgui.kerning);
    SetBlendAlpha(0);
  }
  DrawText2D(text, x, y, KZgui.kerning);
  return 0;
}

double kzgui_draw_scrollbar(const GuiDialog& dialog, const GuiWidget& widget, int right,
                            int height, int visible_lines, int top) {
  const FontCell c = CurrentCell();
  const int32_t bw = kz::ScrollBarWidth(c), x0 = right - bw;
  const i64 r = widget.scrollRange;
  // Without a scroll range no bar is drawn.
  if (r <= 0) return 0;
  const bool dragged = ScrollBarDragged(dialog.FOCUS, widget.id);
  const int32_t track = dragged ? dialog.COL_HOVER_BRIGHT : dialog.COL_BRIGHT;
  const int32_t line = dragged ? dialog.COL_HOVER_NORM : dialog.COL_NORM;
  // SCROLL is clamped to 0..range only for placing the knob.
  const i64 p = std::min<i64>(std::max<i64>(widget.SCROLL, 0), r);
  FillRect2D(x0 - 1, top, bw, height, track);
  kzgui_draw_outline(x0 - 1, top, bw, height, line);
  // A widget lower than one line shows its knob as for one line.
  const i64 n = std::max<i64>(visible_lines, 1);
  // The knob length is (height - 2) * n / (range + n - 1), computed in units of 1/128 so the
  // integer division keeps precision, then held between 2 and height - 22. Example height 202, 10
  // lines, range 10: the divisor is 243 and the knob 105; with SCROLL 5 its offset is 95 * 5 / 10
  // = 47.
  i64 k = std::max<i64>(2, (i64(height - 2) * 128) / (((r + n) * 128 - 128) / n));
  k = std::min<i64>(k, height - 22);
  const i64 o = std::max<i64>(0, ((height - 2 - k) * p) / r);
  kzgui_draw_gradient_box(dialog.COL_BRIGHT, dialog.COL_NORM, x0 + 3, ClampToInt(top + o + 1),
                          bw - 8, ClampToInt(k));
  kzgui_draw_outline(x0 + 2, ClampToInt(top + o), bw - 6, ClampToInt(k + 2), line);
  return 0;
}

double KZgui_busy_animation(int on, int sprite) {
  // Turning it off resets the frame timer and, if a screen was captured, calls the capture again
  // with a zero size and forgets the sprite number.
  if (!on) {
    KZgui.busyNextFrame = 0;
    if (KZgui.busySprite >= 0) {
      CaptureScreenToSprite(KZgui.busySprite, 0, 0, 0, 0);
      KZgui.busySprite = -1;
    }
    return 0;
  }
  const double now = GetMsSinceStart();
  // At most one frame is drawn per 16.7 milliseconds; calls in between return at once.
  if (!(now > KZgui.busyNextFrame)) return 0;
  KZgui.busyNextFrame = now + 16.7;
  int32_t sw = 0, sh = 0;
  QueryScreenSize(sw, sh);
  // The screen is captured once, into the given sprite or a free slot. Each frame redraws that
  // still picture before darkening it, so the darkening does not build up from frame to frame.
  if (KZgui.busySprite < 0) {
    // Without a free sprite the animation runs over the screen as it stands.
    const int32_t grab = sprite >= 0 ? sprite : FindFreeSpriteSlot();
    if (grab >= 0) {
      KZgui.busySprite = grab;
      CaptureScreenToSprite(grab, 0, 0, sw, sh);
    }
  }
  if (KZgui.busySprite >= 0) DrawSpriteAt(KZgui.busySprite, 0, 0);
  SetBlendAlpha(-0.5);
  FillRect2D(0, 0, sw, sh, 0);
  SetBlendAlpha(0);
  // Five bars 24 pixels apart around the centre, each 16 by 32. Their grey is g = |sin(18e + 0.1 *
  // now)| * 225 + 30 with the angle in degrees, so 30..255, and g * 0x10101 puts g in all three
  // bytes. Example: e 0 at now 0 gives g 30.
  for (int e = 0; e < 5; ++e) {
    const int g = Trunc(std::fabs(SinDeg(e / 5.0 * 90 + now * 0.1)) * 225 + 30) & 0xFF;
    FillRect2D(sw / 2 + (e - 2) * 24 - 8, sh / 2 - 16, 16, 32, g * 0x10101);
  }
  // The function presents the frame itself, so a long task only has to keep calling it.
  showscreen();
  return 0;
}

double kzgui_draw_user_box(const RtString& id, int w, int h) {
  // A widget of no known type and without a callback gets a black-to-white box with its id.
  kzgui_draw_gradient_box(0x000000, 0xFFFFFF, 0, 0, w, h);
  DrawText2D(kz::kUserBox + id, 0, 0, 0);
  return 0;
}

double kzgui_draw_button(const GuiDialog& dialog, const GuiWidget& widget, int top) {
  const int W = widget.WIDTH, H = widget.HEIGHT;
  SetBlendAlpha(0);
  const ColourPair c = BoxColours(dialog, widget);
  // A pressed button moves its caption one pixel right and down and shrinks the caption box by
  // two.
  kzgui_draw_gradient_box(c.bright, c.norm, 1, top + 1, W - 2, H - 2);
  const bool pressed = widget.SELECT != 0;
  const int cx = pressed ? 2 : 1, cy = pressed ? top + 2 : top + 1;
  const int cw = pressed ? W - 4 : W - 2, ch = pressed ? H - 4 : H - 2;
  const RtString& text = widget.TEXT;
  // Picture captions use alpha -0.8 when hovered (sprites also when read-only), else -1.0. A text
  // caption is centred and drawn at -0.5 when read-only.
  if (!DrawPictureCaption(text, cx, cy, cw, ch, widget.READONLY || widget.HOVER ? -0.8 : -1.0,
                          widget.HOVER ? -0.8 : -1.0)) {
    SetBlendAlpha(widget.READONLY ? -0.5 : 0);
    kzgui_print(text, (W - kzgui_text_width(text)) / 2, top + (H - CurrentCell().fh) / 2, 0);
  }
  SetBlendAlpha(0);
  // A pressed button takes the hover outline colour.
  kzgui_draw_outline(0, top, W, H, pressed ? dialog.COL_HOVER_NORM : c.norm);
  return 0;
}

double kzgui_draw_checkbox(const GuiDialog& dialog, const GuiWidget& widget, int top) {
  const FontCell f = CurrentCell();
  // The hover outline is drawn only when the box takes input. The label starts 1.7 font widths in
  // and is bold when ticked, and the tick square is fh - 4 wide.
  if (widget.HOVER && !widget.READONLY)
    kzgui_draw_outline(1, top + 1, widget.WIDTH - 1, f.fh - 1, dialog.COL_HOVER_BRIGHT);
  const bool ticked = widget.SELECT != 0;
  kzgui_print(widget.TEXT, Trunc(1.7 * f.fw + 1), top + 1, ticked);
  const int32_t b = ticked ? dialog.COL_HOVER_BRIGHT : dialog.COL_BRIGHT;
  const int32_t n = ticked ? dialog.COL_HOVER_NORM : dialog.COL_NORM;
  kzgui_draw_gradient_box(b, n, 3, top + 3, f.fh - 4, f.fh - 4);
  kzgui_draw_outline(2, top + 2, f.fh - 2, f.fh - 2, n);
  return 0;
}

double kzgui_draw_radio(const GuiDialog& dialog, GuiWidget& widget, int top) {
  const FontCell c = CurrentCell();
  // Each item is lh high: the font height or the default height, whichever is larger, and at least
  // 12. The marker is centred within it.
  const int f = Max(12, c.fw), g = Max(12, c.fh), lh = Max(g, KZgui.defaultHeight);
  const int t = top + (lh - g) / 2;
  // The connecting line's length uses COUNT from the previous draw, because COUNT is only
  // rewritten in the loop below.
  FillRect2D(g / 2 - 1, t + 1, 3, ClampToInt(i64(widget.COUNT) * lh + g - lh - 4),
             dialog.COL_NORM);
  // Item i is the text behind the i-th "|" up to the next one, taken in one walk over TEXT.
  const RtString& text = widget.TEXT;
  int32_t from = 0;  // where item i begins; past the end when TEXT has fewer separators
  // COUNT ends as the number of items: "a|b|c" stops at i 3 with from past the end, and the empty
  // item in "a||b" stops the walk at 1. At most 10000 items are drawn.
  for (int i = 0; i <= 9999; ++i) {
    widget.COUNT = i;
    if (from > text.Length()) break;
    const int32_t bar = FindFrom(text, kz::kItemSeparator, from);
    const RtString item = text.Substring(from, bar >= 0 ? bar - from : -1);
    from = bar >= 0 ? bar + 1 : text.Length() + 1;
    if (item.Empty()) break;
    const int y = ClampToInt(t + i64(lh) * i);
    // The selected item gets a filled marker and a bold label; the hovered item gets an outline
    // across the widget's width.
    if (i == widget.SELECT) {
      kzgui_draw_gradient_box(dialog.COL_HOVER_BRIGHT, dialog.COL_HOVER_NORM, 3, y + 2, g - 6,
                              g - 6);
      kzgui_draw_outline(2, y + 1, g - 4, g - 4, dialog.COL_HOVER_NORM);
    }
    if (i == widget.HOVER && !widget.READONLY)
      kzgui_draw_outline(0, y - (lh - g) / 2, widget.WIDTH - 1, lh - 1, dialog.COL_HOVER_BRIGHT);
    kzgui_print(item, Trunc(1.7 * f), y, i == widget.SELECT);
  }
  return 0;
}

double kzgui_draw_slider(const GuiDialog& dialog, const GuiWidget& widget, int top) {
  const int W = widget.WIDTH, H = widget.HEIGHT;
  FillRect2D(0, top + H / 2, W, 3, widget.HOVER > 0 ? dialog.COL_HOVER_NORM : dialog.COL_NORM);
  // The knob's centre runs from 6 to W - 6 across MINVAL..MAXVAL, so W 112 with v halfway gives 6
  // + 0.5 * 100 = 56.
  const double v = widget.TEXT.ToDouble(), range = widget.MAXVAL - widget.MINVAL;
  // An empty range keeps the knob at the left end, and so does a slider too narrow for a
  // knob range.
  const double kx = range != 0 ? (v - widget.MINVAL) / range * Max(W - 12, 0) + 6 : 6;
  // The knob is a six-point shape at most 24 high, centred vertically, with its tips in the
  // brighter colour.
  const int kh = Min(H - 2, 24), ky = top + (H - kh) / 2;
  const int32_t hb = dialog.COL_HOVER_BRIGHT, hn = dialog.COL_HOVER_NORM;
  BeginPolygonBatch(-1, kBatchTriangleFan);
  AddVertex(kx, ky + 1, hb);
  AddVertex(kx - 5, ky + 3, hn);
  AddVertex(kx - 5, ky + kh - 1, hn);
  AddVertex(kx, ky + kh + 1, hb);
  AddVertex(kx + 5, ky + kh - 1, hn);
  AddVertex(kx + 5, ky + 3, hn);
  EndPolygonBatch();
  kzgui_draw_outline(0, top, W, H, widget.HOVER == 0 ? dialog.COL_NORM : dialog.COL_HOVER_NORM);
  return 0;
}

double kzgui_draw_combo(const GuiDialog& dialog, const GuiWidget& widget, int top) {
  const FontCell f = CurrentCell();
  const int W = widget.WIDTH, H = widget.HEIGHT;
  const ColourPair c = BoxColours(dialog, widget);
  kzgui_draw_gradient_box(c.bright, c.norm, 1, top + 1, W - 2, H - 2);
  // The right two font widths hold the hover-coloured button with a down-pointing triangle.
  kzgui_draw_gradient_box(dialog.COL_HOVER_BRIGHT, dialog.COL_HOVER_NORM, W - 2 * f.fw, top + 1,
                          2 * f.fw, H - 2);
  BeginPolygonBatch(-1, kBatchTriangleFan);
  AddVertex(W - 1.7 * f.fw, top + 0.2 * H, c.bright);
  AddVertex(W - f.fw, top + 0.8 * H, c.bright);
  AddVertex(W - 0.3 * f.fw, top + 0.2 * H, c.bright);
  EndPolygonBatch();
  const bool pressed = widget.SELECT != 0;
  const int cx = pressed ? 2 : 1, cy = pressed ? top + 2 : top + 1;
  const int cw = pressed ? W - 2 * f.fw - 4 : W - 2 * f.fw - 2, ch = pressed ? H - 4 : H - 2;
  // A negative SELECT shows no item. Otherwise the selected item, picture or text, fills the rest
  // of the box, and text is drawn at alpha -0.8 when not hovered.
  if (widget.SELECT >= 0) {
    const RtString item = kzgui_list_item$(widget.TEXT, widget.SELECT);
    const double alpha = widget.HOVER ? -0.8 : -1.0;
    if (!DrawPictureCaption(item, cx, cy, cw, ch, alpha, alpha)) {
      if (widget.HOVER == 0) SetBlendAlpha(-0.8);
      kzgui_print(item, (cw - kzgui_text_width(item)) / 2, top + (H - f.fh) / 2, 0);
    }
  }
  SetBlendAlpha(0);
  kzgui_draw_outline(0, top, W, H, c.norm);
  return 0;
}

double kzgui_draw_file(const GuiDialog& dialog, const GuiWidget& widget, int top) {
  const int W = widget.WIDTH, H = widget.HEIGHT;
  const ColourPair c = BoxColours(dialog, widget);
  kzgui_draw_gradient_box(c.bright, c.norm, 0, top, W, H);
  // A small icon, 1.2 times fh square, sits at the left, followed by the part of TEXT after its
  // last path separator.
  const int s = Trunc(1.2 * CurrentCell().fh);
  FillRect2D(1, top + 1, s, s, 0xFE6B47);
  FillRect2D(Trunc(0.2 * s + 1), top + 1, Trunc(0.8 * s - 2), Trunc(0.6 * s - 1), 0xFFFFFF);
  FillRect2D(Trunc(0.2 * s + 1), Trunc(top + 1 + 0.7 * s), Trunc(0.8 * s - 2), Trunc(0.3 * s + 1),
             0xCCCCCC);
  const int slash = FindLast(widget.TEXT, kz::kPathSeparator, -1);
  kzgui_print(slash >= 0 ? widget.TEXT.Substring(slash + 1, -1) : widget.TEXT, s + 3, top + 3, 0);
  kzgui_draw_outline(0, top, W, H, c.norm);
  return 0;
}

double kzgui_draw_list(const GuiDialog& dialog, GuiWidget& widget, int top) {
  // A static array shared by every list; its contents hold only during one call.
  static RtArray<RtString> items;
  const FontCell f = CurrentCell();
  const int W = widget.WIDTH, H = widget.HEIGHT;
  widget.COUNT = Split(widget.TEXT, kz::kItemSeparator, items);
  const int lh = kz::LineHeight(f);
  // Sprite items leave room for the scroll bar when there is one.
  const int sw = W - 8 - (widget.scrollRange != 0 ? kz::ScrollBarWidth(f) : 0);
  const int32_t hb = dialog.COL_HOVER_BRIGHT, hn = dialog.COL_HOVER_NORM;
  // Rows from a negative SCROLL on stay empty; rows past the widget's bottom are not visible.
  for (int32_t i = Max(widget.SCROLL, 0); i < widget.COUNT; ++i) {
    const i64 row = top + (i64(i) - widget.SCROLL) * lh;
    if (row >= i64(top) + H) break;
    const int y = ClampToInt(row);
    const bool hovered = i == widget.HOVER && !widget.READONLY, selected = i == widget.SELECT;
    // Selected rows are filled, with the gradient reversed when also hovered, and rows that are
    // only hovered get an outline. Items with the sprite prefix draw their sprite; others draw
    // text, bold when selected.
    if (selected)
      kzgui_draw_gradient_box(hovered ? hb : hn, hovered ? hn : hb, 0, y, W - 1, lh - 1);
    else if (hovered)
      kzgui_draw_outline(1, y, W - 2, lh - 1, hb);
    const RtString& item = items.At(i);
    if (BeginsWith(item, kz::kSpritePrefix))
      kzgui_draw_sprite_fitted(NumberAfterPrefix(item), 5, y + 1, sw - 2, lh - 2);
    else
      kzgui_print(item, 4, y, selected);
  }
  kzgui_draw_outline(0, top, W, H, dialog.COL_NORM);
  // The scroll bar counts only whole lines in the height.
  kzgui_draw_scrollbar(dialog, widget, W, H, H / Max(lh, 1), top);
  return 0;
}

double kzgui_draw_tab(const GuiDialog& dialog, const GuiWidget& widget, int top) {
  static RtArray<RtString> pages, parts;
  const FontCell f = CurrentCell();
  const int W = widget.WIDTH, H = widget.HEIGHT;
  // Equal colours make this a single flat fill of the strip.
  kzgui_draw_gradient_box(dialog.COL_BRIGHT, dialog.COL_BRIGHT, 0, top, W, H - 1);
  const int32_t n = Split(widget.TEXT, kz::kItemSeparator, pages);
  int x = 2;
  bool chosen = false;
  int frame[4] = {0, 0, 0, 0};
  for (int32_t i = 0; i < n; ++i) {
    const RtString caption = kz::PageCaption(pages.At(i), parts);
    const int tw = kz::TabCaptionWidth(caption, f);
    // The selected tab is drawn from top + 1 at full height, the others three pixels lower with
    // their own outline. The selected tab's outline is kept in frame and drawn after the loop, so
    // later tabs cannot cover it.
    if (i == widget.SELECT) {
      kzgui_draw_gradient_box(dialog.COL_HOVER_BRIGHT, dialog.COL_HOVER_NORM, x, top + 1, tw, H);
      chosen = true;
      frame[0] = x - 1;
      frame[1] = top + 1;
      frame[2] = tw + 2;
      frame[3] = H;
    } else {
      kzgui_draw_gradient_box(dialog.COL_BRIGHT, dialog.COL_NORM, x + 1, top + 4, tw - 1, H - 4);
      kzgui_draw_outline(x, top + 3, tw + 1, H - 2, dialog.COL_NORM);
    }
    kzgui_print(caption, x + f.fw / 2, top + H - f.fh - 2, i == widget.SELECT);
    x += tw;
  }
  if (chosen) kzgui_draw_outline(frame[0], frame[1], frame[2], frame[3], dialog.COL_HOVER_NORM);
  // A one-pixel line runs along the bottom under all tabs.
  FillRect2D(0, top + H - 1, W - 1, 1, dialog.COL_NORM);
  return 0;
}

// The pen runs in 64 bits, so that no origin (whatever SCROLL put it at), point or text
// overflows it; what it draws far off the screen is drawn at 2^24.
int32_t kzgui_text_layout(GuiDialog& dialog, GuiWidget& widget, int x, int y, int right,
                          int draw, int hit_test) {
  // The selection colour is taken from the active dialog, not from the dialog passed in.
  const int32_t selection = ActiveDialog().COL_HOVER_NORM;
  const int fh = CurrentCell().fh;
  i64 hx = 0, hy = 0, ox = x, oy = y;
  // In a hit test, (x, y) is the point sought and the pen starts at 0, 0. Otherwise the pen starts
  // at (x, y), and the height laid out is returned: one line gives fh.
  if (hit_test) {
    hx = x;
    hy = y;
    ox = oy = 0;
  }
  const bool drawing = draw && !hit_test;
  bool caret = false;
  // Before drawing, the selection is clamped to the text length, and a widget without focus loses
  // its selection (both ends -1).
  if (!hit_test) {
    const int32_t length = widget.TEXT.Length();
    if (widget.SELEND > length) widget.SELEND = length;
    if (widget.SELSTART > length) widget.SELSTART = length;
    caret = dialog.FOCUS == widget.id;
    if (!caret) widget.SELSTART = widget.SELEND = -1;
  }
  const int32_t s = widget.SELSTART, e = widget.SELEND;
  // The appended space lets the caret stand after the last character and gives the last word a
  // following space, so the wrap check also covers it.
  const RtString text = widget.TEXT + kz::kSpace;
  const int32_t n = text.Length();
  const int kerning = KZgui.kerning;
  char one[2] = {0, 0};
  // Each character is measured on its own with the current kerning.
  auto width = [&](int32_t i) {
    one[0] = text.data[i];
    return MeasureCharsWidth(one, kerning);
  };
  RtString glyph = kz::kSpace;
  i64 px = ox, py = oy;
  for (int32_t i = 0; i < n; ++i) {
    const char ch = text.data[i];
    const int w = width(i);
    // A hit test returns the first index on a line the point has reached whose character ends
    // beyond x (within 1.5 of its width), or the first line feed there; without one, the text's
    // length + 1.
    if (hit_test && py >= hy - fh && (hx <= px + 1.5 * w || ch == '\n')) return i;
    if (drawing) {
      const int dx = Sane(px), dy = Sane(py);
      // Characters between the two selection ends, in either order, get the highlight.
      if (s != e && ((s <= i && i < e) || (e <= i && i < s))) FillRect2D(dx, dy, w, fh, selection);
      if (ch != '\n') {
        glyph.data[0] = ch;
        DrawText2D(glyph, dx, dy, kerning);
      }
      // The caret sits before character e and blinks, dimmed in the upper half of each 1024
      // milliseconds. caretX and caretY record its middle relative to the origin.
      if (caret && i == e) {
        const bool dim = i64(GetMsSinceStart()) % 1024 > 512;
        if (dim) SetBlendAlpha(-0.5);
        FillRect2D(dx - 1, dy, 2, fh, KZgui.caretColour);
        if (dim) SetBlendAlpha(0);
        widget.caretX = ClampToInt(px + w / 2 - ox);
        widget.caretY = ClampToInt(py + fh / 2 - oy);
      }
    }
    if (ch == '\n') {
      px = ox;
      py += fh;
    } else {
      px += w;
    }
    // After a space or tab the next word is measured, and if it would end past right, measured
    // from the origin, the pen moves to a new line first. Example: right 100 and the pen at 80
    // make a 30-pixel word wrap.
    if (IsSpaceOrTab(ch)) {
      int32_t j = i + 1;
      i64 word = 0;
      while (j < n && !IsSpaceOrTab(text.data[j])) word += width(j++);
      if (j < n && px + word - ox > right) {
        px = ox;
        py += fh;
      }
    }
  }
  if (hit_test) return widget.TEXT.Length() + 1;
  return ClampToInt(py + fh - oy);
}

int32_t kzgui_text_area_width(const GuiWidget& widget) {
  const FontCell f = CurrentCell();
  // The text width is the widget's width less one font cell, and less the scroll bar when there is
  // one.
  return ClampToInt(i64(widget.WIDTH) - f.fw -
                    (widget.scrollRange != 0 ? kz::ScrollBarWidth(f) : 0));
}

double kzgui_draw_text(GuiDialog& dialog, GuiWidget& widget, int top, int single_line) {
  const FontCell f = CurrentCell();
  const int W = widget.WIDTH, H = widget.HEIGHT;
  // Read-only fields get a flat fill.
  if (widget.READONLY)
    kzgui_draw_gradient_box(dialog.COL_NORM, dialog.COL_NORM, 1, top + 1, W - 2, H - 2);
  // A single line is centred vertically; multi-line text is moved up by SCROLL lines.
  const int y =
      ClampToInt(single_line ? top + (i64(H) - f.fh) / 2 : top - i64(f.fh) * widget.SCROLL);
  kzgui_text_layout(dialog, widget, f.fw / 2, y, kzgui_text_area_width(widget), 1, 0);
  kzgui_draw_scrollbar(dialog, widget, W, H, H / Max(f.fh, 1), top);
  kzgui_draw_outline(0, top, W, H, dialog.COL_NORM);
  return 0;
}

double kzgui_draw_widget(GuiDialog& dialog, GuiWidget& widget, int y_offset) {
  const RtString& type = widget.TYPE;
  // Spacers, frame ends and untyped widgets draw nothing.
  if (type.Empty() || type == kz::kTypeSpacer || type == kz::kTypeFrame ||
      type == kz::kTypeUnframe)
    return 0;
  // The engine's last bound sprites are saved so they can be bound again after drawing.
  OpenGLVantrel* engine = DisplayEngine;
  const int32_t spriteA = engine ? engine->lastSpriteA : -1;
  const int32_t spriteB = engine ? engine->lastSpriteB : -1;
  const int32_t mipmapped = engine ? engine->lastMipmapped : 0;
  if (type == kz::kTypeWidget) {
    SetBlendAlpha(-0.7);
    // Text without a line feed is centred in the widget's height. The height laid out then becomes
    // the widget's HEIGHT, at least the default height.
    const int y = FindFrom(widget.TEXT, kz::kLineFeed, 0) < 0
                      ? ClampToInt(y_offset + (i64(widget.HEIGHT) - CurrentCell().fh) / 2)
                      : y_offset;
    const int32_t h = kzgui_text_layout(dialog, widget, 0, y, widget.WIDTH, 1, 0);
    widget.HEIGHT = Max(KZgui.defaultHeight, h);
    SetBlendAlpha(0);
  } else if (type == kz::kTypeButton) {
    kzgui_draw_button(dialog, widget, y_offset);
  } else if (type == kz::kTypeSlider) {
    kzgui_draw_slider(dialog, widget, y_offset);
  } else if (type == kz::kTypeRadio) {
    kzgui_draw_radio(dialog, widget, y_offset);
  } else if (type == kz::kTypeCheckbox) {
    kzgui_draw_checkbox(dialog, widget, y_offset);
  } else if (type == kz::kTypeFile) {
    kzgui_draw_file(dialog, widget, y_offset);
  } else if (type == kz::kTypeList) {
    kzgui_draw_list(dialog, widget, y_offset);
  } else if (type == kz::kTypeTab) {
    kzgui_draw_tab(dialog, widget, y_offset);
  } else if (type == kz::kTypeCombo) {
    kzgui_draw_combo(dialog, widget, y_offset);
  } else if (type == kz::kTypeSingleText || type == kz::kTypeNumberText) {
    kzgui_draw_text(dialog, widget, y_offset, 1);
  } else if (type == kz::kTypeText) {
    kzgui_draw_text(dialog, widget, y_offset, 0);
  } else if (widget.callback) {
    static RtString data;  // kept from call to call: a callback may leave a value in it
    const KZguiCallback callback = widget.callback;
    // A callback widget draws itself, given its id, the draw event and the shared data text.
    callback(widget.id, kz::kEventDraw, data);
  } else {
    kzgui_draw_user_box(widget.id, widget.WIDTH, widget.HEIGHT);
  }
  // Rebinding happens only if the same engine is still current and drawing changed one of the
  // saved bindings.
  if (engine && engine == DisplayEngine &&
      (engine->lastSpriteA != spriteA || engine->lastSpriteB != spriteB ||
       engine->lastMipmapped != mipmapped))
    BindSpriteTextures(*engine, spriteA, spriteB, mipmapped != 0, nullptr);
  return 0;
}

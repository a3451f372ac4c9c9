// Small pieces that the widget library's drawing, constructors, input and layout share: the
// font cell, caption prefixes, splitting list texts, tab captions and the scroll-bar drag owner.
#pragma once
#include <cstdint>
#include <cstring>

#include "core/math_random.h"
#include "core/rt_array.h"
#include "core/rt_string.h"
#include "core/string_funcs.h"
#include "gfx2d/fonts.h"
#include "kzgui/records.h"
#include "kzgui/texts.h"

namespace kz {

// Positions and sizes far beyond any screen count as 2^24, so that the sums of the layout and
// of the drawing stay within int.
inline int32_t Sane(i64 v) {
  constexpr i64 kFar = 1 << 24;
  return int32_t(v < -kFar ? -kFar : v > kFar ? kFar : v);
}

struct FontCell {
  int32_t fw = 0, fh = 0;
};

inline FontCell CurrentCell() {
  FontCell c;
  QueryFontCellSize(c.fw, c.fh);
  return c;
}

// The height of one row of a list-like widget: the font's cell, at least the default height.
inline int32_t LineHeight(const FontCell& c) { return Max(c.fh, KZgui.defaultHeight); }

// The width of a scroll bar: the scroll-bar width, at least one font cell.
inline int32_t ScrollBarWidth(const FontCell& c) { return Max(c.fw, KZgui.scrollBarWidth); }

inline bool BeginsWith(const RtString& text, LiteralView prefix) {
  return FindFrom(text, prefix, 0) == 0;
}

// Splits at the separator with empty pieces dropped; the number of pieces.
inline int32_t Split(const RtString& text, LiteralView separator, RtArray<RtString>& out) {
  return SplitString(text, out, RtString(separator), true);
}

// The caption of a page of a tab ("caption,id,id..."): its first part.
inline RtString PageCaption(const RtString& page, RtArray<RtString>& parts) {
  return Split(page, kPageSeparator, parts) > 0 ? parts.At(0) : RtString();
}

// The width of a page's caption in the tab bar, for drawing and hit test alike.
inline int32_t TabCaptionWidth(const RtString& caption, const FontCell& c) {
  return Max(KZgui.defaultHeight, kzgui_text_width(caption) + c.fw);
}

// Whether focus is "SB" followed by the id: the widget's scroll bar is being dragged.
inline bool ScrollBarDragged(const RtString& focus, const RtString& id) {
  const uint32_t n = uint32_t(kScrollBarFocus.length);
  return focus.length == n + id.length && std::memcmp(focus.data, kScrollBarFocus.ptr, n) == 0 &&
         std::memcmp(focus.data + n, id.data, id.length) == 0;
}

}  // namespace kz

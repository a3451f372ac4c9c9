#include "kzgui/layout.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "core/math_random.h"
#include "core/numeric.h"
#include "core/string_funcs.h"
#include "gfx2d/convert.h"
#include "gfx2d/fonts.h"
#include "gfx2d/primitives.h"
#include "gfx2d/render_state.h"
#include "kzgui/dialogs.h"
#include "kzgui/drawing.h"
#include "kzgui/helpers.h"
#include "kzgui/input.h"
#include "kzgui/properties.h"
#include "kzgui/texts.h"
#include "shell/frame.h"
#include "shell/input_commands.h"

using gfx2d::ClampToInt;

namespace {

using kz::BeginsWith;
using kz::CurrentCell;
using kz::FontCell;
using kz::Sane;

GuiDialog& DialogAt(int dialog) { return KZgui.dialogs.At(dialog); }

GuiWidget& EntryWidget(int dialog, int32_t entry) {
  GuiDialog& d = DialogAt(dialog);
  return d.widgets.At(d.order.At(entry).index);
}

// A widget's rectangle clipped to the content area: the visible top and size, and where the
// widget's own top lies relative to the visible top (0 or negative).
struct Clipped {
  int32_t top, yOffset, w, h;
};

Clipped Clip(int32_t x, int32_t y, int32_t w, int32_t h, int32_t right, int32_t topClip,
             int32_t bottomClip) {
  i64 top = y, yOffset = 0, cw = w, ch = h;
  if (top < topClip) {
    yOffset = top - topClip;
    top = topClip;
    ch += yOffset;
  }
  if (x + cw > right) cw = i64(right) - x;
  if (top + ch > bottomClip) ch = bottomClip - top;
  return {ClampToInt(top), ClampToInt(yOffset), ClampToInt(cw), ClampToInt(ch)};
}

// The parameters that a row layout hands on to the members of a framed group.
struct RowArea {
  int withInput;
  int32_t gap, right, topClip, bottomClip, mouseX, mouseY, click;
  int toolTip;
};

void Line(int x1, int y1, int x2, int y2, int colour) { DrawLine2D(x1, y1, x2, y2, colour); }

// The border of a captioned group, in a viewport on the frame's visible rectangle whose own
// top lies at F.
void DrawGroupBorder(const GuiDialog& d, const GuiWidget& frame, int W, int H, int F,
                     const FontCell& c) {
  const int m = F + c.fh / 2, n = d.COL_NORM;
  SetBlendAlpha(-0.5);
  Line(2, F + H - 2, W - 3, F + H - 2, n);
  Line(W - 2, m + 2, W - 2, F + H - 3, n);
  Line(2, m + 1, W - 3, m + 1, n);
  Line(1, m + 2, 1, F + H - 3, n);
  SetBlendAlpha(0);
  Line(1, F + H - 1, W - 2, F + H - 1, n);
  Line(W - 1, m + 1, W - 1, F + H - 2, n);
  Line(1, m, W - 2, m, n);
  Line(0, m + 1, 0, F + H - 2, n);
  FillRect2D(4, F, kzgui_text_width(frame.TEXT) + 16, c.fh, d.COL_BRIGHT);
  kzgui_print(frame.TEXT, 8, F, 0);
}

int32_t LastEntry(int dialog) { return DialogAt(dialog).order.Extent(0) - 1; }

// A framed group whose members are being laid out: its FRAME's entry, where it began, the
// members' row (height, width, left margin), the widest extent of the members so far, and the
// frame's height when the group began, which applies to the frame in this frame.
struct OpenGroup {
  int32_t self;
  int32_t sx, sy;
  int32_t inner = 0;
  int32_t rowWidth;
  int32_t inset;
  int32_t widest = 0;
  int32_t frameHeight;
};

// Opens the group of the FRAME at entry `self`, laid out from the cursor: its border, and the
// cursor moved to where its members begin.
OpenGroup OpenGroupAt(int dialog, int32_t self, int32_t& cx, int32_t& cy, const RowArea& a) {
  const GuiWidget& frame = EntryWidget(dialog, self);
  const int32_t W = Sane(frame.WIDTH), H = Sane(frame.HEIGHT);
  OpenGroup g;
  g.self = self;
  g.frameHeight = frame.HEIGHT;
  g.sx = cx;
  g.sy = cy;
  g.inset = W == 10000 ? 1 : 0;
  if (!frame.TEXT.Empty()) {
    g.inset = 4;
    const FontCell c = CurrentCell();
    const Clipped r = Clip(cx, cy, W, H, a.right, a.topClip, a.bottomClip);
    if (r.w > 0 && r.h > 0) {
      SetViewportRect(cx, r.top, r.w, r.h);
      DrawGroupBorder(DialogAt(dialog), frame, W, H, r.yOffset, c);
    }
    cy = ClampToInt(i64(cy) + c.fh + 8);
    cx = ClampToInt(i64(cx) + 4);
    g.sx = cx;
  }
  g.rowWidth = W <= 9999 ? W - 2 * g.inset : W;
  return g;
}

// The end of a group: the frame takes the size of its members (a full-width frame shrinks to
// them) for the next frame, and the cursor goes back to where the group began.
void CloseGroup(int dialog, const OpenGroup& g, int32_t& cx, int32_t& cy) {
  GuiWidget& f = EntryWidget(dialog, g.self);
  if (f.WIDTH == 10000) f.WIDTH = ClampToInt(i64(g.widest) + 2 * g.inset);
  f.HEIGHT = ClampToInt(i64(cy) - g.sy + g.inner + 2 * g.inset);
  cx = g.sx;
  cy = g.sy;
}

enum class Begun { kDone, kUnframe, kFrame, kWidget };

// The first steps for entry j in a row: a hidden widget and a row-wide spacer end here, the
// others break the row when they do not fit and take their alignment.
Begun BeginEntry(int dialog, int32_t j, int32_t& cx, int32_t& cy, int32_t& rowHeight,
                 int32_t rowWidth, int32_t leftMargin, int32_t gap) {
  const GuiWidget& w = EntryWidget(dialog, j);
  if (w.HIDE) return Begun::kDone;
  // Row break; a row-wide spacer only ends the row.
  if (i64(cx) + w.WIDTH > i64(leftMargin) + rowWidth) {
    cx = leftMargin;
    cy = ClampToInt(i64(cy) + rowHeight + gap);
    rowHeight = w.HEIGHT;
    if (w.WIDTH >= rowWidth && w.TYPE == kz::kTypeSpacer) return Begun::kDone;
  }
  // Alignment within the room left in the row.
  if (w.WIDTH < rowWidth && rowWidth <= 9999) {
    if (w.ALIGN == 0)
      cx = ClampToInt(cx + (i64(leftMargin) + rowWidth - cx - w.WIDTH) / 2);
    else if (w.ALIGN > 0)
      cx = ClampToInt(i64(leftMargin) + rowWidth - w.WIDTH);
  }
  if (w.TYPE == kz::kTypeUnframe) return Begun::kUnframe;
  return w.TYPE == kz::kTypeFrame ? Begun::kFrame : Begun::kWidget;
}

// The tool tip of the widget laid out at (cx, cy) with its clipped width w, over it on the
// whole screen.
void DrawToolTip(const GuiDialog& d, const GuiWidget& widget, int32_t cx, int32_t cy,
                 int32_t w) {
  static RtArray<RtString> lines;
  SetViewportRect(0, 0, 0, 0);
  double cw = 0, ch = 0;
  QueryFontCellSizeReal(cw, ch);
  const RtString& tip = widget.TIPTEXT;
  const bool broken = FindFrom(tip, kz::kLineFeed, 0) >= 0;
  int32_t count = 0;
  double tw = 0, th = 0;
  if (!broken) {
    tw = std::max(double(w), double(kzgui_text_width(tip)));
    th = ch;
  } else {
    count = kz::Split(tip, kz::kLineFeed, lines);
    th = count * ch;
    for (int32_t k = 0; k < count; ++k) tw = std::max(tw, double(kzgui_text_width(lines.At(k))));
  }
  const int bx = DoubleToInt(std::max(0.0, cx + (w - tw) * 0.5 - 1));
  const int by = DoubleToInt(std::max(0.0, std::max(0.0, cy - th - 2) - KZgui.defaultHeight));
  const int bw = DoubleToInt(tw + 2), bh = DoubleToInt(th + 2);
  SetBlendAlpha(-0.8);
  FillRect2D(bx, by, bw, bh, d.COL_HOVER_BRIGHT);
  SetBlendAlpha(0);
  kzgui_draw_outline(bx, by, bw, bh, d.COL_NORM);
  auto centred = [&](const RtString& line) {
    return bx + 1 + DoubleToInt((tw - kzgui_text_width(line)) * 0.5);
  };
  if (!broken) {
    kzgui_print(tip, centred(tip), by + 1, 0);
  } else if (count == 0) {
    kzgui_print(tip, bx + 1, by + 1, 0);
  } else {
    for (int32_t k = 0; k < count; ++k)
      kzgui_print(lines.At(k), centred(lines.At(k)), by + 1 + k * int(ch), 0);
  }
}

void InputButton(GuiDialog& dialog, GuiWidget& w, int32_t click) {
  const bool swatch = BeginsWith(w.TEXT, kz::kColourPrefix);
  if (w.READONLY && !swatch) return;
  w.CLICKED = click == 1;
  if (click == 1 && swatch && !w.READONLY) {
    dialog.pendingAction = kActionColourPicker;
    dialog.actionWidgetId = w.id;
  }
}

void InputCheckbox(GuiWidget& w, int32_t click) {
  if (w.READONLY) return;
  w.CLICKED = 0;
  if (click == 1) {
    w.CLICKED = 1;
    w.SELECT = 1 - w.SELECT;
  }
}

void InputCombo(GuiDialog& dialog, GuiWidget& w, int32_t click) {
  w.CLICKED = 0;
  if (click == 1) {
    dialog.pendingAction = kActionPopupList;
    dialog.actionWidgetId = w.id;
  }
}

// A user type with a callback: CLICKED, and on a release the callback with the mouse position
// and button as data text.
void InputCallbackWidget(GuiWidget& w, int32_t rx, int32_t ry, int32_t click) {
  static RtString data;
  data = RtString();
  w.CLICKED = click == 1;
  if (click != 1) return;
  data = FormatNumber(4, 0, rx) + kz::kDataSeparator + FormatNumber(4, 0, ry) +
         kz::kDataSeparator + FormatNumber(2, 0, 1);
  const KZguiCallback callback = w.callback;
  callback(w.id, kz::kEventClicked, data);
}

// The last steps for entry `self` at the cursor: its input, its drawing clipped to the
// content area, its tool tip, and the cursor moved on. A frame keeps the height it had when
// its group began, for this frame. False when a callback changed the dialog meanwhile.
bool FinishEntry(int dialog, uint32_t generation, int32_t self, bool frame, int32_t frameHeight,
                 int32_t& cx, int32_t& cy, int32_t& rowHeight, const RowArea& a) {
  GuiWidget* w = &EntryWidget(dialog, self);
  if (a.withInput) {
    kzgui_handle_widget(DialogAt(dialog), *w, ClampToInt(i64(a.mouseX) - cx),
                        ClampToInt(i64(a.mouseY) - cy), a.click);
    if (!DialogUnchanged(dialog, generation)) return false;
    w = &EntryWidget(dialog, self);
  }
  const int32_t height = frame ? frameHeight : w->HEIGHT;
  const Clipped r = Clip(cx, cy, w->WIDTH, height, a.right, a.topClip, a.bottomClip);
  w->XPOS = cx;
  w->YPOS = r.top;
  if (r.w > 0 && r.h > 0) {
    SetViewportRect(cx, r.top, r.w, r.h);
    kzgui_draw_widget(DialogAt(dialog), *w, r.yOffset);
    if (!DialogUnchanged(dialog, generation)) return false;
    w = &EntryWidget(dialog, self);
  }
  if (a.toolTip && w->HOVER != 0 && !w->TIPTEXT.Empty())
    DrawToolTip(DialogAt(dialog), *w, cx, cy, r.w);
  cx = ClampToInt(i64(cx) + r.w + a.gap);
  rowHeight = Max(rowHeight, height);
  return true;
}

}  // namespace

// The open groups are kept in a list of this call's own, not on the call stack. When a
// callback pops, replaces or rebuilds the dialog, the pass ends where it is (1 is returned, and
// the caller finds the dialog changed).
int32_t kzgui_layout_widget(int dialog, int32_t& index, int32_t& cx, int32_t& cy,
                            int32_t& row_height, int32_t row_width, int with_input, int32_t gap,
                            int32_t right, int32_t top_clip, int32_t bottom_clip, int32_t mouse_x,
                            int32_t mouse_y, int32_t click, int32_t left_margin, int tool_tip) {
  const uint32_t generation = DialogAt(dialog).generation;
  const RowArea a{with_input, gap, right, top_clip, bottom_clip, mouse_x, mouse_y, click,
                  tool_tip};
  std::vector<OpenGroup> groups;  // innermost last
  auto rowHeight = [&]() -> int32_t& { return groups.empty() ? row_height : groups.back().inner; };
  int32_t j = index, r = 1;
  bool done = false;  // entry j is laid out, with the result r, in the innermost row
  for (;;) {
    if (!done) {
      const bool member = !groups.empty();
      const Begun b = BeginEntry(dialog, j, cx, cy, rowHeight(),
                                 member ? groups.back().rowWidth : row_width,
                                 member ? groups.back().sx : left_margin, gap);
      if (b != Begun::kFrame) {
        if (b == Begun::kWidget &&
            !FinishEntry(dialog, generation, j, false, 0, cx, cy, rowHeight(), a))
          return 1;
        r = b == Begun::kUnframe ? 0 : 1;
        done = true;
        continue;
      }
      groups.push_back(OpenGroupAt(dialog, j, cx, cy, a));
      if (j + 1 <= LastEntry(dialog)) {
        ++j;  // the group's first member
        continue;
      }
      // A frame at the end of the list closes an empty group.
    } else {
      if (groups.empty()) {
        index = j;
        return r;
      }
      OpenGroup& g = groups.back();
      g.widest = Max(g.widest, ClampToInt(i64(cx) - g.sx));
      if (r != 0) {
        if (j + 1 <= LastEntry(dialog)) {
          ++j;  // the next member
          done = false;
          continue;
        }
        // Without its UNFRAME the group ends with the list: its members are not laid out again.
        j = Max(g.self, LastEntry(dialog));
      }
      // Else j names the UNFRAME that closed the group.
    }
    // The innermost group is complete: its frame is laid out in the row around it.
    const OpenGroup g = groups.back();
    groups.pop_back();
    CloseGroup(dialog, g, cx, cy);
    if (!FinishEntry(dialog, generation, g.self, true, g.frameHeight, cx, cy, rowHeight(), a))
      return 1;
    r = 1;
    done = true;
  }
}

void kzgui_handle_widget(GuiDialog& dialog, GuiWidget& widget, int32_t rx, int32_t ry,
                         int32_t click) {
  if (rx < 0 || ry < 0 || rx >= widget.WIDTH || ry >= widget.HEIGHT) {
    widget.HOVER = 0;
    click = 0;
  } else {
    widget.HOVER = 1;
  }
  const RtString& type = widget.TYPE;
  // A widget of TYPE "" was made by naming an id only: it is inert.
  if (type.Empty() || type == kz::kTypeSpacer || type == kz::kTypeFrame ||
      type == kz::kTypeUnframe)
    return;
  if (type == kz::kTypeWidget) {
    widget.CLICKED = click == 1;
  } else if (type == kz::kTypeButton) {
    InputButton(dialog, widget, click);
  } else if (type == kz::kTypeSlider) {
    kzgui_input_slider(dialog.FOCUS, widget, rx, ry, click);
  } else if (type == kz::kTypeRadio) {
    kzgui_input_radio(dialog, widget, rx, ry, click);
  } else if (type == kz::kTypeCheckbox) {
    InputCheckbox(widget, click);
  } else if (type == kz::kTypeFile) {
    kzgui_input_file(dialog, widget, rx, ry, click);
  } else if (type == kz::kTypeList) {
    kzgui_input_list(dialog.FOCUS, widget, rx, ry, click);
  } else if (type == kz::kTypeTab) {
    kzgui_input_tab(dialog, widget, rx, ry, click);
  } else if (type == kz::kTypeCombo) {
    InputCombo(dialog, widget, click);
  } else if (type == kz::kTypeSingleText) {
    kzgui_inpkey(dialog, widget, rx, ry, click, 1, 0);
  } else if (type == kz::kTypeNumberText) {
    kzgui_inpkey(dialog, widget, rx, ry, click, 1, 1);
  } else if (type == kz::kTypeText) {
    kzgui_inpkey(dialog, widget, rx, ry, click, 0, 0);
  } else if (widget.callback) {
    InputCallbackWidget(widget, rx, ry, click);
  } else {
    const KZguiUserHandler handler = KZgui.userHandler ? KZgui.userHandler : kzgui_handle_user;
    handler(widget.id, rx, ry, click);
  }
}

void kzgui_refresh_dialog(int x, int y, int width, int height) {
  if (width > 0 && height > 0) {
    int32_t sw = 0, sh = 0;
    QueryScreenSize(sw, sh);
    KZgui_set(kz::kEmpty, kz::kPropXpos, RtString(x));
    KZgui_set(kz::kEmpty, kz::kPropYpos, RtString(y));
    KZgui_set(kz::kEmpty, kz::kPropWidth, RtString(Min(sw, width)));
    KZgui_set(kz::kEmpty, kz::kPropHeight, RtString(Min(sh, height)));
  }
  // A handler that pops, pushes or rebuilds the active dialog ends the pass.
  const int32_t active = KZgui.dialogs.Extent(0) - 1;
  const uint32_t generation = ActiveDialog().generation;
  for (int32_t k = 0; KZgui.dialogs.Extent(0) - 1 == active &&
                      DialogUnchanged(active, generation) && k < DialogAt(active).widgets.Extent(0);
       ++k) {
    GuiDialog& d = DialogAt(active);
    kzgui_handle_widget(d, d.widgets.At(k), -1, -1, 0);
  }
}

// DESTROY goes to the widgets of the dialog being popped, even when a callback pushes another
// dialog meanwhile; that dialog stays, and the popped one is removed from below it.
double KZgui_pop_dialog() {
  const int32_t top = KZgui.dialogs.Extent(0) - 1;
  if (top >= 0) {
    if (DialogAt(top).closing) return 0;
    DialogAt(top).closing = 1;
    const uint32_t generation = DialogAt(top).generation;
    RtString data;  // shared by every callback of the pop
    // A callback that rebuilds the dialog ends the events; the dialog still goes.
    for (int32_t k = 0; DialogUnchanged(top, generation) && k < DialogAt(top).widgets.Extent(0);
         ++k) {
      const GuiWidget& w = DialogAt(top).widgets.At(k);
      if (!w.callback) continue;
      const KZguiCallback callback = w.callback;
      const RtString id = w.id;
      callback(id, kz::kEventDestroy, data);
    }
    DialogAt(top) = GuiDialog();  // its widgets are released now, not when the slot is reused
    KZgui.dialogs.RemoveAt(top);
  }
  if (KZgui.dialogs.Extent(0) > 0) kzgui_refresh_dialog(0, 0, 0, 0);
  return 0;
}

int32_t KZgui_overlaps_dialog(int x, int y, int width, int height) {
  if (KZgui.dialogs.Extent(0) == 0) return 0;
  const int32_t* box = ActiveDialog().screenBox;
  return RectsOverlap(box[0], box[1], box[2], box[3], x, y, width, height);
}

double KZshow(int only_top) {
  if (KZgui.dialogs.Extent(0) == 0) return 0;
  if (!only_top)
    for (int32_t i = 0; i <= KZgui.dialogs.Extent(0) - 2; ++i) KZgui_draw_dialog(i, 0);
  if (KZgui.dialogs.Extent(0) == 0) return 0;
  KZgui_draw_dialog(KZgui.dialogs.Extent(0) - 1, 1);
  for (int32_t b = 0; KZgui.dialogs.Extent(0) > 0 && b < ActiveDialog().bindings.Extent(0); ++b) {
    // The arguments are copies made before the call: writing the target cannot move them.
    const GuiBinding& binding = ActiveDialog().bindings.At(b);
    KZgui_set(binding.targetId, binding.targetProperty,
              KZgui_get$(binding.sourceId, binding.sourceProperty));
  }
  return 0;
}

namespace {

// The mouse as a dialog takes it in a frame: the position, button 1 and the click value (-1 in
// the frame of the press, 1 in that of the release, else 0; always 0 without input).
struct DialogMouse {
  int x = 0, y = 0, b1 = 0;
  int32_t click = 0;
};

// Where a dialog lies in this frame. Its frame and background are drawn at the size it had
// before this frame's resize (frameW, frameH); the grip, the content and the veil take the size
// after it (W, H).
struct DialogPlace {
  int32_t T = 0;  // title height
  int32_t G = 0;  // grip size
  int32_t X = 0, Y = 0;
  int32_t frameW = 0, frameH = 0;
  int32_t W = 0, H = 0;
  bool titled = false;
  int32_t ContentTop() const { return titled ? Y + T + 4 : Y; }
  // The grip square of a dialog w x h.
  bool InGrip(int32_t w, int32_t h, int x, int y) const {
    return RectsOverlap(X + w - G - 4, ContentTop() + h - G - 4, G + 4, G + 4, x, y, 1, 1) != 0;
  }
};

// The content area and the row cursor: inside the frame, less the scroll bar when there is one,
// moved up by the scroll position.
struct ContentArea {
  int32_t x0 = 0, y0 = 0, CW = 0, CH = 0;
  int32_t cx = 0, cy = 0, top = 0;
};

DialogPlace PlaceOf(const GuiDialog& d, const FontCell& c) {
  DialogPlace p;
  p.T = Max(c.fh, KZgui.defaultHeight);
  p.G = Max(2 * c.fw, KZgui.scrollBarWidth);
  p.X = Sane(d.XPOS);
  p.Y = Sane(d.YPOS);
  p.W = p.frameW = Sane(d.own.WIDTH);
  p.H = p.frameH = Sane(d.own.HEIGHT);
  p.titled = d.MOVEABLE || !d.own.TEXT.Empty();
  return p;
}

ContentArea ContentOf(const DialogPlace& p) {
  ContentArea a;
  a.x0 = p.X + 3;
  a.y0 = p.ContentTop() + 3;
  a.CW = p.W - 6;
  a.CH = p.H - 6;
  a.cx = a.x0;
  a.cy = a.top = a.y0;
  return a;
}

// The room the dialog's scroll bar leaves for the grip below it.
int32_t GripRoom(const GuiDialog& d, const DialogPlace& p) {
  return d.SCALEABLE ? Max(32, p.G) : 0;
}

// The mouse, the mouse-rest timer of the tool tips and, with input, the click value.
DialogMouse ReadDialogMouse(int with_input) {
  DialogMouse m;
  int b2 = 0;
  GetMouseState(&m.x, &m.y, &m.b1, &b2);
  int32_t* rest = KZgui.mouseRest;
  if (std::abs(m.x - rest[1]) > 4 || std::abs(m.y - rest[2]) > 4) {
    rest[1] = m.x;
    rest[2] = m.y;
    rest[0] = DoubleToInt(GetMsSinceStart());
  }
  if (!with_input) return m;
  int32_t* latch = KZgui.clickLatch;
  if (m.b1 && !latch[0]) {
    latch[0] = 1;
    latch[1] = m.x;
    latch[2] = m.y;
    m.click = -1;
  } else if (!m.b1 && latch[0]) {
    latch[0] = 0;
    m.click = 1;
  }
  return m;
}

// Dragging by the title bar; a press there first takes the focus from a text field.
void MoveDialog(GuiDialog& d, const DialogMouse& m, DialogPlace& p) {
  if (!d.MOVEABLE) return;
  if (!m.b1) {
    d.MOVING = 0;
    return;
  }
  const bool hit = RectsOverlap(p.X, p.Y, p.W, p.T, m.x, m.y, 1, 1);
  if (!hit && !d.MOVING) return;
  if (d.FOCUS.Empty()) {
    const int32_t* latch = KZgui.clickLatch;
    d.MOVING = 1;
    d.XPOS = p.X = ClampToInt(std::max<i64>(0, i64(p.X) + m.x - latch[1]));
    d.YPOS = p.Y = ClampToInt(std::max<i64>(0, i64(p.Y) + m.y - latch[2]));
  } else if (hit) {
    d.FOCUS = RtString();
  }
}

// Resizing by the grip in the lower right corner.
void ResizeDialog(GuiDialog& d, const DialogMouse& m, DialogPlace& p) {
  if (!d.SCALEABLE && !d.SCALEING) return;
  if (!m.b1) {
    d.SCALEING = 0;
    return;
  }
  if (!p.InGrip(p.W, p.H, m.x, m.y) && !d.SCALEING) return;
  const int32_t* latch = KZgui.clickLatch;
  d.SCALEING = 1;
  d.own.WIDTH = p.W = ClampToInt(std::max<i64>(0, i64(p.W) + m.x - latch[1]));
  d.own.HEIGHT = p.H = ClampToInt(std::max<i64>(0, i64(p.H) + m.y - latch[2]));
}

// The dialog's own scroll bar (in pixels): its range from the last frame's content height, and
// its input. True when the dialog has one.
bool ScrollDialog(GuiDialog& d, const DialogMouse& m, const DialogPlace& p) {
  i64 range = std::max<i64>(0, i64(d.contentHeight) - p.H - 6);
  if (range != 0) range += 24;
  d.own.scrollRange = ClampToInt(range);
  const ContentArea a = ContentOf(p);
  return kzgui_input_scrollbar(d.FOCUS, d.own, m.x - a.x0 + 10, m.y - a.y0, a.CH - GripRoom(d, p));
}

// What the dialog itself takes of the frame's input, all before anything is drawn: the move,
// the resize, the drag reference (dragging follows the mouse since the last frame), the scroll
// bar. True when the dialog has a scroll bar.
bool TakeDialogInput(GuiDialog& d, const DialogMouse& m, DialogPlace& p) {
  MoveDialog(d, m, p);
  ResizeDialog(d, m, p);
  KZgui.clickLatch[1] = m.x;
  KZgui.clickLatch[2] = m.y;
  return ScrollDialog(d, m, p);
}

// The title bar with its title, the outline, the background and the grip.
void DrawDialogBox(GuiDialog& d, const DialogPlace& p, const DialogMouse& m) {
  SetViewportRect(0, 0, 0, 0);
  const int32_t B = d.COL_BRIGHT, N = d.COL_NORM;
  const int32_t X = p.X, Y = p.Y, W = p.frameW, H = p.frameH, T = p.T;
  const int32_t Yb = p.titled ? Y + T + H + 3 : Y + H - 1, Xr = X + W - 1;
  if (p.titled) {
    kzgui_draw_gradient_box(B, N, X + 1, Y + 1, W - 2, T + 4);
    kzgui_print(d.own.TEXT, X + 3, Y + 2, 1);
  }
  Line(X + 1, Yb, Xr - 1, Yb, N);
  Line(Xr, Y + 1, Xr, Yb - 1, N);
  Line(X + 1, Y, Xr - 1, Y, N);
  Line(X, Y + 1, X, Yb - 1, N);
  d.screenBox[0] = X;
  d.screenBox[1] = Y;
  d.screenBox[2] = W;
  d.screenBox[3] = p.titled ? H + T + 4 : H;
  const int32_t M = p.ContentTop();
  kzgui_draw_gradient_box(B, B, X + 1, M + 1, W - 2, H - 2);

  if (!d.SCALEABLE && !d.SCALEING) return;
  const int32_t G = p.G;
  const int32_t colour = p.InGrip(p.W, p.H, m.x, m.y) ? d.COL_HOVER_NORM : N;
  const int32_t gy = M + p.H - G - 3, right = X + p.W - 5;
  FillRect2D(right - G / 3, gy, G / 3, 2, colour);
  FillRect2D(right - (2 * G) / 3, gy + G / 3, (2 * G) / 3, 2, colour);
  FillRect2D(right - G, gy + 2 * (G / 3), G, 2, colour);
}

// The dialog's scroll bar, which narrows the content and scrolls it.
void DrawDialogScrollBar(GuiDialog& d, const DialogPlace& p, ContentArea& a) {
  SetViewportRect(a.x0, a.y0, a.CW, a.CH);
  kzgui_draw_scrollbar(d, d.own, a.CW, a.CH - GripRoom(d, p), a.CH, 0);
  SetViewportRect(0, 0, 0, 0);
  a.CW -= p.G;
  a.cy = ClampToInt(i64(a.cy) - d.own.SCROLL);
  a.top = a.cy;
}

// The widget rows, each laid out, handled and drawn. False when a callback popped, replaced or
// rebuilt the dialog: the pass ends there, and the next frame draws what is there.
bool DrawRows(int dialog, int with_input, const DialogMouse& m, ContentArea& a,
              int32_t& rowHeight) {
  const int toolTip = GetMsSinceStart() - KZgui.mouseRest[0] > 500;
  const uint32_t generation = DialogAt(dialog).generation;
  for (int32_t i = 0; i <= DialogAt(dialog).order.Extent(0) - 1; ++i) {
    kzgui_layout_widget(dialog, i, a.cx, a.cy, rowHeight, a.CW, with_input, 2, a.x0 + a.CW, a.y0,
                        a.y0 + a.CH, m.x, m.y, m.click, a.x0, toolTip);
    if (!DialogUnchanged(dialog, generation)) return false;
  }
  return true;
}

// The veil over a dialog without input, the pointer shown, and with input the content height
// for the next frame's scroll bar and a widget's request for a standard dialog.
void FinishDialog(int dialog, int with_input, const DialogPlace& p, const ContentArea& a,
                  int32_t rowHeight) {
  SetViewportRect(0, 0, 0, 0);
  if (!with_input) {
    SetBlendAlpha(-0.5);
    FillRect2D(p.X, p.Y, p.W, p.H + (p.titled ? p.T + 4 : 0), 0);  // neither moved nor resized
    SetBlendAlpha(0);
  }
  ShowMousePointer(1);
  if (!with_input) return;
  GuiDialog& d = DialogAt(dialog);
  d.contentHeight = ClampToInt(i64(a.cy) + 2 + rowHeight - a.top);
  // Taken before the standard dialog runs frames of its own.
  const int action = d.pendingAction;
  const RtString id = d.actionWidgetId;
  d.pendingAction = kActionNone;
  kzgui_run_pending_action(action, id);
}

}  // namespace

void KZgui_draw_dialog(int dialog, int with_input) {
  const DialogMouse mouse = ReadDialogMouse(with_input);
  GuiDialog& d = DialogAt(dialog);
  DialogPlace place = PlaceOf(d, CurrentCell());
  const bool scrollBar = with_input && TakeDialogInput(d, mouse, place);

  DrawDialogBox(d, place, mouse);
  ContentArea area = ContentOf(place);
  if (scrollBar) DrawDialogScrollBar(d, place, area);
  int32_t rowHeight = 0;
  if (!DrawRows(dialog, with_input, mouse, area, rowHeight)) {
    SetViewportRect(0, 0, 0, 0);
    ShowMousePointer(1);
    return;
  }
  FinishDialog(dialog, with_input, place, area, rowHeight);
}

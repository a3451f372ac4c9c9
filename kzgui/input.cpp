#include "kzgui/input.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/math_random.h"
#include "core/numeric.h"
#include "core/string_funcs.h"
#include "kzgui/drawing.h"
#include "kzgui/helpers.h"
#include "kzgui/properties.h"
#include "kzgui/texts.h"
#include "shell/frame.h"
#include "shell/input_commands.h"

namespace {

using kz::CurrentCell;
using kz::FontCell;
using kz::Split;

// DirectInput scan codes of the keys that text fields read.
enum Key : uint32_t {
  kKeyBackspace = 14,
  kKeyTab = 15,
  kKeyLeftCtrl = 29,
  kKeyLeftShift = 42,
  kKeyC = 46,
  kKeyV = 47,
  kKeyRightShift = 54,
  kKeyHome = 199,
  kKeyUp = 200,
  kKeyLeft = 203,
  kKeyRight = 205,
  kKeyEnd = 207,
  kKeyDown = 208,
  kKeyDelete = 211,
};

bool Down(uint32_t key) { return IsKeyDown(key) != 0; }

// Button 1 as the frame's mouse read left it, or held since: the widgets' looks within a frame
// take no click from the dialog's next read.
bool ButtonOneDown() { return MouseButtonOneHeld(); }

// The room a scroll bar takes from the right edge of a list or text field: the bar's own
// width and the outline drawn left of it, at least the margin of 1.5 font cells.
double ScrollBarRoom(const FontCell& c, int32_t hasBar) {
  return hasBar ? std::max(1.5 * c.fw, double(kz::ScrollBarWidth(c) + 1)) : 0.0;
}

// The widget of the active dialog with this id (it exists: the caller handles it).
GuiWidget& Refetch(const RtString& id) {
  GuiDialog& d = ActiveDialog();
  return d.widgets.At(KZgui_find_widget(d, id, 0));
}

int32_t Clamp(i64 v, int32_t lo, int32_t hi) {
  return int32_t(std::min<i64>(std::max<i64>(v, lo), hi));
}

}  // namespace

int32_t kzgui_input_scrollbar(RtString& focus, GuiWidget& widget, int mx, int my, int height) {
  const FontCell c = CurrentCell();
  const int32_t bw = kz::ScrollBarWidth(c);
  const int32_t x0 = Clamp(i64(widget.WIDTH) - bw, INT32_MIN, INT32_MAX);
  const int32_t r = widget.scrollRange;
  if (r <= 0) {
    widget.scrollRange = 0;
    widget.SCROLL = 0;
    return 0;
  }
  widget.SCROLL = Clamp(widget.SCROLL, 0, r);
  const bool b1 = ButtonOneDown();
  if (kz::ScrollBarDragged(focus, widget.id) ||
      (b1 && RectsOverlap(x0, 0, bw, height, mx, my, 1, 1))) {
    focus = kz::kScrollBarFocus + widget.id;
    const int32_t t = Max(2, height / r);
    const i64 room = i64(height) - t;
    widget.SCROLL = room > 0 ? Clamp(i64(my) * r / room, 0, r) : 0;
    if (!b1) focus = RtString();
  }
  return 1;
}

double kzgui_input_list(RtString& focus, GuiWidget& widget, int mx, int my, int click) {
  const FontCell c = CurrentCell();
  const int32_t lh = Max(kz::LineHeight(c), 1);
  widget.scrollRange = Clamp(i64(widget.COUNT) - widget.HEIGHT / lh, INT32_MIN, INT32_MAX);
  const int32_t sb = kzgui_input_scrollbar(focus, widget, mx, my, widget.HEIGHT);
  if (widget.READONLY) return 0;
  if (my > 0 && my <= widget.HEIGHT && mx > 0 && widget.WIDTH - ScrollBarRoom(c, sb) > mx) {
    int32_t line = Clamp(i64(my / lh) + widget.SCROLL, INT32_MIN, INT32_MAX);
    if (click == 1) {
      if (line >= widget.COUNT) line = -1;
      widget.SELECT = line;
      widget.CLICKED = 1;
    } else {
      widget.CLICKED = 0;
    }
    widget.HOVER = line;
  } else {
    widget.HOVER = -1;
    widget.CLICKED = 0;
  }
  return 0;
}

double kzgui_input_radio(GuiDialog&, GuiWidget& widget, int mx, int my, int click) {
  static RtArray<RtString> items;
  if (widget.READONLY) return 0;
  const int32_t lh = Max(kz::LineHeight(CurrentCell()), 1);
  const int32_t n = Split(widget.TEXT, kz::kItemSeparator, items);
  widget.CLICKED = 0;
  widget.HOVER = -1;
  widget.HEIGHT = Clamp(i64(n) * lh, INT32_MIN, INT32_MAX);
  if (my > 0 && my <= widget.HEIGHT && mx > 0 && mx < widget.WIDTH) {
    const int32_t line = my / lh;
    if (click == 1 && line != widget.SELECT) {
      widget.SELECT = Min(line, n - 1);
      widget.CLICKED = 1;
    }
    widget.HOVER = line;
  }
  return 0;
}

double kzgui_input_slider(RtString& focus, GuiWidget& widget, int mx, int my, int click) {
  if (widget.READONLY) return 0;
  if (click == -1 && mx >= 0 && mx <= widget.WIDTH && my >= 0 && my <= widget.HEIGHT)
    focus = widget.id;
  widget.CLICKED = 0;
  if (!(focus == widget.id)) return 0;
  if (!ButtonOneDown()) {
    focus = RtString();
    return 0;
  }
  const RtString old = widget.TEXT;
  // The knob's range is W - 9 pixels wide; a slider too narrow for one has only its two ends.
  const i64 range = i64(widget.WIDTH) - 9;
  const double t = range > 0 ? std::min(1.0, std::max(0.0, (mx - 5.0) / double(range)))
                             : (mx - 5 > 0 ? 1.0 : 0.0);
  const double v = widget.MINVAL + t * (widget.MAXVAL - widget.MINVAL);
  if (widget.STEP > 0)
    widget.TEXT = RtString(std::trunc(v / widget.STEP + 0.4) * widget.STEP);
  else
    widget.TEXT = FormatNumber(0, 2, v);
  if (widget.TEXT != old) widget.CLICKED = 1;
  return 0;
}

double kzgui_input_file(GuiDialog& dialog, GuiWidget& widget, int, int, int click) {
  if (widget.READONLY) return 0;
  if (widget.FILTER.Empty()) widget.FILTER = kz::kDefaultFilter;
  widget.CLICKED = 0;
  if (click == 1) {
    dialog.pendingAction = kActionFilePicker;
    dialog.actionWidgetId = widget.id;
  }
  return 0;
}

double kzgui_input_tab(GuiDialog&, GuiWidget& widget, int mx, int my, int click) {
  static RtArray<RtString> pages, parts;
  const RtString id = widget.id;
  widget.CLICKED = 0;
  const bool act = widget.SELECT == -1 ||
                   (click == 1 && my > 0 && mx > 0 && my <= widget.HEIGHT && mx < widget.WIDTH);
  if (widget.SELECT == -1) KZgui_select_tab(id, 0);
  if (!act) return 0;
  GuiWidget* w = &Refetch(id);
  const int32_t cur = w->SELECT;
  const FontCell c = CurrentCell();
  const int32_t n = Split(w->TEXT, kz::kItemSeparator, pages);
  int32_t x = 0;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t tw = kz::TabCaptionWidth(kz::PageCaption(pages.At(i), parts), c);
    if (RectsOverlap(mx, my, 1, 1, x, 1, tw, w->HEIGHT)) {
      if (i != cur) {
        w->CLICKED = 1;
        w->SELECT = i;
        KZgui_select_tab(id, i);
      }
      break;
    }
    x += tw;
  }
  return 0;
}

double KZgui_select_tab(RtString id, int page) {
  static RtArray<RtString> pages, parts;
  const int32_t old = DoubleToInt(KZgui_get(id, kz::kPropSelect));
  KZgui_set(id, kz::kPropSelect, RtString(page));
  const int32_t n = Split(KZgui_get$(id, kz::kPropText), kz::kItemSeparator, pages);
  for (int pass = 0; pass < 2; ++pass) {
    for (int32_t j = 0; j < n; ++j) {
      if (pass == 1 && j != page) continue;
      const int32_t m = Split(pages.At(j), kz::kPageSeparator, parts);
      for (int32_t k = 1; k < m; ++k) {
        const RtString member = parts.At(k);
        // The first selection creates no widgets for ids that name none.
        if (old == -1 && KZgui_find_widget(ActiveDialog(), member, 0) < 0) continue;
        KZgui_hide(member, pass == 0 ? 1 : 0);
      }
    }
  }
  return 0;
}

namespace {

// What one reading of the keys asks of the focused text field.
struct KeyEdit {
  RtString typed;
  int vertical = 0, horizontal = 0;
  bool del = false, tab = false, backspace = false, shift = false, home = false, end = false;

  bool Empty() const {
    return typed.Empty() && !del && !backspace && !horizontal && !vertical && !home && !end;
  }
};

// The scroll range from the laid-out text, and the scroll bar: 1 when the field has one.
int32_t TakeTextScroll(GuiDialog& dialog, GuiWidget& widget, int mx, int my, int32_t fh) {
  const int32_t h = kzgui_text_layout(dialog, widget, 0, 0, kzgui_text_area_width(widget), 0, 0);
  int32_t range = Clamp((i64(h) - widget.HEIGHT) / Max(fh, 1), 0, INT32_MAX - 1);
  if (range > 0) ++range;
  widget.scrollRange = range;
  return kzgui_input_scrollbar(dialog.FOCUS, widget, mx, my, widget.HEIGHT);
}

// The mouse over the text: a click takes the focus, or places the caret; a drag selects.
void TakeTextMouse(GuiDialog& dialog, GuiWidget& widget, int mx, int my, int click, int32_t sb,
                   int32_t area) {
  const FontCell c = CurrentCell();
  if (!(mx >= 0 && mx < widget.WIDTH - ScrollBarRoom(c, sb) && my >= 0 && my < widget.HEIGHT))
    return;
  if (click == 1 && !(dialog.FOCUS == widget.id)) {
    kzgui_set_focus(widget.id);
    if (!widget.READONLY && KZgui.keyboardOpen == 0 && KZgui.touch != 0) {
      dialog.pendingAction = kActionKeyboard;
      dialog.actionWidgetId = widget.id;
      kzgui_set_focus(RtString());
    }
    return;
  }
  if (click == 0 && ButtonOneDown()) click = 1;
  if (click == 0) return;
  const int32_t p = kzgui_text_layout(
      dialog, widget, mx, Clamp(my + i64(c.fh) * widget.SCROLL, INT32_MIN, INT32_MAX), area, 0, 1);
  if (click == -1) widget.SELSTART = p;
  widget.SELEND = p;
}

// The typed text (the dialog's INKEY first, else the runtime's queue) and the keys. A key
// still held within 150 ms of the last reading is not read again. Home and End put the
// caret's x at the start or the end of its line.
KeyEdit ReadEditKeys(GuiDialog& dialog, GuiWidget& widget, int32_t fh, int single_line) {
  KeyEdit e;
  const int32_t now = DoubleToInt(GetMsSinceStart());
  int32_t repeat = i64(now) - KZgui.repeatKeyTime <= 150 ? KZgui.repeatKey : 0;
  if (!dialog.INKEY.Empty()) {
    e.typed = dialog.INKEY;
    dialog.INKEY = RtString();
    repeat = 0;
  } else {
    e.typed = ReadTypedChar();
  }
  if (e.typed == kz::kTab) e.typed = RtString();
  if (e.typed.Length() == 1 && e.typed.data[0] == 8) {
    e.typed = RtString();
    e.backspace = true;
  }
  if (repeat != 0 && Down(uint32_t(repeat))) return e;

  e.vertical = int(Down(kKeyDown)) - int(Down(kKeyUp));
  e.horizontal = int(Down(kKeyRight)) - int(Down(kKeyLeft));
  e.del = Down(kKeyDelete);
  e.tab = Down(kKeyTab);
  if (Down(kKeyBackspace)) e.backspace = true;
  e.shift = Down(kKeyLeftShift) || Down(kKeyRightShift);
  const bool ctrl = Down(kKeyLeftCtrl);
  const bool copy = ctrl && Down(kKeyC), paste = ctrl && Down(kKeyV);
  e.home = Down(kKeyHome);
  e.end = Down(kKeyEnd);
  int32_t code = 0;
  if (e.vertical > 0) code = kKeyDown;
  if (e.vertical < 0) code = kKeyUp;
  if (e.horizontal < 0) code = kKeyLeft;
  if (e.horizontal > 0) code = kKeyRight;
  if (e.del) code = kKeyDelete;
  if (e.tab) {
    code = kKeyTab;
    e.typed = kz::kSpace;  // Tab types a space in a multi-line field
  }
  if (e.backspace) code = kKeyBackspace;
  if (copy || paste) code = kKeyLeftCtrl;  // recognised, without an effect
  if (e.home) {
    code = kKeyHome;
    widget.caretX = 0;
  }
  if (e.end) {
    code = kKeyEnd;
    widget.caretX = widget.WIDTH;
  }
  if ((e.home || e.end) && !single_line) {
    // The hit test of the edit then looks at the caret's own line.
    widget.caretY = Clamp(i64(widget.caretY) + fh, INT32_MIN, INT32_MAX);
    e.vertical = -1;
  }
  KZgui.repeatKey = code;
  KZgui.repeatKeyTime = now;
  return e;
}

// What the field lets through: a read-only field only moves its caret and selection;
// single-line fields take no vertical moves and no line breaks (Tab is left to move the
// focus); a multi-line field moves Home and End by the hit test of its line; number fields
// take digits, ".", "e" and "-".
void LimitEditToField(KeyEdit& e, const GuiWidget& widget, int single_line, int numbers_only) {
  if (widget.READONLY) {
    e.typed = RtString();
    e.del = e.tab = e.backspace = false;
  }
  if (single_line) {
    e.vertical = 0;
    if (e.typed == kz::kLineFeed || e.typed == kz::kCarriageReturn) e.typed = RtString();
  } else {
    e.home = e.end = false;
  }
  const RtString& k = e.typed;
  if (numbers_only && !((k >= kz::kDigitZero && k <= kz::kDigitNine) || k == kz::kDecimalPoint ||
                        k == kz::kExponent || k == kz::kMinus))
    e.typed = RtString();
}

// Shift with a move selects; anything else edits at the caret, replacing the selection.
void ApplyEdit(GuiDialog& dialog, GuiWidget& widget, KeyEdit e, int32_t area, int32_t fh) {
  const int32_t length = widget.TEXT.Length();
  // Where the caret goes for a move: across characters, to the hit of the line above or
  // below, or (single-line fields) to the start or the end of the text.
  auto moved = [&](i64 from) -> i64 {
    i64 n = from + e.horizontal;
    if (e.vertical != 0)
      n = kzgui_text_layout(dialog, widget, widget.caretX,
                            Clamp(widget.caretY + i64(e.vertical) * fh, INT32_MIN, INT32_MAX),
                            area, 0, 1);
    if (e.home) n = 0;
    if (e.end) n = length;
    return n;
  };

  if (e.shift && (e.horizontal || e.vertical || e.home || e.end)) {
    widget.SELEND = Clamp(moved(widget.SELEND), 0, length);
    return;
  }
  // A field focused by the program may hold no caret yet: it starts at 0.
  int32_t s = Clamp(widget.SELSTART, 0, length), end = Clamp(widget.SELEND, 0, length);
  RtString text = widget.TEXT;
  if (s != end && (e.del || e.backspace || !e.typed.Empty())) {
    if (s > end) std::swap(s, end);
    text = text.Substring(0, s) + text.Substring(end, -1);
    e.del = e.backspace = false;
  }
  RtString left = text.Substring(0, s), right = text.Substring(s, -1);
  i64 n = moved(s);
  if (e.del) right = right.Substring(1, -1);
  if (e.backspace) {
    if (!left.Empty()) left = left.Substring(0, left.Length() - 1);
    --n;
  }
  if (!e.typed.Empty()) {
    left += e.typed;
    ++n;
  }
  text = left + right;
  widget.SELSTART = widget.SELEND = Clamp(n, 0, text.Length());
  widget.TEXT = text;
}

// A multi-line field keeps the caret in view, scrolling by one line per frame at most.
void KeepCaretInView(GuiWidget& widget, int32_t fh) {
  if (widget.caretY + i64(fh) > widget.HEIGHT + i64(fh) * widget.SCROLL &&
      widget.SCROLL < widget.scrollRange)
    ++widget.SCROLL;
  if (widget.caretY - i64(fh) < i64(fh) * widget.SCROLL && widget.SCROLL > 0) --widget.SCROLL;
}

}  // namespace

double kzgui_inpkey(GuiDialog& dialog, GuiWidget& widget, int mx, int my, int click,
                    int single_line, int numbers_only) {
  const int32_t fh = CurrentCell().fh;
  const int32_t sb = TakeTextScroll(dialog, widget, mx, my, fh);
  const int32_t area = kzgui_text_area_width(widget);
  TakeTextMouse(dialog, widget, mx, my, click, sb, area);

  // Keys go to the focused field only.
  if (!(dialog.FOCUS == widget.id)) return 0;
  KeyEdit edit = ReadEditKeys(dialog, widget, fh, single_line);
  LimitEditToField(edit, widget, single_line, numbers_only);
  if (single_line && edit.tab) {
    kzgui_focus_next_field(edit.shift ? -1 : 1);
    return 0;
  }
  if (edit.Empty()) return 0;
  ApplyEdit(dialog, widget, edit, area, fh);
  if (!single_line) KeepCaretInView(widget, fh);
  return 0;
}

/*
 * Reads and writes widget and dialog properties of the active dialog by name. Two tables map each
 * name to a member pointer and a Kind, so KZgui_set, KZgui_get$ and KZgui_get share one lookup. An
 * empty id selects the dialog table, whose title and size live in the dialog's own widget. Any
 * other id selects a widget found by binary search in the sorted array, created on write but not
 * on read. The rest hides framed groups by walking the creation-order list, moves the text-field
 * focus, splits list texts at separators and forwards events to widget callbacks.
 */
#include "kzgui/properties.h"

#include <cstring>

#include "core/error_state.h"
#include "core/string_funcs.h"
#include "gfx2d/primitives.h"
#include "gfx2d/text.h"
#include "kzgui/texts.h"
#include "shell/frame.h"
#include "shell/idle.h"

namespace {

// How a property is read and written.
enum class Kind {
  kText,      // the text itself
  kInt,       // integer, read as decimal text
  kRawInt,    // integer, read by KZgui_get as the integer itself
  kReal,      // double, read as number text of 10 significant digits
  kReadOnly,  // integer that KZgui_set leaves alone
};

// One row per widget property: exactly one of the three member pointers is set, the one its kind
// selects (text for kText, real for kReal, integer for the three integer kinds), and the access
// code dereferences only that one.
struct WidgetProperty {
  const LiteralView* name;
  Kind kind;
  RtString GuiWidget::*text;
  int32_t GuiWidget::*integer;
  double GuiWidget::*real;
};

// FindProperty searches this table linearly and takes the first match. XPOS and YPOS are kReadOnly
// here because the row layout writes them, so KZgui_set ignores them for widgets.
const WidgetProperty kWidgetProperties[] = {
    {&kz::kPropText, Kind::kText, &GuiWidget::TEXT, nullptr, nullptr},
    {&kz::kPropType, Kind::kText, &GuiWidget::TYPE, nullptr, nullptr},
    {&kz::kPropFilter, Kind::kText, &GuiWidget::FILTER, nullptr, nullptr},
    {&kz::kPropTipText, Kind::kText, &GuiWidget::TIPTEXT, nullptr, nullptr},
    {&kz::kPropWidth, Kind::kInt, nullptr, &GuiWidget::WIDTH, nullptr},
    {&kz::kPropHeight, Kind::kInt, nullptr, &GuiWidget::HEIGHT, nullptr},
    {&kz::kPropHover, Kind::kInt, nullptr, &GuiWidget::HOVER, nullptr},
    {&kz::kPropHide, Kind::kInt, nullptr, &GuiWidget::HIDE, nullptr},
    {&kz::kPropReadOnly, Kind::kInt, nullptr, &GuiWidget::READONLY, nullptr},
    {&kz::kPropScroll, Kind::kInt, nullptr, &GuiWidget::SCROLL, nullptr},
    {&kz::kPropAlign, Kind::kInt, nullptr, &GuiWidget::ALIGN, nullptr},
    {&kz::kPropClicked, Kind::kRawInt, nullptr, &GuiWidget::CLICKED, nullptr},
    {&kz::kPropSelect, Kind::kRawInt, nullptr, &GuiWidget::SELECT, nullptr},
    {&kz::kPropCount, Kind::kRawInt, nullptr, &GuiWidget::COUNT, nullptr},
    {&kz::kPropSelStart, Kind::kRawInt, nullptr, &GuiWidget::SELSTART, nullptr},
    {&kz::kPropSelEnd, Kind::kRawInt, nullptr, &GuiWidget::SELEND, nullptr},
    {&kz::kPropMinVal, Kind::kReal, nullptr, nullptr, &GuiWidget::MINVAL},
    {&kz::kPropMaxVal, Kind::kReal, nullptr, nullptr, &GuiWidget::MAXVAL},
    {&kz::kPropStep, Kind::kReal, nullptr, nullptr, &GuiWidget::STEP},
    {&kz::kPropXpos, Kind::kReadOnly, nullptr, &GuiWidget::XPOS, nullptr},
    {&kz::kPropYpos, Kind::kReadOnly, nullptr, &GuiWidget::YPOS, nullptr},
};

// Dialog properties: fields of the dialog, or of its own widget (the title and the size).
struct DialogProperty {
  const LiteralView* name;
  Kind kind;
  // In each row either the dialog member pointer or the matching own-widget pointer is set;
  // DialogText and DialogInteger try the dialog's pointer first.
  RtString GuiDialog::*text;
  int32_t GuiDialog::*integer;
  RtString GuiWidget::*ownText;
  int32_t GuiWidget::*ownInteger;
};

// Unlike the widget table, XPOS and YPOS are writable here. TEXT, WIDTH and HEIGHT go to the
// dialog's own widget, and MOVING and SCALEING are the only read-only entries.
const DialogProperty kDialogProperties[] = {
    {&kz::kPropFocus, Kind::kText, &GuiDialog::FOCUS, nullptr, nullptr, nullptr},
    {&kz::kPropInkey, Kind::kText, &GuiDialog::INKEY, nullptr, nullptr, nullptr},
    {&kz::kPropText, Kind::kText, nullptr, nullptr, &GuiWidget::TEXT, nullptr},
    {&kz::kPropColBright, Kind::kInt, nullptr, &GuiDialog::COL_BRIGHT, nullptr, nullptr},
    {&kz::kPropColNorm, Kind::kInt, nullptr, &GuiDialog::COL_NORM, nullptr, nullptr},
    {&kz::kPropColHoverBright, Kind::kInt, nullptr, &GuiDialog::COL_HOVER_BRIGHT, nullptr,
     nullptr},
    {&kz::kPropColHoverNorm, Kind::kInt, nullptr, &GuiDialog::COL_HOVER_NORM, nullptr, nullptr},
    {&kz::kPropXpos, Kind::kInt, nullptr, &GuiDialog::XPOS, nullptr, nullptr},
    {&kz::kPropYpos, Kind::kInt, nullptr, &GuiDialog::YPOS, nullptr, nullptr},
    {&kz::kPropMoveable, Kind::kInt, nullptr, &GuiDialog::MOVEABLE, nullptr, nullptr},
    {&kz::kPropScaleable, Kind::kInt, nullptr, &GuiDialog::SCALEABLE, nullptr, nullptr},
    {&kz::kPropWidth, Kind::kInt, nullptr, nullptr, nullptr, &GuiWidget::WIDTH},
    {&kz::kPropHeight, Kind::kInt, nullptr, nullptr, nullptr, &GuiWidget::HEIGHT},
    {&kz::kPropMoving, Kind::kReadOnly, nullptr, &GuiDialog::MOVING, nullptr, nullptr},
    {&kz::kPropScaleing, Kind::kReadOnly, nullptr, &GuiDialog::SCALEING, nullptr, nullptr},
};

// Names compare exactly, case and length included.
bool SameName(const RtString& property, const LiteralView& name) {
  // Checking the length first keeps memcmp inside both buffers: "TEX" against "TEXT" fails on
  // length without comparing any bytes.
  return property.length == uint32_t(name.length) &&
         std::memcmp(property.data, name.ptr, property.length) == 0;
}

template <typename Table, size_t N>
const Table* FindProperty(const Table (&table)[N], const RtString& property) {
  for (const Table& p : table)
    if (SameName(property, *p.name)) return &p;
  return nullptr;
}

RtString& DialogText(GuiDialog& d, const DialogProperty& p) {
  // Returns a reference, so KZgui_set assigns through it; for TEXT this is d.own.TEXT, the title.
  return p.text ? d.*p.text : d.own.*p.ownText;
}
int32_t& DialogInteger(GuiDialog& d, const DialogProperty& p) {
  return p.integer ? d.*p.integer : d.own.*p.ownInteger;
}

RtString DialogPropertyText(GuiDialog& d, const RtString& property) {
  const DialogProperty* p = FindProperty(kDialogProperties, property);
  // Unknown names give the empty text; integers, read-only ones included, come back as decimal
  // text.
  if (!p) return RtString();
  if (p->kind == Kind::kText) return DialogText(d, *p);
  return RtString(DialogInteger(d, *p));
}

// The three field types that keyboard focus navigation moves between.
bool IsTextField(const GuiWidget& w) {
  return w.TYPE == kz::kTypeText || w.TYPE == kz::kTypeSingleText ||
         w.TYPE == kz::kTypeNumberText;
}

}  // namespace

double KZgui_set(RtString id, RtString property, RtString value) {
  // ActiveDialog is taken before any check, so with an empty stack its bounds check ends the
  // program; the read functions test the stack first instead.
  GuiDialog& d = ActiveDialog();
  if (id.Empty()) {
    const DialogProperty* p = FindProperty(kDialogProperties, property);
    // Read-only dialog entries (MOVING, SCALEING) and unknown names are dropped without a message;
    // the result is 0 in every case.
    if (!p || p->kind == Kind::kReadOnly) return 0;
    if (p->kind == Kind::kText) DialogText(d, *p) = value;
    else DialogInteger(d, *p) = value.ToInt();
    return 0;
  }
  // The widget is looked up with create = 1 before the property name is checked. An unknown
  // property therefore still creates a missing widget, and i is never negative.
  const int32_t i = KZgui_find_widget(d, id, 1);
  GuiWidget& w = d.widgets.At(i);
  const WidgetProperty* p = FindProperty(kWidgetProperties, property);
  if (!p) return 0;
  switch (p->kind) {
    case Kind::kText: w.*p->text = value; break;
    case Kind::kInt:
    // kInt and kRawInt differ only when read by KZgui_get, so they are stored alike.
    case Kind::kRawInt: w.*p->integer = value.ToInt(); break;
    case Kind::kReal: w.*p->real = value.ToDouble(); break;
    case Kind::kReadOnly: break;
  }
  return 0;
}

RtString KZgui_get$(RtString id, RtString property) {
  // Without this guard ActiveDialog would end the program on an empty stack.
  if (KZgui.dialogs.Extent(0) == 0) return RtString();
  GuiDialog& d = ActiveDialog();
  if (id.Empty()) return DialogPropertyText(d, property);
  const int32_t i = KZgui_find_widget(d, id, 0);
  // A missing widget reads as "", unlike an unknown property of an existing widget, which
  // KZgui_get_intern$ returns as "0".
  if (i < 0) return RtString();
  return KZgui_get_intern$(d.widgets.At(i), property);
}

RtString KZgui_get_intern$(const GuiWidget& widget, RtString property) {
  const WidgetProperty* p = FindProperty(kWidgetProperties, property);
  if (!p) return RtString(0);
  switch (p->kind) {
    case Kind::kText: return widget.*p->text;
    case Kind::kReal: return RtString(widget.*p->real);
    // Covers kInt, kRawInt and kReadOnly; all three have the integer pointer set.
    default: return RtString(widget.*p->integer);
  }
}

double KZgui_get(RtString id, RtString property) {
  if (KZgui.dialogs.Extent(0) == 0) return 0;
  GuiDialog& d = ActiveDialog();
  if (id.Empty()) return DialogPropertyText(d, property).ToDouble();
  const int32_t i = KZgui_find_widget(d, id, 0);
  if (i < 0) return 0;
  const GuiWidget& w = d.widgets.At(i);
  const WidgetProperty* p = FindProperty(kWidgetProperties, property);
  if (p && p->integer) return w.*p->integer;  // the decimal text reads back as the same value
  return KZgui_get_intern$(w, property).ToDouble();
}

double KZgui_add_binding(RtString sourceId, RtString sourceProperty, RtString targetId,
                         RtString targetProperty) {
  GuiBinding b;
  b.sourceId = sourceId;
  b.targetId = targetId;
  b.sourceProperty = sourceProperty;
  b.targetProperty = targetProperty;
  // Appended with no check for duplicates, so adding the same binding twice makes it run twice per
  // frame.
  ActiveDialog().bindings.Push(b);
  return 0;
}

double KZgui_hide(RtString id, int hide) {
  KZgui_set(id, kz::kPropHide, RtString(hide));
  // Only a FRAME hides its group; for any other type, a freshly created one included, only its own
  // HIDE changes.
  if (KZgui_get$(id, kz::kPropType) != kz::kTypeFrame) return 0;
  GuiDialog& d = ActiveDialog();
  // depth 0 means the FRAME has not been reached in creation order yet. The FRAME itself raises
  // depth to 2, each nested FRAME adds one and each UNFRAME takes one off.
  int depth = 0;
  for (int32_t k = 0, n = d.order.Extent(0); k < n; ++k) {
    const GuiOrderEntry& e = d.order.At(k);
    if (depth == 0) {
      if (!(e.id == id)) continue;
      depth = 1;
    }
    GuiWidget& w = d.widgets.At(e.index);
    // Trace FRAME a, FRAME b, UNFRAME, UNFRAME: depth goes 2, 3, then 2 at the inner UNFRAME
    // (which is hidden), then 1 at the outer UNFRAME, which breaks before being hidden.
    if (w.TYPE == kz::kTypeUnframe && --depth <= 1) break;
    if (w.TYPE == kz::kTypeFrame) ++depth;
    w.HIDE = hide;
    // Hiding also drops a click that is still pending on the widget.
    if (hide) w.CLICKED = 0;
  }
  return 0;
}

double kzgui_set_focus(RtString id) {
  // FOCUS is written even when the widget does not exist; an empty id clears it and selects
  // nothing.
  KZgui_set(kz::kEmpty, kz::kPropFocus, id);
  GuiDialog& d = ActiveDialog();
  const int32_t i = id.Empty() ? -1 : KZgui_find_widget(d, id, 0);
  if (i < 0) return 0;
  GuiWidget& w = d.widgets.At(i);
  if (w.TYPE == kz::kTypeText) {
    w.SELSTART = 0;
    w.SELEND = 0;
  } else if (w.TYPE == kz::kTypeSingleText || w.TYPE == kz::kTypeNumberText) {
    w.SELSTART = 0;
    // Selects the whole text: "12.5" gives SELSTART 0 and SELEND 4.
    w.SELEND = w.TEXT.Length();
  }
  return 0;
}

double kzgui_focus_next_field(int direction) {
  GuiDialog& d = ActiveDialog();
  const RtString focus = d.FOCUS;
  // Indices into the id-sorted array: cur is the focused widget, before the last text field in
  // front of it, after the first text field behind it, and first and last span all text fields.
  int32_t cur = -1, before = -1, first = -1, last = -1, after = -1;
  for (int32_t p = 0, n = d.widgets.Extent(0); p < n; ++p) {
    const GuiWidget& w = d.widgets.At(p);
    if (cur < 0 && w.id == focus) cur = p;
    if (!IsTextField(w)) continue;
    if (first < 0) first = p;
    last = p;
    // before keeps moving until cur is found, so it ends as the nearest text field in front; when
    // the focus names no widget it ends equal to last.
    if (cur < 0) before = p;
    else if (p != cur && after < 0) after = p;
  }
  int32_t target;
  // With text fields at 2, 5 and 7 and the focus on 7, after stays -1, so forward wraps to first
  // (2). Backward from 2 finds before = -1 and wraps to last (7). Without any text field target
  // falls back to cur.
  if (direction < 0) target = before >= 0 ? before : last >= 0 ? last : cur;
  else target = after >= 0 ? after : first >= 0 ? first : cur;
  if (target < 0) return 0;
  return kzgui_set_focus(d.widgets.At(target).id);
}

RtString kzgui_list_item$(RtString text, int n) {
  if (n < 0) return RtString();
  int pos = -1;
  // Skips n separators: for "a|b|c" and n = 2, pos goes 1 then 3. A separator not found means
  // fewer than n + 1 items.
  for (int k = 0; k < n; ++k) {
    pos = FindFrom(text, kz::kItemSeparator, pos + 1);
    if (pos < 0) return RtString();
  }
  const int s = pos + 1;
  const int e = FindFrom(text, kz::kItemSeparator, s);
  // e is negative for the last item, so -1 is passed as the length; with n = 2 above, s is 4.
  return text.Substring(s, e >= 0 ? e - s : -1);
}

RtString KZgui_get_item$(RtString id, int n) {
  if (KZgui.dialogs.Extent(0) == 0) return RtString();
  GuiDialog& d = ActiveDialog();
  const int32_t i = KZgui_find_widget(d, id, 0);
  // A missing widget gives "0" here, while an empty stack gives "".
  if (i < 0) return RtString(0);
  return kzgui_list_item$(d.widgets.At(i).TEXT, n);
}

double kzgui_send_event(RtString id, RtString event, RtString& data) {
  GuiDialog& d = ActiveDialog();
  const int32_t i = KZgui_find_widget(d, id, 0);
  if (i < 0) return 0;
  const GuiWidget& w = d.widgets.At(i);
  // Widgets without a callback ignore events; the result is 0 either way.
  if (!w.callback) return 0;
  const KZguiCallback callback = w.callback;
  callback(w.id, event, data);  // the widget may move meanwhile: nothing is read afterwards
  return 0;
}

void kzgui_handle_user(RtString id, int, int, int) {
  SetViewportRect(0, 0, 0, 0);
  FillRect2D(0, 0, 1024, 1024, 0x4080FF);
  DrawText2D(kz::kMustOverwrite, 0, 0, 0);
  DrawText2D(kz::kForItem + id, 0, 20, 0);
  // KZgui_get$ reads the active dialog, so an id that is not in it shows an empty type.
  DrawText2D(kz::kTypeIs + KZgui_get$(id, kz::kPropType), 0, 40, 0);
  showscreen();
  WaitForMouseClick();
  EndNormally();
}

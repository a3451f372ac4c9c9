/*
 * Holds the library's globals and builds dialogs. KZgui_init empties the active dialog and gives
 * it a fresh generation number; KZgui_push_dialog appends a dialog, fits it to the screen and
 * copies the bottom dialog's colours. KZgui_find_widget keeps each dialog's widgets sorted by id,
 * while the order list records creation order. Inserting shifts the array, so every order entry at
 * or behind the insertion point is renumbered, and callers must fetch references again after any
 * call that can insert or push.
 */
#include "kzgui/records.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/math_random.h"
#include "files/platform_info.h"
#include "gfx2d/convert.h"
#include "gfx2d/fonts.h"
#include "gfx2d/primitives.h"
#include "gfx2d/text.h"
#include "kzgui/texts.h"

KZguiGlobals KZgui;

namespace {

const LiteralView kMarkerCallbacks = "__KZgui_Callbacks__";
const LiteralView kMarkerHelpers = "__KZgui_Helpers___";
const LiteralView kMarkerWidgets = "__KZgui_Widgets___";

// Applied only to a dialog whose normal and bright colours are both 0.
constexpr int32_t kDefaultNorm = 0xC0C0C0, kDefaultBright = 0xFFFFFF;
constexpr int32_t kDefaultHoverNorm = 0xFF9040, kDefaultHoverBright = 0xFFF0A0;

// Ids in byte order: unsigned bytes, zero bytes included, a prefix before its extensions.
int CompareIds(const RtString& a, const RtString& b) {
  // Byte comparison of the common part, then the length decides: "ab" against "abc" compares 2
  // equal bytes and gives -1.
  const uint32_t n = std::min(a.length, b.length);
  const int c = n > 0 ? std::memcmp(a.data, b.data, n) : 0;
  if (c != 0) return c;
  return a.length < b.length ? -1 : a.length > b.length ? 1 : 0;
}

bool IsTouchPlatform(const RtString& platform) {
  for (const LiteralView& name : kz::kTouchPlatforms)
    if (platform == name) return true;
  return false;
}

}  // namespace

double KZguiCallbacksMarker() { return 0; }
double KZguiHelpersMarker() { return 0; }
double KZguiWidgetsMarker() { return 0; }

// Ends with a null entry; each marker is paired with its name constant above.
const CallByNameEntry KZguiCallByNameTable[4] = {{KZguiCallbacksMarker, kMarkerCallbacks.ptr},
                                                 {KZguiHelpersMarker, kMarkerHelpers.ptr},
                                                 {KZguiWidgetsMarker, kMarkerWidgets.ptr},
                                                 {nullptr, nullptr}};

double KZgui_init() {
  // The first call on an empty stack creates dialog 0; later calls reset whatever dialog is on
  // top.
  if (KZgui.dialogs.Extent(0) == 0) KZgui.dialogs.Allocate(1, 0, 0, 0);
  GuiDialog& d = ActiveDialog();
  if (d.COL_NORM == 0 && d.COL_BRIGHT == 0) {
    d.COL_NORM = kDefaultNorm;
    d.COL_BRIGHT = kDefaultBright;
    d.COL_HOVER_NORM = kDefaultHoverNorm;
    d.COL_HOVER_BRIGHT = kDefaultHoverBright;
  }
  d.widgets.Allocate(0, 0, 0, 0);
  d.order.Allocate(0, 0, 0, 0);
  d.bindings.Allocate(0, 0, 0, 0);
  // A new number on each call, so DialogUnchanged can tell a dialog rebuilt at the same index from
  // the old one.
  d.generation = ++KZgui.generations;
  if (IsTouchPlatform(GetPlatformInfo(RtString(kz::kEmpty)))) {
    KZgui.touch = 1.0;
    // Set only while unset, so a width the program chose, or the one set first (30 on touch,
    // otherwise 20), is kept.
    if (KZgui.scrollBarWidth == 0) KZgui.scrollBarWidth = 30;
  }
  if (KZgui.scrollBarWidth == 0) KZgui.scrollBarWidth = 20;
  return 0;
}

double KZgui_push_dialog(int x, int y, int width, int height, int centre) {
  // A height below 1 counts as unset and becomes 16.
  if (KZgui.defaultHeight < 1) KZgui.defaultHeight = 16;
  KZgui.dialogs.Push(GuiDialog());
  int32_t w = 0, h = 0;
  QueryScreenSize(w, h);
  // KZgui_init gives the new dialog the default colours, which the copy from dialog 0 below then
  // replaces.
  KZgui_init();
  // The stack may have moved: the dialogs are fetched after the push.
  GuiDialog& d = ActiveDialog();
  // Keeps the corner on screen: on an 800-wide screen x = 900 becomes 799.
  d.XPOS = Min(x, w - 1);
  d.YPOS = Min(y, h - 1);
  // Clipped to the room right of x, computed in 64 bits: screen 800, x = 700 and width 300 give
  // 100.
  d.own.WIDTH = gfx2d::ClampToInt(std::min<i64>(width, i64(w) - x));
  d.own.HEIGHT = gfx2d::ClampToInt(std::min<i64>(height, i64(h) - y));
  const GuiDialog& bottom = KZgui.dialogs.At(0);
  d.COL_NORM = bottom.COL_NORM;
  d.COL_BRIGHT = bottom.COL_BRIGHT;
  d.COL_HOVER_NORM = bottom.COL_HOVER_NORM;
  d.COL_HOVER_BRIGHT = bottom.COL_HOVER_BRIGHT;
  if (centre) KZgui_center_dialog();
  return 0;
}

double KZgui_center_dialog() {
  int32_t w = 0, h = 0;
  QueryScreenSize(w, h);
  GuiDialog& d = ActiveDialog();
  // Screen 800 and width 300 give XPOS 250; a dialog wider than the screen gets a negative
  // position.
  d.XPOS = gfx2d::ClampToInt((i64(w) - d.own.WIDTH) / 2);
  d.YPOS = gfx2d::ClampToInt((i64(h) - d.own.HEIGHT) / 2);
  return 0;
}

int32_t KZgui_find_widget(GuiDialog& dialog, RtString id, int create) {
  RtArray<GuiWidget>& widgets = dialog.widgets;
  const int32_t n = widgets.Extent(0);
  int32_t lo = 0, hi = n - 1;
  // Narrows until lo == hi; Min and Max keep hi >= lo, so with n > 0 lo ends at the match or at a
  // neighbour of the insertion point.
  while (lo < hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    const int c = CompareIds(widgets.At(mid).id, id);
    if (c > 0) hi = Max(mid - 1, lo);
    else if (c < 0) lo = Min(hi, mid + 1);
    else return mid;
  }
  if (n > 0 && widgets.At(lo).id == id) return lo;
  if (!create) return -1;

  // Goes before lo unless lo's id sorts lower: ids "a", "c" and a new "b" leave lo at 1 ("c"), so
  // at = 1.
  const int32_t at = (n > 0 && CompareIds(widgets.At(lo).id, id) < 0) ? lo + 1 : lo;
  widgets.Push(GuiWidget());
  // One range test for the shift: after the push the storage holds n + 1 records.
  if (widgets.Extent(0) == n + 1)
    std::move_backward(widgets.data + at, widgets.data + n, widgets.data + n + 1);
  GuiWidget& fresh = widgets.At(at);
  // The slot at index at holds a moved-from record, or the pushed default when at == n; resetting
  // it gives the new widget the defaults.
  fresh = GuiWidget();
  fresh.id = id;
  // Every entry behind the insertion point moved up by one; the new entry goes last.
  RtArray<GuiOrderEntry>& order = dialog.order;
  for (int32_t k = 0, m = order.Extent(0); k < m; ++k) {
    GuiOrderEntry& e = order.At(k);
    if (e.index >= at) ++e.index;
  }
  GuiOrderEntry entry;
  // id is not read after this, so it is moved into the entry.
  entry.id = std::move(id);
  entry.index = at;
  order.Push(entry);
  return at;
}

RtString GeneratedWidgetId(const GuiDialog& dialog) {
  // With three widgets the id is the prefix followed by 4.
  return kz::kIdWidget + (dialog.widgets.Extent(0) + 1);
}

double KZgui_add_widget(RtString id, RtString caption, int width, int height) {
  GuiDialog& d = ActiveDialog();
  if (id.Empty()) id = GeneratedWidgetId(d);
  int32_t fw = 0, fh = 0;
  QueryFontCellSize(fw, fh);
  const int32_t dh = KZgui.defaultHeight;
  // Sizes up to the default height grow to fit: default 16, a caption 40 wide and a font cell 8
  // wide give width 48. Larger sizes stay as given.
  if (width <= dh) width = Max(Max(dh, width), kzgui_text_width(caption) + fw);
  if (height <= dh) height = Max(Max(dh, height), fh + 6);
  // An existing widget keeps its other fields, but TYPE, TEXT and size are replaced.
  const int32_t i = KZgui_find_widget(d, id, 1);
  GuiWidget& w = d.widgets.At(i);
  w.id = id;
  w.WIDTH = width;
  w.HEIGHT = height;
  w.TYPE = kz::kTypeWidget;
  w.TEXT = caption;
  return 0;
}

int32_t kzgui_text_width(const RtString& text) { return MeasureTextWidth(text, KZgui.kerning); }

double KZgui_set_kerning(int flag) {
  KZgui.kerning = flag;
  return 0;
}

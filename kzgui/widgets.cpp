/*
 * Each widget of the active dialog is built in two steps. KZgui_add_widget creates it with a
 * caption and a first size. The constructor then writes TYPE, any derived sizes and any counts
 * through KZgui_set by id, or stores a field straight into the record that WidgetOf finds. Most
 * constructors first resolve an empty id with OwnId, so every later step names the same widget.
 * The list editors split TEXT into a static scratch array, shift the items there, join them back
 * and correct COUNT and SELECT before one dialog refresh.
 */
#include "kzgui/widgets.h"

#include <cstdint>

#include "core/math_random.h"
#include "core/numeric.h"
#include "core/string_funcs.h"
#include "gfx2d/fonts.h"
#include "gfx2d/sprite_store.h"
#include "kzgui/helpers.h"
#include "kzgui/layout.h"
#include "kzgui/properties.h"
#include "kzgui/texts.h"

namespace {

using kz::BeginsWith;
using kz::CurrentCell;
using kz::FontCell;

// An empty id becomes the id that KZgui_add_widget would give the new widget, so that the
// constructor's later steps reach that widget and not the dialog.
RtString OwnId(RtString id) { return id.Empty() ? GeneratedWidgetId(ActiveDialog()) : id; }

void SetText(const RtString& id, LiteralView property, const RtString& value) {
  KZgui_set(id, property, value);
}
// Numbers are written as their text, so every property write goes through the same text setter.
void SetInt(const RtString& id, LiteralView property, int value) {
  KZgui_set(id, property, RtString(value));
}

// The widget for the fields that constructors store directly.
GuiWidget& WidgetOf(const RtString& id) {
  GuiDialog& d = ActiveDialog();
  return d.widgets.At(KZgui_find_widget(d, id, 1));
}

// The figures that the list and radio constructors turn into a default width.
struct ItemStats {
  int32_t count = 0;
  int32_t longest = 0;  // characters
};

// The items of a list text, empty items dropped.
ItemStats CountItems(const RtString& items, RtArray<RtString>& scratch) {
  ItemStats s;
  // The true argument drops empty items, so "a||bcd" gives count 2 and longest 3.
  s.count = SplitString(items, scratch, RtString(kz::kItemSeparator), true);
  for (int32_t i = 0; i < s.count; ++i) s.longest = Max(s.longest, scratch.At(i).Length());
  return s;
}

// Frame and spacer ids are built from this count. Frames add one and spacers do not: with 4
// widgets, a frame gets kIdFrame followed by 5 and a spacer kIdSpacer followed by 4.
int32_t DialogWidgetCount() { return ActiveDialog().widgets.Extent(0); }

// The first n items joined with "|".
RtString JoinItems(const RtArray<RtString>& items, int32_t n) {
  // Reads items.data directly, so n must not exceed the array's size; n of 0 gives an empty text.
  RtString text;
  for (int32_t i = 0; i < n; ++i) {
    if (i > 0) text += kz::kItemSeparator;
    text += items.data[i];
  }
  return text;
}

int32_t Selection(const RtString& id) { return DoubleToInt(KZgui_get(id, kz::kPropSelect)); }

}  // namespace

double KZgui_add_frame(RtString id, RtString caption, int width) {
  if (id.Empty()) id = kz::kIdFrame + (DialogWidgetCount() + 1);
  // Width 0 is passed through here and is replaced by the full-row marker only after the widget
  // exists.
  KZgui_add_widget(id, caption, width, 100);
  SetText(id, kz::kPropType, kz::kTypeFrame);
  if (width == 0) SetText(id, kz::kPropWidth, kz::kFullRow);
  return 0;
}

double KZgui_add_frame_end() {
  // The id always comes from the widget count, never from the caller.
  const RtString id = kz::kIdFrame + (DialogWidgetCount() + 1);
  KZgui_add_widget(id, kz::kEmpty, 1, 1);
  SetText(id, kz::kPropType, kz::kTypeUnframe);
  SetInt(id, kz::kPropWidth, 0);
  // The marker is created 1 by 1 and then written as 0 by 0.
  SetInt(id, kz::kPropHeight, 0);
  return 0;
}

double KZgui_add_tab(RtString id, RtString pages, int height) {
  id = OwnId(id);
  // A height of 0 becomes the font cell height plus 7; for example fh 13 gives 20.
  KZgui_add_widget(id, pages, 10000, height == 0 ? CurrentCell().fh + 7 : height);
  SetText(id, kz::kPropType, kz::kTypeTab);
  WidgetOf(id).SELECT = -1;  // not shown yet: the first input pass selects page 0
  return 0;
}

double KZgui_add_text(RtString id, RtString text, int width, int height) {
  id = OwnId(id);
  KZgui_add_widget(id, text, width, height);
  SetText(id, kz::kPropType, kz::kTypeText);
  return 0;
}

double KZgui_add_single_text(RtString id, RtString text, int width) {
  id = OwnId(id);
  KZgui_add_widget(id, text, width, 0);
  SetText(id, kz::kPropType, kz::kTypeSingleText);
  return 0;
}

double KZgui_add_number_text(RtString id, RtString text, int width) {
  id = OwnId(id);
  KZgui_add_widget(id, text, width, 0);
  SetText(id, kz::kPropType, kz::kTypeNumberText);
  return 0;
}

double KZgui_add_checkbox(RtString id, RtString caption, int width, int height) {
  id = OwnId(id);
  if (width == 0)
    width = Max(KZgui.defaultHeight, kzgui_text_width(caption) + 2 * CurrentCell().fw);
  KZgui_add_widget(id, caption, width, height);
  SetText(id, kz::kPropType, kz::kTypeCheckbox);
  return 0;
}

double KZgui_add_slider(RtString id, double value, int width, int height) {
  id = OwnId(id);
  // The caption is the text "0" and the value goes into TEXT afterwards; sizes of 0 become 100 by
  // 16.
  KZgui_add_widget(id, RtString(0), width == 0 ? 100 : width, height == 0 ? 16 : height);
  SetText(id, kz::kPropType, kz::kTypeSlider);
  SetText(id, kz::kPropText, RtString(value));
  return 0;
}

double KZgui_add_button(RtString id, RtString caption, int width, int height) {
  id = OwnId(id);
  KZgui_add_widget(id, caption, width, height);
  // Only the sizes given as 0 are overwritten, after KZgui_add_widget has already received the
  // values passed.
  if (width == 0 || height == 0) {
    if (BeginsWith(caption, kz::kSpritePrefix)) {
      int32_t sw = 0, sh = 0;
      // The text after the first five characters is read as the sprite number, and the button is 4
      // pixels larger than the sprite each way.
      QuerySpriteSize(caption.Substring(5, -1).ToInt(), sw, sh);
      if (width == 0) SetInt(id, kz::kPropWidth, sw + 4);
      if (height == 0) SetInt(id, kz::kPropHeight, sh + 4);
    } else if (BeginsWith(caption, kz::kColourPrefix)) {
      if (width == 0) SetInt(id, kz::kPropWidth, 32);
      if (height == 0) SetInt(id, kz::kPropHeight, 32);
    } else if (height == 0) {
      SetInt(id, kz::kPropHeight, Max(KZgui.defaultHeight, CurrentCell().fh + 4));
    }
  }
  SetText(id, kz::kPropType, kz::kTypeButton);
  return 0;
}

double KZgui_add_spacer(int width, int height) {
  const RtString id = kz::kIdSpacer + DialogWidgetCount();
  KZgui_add_widget(id, kz::kEmpty, width, height);
  // The size is written again after creation, so the stored values are exactly the ones passed, 0
  // included.
  SetInt(id, kz::kPropWidth, width);
  SetInt(id, kz::kPropHeight, height);
  SetText(id, kz::kPropType, kz::kTypeSpacer);
  return 0;
}

double KZgui_add_file(RtString id, RtString caption, RtString filter, int width, int height) {
  id = OwnId(id);
  KZgui_add_widget(id, caption, width == 0 ? 12 * CurrentCell().fw : width, height);
  SetText(id, kz::kPropType, kz::kTypeFile);
  // The filter goes into the record field, not into a property.
  WidgetOf(id).FILTER = filter;
  return 0;
}

double KZgui_add_list(RtString id, RtString items, int width, int height) {
  static RtArray<RtString> scratch;
  id = OwnId(id);
  const FontCell c = CurrentCell();
  const int32_t rh = kz::LineHeight(c);
  const ItemStats s = CountItems(items, scratch);
  // The longest item plus three cells: a longest item of 10 with fw 8 gives 104.
  if (width == 0) width = (s.longest + 3) * c.fw;
  // A given height is rounded down to whole rows, plus 4. With rh 16, height 70 gives 70 - 6 + 4 =
  // 68; a height of 0 gives four rows, also 68.
  height = height != 0 ? height - IntMod(height, rh) + 4 : 4 * rh + 4;
  if (s.count == 0) SetInt(id, kz::kPropSelect, -1);
  KZgui_add_widget(id, items, width, height);
  SetText(id, kz::kPropType, kz::kTypeList);
  SetInt(id, kz::kPropCount, s.count);
  // The scroll range is set to the item count.
  WidgetOf(id).scrollRange = s.count;
  return 0;
}

double KZgui_add_combo(RtString id, RtString items, int width, int height) {
  id = OwnId(id);
  // A full list is built and then retyped. A height of 0 becomes one font cell height, which the
  // list then rounds to whole rows plus 4.
  KZgui_add_list(id, items, width, height == 0 ? CurrentCell().fh : height);
  SetText(id, kz::kPropType, kz::kTypeCombo);
  return 0;
}

double KZgui_add_radio(RtString id, RtString items, int width) {
  static RtArray<RtString> scratch;
  id = OwnId(id);
  const ItemStats s = CountItems(items, scratch);
  // The longest item plus two cells, one fewer than a list.
  if (width == 0) width = (s.longest + 2) * CurrentCell().fw;
  if (s.count == 0) SetInt(id, kz::kPropSelect, -1);
  KZgui_add_widget(id, items, width, 0);
  SetText(id, kz::kPropType, kz::kTypeRadio);
  return 0;
}

double KZgui_add_user_widget(RtString id, RtString type, int width, int height) {
  id = OwnId(id);
  KZgui_add_widget(id, kz::kEmpty, width, height);
  SetText(id, kz::kPropType, type);
  return 0;
}

double KZgui_add_callback_widget(RtString id, RtString type, KZguiCallback callback, int width,
                                 int height) {
  id = OwnId(id);
  KZgui_add_widget(id, kz::kEmpty, width, height);
  SetText(id, kz::kPropType, type);
  // The callback is stored before INIT is sent, so the event reaches it; a null callback gets no
  // INIT.
  WidgetOf(id).callback = callback;
  if (callback) {
    RtString data;
    kzgui_send_event(id, kz::kEventInit, data);
  }
  return 0;
}

double KZgui_add_sprite_buttons(RtArray<RtString>& ids, RtArray<double>& sprites) {
  // When the arrays differ in length, only the first n pairs are used.
  const int32_t n = Min(ids.Extent(0), sprites.Extent(0));
  int32_t mw = 0, mh = 0;
  for (int32_t i = 0; i < n; ++i) {
    int32_t sw = 0, sh = 0;
    QuerySpriteSize(DoubleToInt(sprites.At(i)), sw, sh);
    mw = Max(mw, sw);
    mh = Max(mh, sh);
  }
  for (int32_t i = 0; i < n; ++i)
    KZgui_add_button(ids.At(i), kz::kSpritePrefix + sprites.At(i), mw, mh);
  KZgui_add_spacer(10000, 0);
  return 0;
}

double KZgui_list_remove_item(RtString id, int index) {
  static RtArray<RtString> items;
  int32_t n = kz::Split(KZgui_get$(id, kz::kPropText), kz::kItemSeparator, items);
  // No item to remove: COUNT and SELECT stay. Removing all items still writes them.
  if (n == 0 && index >= 0) return 0;
  // The item removed: the one at index, the last one for an index beyond it.
  const int32_t removed = Min(index, n - 1);
  if (index < 0) {
    n = 0;
  } else {
    // Shifts left over the removed slot. With items a, b, c, index 1 leaves a, c; index 7 removes
    // c.
    for (int32_t i = removed; i < n - 1; ++i) items.data[i] = items.data[i + 1];
    --n;
  }
  KZgui_set(id, kz::kPropText, JoinItems(items, n));
  KZgui_set(id, kz::kPropCount, RtString(n));
  if (index < 0) {
    KZgui_set(id, kz::kPropSelect, RtString(-1));
  } else {
    const int32_t s = Selection(id);
    // A selection at or after the removed item moves back one. With SELECT 2 and item 1 removed it
    // becomes 1; removing a selected first item gives -1.
    if (s >= removed) KZgui_set(id, kz::kPropSelect, RtString(s - 1));
  }
  kzgui_refresh_dialog(0, 0, 0, 0);
  return 0;
}

double KZgui_list_insert_item(RtString id, RtString item, int index) {
  static RtArray<RtString> items;
  // An empty item would be dropped by the split on the next edit, so it is stored as the null item
  // text instead.
  if (item.Empty()) item = kz::kNullItem;
  const int32_t n = kz::Split(KZgui_get$(id, kz::kPropText), kz::kItemSeparator, items);
  // With 3 items, an index of 3 or 9 becomes -1 and appends.
  if (index >= n) index = -1;
  // If the scratch array cannot grow, the list is left unchanged.
  if (!items.ResizeKeep(n + 1, 0, 0, 0)) return 0;
  if (index < 0) {
    items.data[n] = item;
  } else {
    for (int32_t i = n; i > index; --i) items.data[i] = items.data[i - 1];
    items.data[index] = item;
  }
  KZgui_set(id, kz::kPropText, JoinItems(items, n + 1));
  KZgui_set(id, kz::kPropCount, RtString(n + 1));
  if (index >= 0) {
    // A selection at or after the insert point moves forward one: SELECT 2 with an insert at 1
    // becomes 3, while an insert at 3 leaves it.
    const int32_t s = Selection(id);
    // A SELECT at the largest int stays there.
    if (s >= index && s < INT32_MAX) KZgui_set(id, kz::kPropSelect, RtString(s + 1));
  }
  kzgui_refresh_dialog(0, 0, 0, 0);
  return 0;
}

// The dialog stack, its records and the widget lookup: the id order, the creation-order list,
// deep copies, the stack operations and what an empty stack does.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/call_by_name.h"
#include "core/hooks.h"
#include "gfx2d/text.h"
#include "kzgui/properties.h"
#include "kzgui/records.h"
#include "tests/kzgui/kzgui_fixture.h"

using kzguitest::GlKzguiTest;
using kzguitest::KzguiTest;

namespace {

class KzguiRecords : public KzguiTest {};
class GlKzguiRecords : public GlKzguiTest {};

// Returns the bytes of an RtString as a std::string so the checks below can compare ids, including
// zero bytes and bytes above 127, with std::string operators.
std::string Str(const RtString& s) { return s.str(); }

// Every widget id in array order, and the order list as "id:index".
std::vector<std::string> Ids(GuiDialog& d) {
  // Walks the widgets array by index, so the result is the sorted storage order rather than the
  // order of creation.
  std::vector<std::string> out;
  for (int i = 0; i < d.widgets.Extent(0); ++i) out.push_back(Str(d.widgets.At(i).id));
  return out;
}
std::vector<std::string> Order(GuiDialog& d) {
  std::vector<std::string> out;
  for (int i = 0; i < d.order.Extent(0); ++i)
    out.push_back(Str(d.order.At(i).id) + ":" + std::to_string(d.order.At(i).index));
  return out;
}

// The dialog's invariants: ids strictly ascending by unsigned bytes (zero bytes included: the
// strings compare as memcmp does, a prefix first), one order entry per widget pointing at its id.
void ExpectConsistent(GuiDialog& d) {
  const std::vector<std::string> ids = Ids(d);
  // std::string's operator< compares characters as unsigned bytes and puts a prefix first, so this
  // check matches the dialog's own sort rule, zero bytes included.
  for (size_t i = 1; i < ids.size(); ++i) EXPECT_LT(ids[i - 1], ids[i]) << i;
  // Stops before the loop below when the counts differ, so no order entry is checked against a
  // widget count it does not belong to.
  ASSERT_EQ(d.order.Extent(0), d.widgets.Extent(0));
  for (int k = 0; k < d.order.Extent(0); ++k) {
    const GuiOrderEntry& e = d.order.At(k);
    // Both bounds are asserted first because At is then called with this index.
    ASSERT_GE(e.index, 0);
    ASSERT_LT(e.index, d.widgets.Extent(0));
    EXPECT_EQ(Str(d.widgets.At(e.index).id), Str(e.id));
  }
}

}  // namespace

TEST_F(KzguiRecords, NewRecordsHaveTheirDefaults) {
  const GuiWidget w;
  EXPECT_EQ(w.MAXVAL, 1.0);
  EXPECT_EQ(w.STEP, 0.01);
  EXPECT_EQ(w.ALIGN, -1);
  EXPECT_EQ(w.MINVAL, 0.0);
  EXPECT_EQ(w.SELECT, 0);
  EXPECT_TRUE(w.TYPE.Empty() && w.TEXT.Empty() && w.id.Empty());
  EXPECT_EQ(w.callback, nullptr);
  const GuiDialog d;
  EXPECT_EQ(d.COL_NORM, 0);
  EXPECT_EQ(d.own.MAXVAL, 1.0);
  EXPECT_EQ(d.widgets.Extent(0), 0);
  EXPECT_EQ(d.pendingAction, kActionNone);

  // A widget made by writing to a new id is an untyped widget with the defaults.
  KZgui_init();
  // KZgui_init runs first because a write on an empty dialog stack ends the program, as the
  // empty-stack test below shows.
  KZgui_set("made", "HIDE", "1");
  GuiWidget& made = ActiveDialog().widgets.At(0);
  EXPECT_EQ(Str(made.id), "made");
  EXPECT_TRUE(made.TYPE.Empty());
  EXPECT_EQ(made.HIDE, 1);
  EXPECT_EQ(made.MAXVAL, 1.0);
  EXPECT_EQ(made.STEP, 0.01);
  EXPECT_EQ(made.ALIGN, -1);
}

TEST_F(KzguiRecords, WidgetsStaySortedByBytesWhileTheOrderListKeepsCreationOrder) {
  KZgui_init();
  GuiDialog& d = ActiveDialog();
  // Traced: beta goes in at 0 and gamma at 1; alpha then goes in at 0 and pushes both up, so their
  // order entries are renumbered to 1 and 2.
  for (const char* id : {"beta", "gamma", "alpha"}) KZgui_find_widget(d, id, 1);
  EXPECT_EQ(Ids(d), (std::vector<std::string>{"alpha", "beta", "gamma"}));
  EXPECT_EQ(Order(d), (std::vector<std::string>{"beta:1", "gamma:2", "alpha:0"}));

  // Upper case before lower case, digits before letters, a prefix before its extensions, bytes
  // above 127 last; enough inserts to move the storage several times.
  std::vector<std::string> created = {"beta", "gamma", "alpha"};
  // Each insert is checked at once, so a renumbering fault shows at the id that caused it.
  const char* more[] = {"b",  "B",     "a1",      "ab",  "a",   "Zeta", "9", "\xE4n",
                        "aa", "alph",  "alphabet", "_",   "A",   "zz",   "0", "\x80"};
  for (const char* id : more) {
    KZgui_find_widget(d, id, 1);
    created.push_back(id);
    ExpectConsistent(d);
  }
  for (int i = 0; i < 40; ++i) {
    // 37 and 41 share no factor, so i from 0 to 39 gives 40 different numbers below 41 in a mixed
    // order; all ids are new and every insert lands at a different place.
    const std::string id = "w" + std::to_string((i * 37) % 41);
    KZgui_find_widget(d, RtString(id.c_str()), 1);
    created.push_back(id);
  }
  ExpectConsistent(d);
  std::vector<std::string> sorted = created;
  // std::sort on std::string uses the same unsigned byte order as the dialog, so the whole widgets
  // array must equal this list.
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(Ids(d), sorted);
  // Holds only because every created id is distinct; a repeated id would add no entry and shift
  // the rest.
  for (int k = 0; k < d.order.Extent(0); ++k) EXPECT_EQ(Str(d.order.At(k).id), created[size_t(k)]);

  // A known id is found, with or without create, and nothing is added.
  const int n = d.widgets.Extent(0);
  // With create set, a known id returns its existing index and adds nothing, which the count check
  // below confirms.
  EXPECT_EQ(KZgui_find_widget(d, "Zeta", 0), KZgui_find_widget(d, "Zeta", 1));
  EXPECT_EQ(Str(d.widgets.At(KZgui_find_widget(d, "\x80", 0)).id), "\x80");
  EXPECT_EQ(d.widgets.Extent(0), n);
}

TEST_F(KzguiRecords, IdsThatDifferOnlyBehindAZeroByteAreDifferentWidgets) {
  KZgui_init();
  GuiDialog& d = ActiveDialog();
  // "k" and "k" followed by a zero byte are different ids: the shorter one is a prefix and sorts
  // first.
  const std::string ids[] = {std::string("k\0b", 3), std::string("k\0a", 3), "k",
                             std::string("k\0", 2),  std::string("k\0a\0", 4), "ka",
                             std::string("k\0\x80", 3)};
  for (const std::string& id : ids) {
    // FromBytes keeps the zero bytes of the key, while the text is built from a C string and stops
    // at the first zero byte; only the ids matter here.
    KZgui_set(RtString::FromBytes(id.data(), id.size()), "TEXT", RtString(id.c_str() + 1));
    ExpectConsistent(d);
  }
  EXPECT_EQ(d.widgets.Extent(0), 7);
  for (const std::string& id : ids) {
    const RtString key = RtString::FromBytes(id.data(), id.size());
    const int i = KZgui_find_widget(d, key, 0);
    ASSERT_GE(i, 0);
    EXPECT_EQ(Str(d.widgets.At(i).id), id);
    KZgui_set(key, "TIPTEXT", key);  // each write reaches its own widget only
  }
  // Each widget holds exactly its own id in TIPTEXT, so no write reached a widget whose id matches
  // only up to a zero byte.
  for (int i = 0; i < d.widgets.Extent(0); ++i)
    EXPECT_EQ(Str(d.widgets.At(i).TIPTEXT), Str(d.widgets.At(i).id));
}

TEST_F(KzguiRecords, LookupOfMissingIdsAndOfTheDialogsOwnEmptyId) {
  // A bare dialog outside the stack; KZgui_find_widget works on it directly, without KZgui_init.
  GuiDialog d;
  EXPECT_EQ(KZgui_find_widget(d, "x", 0), -1);
  EXPECT_EQ(d.widgets.Extent(0), 0);
  EXPECT_EQ(KZgui_find_widget(d, "x", 1), 0);
  EXPECT_EQ(KZgui_find_widget(d, "y", 0), -1);
  EXPECT_EQ(KZgui_find_widget(d, "", 0), -1);  // the empty id names the dialog, never a widget

  KZgui_init();
  // The empty id writes to the dialog's own record, so no widget is created, as the count of 1
  // below shows.
  KZgui_set("", "TEXT", "Title");
  KZgui_set("w", "TEXT", "widget");
  EXPECT_EQ(Str(KZgui_get$("", "TEXT")), "Title");
  EXPECT_EQ(Str(ActiveDialog().own.TEXT), "Title");
  EXPECT_EQ(ActiveDialog().widgets.Extent(0), 1);
  EXPECT_EQ(Str(KZgui_get$("nothing", "TEXT")), "");
  EXPECT_EQ(ActiveDialog().widgets.Extent(0), 1);  // reading creates nothing
}

TEST_F(KzguiRecords, CopyingADialogCopiesItsWidgetsBindingsAndOrderList) {
  KZgui_init();
  KZgui_set("", "TEXT", "first");
  KZgui_set("b", "TEXT", "bee");
  KZgui_set("a", "TEXT", "ay");
  KZgui_add_binding("a", "TEXT", "b", "TEXT");
  // The copy is taken before the reference, and every change below goes to the original only.
  GuiDialog copy = ActiveDialog();
  GuiDialog& original = ActiveDialog();
  // Index 0 is "a" in the sorted array, while order entry 0 is "b", the first one created.
  original.widgets.At(0).TEXT = "changed";
  original.own.TEXT = "changed";
  original.bindings.At(0).targetId = "changed";
  original.order.At(0).id = "changed";
  KZgui_find_widget(original, "c", 1);
  EXPECT_EQ(Ids(copy), (std::vector<std::string>{"a", "b"}));
  // The copy keeps the order list as it was before "c" was added: b first at index 1, then a at
  // index 0.
  EXPECT_EQ(Order(copy), (std::vector<std::string>{"b:1", "a:0"}));
  EXPECT_EQ(Str(copy.widgets.At(0).TEXT), "ay");
  EXPECT_EQ(Str(copy.own.TEXT), "first");
  ASSERT_EQ(copy.bindings.Extent(0), 1);
  EXPECT_EQ(Str(copy.bindings.At(0).sourceId), "a");
  EXPECT_EQ(Str(copy.bindings.At(0).targetId), "b");
  EXPECT_EQ(Str(copy.bindings.At(0).sourceProperty), "TEXT");
  EXPECT_EQ(Str(copy.bindings.At(0).targetProperty), "TEXT");

  // Removing the bottom dialog moves the one above down by such a copy.
  KZgui.dialogs.Push(copy);
  KZgui.dialogs.At(1).own.TEXT = "second";
  KZgui.dialogs.RemoveAt(0);
  ASSERT_EQ(KZgui.dialogs.Extent(0), 1);
  EXPECT_EQ(Str(ActiveDialog().own.TEXT), "second");
  EXPECT_EQ(Ids(ActiveDialog()), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(Str(KZgui_get$("b", "TEXT")), "bee");
}

TEST_F(KzguiRecords, AnEmptyStackAnswersReadsAndEndsWrites) {
  EXPECT_EQ(Str(KZgui_get$("", "TEXT")), "");
  EXPECT_EQ(Str(KZgui_get$("w", "TEXT")), "");
  EXPECT_EQ(KZgui_get("w", "SELECT"), 0);
  EXPECT_EQ(Str(KZgui_get_item$("w", 0)), "");
  EXPECT_EQ(ends_, 0);
  EXPECT_EQ(g_errorState.code, 0);

  struct Case {
    const char* what;
    void (*run)();
  } cases[] = {
      {"set", [] { KZgui_set("w", "TEXT", "x"); }},
      {"add widget", [] { KZgui_add_widget("w", "x", 0, 0); }},
      {"centre", [] { KZgui_center_dialog(); }},
      {"binding", [] { KZgui_add_binding("a", "TEXT", "b", "TEXT"); }},
  };
  for (const Case& c : cases) {
    // Reset for each case so every one must itself set the error code and end the program.
    ends_ = 0;
    g_errorState.code = 0;
    testing::internal::CaptureStderr();
    c.run();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_errorState.code, 9) << c.what;
    EXPECT_GE(ends_, 1) << c.what;
    EXPECT_EQ(lastEnd_, EndKind::Fatal) << c.what;
    // Only the first 30 characters are compared, so anything printed after them may differ.
    EXPECT_EQ(err.substr(0, 30), "bounds: [   0]\naccess: [  -1]\n") << c.what;
    // A failed write never creates a dialog: the stack stays empty after each case.
    EXPECT_EQ(KZgui.dialogs.Extent(0), 0) << c.what;
  }
}

TEST_F(KzguiRecords, InitGivesColoursOnlyToADialogWithoutThemAndKeepsAChosenBarWidth) {
  KZgui_init();
  GuiDialog& d = ActiveDialog();
  EXPECT_EQ(d.COL_BRIGHT, 0xFFFFFF);
  EXPECT_EQ(d.COL_NORM, 0xC0C0C0);
  EXPECT_EQ(d.COL_HOVER_BRIGHT, 0xFFF0A0);
  EXPECT_EQ(d.COL_HOVER_NORM, 0xFF9040);
  EXPECT_EQ(KZgui.scrollBarWidth, 20);
  EXPECT_EQ(KZgui.touch, 0.0);  // this platform answers "WIN32"

  KZgui_set("w", "TEXT", "x");
  KZgui_add_binding("w", "TEXT", "v", "TEXT");
  // COL_NORM is set to zero while other colours stay non-zero; the second init keeps all of them,
  // so a zero COL_NORM alone does not bring back the defaults.
  d.COL_NORM = 0;
  d.COL_BRIGHT = 0x123456;
  d.COL_HOVER_NORM = 7;
  KZgui.scrollBarWidth = 33;
  KZgui_init();
  // The second init reuses the dialog already on the stack, so the reference d stays valid while
  // its widgets, order and bindings are emptied.
  EXPECT_EQ(KZgui.dialogs.Extent(0), 1);
  EXPECT_EQ(d.COL_BRIGHT, 0x123456);
  EXPECT_EQ(d.COL_NORM, 0);
  EXPECT_EQ(d.COL_HOVER_NORM, 7);
  EXPECT_EQ(KZgui.scrollBarWidth, 33);
  EXPECT_EQ(d.widgets.Extent(0), 0);
  EXPECT_EQ(d.order.Extent(0), 0);
  EXPECT_EQ(d.bindings.Extent(0), 0);
}

TEST_F(KzguiRecords, TheSourceFileMarkersAreTheProgramsNameTable) {
  const CallByNameEntry* t = KZguiCallByNameTable;
  EXPECT_STREQ(t[0].name, "__KZgui_Callbacks__");
  EXPECT_STREQ(t[1].name, "__KZgui_Helpers___");
  EXPECT_STREQ(t[2].name, "__KZgui_Widgets___");
  // A null function pointer ends the table after its three entries.
  EXPECT_EQ(t[3].function, nullptr);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(t[i].function(), 0.0);
  g_coreHooks.programFunctions = KZguiCallByNameTable;
  EXPECT_EQ(FindFunctionByName("__KZgui_Helpers___"), &KZguiHelpersMarker);
  // The lookup needs the exact name: one underscore fewer finds nothing.
  EXPECT_EQ(FindFunctionByName("__KZgui_Helpers__"), nullptr);
  EXPECT_EQ(CallByName("__KZgui_Widgets___"), 1);
  // The hook is reset so later tests do not search this table.
  g_coreHooks.programFunctions = nullptr;
}

TEST_F(GlKzguiRecords, PushPlacesTheDialogOnTheScreenWithTheBottomDialogsColours) {
  KZgui_push_dialog(600, 470, 200, 50, 0);
  ASSERT_EQ(KZgui.dialogs.Extent(0), 1);
  GuiDialog* d = &ActiveDialog();
  EXPECT_EQ(KZgui.defaultHeight, 16);
  EXPECT_EQ(KZgui.scrollBarWidth, 20);
  EXPECT_EQ(d->COL_BRIGHT, 0xFFFFFF);
  EXPECT_EQ(d->COL_HOVER_NORM, 0xFF9040);
  EXPECT_EQ(d->XPOS, 600);
  EXPECT_EQ(d->YPOS, 470);
  // The expected values fit a 640 by 480 screen: 600 + 40 and 470 + 10 reach its edges, so the
  // requested 200 by 50 is cut back.
  EXPECT_EQ(d->own.WIDTH, 40);
  EXPECT_EQ(d->own.HEIGHT, 10);

  KZgui_set("", "COL_BRIGHT", "255");
  // A left edge off screen keeps the full width of 200, and COL_BRIGHT comes from the bottom
  // dialog, where it was just set to 255.
  KZgui_push_dialog(-20, 0, 200, 50, 0);
  d = &ActiveDialog();
  EXPECT_EQ(d->XPOS, -20);
  EXPECT_EQ(d->own.WIDTH, 200);
  EXPECT_EQ(d->COL_BRIGHT, 255);
  EXPECT_EQ(d->COL_NORM, 0xC0C0C0);

  KZgui_push_dialog(0, 0, 300, 201, 1);
  // Centred: (640 - 300) / 2 gives 170, and (480 - 201) / 2 gives 139 after the half is dropped.
  EXPECT_EQ(ActiveDialog().XPOS, 170);
  EXPECT_EQ(ActiveDialog().YPOS, 139);

  // Pushes beyond the stack's storage keep every dialog below whole.
  KZgui_set("w", "TEXT", "third");
  // Twelve more pushes make 15 dialogs; dialog 2 still holds its widget text, and the last one has
  // XPOS 11 from the last loop pass.
  for (int i = 0; i < 12; ++i) KZgui_push_dialog(i, i, 100, 100, 0);
  EXPECT_EQ(KZgui.dialogs.Extent(0), 15);
  EXPECT_EQ(Str(KZgui.dialogs.At(2).widgets.At(0).TEXT), "third");
  EXPECT_EQ(KZgui.dialogs.At(14).XPOS, 11);
  EXPECT_EQ(KZgui.dialogs.At(14).COL_BRIGHT, 255);
}

TEST_F(GlKzguiRecords, AddWidgetSizesFromTheCaptionAndKeepsTheStateOfAKnownId) {
  PushDialog();
  // An empty id gets a generated one, numbered by each add: the first "iwdg%1", the next "iwdg%2".
  KZgui_add_widget("", "Hello", 0, 0);
  KZgui_add_widget("", "", 17, 3);
  GuiWidget& first = Widget("iwdg%1");
  EXPECT_EQ(Str(first.TYPE), "WIDGET");
  EXPECT_EQ(Str(first.TEXT), "Hello");
  EXPECT_EQ(kzgui_text_width("Hello"), 5 * 6);
  EXPECT_EQ(first.WIDTH, 30 + 8);   // text width + cell width
  EXPECT_EQ(first.HEIGHT, 16 + 6);  // cell height + 6
  GuiWidget& second = Widget("iwdg%2");
  EXPECT_EQ(second.WIDTH, 17);
  // The given width of 17 is kept, while the height of 3 ends up at 22, the same as for a widget
  // with no size.
  EXPECT_EQ(second.HEIGHT, 22);
  KZgui_add_widget("tiny", "", 0, 0);
  EXPECT_EQ(Widget("tiny").WIDTH, 16);  // never below the default widget height

  // Without kerning each glyph takes 8 pixels instead of its measured width: 5 * 8 + 8 gives 48.
  KZgui_set_kerning(0);
  KZgui_add_widget("fixed", "Hello", 0, 0);
  EXPECT_EQ(Widget("fixed").WIDTH, 5 * 8 + 8);
  KZgui_set_kerning(1);

  KZgui_set("iwdg%1", "SELECT", "4");
  KZgui_set("iwdg%1", "HIDE", "1");
  KZgui_set("iwdg%1", "TYPE", "BUTTON");
  // Adding to a known id resets TYPE to WIDGET and replaces TEXT and WIDTH, but SELECT and HIDE
  // keep the values set above.
  KZgui_add_widget("iwdg%1", "Again", 50, 30);
  GuiWidget& again = Widget("iwdg%1");
  EXPECT_EQ(Str(again.TYPE), "WIDGET");
  EXPECT_EQ(Str(again.TEXT), "Again");
  EXPECT_EQ(again.WIDTH, 50);
  EXPECT_EQ(again.SELECT, 4);
  EXPECT_EQ(again.HIDE, 1);
  EXPECT_EQ(Str(ActiveDialog().order.At(0).id), "iwdg%1");
  // Four widgets were added, and the repeated add kept iwdg%1 first in the order list rather than
  // appending it again.
  EXPECT_EQ(ActiveDialog().order.Extent(0), 4);
}

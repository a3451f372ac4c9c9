// The widget constructors with a font of 8 x 16 cells and the default widget height 16.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfx2d/sprite_store.h"
#include "kzgui/properties.h"
#include "kzgui/widgets.h"
#include "tests/kzgui/kzgui_fixture.h"

using kzguitest::GlKzguiTest;

namespace {

// Fixture for the widget constructors: a test starts with one pushed dialog that holds no widgets
// yet, as the count of 4 after four constructor calls below shows.
class GlKzguiWidgets : public GlKzguiTest {
 protected:
  // PushDialog follows the base setup, so the dialog it opens is the active one that the test's
  // constructor calls add to.
  void SetUp() override {
    GlKzguiTest::SetUp();
    PushDialog();
  }
  // Returns the TYPE of the widget found by id as a std::string, so EXPECT_EQ compares text and
  // not pointers.
  std::string Type(const char* id) { return Widget(id).TYPE.str(); }
};

// Width and height paired so one EXPECT_EQ checks both; the operators below let gtest compare and
// print it, for example as 32x68.
struct Size {
  int w, h;
};
Size SizeOf(GuiWidget& w) { return {w.WIDTH, w.HEIGHT}; }
bool operator==(Size a, Size b) { return a.w == b.w && a.h == b.h; }
std::ostream& operator<<(std::ostream& o, Size s) { return o << s.w << "x" << s.h; }

}  // namespace

TEST_F(GlKzguiWidgets, ListsAndCombosSizeTheirRowsFromTheItems) {
  KZgui_add_list("l", "a|b|c", 0, 0);
  GuiWidget& l = Widget("l");
  EXPECT_EQ(Type("l"), "LIST");
  // Expected 32 by 68: the widest item has one character and three more cells of 8 are added,
  // while three items give a height of 4 * 16 + 4.
  EXPECT_EQ(SizeOf(l), (Size{(1 + 3) * 8, 4 * 16 + 4}));
  EXPECT_EQ(l.COUNT, 3);
  EXPECT_EQ(l.scrollRange, 3);
  EXPECT_EQ(l.SELECT, 0);
  EXPECT_EQ(l.TEXT.str(), "a|b|c");

  // An empty item text gives SELECT -1, no items and no scroll range, and the width keeps only its
  // three extra cells: 24.
  KZgui_add_list("empty", "", 0, 0);
  GuiWidget& e = Widget("empty");
  EXPECT_EQ(e.SELECT, -1);
  EXPECT_EQ(e.COUNT, 0);
  EXPECT_EQ(e.scrollRange, 0);
  EXPECT_EQ(e.WIDTH, 3 * 8);

  // A given height of 50 becomes 52; empty items are not counted, so "one||three|" has 2, and the
  // widest item, "three", gives (5 + 3) * 8 = 64.
  KZgui_add_list("h50", "one||three|", 0, 50);
  EXPECT_EQ(Widget("h50").HEIGHT, 50 - 2 + 4);
  EXPECT_EQ(Widget("h50").COUNT, 2);
  EXPECT_EQ(Widget("h50").WIDTH, (5 + 3) * 8);

  // A combo measures one row, 16 + 4 = 20, yet it still counts all three items and scrolls over
  // them.
  KZgui_add_combo("c", "a|b|c", 0, 0);
  EXPECT_EQ(Type("c"), "COMBO");
  EXPECT_EQ(Widget("c").HEIGHT, 16 - 0 + 4);
  EXPECT_EQ(Widget("c").COUNT, 3);
  EXPECT_EQ(Widget("c").scrollRange, 3);

  // With an 8-pixel font the list rule gives 4, raised to the default height.
  InstallBuiltinFont(*engine_, 1);
  CurrentFont = 1;
  KZgui_add_combo("small", "a|b|c", 0, 0);
  EXPECT_EQ(Widget("small").HEIGHT, 16);
}

TEST_F(GlKzguiWidgets, ButtonsSizeFromCaptionSpriteOrSwatch) {
  // Sprite 7 is 30 by 20; the SPR_B7 buttons below size from it, to 30 + 4 by 20 + 4 = 34 by 24
  // when no size is given.
  MakeSprite(7, 30, 20, 0x0000FF);
  KZgui_add_button("ok", "OK", 0, 0);
  EXPECT_EQ(Type("ok"), "BUTTON");
  EXPECT_EQ(SizeOf(Widget("ok")), (Size{12 + 8, 16 + 4}));
  // A swatch caption gives 32 by 32, and a given width of 50 replaces only the width.
  KZgui_add_button("swatch", "SPR_C255", 0, 0);
  EXPECT_EQ(SizeOf(Widget("swatch")), (Size{32, 32}));
  KZgui_add_button("wide", "SPR_C255", 50, 0);
  EXPECT_EQ(SizeOf(Widget("wide")), (Size{50, 32}));
  KZgui_add_button("spr", "SPR_B7", 0, 0);
  EXPECT_EQ(SizeOf(Widget("spr")), (Size{34, 24}));
  KZgui_add_button("given", "SPR_B7", 60, 10);
  EXPECT_EQ(SizeOf(Widget("given")), (Size{60, 22}));  // 10 is not above 16: automatic
  // No sprite 9 is made, so the button is 4 wide; the given 40 is above 16 and is kept as the
  // height.
  KZgui_add_button("free", "SPR_B9", 0, 40);
  EXPECT_EQ(SizeOf(Widget("free")), (Size{4, 40}));

  // Three ids but two sprite numbers: s1 and s2 take sprites 7 and 8 and both measure 30 by 40,
  // the larger width and the larger height of the two sprites; s3 is never made, and a spacer is
  // appended last.
  RtArray<RtString> ids;
  RtString names[] = {"s1", "s2", "s3"};
  ids.FillFrom(3, names);
  MakeSprite(8, 10, 40, 0x00FF00);
  RtArray<double> sprites;
  const double numbers[] = {7, 8};
  sprites.FillFrom(2, numbers);
  KZgui_add_sprite_buttons(ids, sprites);
  EXPECT_EQ(Widget("s1").TEXT.str(), "SPR_B7");
  EXPECT_EQ(SizeOf(Widget("s1")), (Size{30, 40}));
  EXPECT_EQ(SizeOf(Widget("s2")), (Size{30, 40}));
  EXPECT_EQ(KZgui_find_widget(ActiveDialog(), "s3", 0), -1);
  const int n = ActiveDialog().widgets.Extent(0);
  // The spacer is the last widget, so its id carries index n - 1, with n the widget count after
  // the call; it spans 10000 by 0.
  GuiWidget& spacer = Widget(("ID_SPACER_" + std::to_string(n - 1)).c_str());
  EXPECT_EQ(SizeOf(spacer), (Size{10000, 0}));
  EXPECT_EQ(spacer.TYPE.str(), "SPACER");
}

TEST_F(GlKzguiWidgets, EveryConstructorSetsItsTypeAndSizes) {
  // A slider at 0.5 measures 100 by 22, shows its value as TEXT "0.5" and runs from 0 to 1 in
  // steps of 0.01.
  KZgui_add_slider("s", 0.5, 0, 0);
  GuiWidget& s = Widget("s");
  EXPECT_EQ(s.TYPE.str(), "SLIDER");
  EXPECT_EQ(SizeOf(s), (Size{100, 22}));
  EXPECT_EQ(s.TEXT.str(), "0.5");
  EXPECT_EQ(s.MINVAL, 0.0);
  EXPECT_EQ(s.MAXVAL, 1.0);
  EXPECT_EQ(s.STEP, 0.01);

  KZgui_add_checkbox("cb", "On", 0, 0);
  EXPECT_EQ(SizeOf(Widget("cb")), (Size{12 + 16, 22}));
  KZgui_add_radio("r", "one|three", 0);
  // Radio width is the widest item, "three", plus two cells: (5 + 2) * 8 = 56; the first item
  // starts selected, while the empty radio below selects nothing.
  EXPECT_EQ(SizeOf(Widget("r")), (Size{(5 + 2) * 8, 22}));
  EXPECT_EQ(Widget("r").SELECT, 0);
  KZgui_add_radio("r0", "", 0);
  EXPECT_EQ(Widget("r0").SELECT, -1);
  KZgui_add_tab("t", "A,x|B,y", 0);
  EXPECT_EQ(SizeOf(Widget("t")), (Size{10000, 23}));
  EXPECT_EQ(Widget("t").SELECT, -1);
  KZgui_add_file("f", "name", "*.png", 0, 0);
  EXPECT_EQ(Widget("f").WIDTH, 12 * 8);
  EXPECT_EQ(Widget("f").FILTER.str(), "*.png");
  KZgui_add_text("tx", "", 200, 100);
  KZgui_add_single_text("st", "abc", 0);
  KZgui_add_number_text("nt", "1", 80);
  EXPECT_EQ(SizeOf(Widget("tx")), (Size{200, 100}));
  EXPECT_EQ(SizeOf(Widget("nt")), (Size{80, 22}));
  KZgui_add_user_widget("uw", "DIAL", 40, 40);
  const std::vector<std::pair<const char*, const char*>> types = {
      {"cb", "CHECKBOX"}, {"r", "RADIO"}, {"t", "TAB"},         {"f", "FILE"},
      {"tx", "TEXT"},     {"st", "SINGLETEXT"}, {"nt", "NUMBERTEXT"}, {"uw", "DIAL"}};
  // Streaming the id after each check names the widget whose type is wrong.
  for (auto& t : types) EXPECT_EQ(Type(t.first), t.second) << t.first;

  // Frames: the generated ids count the widgets before them.
  const int n = ActiveDialog().widgets.Extent(0);
  KZgui_add_frame("", "Group", 0);
  // With n widgets before it, the frame's generated id is "frm" followed by n + 1; the closing
  // UNFRAME gets n + 2 and measures 0 by 0.
  const std::string frame = "frm" + std::to_string(n + 1);
  EXPECT_EQ(Type(frame.c_str()), "FRAME");
  EXPECT_EQ(SizeOf(Widget(frame.c_str())), (Size{10000, 100}));
  KZgui_add_frame_end();
  const std::string end = "frm" + std::to_string(n + 2);
  EXPECT_EQ(Type(end.c_str()), "UNFRAME");
  EXPECT_EQ(SizeOf(Widget(end.c_str())), (Size{0, 0}));
  KZgui_add_spacer(5, 6);
  KZgui_add_spacer(7, 8);
  // Spacer ids take the count of widgets before them: after the frame pair there are n + 2, so the
  // two spacers get n + 2 and n + 3.
  const std::string sp1 = "ID_SPACER_" + std::to_string(n + 2);
  const std::string sp2 = "ID_SPACER_" + std::to_string(n + 3);
  EXPECT_EQ(SizeOf(Widget(sp1.c_str())), (Size{5, 6}));
  EXPECT_EQ(SizeOf(Widget(sp2.c_str())), (Size{7, 8}));
}

TEST_F(GlKzguiWidgets, TypedConstructorsGiveAnEmptyIdAGeneratedOne) {
  GuiDialog& d = ActiveDialog();
  // An empty id becomes "iwdg%" followed by the widget's 1-based position in the dialog, for the
  // button, list, combo and tab alike.
  KZgui_add_button("", "First", 0, 0);
  KZgui_add_list("", "a|b", 0, 0);
  KZgui_add_combo("", "", 0, 0);
  KZgui_add_tab("", "P,x", 0);
  EXPECT_EQ(Type("iwdg%1"), "BUTTON");
  EXPECT_EQ(Widget("iwdg%1").HEIGHT, 20);
  EXPECT_EQ(Type("iwdg%2"), "LIST");
  EXPECT_EQ(Widget("iwdg%2").COUNT, 2);
  EXPECT_EQ(Type("iwdg%3"), "COMBO");
  EXPECT_EQ(Widget("iwdg%3").SELECT, -1);
  EXPECT_EQ(Type("iwdg%4"), "TAB");
  EXPECT_EQ(Widget("iwdg%4").SELECT, -1);
  // The dialog itself was left alone.
  EXPECT_EQ(d.own.TEXT.str(), "");
  // The dialog's own TEXT and width are untouched, and it holds just the four widgets.
  EXPECT_EQ(d.own.WIDTH, 400);
  EXPECT_EQ(d.widgets.Extent(0), 4);
}

TEST_F(GlKzguiWidgets, ATabAfterWidgetsThatSortBehindItSelectsNothingButItself) {
  KZgui_add_button("z1", "A", 0, 0);
  KZgui_add_button("z2", "B", 0, 0);
  // z1 gets SELECT 1 before the tab names it as its page; the tab's id "a" sorts before both
  // buttons, and afterwards the tab's SELECT stays -1 while neither button changes.
  KZgui_set("z1", "SELECT", "1");
  KZgui_add_tab("a", "P,z1", 0);
  EXPECT_EQ(Widget("a").SELECT, -1);
  EXPECT_EQ(Widget("z1").SELECT, 1);
  EXPECT_EQ(Widget("z2").SELECT, 0);

  // A second constructor call keeps the widget's other state and its place.
  KZgui_set("z2", "HIDE", "1");
  // Adding z2 again as a checkbox changes its TYPE, while the HIDE set just above survives and z2
  // keeps second place in the dialog's order.
  KZgui_add_checkbox("z2", "Now a box", 0, 0);
  EXPECT_EQ(Type("z2"), "CHECKBOX");
  EXPECT_EQ(Widget("z2").HIDE, 1);
  EXPECT_EQ(ActiveDialog().order.At(1).id.str(), "z2");
}

namespace {
// Each callback call as "id event [data]"; the test that reads it clears it first.
std::vector<std::string> g_events;
// Called from KZgui_add_callback_widget with event INIT; writing TEXT of 20 unknown ids g0 to g19
// adds 20 widgets to the first dialog, then 9 pushes make 10 dialogs.
double Grow(RtString id, RtString event, RtString& data) {
  g_events.push_back(id.str() + " " + event.str() + " [" + data.str() + "]");
  // Enough widgets and dialogs to move the storage of both arrays.
  for (int i = 0; i < 20; ++i) KZgui_set(RtString("g") + i, "TEXT", "x");
  for (int i = 0; i < 9; ++i) KZgui_push_dialog(0, 0, 10, 10, 0);
  return 0;
}
}  // namespace

TEST_F(GlKzguiWidgets, ACallbackWidgetGetsInitAndMayGrowTheStacks) {
  g_events.clear();
  KZgui_add_callback_widget("cb", "DIAL", Grow, 30, 30);
  EXPECT_EQ(g_events, (std::vector<std::string>{"cb INIT []"}));
  ASSERT_EQ(KZgui.dialogs.Extent(0), 10);
  // The first dialog is looked up again after the call because Grow may have moved the dialogs
  // array; its 21 widgets are cb plus Grow's 20.
  GuiDialog& first = KZgui.dialogs.At(0);
  const int i = KZgui_find_widget(first, "cb", 0);
  ASSERT_GE(i, 0);
  EXPECT_EQ(first.widgets.At(i).callback, &Grow);
  EXPECT_EQ(first.widgets.At(i).TYPE.str(), "DIAL");
  EXPECT_EQ(first.widgets.Extent(0), 21);

  KZgui_add_callback_widget("none", "DIAL", nullptr, 30, 30);  // no callback, no event
  // Still one event: the null callback was never called.
  EXPECT_EQ(g_events.size(), 1u);
}

TEST_F(GlKzguiWidgets, ListEditingKeepsCountAndSelectionInStep) {
  struct Case {
    const char* name;
    const char* items;
    int select;
    bool insert;
    int index;
    const char* item;
    const char* text;  // after the edit
    int count, selected;
    int clicked = 0;  // the input pass of the edit clears it
    const char* countBefore = nullptr;  // a stale COUNT written before the edit
  };
  // Two cases traced: "remove the middle" has 2 selected and removes index 1, so the selection
  // moves down to 1; "insert before the selected" inserts at 1 with 1 selected, so the selection
  // moves up to 2.
  const Case cases[] = {
      {"remove the middle", "a|b|c", 2, false, 1, "", "a|c", 2, 1},
      {"remove the selected first", "a|b|c", 0, false, 0, "", "b|c", 2, -1},
      {"remove the last", "a|b|c", 0, false, 2, "", "a|b", 2, 0},
      {"remove beyond the last", "a|b|c", 1, false, 5, "", "a|b", 2, 1},
      {"remove beyond the selected last", "a|b|c", 2, false, 5, "", "a|b", 2, 1},
      {"remove all", "a|b|c", 1, false, -1, "", "", 0, -1},
      {"remove drops empty items", "a||b|", 1, false, 0, "", "b", 1, 0},
      // Removing an item from an empty list does nothing, without an input pass; removing
      // all items of it still writes TEXT, COUNT and SELECT and runs the pass.
      {"remove from an empty list", "", -1, false, 0, "", "", 0, -1, 1},
      {"remove beyond the end of an empty list", "", 2, false, 7, "", "", 3, 2, 1, "3"},
      {"remove all of an empty list", "", 2, false, -1, "", "", 0, -1, 0, "3"},
      {"insert first", "a|b", 1, true, 0, "x", "x|a|b", 3, 2},
      {"insert before the selected", "a|b", 1, true, 1, "x", "a|x|b", 3, 2},
      {"insert behind the selected", "a|b", 0, true, 1, "x", "a|x|b", 3, 0},
      {"insert at the count appends", "a|b", 1, true, 2, "x", "a|b|x", 3, 1},
      {"insert far beyond appends", "a|b", 1, true, 99, "x", "a|b|x", 3, 1},
      {"insert at -1 appends", "a|b", 0, true, -1, "x", "a|b|x", 3, 0},
      {"insert an empty item", "a|b", 0, true, -1, "", "a|b|<null>", 3, 0},
      {"insert into an empty list", "", -1, true, 0, "x", "x", 1, -1},
      // The selection behind the insertion point cannot pass the largest SELECT.
      {"insert before the largest selection", "a|b", 2147483647, true, 0, "x", "x|a|b", 3,
       2147483647},
  };
  // Re-adding "l" each round reuses one widget; SELECT, CLICKED and, where given, a stale COUNT
  // are written afterwards so each case starts from its own values.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KZgui_add_list("l", c.items, 0, 0);
    KZgui_set("l", "SELECT", std::to_string(c.select).c_str());
    // CLICKED is set to 1 so that an expected 0 shows the edit ran its input pass and an expected
    // 1 shows it did not.
    KZgui_set("l", "CLICKED", "1");
    if (c.countBefore) KZgui_set("l", "COUNT", c.countBefore);
    if (c.insert) KZgui_list_insert_item("l", c.item, c.index);
    else KZgui_list_remove_item("l", c.index);
    EXPECT_EQ(KZgui_get$("l", "TEXT").str(), c.text);
    EXPECT_EQ(KZgui_get("l", "COUNT"), c.count);
    EXPECT_EQ(KZgui_get("l", "SELECT"), c.selected);
    EXPECT_EQ(KZgui_get("l", "CLICKED"), c.clicked);
  }
}

TEST_F(GlKzguiWidgets, ListEditingRefreshesEveryWidgetAndReadsTheItemsAfresh) {
  KZgui_add_radio("r", "a|b", 0);
  KZgui_add_button("ok", "OK", 0, 0);
  KZgui_set("ok", "CLICKED", "1");
  KZgui_list_insert_item("r", "p|q", 0);  // one item written, two read back
  EXPECT_EQ(KZgui_get$("r", "TEXT").str(), "p|q|a|b");
  // COUNT rises by one for the one item written, though TEXT now reads back four items.
  EXPECT_EQ(KZgui_get("r", "COUNT"), 3);
  EXPECT_EQ(KZgui_get("r", "HEIGHT"), 4 * 16);  // the radio input saw the four items
  // The OK button's CLICKED was cleared as well: the edit's input pass reaches widgets other than
  // the list.
  EXPECT_EQ(KZgui_get("ok", "CLICKED"), 0);
  // Removing index 1 drops "q", and the count of 3 now matches the three items.
  KZgui_list_remove_item("r", 1);
  EXPECT_EQ(KZgui_get$("r", "TEXT").str(), "p|a|b");
  EXPECT_EQ(KZgui_get("r", "COUNT"), 3);
  EXPECT_EQ(KZgui_get("r", "HEIGHT"), 3 * 16);
  KZgui_list_remove_item("missing", 0);  // names no list: nothing, and no widget is made
  EXPECT_EQ(KZgui_find_widget(ActiveDialog(), "missing", 0), -1);
}

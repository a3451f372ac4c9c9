// Properties by name, bindings, hiding framed groups, the focus of text fields, list items,
// events to callbacks and the placeholder handler of user widgets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kzgui/properties.h"
#include "kzgui/records.h"
#include "kzgui/widgets.h"
#include "shell/settings.h"
#include "tests/kzgui/kzgui_fixture.h"
#include "tests/shell/fake_clock.h"
#include "tests/shell/main_window_events.h"

using kzguitest::GlKzguiTest;
using kzguitest::KzguiTest;

namespace {

class KzguiProperties : public KzguiTest {
 protected:
  void SetUp() override {
    KzguiTest::SetUp();
    KZgui_init();
  }
};
class GlKzguiProperties : public GlKzguiTest {};

std::string Get(const char* id, const char* property) { return KZgui_get$(id, property).str(); }

GuiWidget& Widget(const char* id) {
  GuiDialog& d = ActiveDialog();
  return d.widgets.At(KZgui_find_widget(d, id, 0));
}

void MakeTyped(const char* id, const char* type) { KZgui_set(id, "TYPE", type); }

}  // namespace

TEST_F(KzguiProperties, EveryPropertyWrittenAsTextReadsBackAsTextAndNumber) {
  struct Case {
    const char* id;
    const char* property;
    const char* written;
    const char* text;
    double number;
  } cases[] = {
      {"w", "TEXT", "12abc", "12abc", 12},
      {"w", "TEXT", "abc", "abc", 0},
      {"w", "TYPE", "BUTTON", "BUTTON", 0},
      {"w", "FILTER", "*.png", "*.png", 0},
      {"w", "TIPTEXT", " 7 tips", " 7 tips", 7},
      {"w", "WIDTH", "12.7", "12", 12},
      {"w", "HEIGHT", "-5x", "-5", -5},
      {"w", "HOVER", "  3", "3", 3},
      {"w", "HIDE", "abc", "0", 0},
      {"w", "READONLY", "1e3", "1", 1},
      {"w", "SCROLL", "+4", "4", 4},
      {"w", "ALIGN", "0", "0", 0},
      {"w", "CLICKED", "1", "1", 1},
      {"w", "SELECT", "-1", "-1", -1},
      {"w", "COUNT", "99999999999", "2147483647", 2147483647},
      {"w", "SELSTART", "2", "2", 2},
      {"w", "SELEND", "3", "3", 3},
      {"w", "MINVAL", "-0.5", "-0.5", -0.5},
      {"w", "MAXVAL", "0.12345678901234", "0.123456789", 0.123456789},
      {"w", "STEP", "1e3", "1000", 1000},
      {"w", "STEP", "none", "0", 0},
      {"w", "XPOS", "50", "0", 0},  // the row layout's
      {"w", "YPOS", "50", "0", 0},
      {"w", "FOO", "1", "0", 0},
      {"w", "text", "1", "0", 0},  // names are case-sensitive
      {"", "FOCUS", "field", "field", 0},
      {"", "INKEY", "7a", "7a", 7},
      {"", "TEXT", "Title", "Title", 0},
      {"", "COL_BRIGHT", "255", "255", 255},
      {"", "COL_NORM", "65280", "65280", 65280},
      {"", "COL_HOVER_BRIGHT", "16711680", "16711680", 16711680},
      {"", "COL_HOVER_NORM", "-1", "-1", -1},
      {"", "XPOS", "12", "12", 12},
      {"", "YPOS", "-3", "-3", -3},
      {"", "MOVEABLE", "1", "1", 1},
      {"", "SCALEABLE", "2", "2", 2},
      {"", "WIDTH", "300", "300", 300},
      {"", "HEIGHT", "200.9", "200", 200},
      {"", "MOVING", "1", "0", 0},
      {"", "SCALEING", "1", "0", 0},
      {"", "FOO", "1", "", 0},
      {"", "TYPE", "x", "", 0},
  };
  for (const Case& c : cases) {
    KZgui_set(c.id, c.property, c.written);
    EXPECT_EQ(Get(c.id, c.property), c.text) << c.id << "." << c.property;
    EXPECT_EQ(KZgui_get(c.id, c.property), c.number) << c.id << "." << c.property;
  }
  // The dialog's title and size are its own widget's; reading changed nothing.
  GuiDialog& d = ActiveDialog();
  EXPECT_EQ(d.own.TEXT.str(), "Title");
  EXPECT_EQ(d.own.WIDTH, 300);
  EXPECT_EQ(d.own.HEIGHT, 200);
  EXPECT_EQ(d.widgets.Extent(0), 1);
  EXPECT_EQ(Widget("w").CLICKED, 1);
  EXPECT_EQ(KZgui_get("w", "CLICKED"), 1);

  // An unknown name still creates the widget of a new id; reading a missing one answers "".
  KZgui_set("fresh", "NOSUCH", "1");
  EXPECT_EQ(d.widgets.Extent(0), 2);
  EXPECT_EQ(Get("fresh", "TYPE"), "");
  EXPECT_EQ(Get("missing", "TEXT"), "");
  EXPECT_EQ(KZgui_get("missing", "SELECT"), 0);
}

TEST_F(KzguiProperties, BindingsAreStoredInTheirOwnFieldOrder) {
  KZgui_add_binding("src", "TEXT", "dst", "CAPTION");
  KZgui_add_binding("", "FOCUS", "x", "TEXT");
  GuiDialog& d = ActiveDialog();
  ASSERT_EQ(d.bindings.Extent(0), 2);
  const GuiBinding& b = d.bindings.At(0);
  EXPECT_EQ(b.sourceId.str(), "src");
  EXPECT_EQ(b.targetId.str(), "dst");
  EXPECT_EQ(b.sourceProperty.str(), "TEXT");
  EXPECT_EQ(b.targetProperty.str(), "CAPTION");
  EXPECT_EQ(d.bindings.At(1).sourceProperty.str(), "FOCUS");
  EXPECT_EQ(d.widgets.Extent(0), 0);  // bindings create no widgets
}

TEST_F(KzguiProperties, HidingAFrameHidesItsGroupUpToTheClosingUnframe) {
  // Creation order: outer frame, a, inner frame, b, inner end, c, outer end, d.
  const char* order[][2] = {{"f1", "FRAME"}, {"a", "BUTTON"}, {"f2", "FRAME"}, {"b", "LIST"},
                            {"u2", "UNFRAME"}, {"c", "SLIDER"}, {"u1", "UNFRAME"},
                            {"d", "BUTTON"}};
  for (auto& w : order) {
    MakeTyped(w[0], w[1]);
    KZgui_set(w[0], "CLICKED", "1");
  }
  KZgui_hide("f1", 1);
  for (const char* id : {"f1", "a", "f2", "b", "u2", "c"}) {
    EXPECT_EQ(Widget(id).HIDE, 1) << id;
    EXPECT_EQ(Widget(id).CLICKED, 0) << id;
  }
  for (const char* id : {"u1", "d"}) {
    EXPECT_EQ(Widget(id).HIDE, 0) << id;
    EXPECT_EQ(Widget(id).CLICKED, 1) << id;
  }
  // Showing the frame shows every member, also one hidden on its own; CLICKED stays.
  KZgui_set("a", "CLICKED", "1");
  KZgui_hide("a", 1);
  KZgui_hide("f1", 0);
  for (const char* id : {"f1", "a", "f2", "b", "u2", "c"}) EXPECT_EQ(Widget(id).HIDE, 0) << id;
  EXPECT_EQ(Widget("a").CLICKED, 1);

  // The inner frame alone stops at its own end; a frame without an end runs to the last entry.
  KZgui_hide("f2", 1);
  EXPECT_EQ(Widget("b").HIDE, 1);
  EXPECT_EQ(Widget("u2").HIDE, 0);
  EXPECT_EQ(Widget("c").HIDE, 0);
  MakeTyped("u1", "BUTTON");
  MakeTyped("u2", "BUTTON");
  KZgui_hide("f1", 1);
  for (const char* id : {"u1", "d"}) EXPECT_EQ(Widget(id).HIDE, 1) << id;

  // A plain widget just gets HIDE; a missing one is created.
  KZgui_hide("new", 3);
  EXPECT_EQ(Widget("new").HIDE, 3);
}

TEST_F(KzguiProperties, FocusMovesBetweenTextFieldsInIdOrderWithWrapAround) {
  MakeTyped("a", "TEXT");
  MakeTyped("b", "BUTTON");
  MakeTyped("c", "SINGLETEXT");
  KZgui_set("a", "TEXT", "multi");
  KZgui_set("c", "TEXT", "hello");
  KZgui_set("a", "SELSTART", "3");
  KZgui_set("a", "SELEND", "4");

  kzgui_set_focus("c");
  EXPECT_EQ(Get("", "FOCUS"), "c");
  EXPECT_EQ(Widget("c").SELSTART, 0);
  EXPECT_EQ(Widget("c").SELEND, 5);  // a single-line field gets its whole text selected
  kzgui_focus_next_field(1);
  EXPECT_EQ(Get("", "FOCUS"), "a");
  EXPECT_EQ(Widget("a").SELSTART, 0);
  EXPECT_EQ(Widget("a").SELEND, 0);  // a TEXT field gets its caret at the start
  kzgui_focus_next_field(1);
  EXPECT_EQ(Get("", "FOCUS"), "c");
  kzgui_focus_next_field(-1);
  EXPECT_EQ(Get("", "FOCUS"), "a");

  // No focus: the first field next, the last one previous.
  KZgui_set("", "FOCUS", "");
  kzgui_focus_next_field(1);
  EXPECT_EQ(Get("", "FOCUS"), "a");
  KZgui_set("", "FOCUS", "nowhere");
  kzgui_focus_next_field(-1);
  EXPECT_EQ(Get("", "FOCUS"), "c");

  // A single field holding the focus keeps it and is selected again.
  MakeTyped("a", "BUTTON");
  Widget("c").SELEND = 1;
  kzgui_focus_next_field(-1);
  EXPECT_EQ(Get("", "FOCUS"), "c");
  EXPECT_EQ(Widget("c").SELEND, 5);

  // Without text fields the focus is left alone.
  MakeTyped("c", "BUTTON");
  KZgui_set("", "FOCUS", "b");
  kzgui_focus_next_field(1);
  EXPECT_EQ(Get("", "FOCUS"), "b");
}

TEST_F(KzguiProperties, ListItemsAreThePartsBetweenSeparators) {
  struct Case {
    const char* text;
    int n;
    const char* item;
  } cases[] = {
      {"a|b|c", 0, "a"}, {"a|b|c", 2, "c"}, {"a|b|c", 3, ""}, {"|a", 0, ""},  {"|a", 1, "a"},
      {"abc", 0, "abc"}, {"abc", 1, ""},    {"a||c", 1, ""},  {"a||c", 2, "c"}, {"a|", 1, ""},
      {"a|b", -1, ""},   {"", 0, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kzgui_list_item$(c.text, c.n).str(), c.item) << c.text << " " << c.n;
  KZgui_set("l", "TEXT", "x|y");
  EXPECT_EQ(KZgui_get_item$("l", 1).str(), "y");
  EXPECT_EQ(KZgui_get_item$("l", 5).str(), "");
  EXPECT_EQ(KZgui_get_item$("missing", 0).str(), "0");
}

namespace {
std::vector<std::string> g_events;
double RecordEvent(RtString id, RtString event, RtString& data) {
  g_events.push_back(id.str() + " " + event.str() + " " + data.str());
  data = "answered";
  return 0;
}
}  // namespace

TEST_F(KzguiProperties, EventsReachOnlyWidgetsWithACallbackWhichMayChangeTheData) {
  g_events.clear();
  KZgui_set("plain", "TYPE", "DIAL");
  KZgui_set("cb", "TYPE", "DIAL");
  Widget("cb").callback = RecordEvent;
  RtString data = "in";
  kzgui_send_event("plain", "CLICKED", data);
  kzgui_send_event("missing", "CLICKED", data);
  EXPECT_TRUE(g_events.empty());
  EXPECT_EQ(data.str(), "in");
  kzgui_send_event("cb", "CLICKED", data);
  EXPECT_EQ(g_events, (std::vector<std::string>{"cb CLICKED in"}));
  EXPECT_EQ(data.str(), "answered");
  EXPECT_EQ(ActiveDialog().widgets.Extent(0), 2);
}

TEST_F(GlKzguiProperties, TheUserHandlerPlaceholderWaitsForAClickAndEndsNormally) {
  using shelltest::FakeClock;
  FakeClock::Install();
  MainWindowHandle = engine_->window;
  engine_->EnterWindowedMode();
  MakeInput();
  PushDialog();
  KZgui_add_user_widget("u", "DIAL", 40, 40);
  FakeClock::onSleep = [](int count, int) {
    if (count == 3) {
      shelltest::PushButton(true);
      shelltest::PushButton(false);
    }
  };
  FakeClock::sleeps.clear();
  kzgui_handle_user("u", 1, 2, 1);
  EXPECT_GE(FakeClock::sleeps.size(), 3u);  // it waited for the click
  EXPECT_EQ(Ends(), 1);
  EXPECT_EQ(LastEnd(), EndKind::Normal);
  EXPECT_EQ(g_errorState.code, 0);
  FakeClock::Remove();
}

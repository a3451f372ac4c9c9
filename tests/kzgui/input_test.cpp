// Input of every mouse-driven widget type, driven frame by frame with SDL events pushed into
// the platform layer: the click value and hover, buttons, check boxes, callback widgets,
// lists with their scroll bars, radio groups, sliders, tabs, the pending actions of file
// fields, combos and colour buttons, and a modal loop scripted from the frame hook.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "kzgui/input.h"
#include "kzgui/layout.h"
#include "kzgui/properties.h"
#include "kzgui/widgets.h"
#include "tests/kzgui/kzgui_fixture.h"

using kzguitest::kBright;
using kzguitest::kHoverNorm;
using kzguitest::kInk;
using kzguitest::kNorm;

namespace {

class GlKzguiInput : public kzguitest::GlKzguiFrames {
 protected:
  void SetUp() override {
    GlKzguiFrames::SetUp();
    KZgui_push_dialog(0, 0, 300, 200, 0);
  }
  static GuiWidget& W(const char* id) {
    GuiDialog& d = ActiveDialog();
    return d.widgets.At(KZgui_find_widget(d, id, 0));
  }
};

struct HandlerCall {
  std::string id;
  int x, y, click;
};
std::vector<HandlerCall> g_calls;
void RecordHandler(RtString id, int x, int y, int click) {
  g_calls.push_back({id.str(), x, y, click});
}

std::vector<std::string> g_data;
double RecordClick(RtString id, RtString event, RtString& data) {
  if (event == "DRAW") return 0;
  g_data.push_back(id.str() + " " + event.str() + " [" + data.str() + "]");
  return 0;
}

}  // namespace

TEST_F(GlKzguiInput, TheClickValueIsMinusOneOnThePressAndOneOnTheReleaseOverTheWidget) {
  KZgui_add_user_widget("u", "DIAL", 50, 30);  // at (3, 3)
  KZgui_add_button("b", "B", 50, 30);          // at (55, 3)
  KZgui_set("ghost", "TEXT", "x");             // TYPE "": inert
  KZgui.userHandler = RecordHandler;
  g_calls.clear();
  MoveTo(10, 10);
  Step();
  Press(10, 12);
  Step();
  Release(10, 12);
  Step();
  Step();
  ASSERT_EQ(g_calls.size(), 4u);
  const int clicks[] = {0, -1, 1, 0};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(g_calls[i].id, "u");
    EXPECT_EQ(g_calls[i].click, clicks[i]) << i;
  }
  EXPECT_EQ(g_calls[1].x, 7);
  EXPECT_EQ(g_calls[1].y, 9);
  EXPECT_EQ(Number("u", "HOVER"), 1);
  EXPECT_EQ(Number("b", "HOVER"), 0);

  // CLICKED of a button is 1 in the release frame only.
  Press(60, 10);
  Step();
  EXPECT_EQ(Number("b", "CLICKED"), 0);
  EXPECT_EQ(Number("b", "HOVER"), 1);
  EXPECT_EQ(Number("u", "HOVER"), 0);
  Release(60, 10);
  Step();
  EXPECT_EQ(Number("b", "CLICKED"), 1);
  Step();
  EXPECT_EQ(Number("b", "CLICKED"), 0);
  // Released elsewhere: no click, for the button and for the widget under the mouse.
  g_calls.clear();
  Press(60, 10);
  Step();
  Release(20, 10);
  Step(2);  // the move with the button still down, then the release
  EXPECT_EQ(Number("b", "CLICKED"), 0);
  EXPECT_EQ(Number("b", "HOVER"), 0);
  EXPECT_EQ(g_calls.back().click, 1);  // the release over u
  EXPECT_EQ(g_calls.front().click, 0);  // the press outside it
  for (const HandlerCall& c : g_calls) EXPECT_EQ(c.id, "u");  // never the inert widget
  EXPECT_EQ(Ends(), 0);
}

TEST_F(GlKzguiInput, CheckBoxesToggleReadOnlyButtonsKeepTheirClickAndCallbacksGetThePosition) {
  KZgui_add_checkbox("c", "Chk", 0, 0);  // 34 x 22 at (3, 3)
  KZgui_add_button("r", "R", 50, 30);    // at (39, 3)
  KZgui_add_callback_widget("cb", "DIAL", RecordClick, 40, 40);  // at (91, 3)
  KZgui_set("r", "READONLY", "1");
  KZgui_set("r", "CLICKED", "1");
  Click(10, 10);
  EXPECT_EQ(Number("c", "SELECT"), 1);
  EXPECT_EQ(Number("c", "CLICKED"), 1);
  Step();
  EXPECT_EQ(Number("c", "CLICKED"), 0);
  Click(10, 10);
  EXPECT_EQ(Number("c", "SELECT"), 0);
  EXPECT_EQ(Number("c", "CLICKED"), 1);

  Click(50, 10);
  EXPECT_EQ(Number("r", "CLICKED"), 1);
  KZgui_set("r", "CLICKED", "0");
  Click(50, 10);
  EXPECT_EQ(Number("r", "CLICKED"), 0);

  g_data.clear();
  Click(91, 3);
  EXPECT_EQ(g_data, (std::vector<std::string>{"cb CLICKED [   0,   0, 1]"}));
  EXPECT_EQ(Number("cb", "CLICKED"), 1);
  Step();
  EXPECT_EQ(Number("cb", "CLICKED"), 0);
  EXPECT_EQ(g_data.size(), 1u);
}

TEST_F(GlKzguiInput, AListSelectsTheClickedItemAndScrollsWithItsBar) {
  // 20 items in 100 pixels: 6 rows of 16 show, the range is 14; the bar is 20 wide.
  KZgui_add_list("l", "a|b|c|d|e|f|g|h|i|j|k|l|m|n|o|p|q|r|s|t", 100, 100);  // at (3, 3)
  KZgui_add_list("m", "x|y|z", 100, 0);                                      // at (105, 3)
  Step();
  EXPECT_EQ(Number("l", "COUNT"), 20);
  EXPECT_EQ(W("l").scrollRange, 14);
  EXPECT_EQ(W("m").scrollRange, 0);

  Click(23, 43);
  EXPECT_EQ(Number("l", "SELECT"), 2);
  EXPECT_EQ(Number("l", "CLICKED"), 1);
  EXPECT_EQ(Number("l", "HOVER"), 2);
  // The selection bar of the hovered item shades to COL_HOVER_NORM; other rows stay bright.
  EXPECT_EQ(Pixel(63, 3 + 32 + 12), kHoverNorm);
  EXPECT_EQ(Pixel(63, 3 + 16 + 12), kBright);
  Step();
  EXPECT_EQ(Number("l", "CLICKED"), 0);

  // Dragging the bar: FOCUS names it while the button is down.
  Press(93, 4);
  Step();
  EXPECT_EQ(Get("", "FOCUS"), "SBl");
  EXPECT_EQ(Number("l", "SCROLL"), 0);
  EXPECT_EQ(Number("l", "SELECT"), 2);
  MoveTo(93, 3 + 93);
  Step();
  EXPECT_EQ(Number("l", "SCROLL"), 14);
  Release(93, 3 + 93);
  Step();
  EXPECT_EQ(Get("", "FOCUS"), "");
  Click(23, 8);  // the first row shown is item 14
  EXPECT_EQ(Number("l", "SELECT"), 14);
  EXPECT_EQ(Pixel(63, 3 + 12), kHoverNorm);

  // The bar's column is no item: a press there scrolls and selects nothing, and so does the
  // outline left of it; one pixel further left selects.
  Click(88, 43);
  EXPECT_EQ(Number("l", "SELECT"), 14);
  EXPECT_EQ(Number("l", "SCROLL"), 40 * 14 / 93);
  Click(82, 43);
  EXPECT_EQ(Number("l", "SELECT"), 14);
  EXPECT_EQ(Number("l", "CLICKED"), 0);
  Click(81, 43);
  EXPECT_EQ(Number("l", "SELECT"), 2 + 6);

  // Without a bar the whole width selects; a click below the last item selects none.
  Click(105 + 95, 3 + 20);
  EXPECT_EQ(Number("m", "SELECT"), 1);
  Click(105 + 20, 3 + 60);
  EXPECT_EQ(Number("m", "SELECT"), -1);
  EXPECT_EQ(Number("m", "CLICKED"), 1);
}

TEST_F(GlKzguiInput, ARadioGroupSelectsOneItemAndReportsOnlyAChange) {
  KZgui_add_radio("r", "x|y|z", 0);  // at (3, 3)
  Step();
  EXPECT_EQ(Number("r", "HEIGHT"), 3 * 16);
  EXPECT_EQ(Number("r", "SELECT"), 0);
  Click(13, 3 + 40);
  EXPECT_EQ(Number("r", "SELECT"), 2);
  EXPECT_EQ(Number("r", "CLICKED"), 1);
  EXPECT_EQ(Number("r", "HOVER"), 2);
  Step();
  EXPECT_EQ(Number("r", "CLICKED"), 0);
  Click(13, 3 + 40);
  EXPECT_EQ(Number("r", "CLICKED"), 0);
  Click(13, 3 + 5);
  EXPECT_EQ(Number("r", "SELECT"), 0);
  MoveTo(200, 150);
  Step();
  EXPECT_EQ(Number("r", "HOVER"), -1);
}

TEST_F(GlKzguiInput, ASliderDraggedToAPixelTakesTheValueOfItsStep) {
  KZgui_add_slider("s", 0, 109, 0);  // 109 x 22 at (3, 3): t = (mx - 5) / 100
  Press(3 + 6, 13);
  Step();
  EXPECT_EQ(Get("", "FOCUS"), "s");
  EXPECT_EQ(Get("s", "TEXT"), "1.e-002");  // the runtime's number text
  EXPECT_EQ(Number("s", "CLICKED"), 1);
  struct Case {
    const char* step;
    int mx;
    const char* text;
    int clicked;
  } cases[] = {
      {"0.01", 5, "0", 1},     {"0.01", 104, "0.99", 1}, {"0.01", 105, "1", 1},
      {"0.01", 300, "1", 0},   {"0.01", -3, "0", 1},     {"0.25", 65, "0.5", 1},
      {"0.25", 75, "0.75", 1}, {"0", 55, "0.50", 1},     {"-1", 38, "0.33", 1},
      {"0.01", 55, "0.5", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("step ") + c.step + " at " + std::to_string(c.mx));
    KZgui_set("s", "STEP", c.step);
    MoveTo(3 + c.mx, 40);  // the drag follows the mouse outside the slider too
    Step();
    EXPECT_EQ(Get("s", "TEXT"), c.text);
    EXPECT_EQ(Number("s", "CLICKED"), c.clicked);
    EXPECT_EQ(Get("", "FOCUS"), "s");
  }
  Release(3 + 55, 40);
  Step();
  EXPECT_EQ(Get("", "FOCUS"), "");
  MoveTo(3 + 80, 40);
  Step();
  EXPECT_EQ(Get("s", "TEXT"), "0.5");
  EXPECT_EQ(Number("s", "CLICKED"), 0);
  // The knob stands at 0.5 x 97 + 6 in the hover colours; the groove elsewhere in COL_NORM.
  const uint32_t knob = Pixel(3 + 54, 3 + 11);
  EXPECT_EQ(knob >> 16, 0xFFu);
  EXPECT_LT(knob & 0xFF, 0xB0u);
  EXPECT_EQ(Pixel(3 + 20, 3 + 11), kNorm);
  EXPECT_EQ(Pixel(3 + 80, 3 + 11), kNorm);
}

// A quick drag of a slider at a low frame rate whose release comes just after the frame's poll
// that took the drag's last move, before the dialog reads the mouse: it ends where it was
// released.
TEST_F(GlKzguiInput, ASliderDragReleasedJustAfterTheFramesPollEndsWhereItWasReleased) {
  KZgui_add_slider("s", 0, 109, 0);  // 109 x 22 at (3, 3): t = (mx - 5) / 100
  KZgui_set("s", "STEP", "0.01");
  Press(3 + 6, 13);
  Step();
  EXPECT_EQ(Get("", "FOCUS"), "s");
  MoveTo(3 + 30, 13);
  MoveTo(3 + 55, 13);
  showscreen();
  Release(3 + 55, 13);
  KZshow(0);
  Step(2);
  EXPECT_EQ(Get("s", "TEXT"), "0.5");
  EXPECT_EQ(Get("", "FOCUS"), "");
}

TEST_F(GlKzguiInput, ASliderOfWidthNineOrLessKeepsItsEnds) {
  // No room for the knob to travel: the mouse left of the knob's point gives the lower end,
  // right of it the upper end, whether the room is 0 or negative.
  KZgui_add_slider("n", 0.5, 9, 0);
  struct Case {
    const char* width;
    int mx;
    const char* text;
  } cases[] = {{"9", 2, "0"}, {"9", 7, "1"}, {"9", 5, "0"}, {"4", 2, "0"}, {"4", 7, "1"}};
  Press(3 + 1, 13);
  Step();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("width ") + c.width + " at " + std::to_string(c.mx));
    KZgui_set("n", "WIDTH", c.width);
    MoveTo(3 + c.mx, 13);
    Step();
    EXPECT_EQ(Get("n", "TEXT"), c.text);
  }
  Release(3 + 5, 13);
  Step(2);  // the move with the button still down, then the release
  EXPECT_EQ(Get("", "FOCUS"), "");
}

TEST_F(GlKzguiInput, ATabShowsOnlyTheWidgetsOfItsChosenPage) {
  KZgui_add_tab("t", "One,a|Two,b,c", 0);  // a whole row at (3, 5), 23 high
  KZgui_add_button("a", "", 40, 20);
  KZgui_add_button("b", "", 40, 20);
  KZgui_add_button("c", "", 40, 20);
  Step();
  EXPECT_EQ(Number("t", "SELECT"), 0);
  EXPECT_EQ(Number("t", "CLICKED"), 0);
  EXPECT_EQ(Number("a", "HIDE"), 0);
  EXPECT_EQ(Number("b", "HIDE"), 1);
  EXPECT_EQ(Number("c", "HIDE"), 1);
  Step();
  EXPECT_EQ(Number("a", "XPOS"), 3);
  EXPECT_EQ(Number("a", "YPOS"), 30);
  EXPECT_EQ(Pixel(4, 30), kNorm);     // a's outline
  EXPECT_EQ(Pixel(46, 30), kBright);  // nothing beside it

  // "One" takes 26 pixels, "Two" the next 26.
  Click(3 + 30, 10);
  EXPECT_EQ(Number("t", "SELECT"), 1);
  EXPECT_EQ(Number("t", "CLICKED"), 1);
  EXPECT_EQ(Number("a", "HIDE"), 1);
  EXPECT_EQ(Number("b", "HIDE"), 0);
  EXPECT_EQ(Number("c", "HIDE"), 0);
  Step();
  EXPECT_EQ(Number("t", "CLICKED"), 0);
  EXPECT_EQ(Number("b", "XPOS"), 3);
  EXPECT_EQ(Number("c", "XPOS"), 45);
  EXPECT_EQ(Pixel(46, 30), kNorm);
  Click(3 + 40, 10);  // the page shown: no click
  EXPECT_EQ(Number("t", "CLICKED"), 0);
  Click(3 + 2, 10);
  EXPECT_EQ(Number("t", "SELECT"), 0);
  EXPECT_EQ(Number("b", "HIDE"), 1);
}

// On the frame it is first handled a tab bar opens the page whose caption lies under the
// pointer, without a click (a dialog that appears under a resting pointer); elsewhere the
// first page.
TEST_F(GlKzguiInput, OnItsFirstFrameATabOpensThePageUnderThePointer) {
  struct Case {
    int x;  // the pointer, resting at (x, 10) before the first frame
    int select, clicked;
  } cases[] = {{3 + 30, 1, 1}, {3 + 10, 0, 0}, {250, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    KZgui_pop_dialog();
    KZgui_push_dialog(0, 0, 300, 200, 0);
    KZgui_add_tab("t", "One,a|Two,b", 0);  // "One" over x 3-28, "Two" over 29-54
    KZgui_add_button("a", "", 40, 20);
    KZgui_add_button("b", "", 40, 20);
    MoveTo(c.x, 10);
    Step();
    EXPECT_EQ(Number("t", "SELECT"), c.select);
    EXPECT_EQ(Number("t", "CLICKED"), c.clicked);
    EXPECT_EQ(Number("a", "HIDE"), c.select == 0 ? 0 : 1);
    EXPECT_EQ(Number("b", "HIDE"), c.select == 1 ? 0 : 1);
    Step();  // no click afterwards: the page stays
    EXPECT_EQ(Number("t", "SELECT"), c.select);
    EXPECT_EQ(Number("t", "CLICKED"), 0);
  }
}

TEST_F(GlKzguiInput, FileFieldsCombosAndColourButtonsAskForTheirStandardDialog) {
  KZgui_add_file("f", "x.txt", "", 0, 0);
  KZgui_add_combo("co", "p|q", 0, 0);
  KZgui_add_button("sw", "SPR_C255", 0, 0);
  Step();
  EXPECT_EQ(Get("f", "FILTER"), "*.*");
  struct Case {
    const char* id;
    int readOnly;
    int action;
    int clicked;
  } cases[] = {
      {"f", 0, kActionFilePicker, 0},   {"f", 1, kActionNone, 0},
      {"co", 0, kActionPopupList, 0},   {"co", 1, kActionPopupList, 0},
      {"sw", 0, kActionColourPicker, 1}, {"sw", 1, kActionNone, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id) + (c.readOnly ? " read-only" : ""));
    GuiDialog& d = ActiveDialog();
    d.pendingAction = kActionNone;
    d.actionWidgetId = RtString();
    W(c.id).READONLY = c.readOnly;
    kzgui_handle_widget(d, W(c.id), 1, 1, 1);
    EXPECT_EQ(d.pendingAction, c.action);
    EXPECT_EQ(d.actionWidgetId.str(), c.action ? c.id : "");
    EXPECT_EQ(W(c.id).CLICKED, c.clicked);
  }
  // The dialog display takes the request at the end of the frame and clears it before the
  // file picker runs frames of its own; the hook cancels the picker.
  W("f").READONLY = 0;
  std::string title;
  int pendingBelow = -1, frames = 0;
  g_testFrameHook = [&] {
    if (KZgui.dialogs.Extent(0) < 2) return;
    title = Get("", "TEXT");
    pendingBelow = KZgui.dialogs.At(0).pendingAction;
    const int x = int(Number("bt_cancel", "XPOS")) + 5, y = int(Number("bt_cancel", "YPOS")) + 5;
    if (++frames % 2) Press(x, y);
    else Release(x, y);
  };
  Click(3 + 5, 3 + 5);
  g_testFrameHook = nullptr;
  EXPECT_EQ(title, "Pick a file:");
  EXPECT_EQ(pendingBelow, kActionNone);
  EXPECT_EQ(KZgui.dialogs.Extent(0), 1);
  EXPECT_EQ(Get("f", "TEXT"), "x.txt");
}

TEST_F(GlKzguiInput, AModalLoopRunsUntilItsButtonIsClickedByTheFrameHook) {
  KZgui_add_button("ok", "OK", 60, 30);  // at (3, 3)
  int frames = 0;
  uint32_t drawn = 0;
  g_testFrameHook = [&] {
    // Each flip: the frame just drawn is readable, and what is pushed is seen next frame.
    if (frames == 1) drawn = Pixel(3 + 30, 3);
    if (frames == 2) Press(20, 20);
    if (frames == 3) Release(20, 20);
    ++frames;
  };
  while (KZgui_get("ok", "CLICKED") == 0 && frames < 50) {
    KZshow(0);
    showscreen();
  }
  EXPECT_EQ(frames, 5);  // the release was handled by the fifth frame's KZshow
  EXPECT_EQ(drawn, kNorm);
}

namespace {
// Events that arrive while a slow frame is drawn: the first widget's handler pushes them when
// the layout reaches it, so they come between the dialog's mouse read and the widgets' looks.
std::vector<std::function<void()>> g_whileDrawn;
void PushWhileDrawn(RtString, int, int, int) {
  std::vector<std::function<void()>> pending;
  pending.swap(g_whileDrawn);
  for (auto& push : pending) push();
}

// Where the events of a step are pushed: before the frame, or while it is drawn.
enum class At { Before, WhileDrawn };
struct Push {
  int frame;
  At at;
  std::function<void(int x, int y)> push;
};
void PressAt(int x, int y) {
  shelltest::PushMotion(x, y);
  shelltest::PushButton(true, SDL_BUTTON_LEFT, x, y);
}
void ReleaseAt(int x, int y) {
  shelltest::PushMotion(x, y);
  shelltest::PushButton(false, SDL_BUTTON_LEFT, x, y);
}
void MoveOnto(int x, int y) { shelltest::PushMotion(x, y); }
void QuickClick(int x, int y) {
  PressAt(x, y);
  ReleaseAt(x, y);
}

struct ClickCase {
  const char* name;
  std::vector<Push> pushes;
};
const ClickCase kClickCases[] = {
    {"press and release between two frames", {{1, At::Before, QuickClick}}},
    {"press and release while a frame is drawn", {{1, At::WhileDrawn, QuickClick}}},
    {"pressed before one frame, released before the next",
     {{1, At::Before, PressAt}, {2, At::Before, ReleaseAt}}},
    {"pressed and released while two frames are drawn",
     {{1, At::WhileDrawn, PressAt}, {2, At::WhileDrawn, ReleaseAt}}},
    {"pressed while drawn, released between frames",
     {{1, At::WhileDrawn, PressAt}, {2, At::Before, ReleaseAt}}},
    {"held over several frames", {{1, At::Before, PressAt}, {5, At::WhileDrawn, ReleaseAt}}},
    {"moved onto the widget just before a quick click while drawn",
     {{1, At::WhileDrawn, MoveOnto}, {2, At::WhileDrawn, QuickClick}}},
};

class GlKzguiSlowFrames : public GlKzguiInput {
 protected:
  static constexpr int kFrames = 8;

  void SetUp() override {
    GlKzguiInput::SetUp();
    g_whileDrawn.clear();
    KZgui.userHandler = PushWhileDrawn;
    KZgui_add_user_widget("u", "DIAL", 20, 20);
    // A list with a scroll bar and a slider, whose handlers look at the button within the frame.
    KZgui_add_list("l", "a|b|c|d|e|f|g|h|i|j|k|l|m|n|o|p|q|r|s|t", 60, 40);
    KZgui_add_button("b", "B", 50, 30);
    KZgui_add_slider("s", 0, 109, 0);  // t = (mx - 5) / 100
    KZgui_set("s", "STEP", "0.01");
  }
  void TearDown() override {
    g_whileDrawn.clear();
    GlKzguiInput::TearDown();
  }
  // kFrames frames, each 300 to 500 ms of the program's clock after the last (as a slow scene
  // draws them), with the pushes at their frames; afterFrame looks at each frame's result.
  static void RunPushes(const std::vector<Push>& pushes, int x, int y,
                        const std::function<void(int frame)>& afterFrame) {
    for (int frame = 1; frame <= kFrames; ++frame) {
      for (const Push& p : pushes) {
        if (p.frame != frame) continue;
        if (p.at == At::Before) p.push(x, y);
        else g_whileDrawn.push_back([p, x, y] { p.push(x, y); });
      }
      shelltest::FakeClock::Advance(300 + 50 * (frame % 5));
      Step();
      afterFrame(frame);
    }
  }
};
}  // namespace

// Every click on a button counts once at two to three frames per second, whenever its press
// and release come, with the pointer hidden at the start (read through the mouse device) and
// shown (read through the cursor and the buttons' key state).
TEST_F(GlKzguiSlowFrames, EveryClickCountsOnceWhenFramesComeSlowly) {
  for (const bool hidden : {true, false}) {
    MakeInput(hidden);
    Step(2);
    const int bx = W("b").XPOS + 10, by = W("b").YPOS + 10;
    for (const ClickCase& c : kClickCases) {
      SCOPED_TRACE(std::string(hidden ? "pointer hidden: " : "pointer shown: ") + c.name);
      MoveTo(280, 180);  // off every widget
      Step(2);
      int clicks = 0;
      RunPushes(c.pushes, bx, by, [&](int) { clicks += int(Number("b", "CLICKED")); });
      EXPECT_EQ(clicks, 1);
      EXPECT_EQ(Get("", "FOCUS"), "");
    }
  }
}

// A quick click on a slider sets the value under the pointer, and a quick click on a list item
// selects it, whether it comes between two frames or while one is drawn.
TEST_F(GlKzguiSlowFrames, QuickClicksOnSlidersAndListsTakeTheirValue) {
  struct Case {
    At at;
    int slider;  // x inside the slider
    const char* text;
    int line;  // the list line clicked
  } cases[] = {{At::Before, 55, "0.5", 1}, {At::WhileDrawn, 80, "0.75", 0},
               {At::Before, 30, "0.25", 1}, {At::WhileDrawn, 105, "1", 0}};
  for (const bool hidden : {true, false}) {
    MakeInput(hidden);
    Step(2);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(hidden ? "hidden " : "shown ") + c.text);
      MoveTo(280, 180);
      Step(2);
      RunPushes({{1, c.at, QuickClick}}, W("s").XPOS + c.slider, W("s").YPOS + 10, [](int) {});
      EXPECT_EQ(Get("s", "TEXT"), c.text);
      EXPECT_EQ(Get("", "FOCUS"), "");
      RunPushes({{1, c.at, QuickClick}}, W("l").XPOS + 10, W("l").YPOS + 16 * c.line + 4,
                [](int) {});
      EXPECT_EQ(Number("l", "SELECT"), c.line);
    }
  }
}

// Keys and typed text that come between frames or while one is drawn reach the focused field
// once each.
TEST_F(GlKzguiSlowFrames, KeysAndTypedTextReachTheFieldOnceEach) {
  KZgui_add_single_text("t", "", 100);
  MakeInput(true);
  Step(2);
  KZgui_set("", "FOCUS", "t");
  const std::vector<Push> pushes = {
      {1, At::Before, [](int, int) { shelltest::PushText("a"); }},
      {2, At::WhileDrawn, [](int, int) { shelltest::PushText("b"); }},
      {3, At::WhileDrawn, [](int, int) { shelltest::Tap(SDL_SCANCODE_LEFT); }},
      {5, At::Before, [](int, int) { shelltest::PushText("c"); }},
      {6, At::Before, [](int, int) { shelltest::Tap(SDL_SCANCODE_HOME); }},
      {7, At::WhileDrawn, [](int, int) { shelltest::PushText("d"); }},
  };
  RunPushes(pushes, 0, 0, [](int) {});
  EXPECT_EQ(Get("t", "TEXT"), "dacb");
}

// Clicks that come faster than the frames are each taken, one change of the button a frame: the
// press in one frame, the release in a later one, so every click reaches the widget it was made
// on, once, in the order they came. Two and three clicks on the button, the button and then the
// check box, a check box clicked twice (it ends where it began), between two frames and while
// one is drawn, with the pointer hidden at the start and shown.
TEST_F(GlKzguiSlowFrames, ClicksFasterThanTheFramesAreEachTakenInTheirOrder) {
  KZgui_add_checkbox("c", "C", 0, 0);
  struct Case {
    const char* name;
    At at;
    std::vector<std::string> clicks;  // the widgets clicked, in order
  };
  const Case cases[] = {
      {"two clicks on the button between frames", At::Before, {"b", "b"}},
      {"three clicks on the button between frames", At::Before, {"b", "b", "b"}},
      {"three clicks on the button while a frame is drawn", At::WhileDrawn, {"b", "b", "b"}},
      {"the button, then the check box", At::Before, {"b", "c"}},
      {"the check box, then the button, while drawn", At::WhileDrawn, {"c", "b"}},
      {"the check box twice", At::Before, {"c", "c"}},
      {"the check box twice while drawn", At::WhileDrawn, {"c", "c"}},
  };
  for (const bool hidden : {true, false}) {
    MakeInput(hidden);
    Step(2);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(hidden ? "pointer hidden: " : "pointer shown: ") + c.name);
      MoveTo(280, 180);  // off every widget
      Step(2);
      const double selectBefore = Number("c", "SELECT");
      std::vector<std::pair<int, int>> points;
      for (const std::string& id : c.clicks)
        points.push_back({W(id.c_str()).XPOS + 5, W(id.c_str()).YPOS + 5});
      std::vector<std::string> taken;
      std::vector<int> frames;
      RunPushes({{1, c.at,
                  [points](int, int) {
                    for (const auto& p : points) QuickClick(p.first, p.second);
                  }}},
                0, 0, [&](int frame) {
                  for (const char* id : {"b", "c"})
                    if (Number(id, "CLICKED") != 0) {
                      taken.push_back(id);
                      frames.push_back(frame);
                    }
                });
      EXPECT_EQ(taken, c.clicks);
      for (size_t i = 1; i < frames.size(); ++i)
        EXPECT_GE(frames[i], frames[i - 1] + 2) << "a press and a release take a frame each";
      const int onBox = int(std::count(c.clicks.begin(), c.clicks.end(), "c"));
      EXPECT_EQ(Number("c", "SELECT"), onBox % 2 ? 1 - selectBefore : selectBefore);
      EXPECT_EQ(Get("", "FOCUS"), "");
    }
  }
}

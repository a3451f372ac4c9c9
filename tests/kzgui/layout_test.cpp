// The row layout and the dialog display, driven frame by frame with the mouse pushed into the
// platform layer: rows, alignment and framed groups, tool tips, the title bar drag, the resize
// grip, the dialog's own scroll bar, the stack of dialogs with its veil, bindings and popping.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kzgui/layout.h"
#include "kzgui/properties.h"
#include "kzgui/widgets.h"
#include "shell/input_devices.h"
#include "tests/kzgui/kzgui_fixture.h"

using kzguitest::kBright;
using kzguitest::kHoverNorm;
using kzguitest::kInk;
using kzguitest::kNorm;

namespace {

struct Pos {
  int x, y;
  bool operator==(const Pos& o) const { return x == o.x && y == o.y; }
};

std::ostream& operator<<(std::ostream& os, const Pos& p) {
  return os << "(" << p.x << ", " << p.y << ")";
}

class GlKzguiLayout : public kzguitest::GlKzguiFrames {
 protected:
  static Pos PosOf(const char* id) { return {int(Number(id, "XPOS")), int(Number(id, "YPOS"))}; }
  // A 40 x 20 box that keeps its height (a label fits its height to its text when drawn).
  static void Box(const char* id) { KZgui_add_button(id, "", 40, 20); }
};

}  // namespace

TEST_F(GlKzguiLayout, RowsFillFromTheLeftAndWrapAtTheContentWidth) {
  // An untitled dialog 256 wide: content from (3, 3), rows 250 wide, a gap of 2.
  struct Item {
    const char* id;
    int width, height;
    int align;  // -1 left, 0 centred, 1 right; a spacer when id is null
    int x, y;
  };
  struct Case {
    const char* name;
    std::vector<Item> items;
  } cases[] = {
      {"the third of three 100s wraps below the taller of the first two",
       {{"a", 100, 20, -1, 3, 3}, {"b", 100, 30, -1, 105, 3}, {"c", 100, 20, -1, 3, 35}}},
      {"a row-wide spacer ends the row and sets the next row's least height",
       {{"a", 100, 20, -1, 3, 3},
        {nullptr, 10000, 40, -1, 0, 0},
        {"b", 100, 20, -1, 3, 25},
        {"c", 100, 20, -1, 105, 25},
        {nullptr, 10000, 0, -1, 0, 0},
        {"d", 100, 20, -1, 3, 67}}},
      {"a row-wide widget at the top starts 2 below the content top",
       {{"a", 10000, 20, -1, 3, 5}, {"b", 50, 20, -1, 3, 27}}},
      {"centred and right-aligned in the room left in the row",
       {{"a", 50, 20, 0, 103, 3}, {"b", 50, 20, 1, 203, 3}, {"c", 50, 20, 0, 103, 25}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KZgui = KZguiGlobals{};
    KZgui_push_dialog(0, 0, 256, 200, 0);
    for (const Item& i : c.items) {
      if (!i.id) {
        KZgui_add_spacer(i.width, i.height);
        continue;
      }
      KZgui_add_widget(i.id, "", i.width, i.height);
      KZgui_set(i.id, "ALIGN", RtString(i.align));
    }
    Step();
    for (const Item& i : c.items) {
      if (!i.id) continue;
      EXPECT_EQ(PosOf(i.id), (Pos{i.x, i.y})) << i.id;
    }
  }
}

TEST_F(GlKzguiLayout, FramedGroupsAreLaidOutAsBlocks) {
  KZgui_push_dialog(0, 0, 256, 200, 0);
  // A full-width frame without caption shrinks to its members after its first layout.
  KZgui_add_frame("f", "", 0);
  Box("a");
  Box("b");
  KZgui_add_frame_end();
  Box("c");
  Step();
  EXPECT_EQ(Number("f", "WIDTH"), 40 + 2 + 40 + 2 + 2);
  EXPECT_EQ(Number("f", "HEIGHT"), 20 + 2);
  EXPECT_EQ(PosOf("a"), (Pos{3, 5}));  // the 10000-wide frame broke the row at first
  Step();
  EXPECT_EQ(PosOf("f"), (Pos{3, 3}));
  EXPECT_EQ(PosOf("a"), (Pos{3, 3}));
  EXPECT_EQ(PosOf("b"), (Pos{45, 3}));
  EXPECT_EQ(PosOf("c"), (Pos{91, 3}));

  // A captioned group: its members 4 in and a caption line below the top; what follows starts
  // 4 further right as well.
  KZgui = KZguiGlobals{};
  KZgui_push_dialog(0, 0, 256, 200, 0);
  KZgui_add_frame("g", "Grp", 200);
  Box("a");
  Box("b");
  KZgui_add_frame_end();
  Box("c");
  Step();
  EXPECT_EQ(PosOf("a"), (Pos{7, 27}));
  EXPECT_EQ(PosOf("b"), (Pos{49, 27}));
  EXPECT_EQ(PosOf("g"), (Pos{7, 3}));
  EXPECT_EQ(PosOf("c"), (Pos{209, 3}));
  EXPECT_EQ(Number("g", "HEIGHT"), 24 + 20 + 8);
  // The border (its left line in COL_NORM) and the caption's ink over its background.
  EXPECT_EQ(Pixel(3, 40), kNorm);
  EXPECT_EQ(Pixel(3 + 8 + 2, 3 + 6), kInk);
  EXPECT_EQ(Pixel(3 + 1, 3 + 6), kBright);

  // A hidden frame is skipped alone: its members join the enclosing rows.
  KZgui_set("g", "HIDE", "1");
  Step();
  EXPECT_EQ(PosOf("a"), (Pos{3, 3}));
  EXPECT_EQ(PosOf("c"), (Pos{87, 3}));
}

TEST_F(GlKzguiLayout, AFrameWithoutItsUnframeEndsWithTheList) {
  KZgui_push_dialog(0, 0, 256, 200, 0);
  KZgui_add_frame("f", "", 0);
  Box("a");
  Box("b");
  Step(2);
  // The members are laid out once, inside the group, not again behind the frame.
  EXPECT_EQ(PosOf("a"), (Pos{3, 3}));
  EXPECT_EQ(PosOf("b"), (Pos{45, 3}));
  EXPECT_EQ(Number("f", "WIDTH"), 86);
  // A nested open frame inside an open frame ends with the list too.
  KZgui_add_frame("g", "", 0);
  Box("d");
  Step(3);
  EXPECT_EQ(PosOf("d"), (Pos{3, 25}));
  EXPECT_EQ(Number("g", "WIDTH"), 44);
}

TEST_F(GlKzguiLayout, ToolTipsShowAfterTheMouseRestsAndCentreEachLine) {
  KZgui_push_dialog(0, 0, 300, 200, 0);
  KZgui_add_spacer(10000, 80);
  KZgui_add_spacer(10000, 0);
  KZgui_add_button("b", "x", 60, 20);
  KZgui_set("b", "TIPTEXT", "abc\n\nd");
  MoveTo(20, 95);
  Step(20);  // resting 333 ms: no tip yet
  EXPECT_EQ(PosOf("b"), (Pos{3, 87}));
  EXPECT_NE(Pixel(25, 44), kInk);
  Step(14);  // more than 500 ms
  // The box over the button (23, 37, 20 x 34); "abc" at its left, "d" centred below.
  EXPECT_EQ(Pixel(25, 44), kInk);
  EXPECT_EQ(Pixel(31, 60), kInk);
  EXPECT_NE(Pixel(25, 60), kInk);
  EXPECT_EQ(Pixel(23, 40), kNorm);  // its outline
  // A move of 4 pixels keeps it; one of 5 starts the rest again.
  MoveTo(24, 99);
  Step();
  EXPECT_EQ(Pixel(25, 44), kInk);
  MoveTo(29, 99);
  Step();
  EXPECT_NE(Pixel(25, 44), kInk);
}

TEST_F(GlKzguiLayout, ADialogIsDraggedByItsTitleBarAndStopsAtTheScreenEdge) {
  KZgui_push_dialog(100, 100, 200, 100, 0);
  KZgui_set("", "MOVEABLE", "1");
  KZgui_set("", "TEXT", "T");
  KZgui_add_widget("w", "", 40, 20);
  Step();
  // Title bar 16 + 4 high; the content starts 3 below it.
  EXPECT_EQ(PosOf("w"), (Pos{103, 123}));
  EXPECT_EQ(Pixel(150, 100), kNorm);  // the outline's top line

  Press(150, 105);
  Step();
  EXPECT_EQ(Number("", "MOVING"), 1);
  MoveTo(170, 125);
  Step();
  EXPECT_EQ(Number("", "XPOS"), 120);
  EXPECT_EQ(Number("", "YPOS"), 120);
  MoveTo(20, 5);  // the drag goes on wherever the mouse goes, but not past the edge
  Step();
  EXPECT_EQ(Number("", "XPOS"), 0);
  EXPECT_EQ(Number("", "YPOS"), 0);
  Release(20, 5);
  Step();
  EXPECT_EQ(Number("", "MOVING"), 0);
  EXPECT_EQ(PosOf("w"), (Pos{3, 23}));

  // With a text field in focus the press takes the focus first and moves from the next frame.
  KZgui_set("", "FOCUS", "w");
  Press(50, 5);
  Step();
  EXPECT_EQ(Get("", "FOCUS"), "");
  EXPECT_EQ(Number("", "MOVING"), 0);
  MoveTo(60, 5);
  Step();
  EXPECT_EQ(Number("", "XPOS"), 10);
  Release(60, 5);
  Step();
}

// At four frames a second a drag that is over between two frames, and a drag whose last move
// comes just before its release, end where the mouse was released: the title bar moves the
// dialog, the grip resizes it and the knob follows the whole way. The move is taken with the
// button still down, the release by the frame after it.
TEST_F(GlKzguiLayout, AQuickDragEndsWhereItWasReleased) {
  struct Case {
    const char* what;
    void (*make)();
    int x0, y0, x1, y1;
    const char* id[2];
    const char* property[2];
    double value[2];
  } cases[] = {
      {"title bar", [] { KZgui_set("", "MOVEABLE", "1"); KZgui_set("", "TEXT", "T"); },
       150, 105, 250, 145, {"", ""}, {"XPOS", "YPOS"}, {200, 140}},
      {"grip", [] { KZgui_set("", "SCALEABLE", "1"); },
       290, 190, 190, 250, {"", ""}, {"WIDTH", "HEIGHT"}, {100, 160}},
      {"slider", [] { KZgui_add_slider("s", 0, 109, 0); },  // at (103, 103): t = (mx - 5) / 100
       108, 113, 188, 113, {"s", ""}, {"TEXT", "XPOS"}, {0.8, 100}},
  };
  auto frame = [] {
    shelltest::FakeClock::Advance(250);
    Step();
  };
  for (const Case& c : cases) {
    for (const bool slow : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (slow ? ", slow with a quick end" : ", within a frame"));
      KZgui_push_dialog(100, 100, 200, 100, 0);
      c.make();
      Step();
      Press(c.x0, c.y0);
      if (slow) {
        frame();
        for (int i = 1; i < 8; ++i) {
          MoveTo(c.x0 + (c.x1 - c.x0) * i / 8, c.y0 + (c.y1 - c.y0) * i / 8);
          frame();
        }
      } else {
        for (int i = 1; i < 8; ++i) {
          shelltest::FakeClock::Advance(15);
          MoveTo(c.x0 + (c.x1 - c.x0) * i / 8, c.y0 + (c.y1 - c.y0) * i / 8);
        }
      }
      MoveTo(c.x1, c.y1);
      Release(c.x1, c.y1);
      for (int i = 0; i < 4; ++i) frame();
      for (int k = 0; k < 2; ++k) EXPECT_EQ(Number(c.id[k], c.property[k]), c.value[k]) << k;
      EXPECT_EQ(Number("", "MOVING"), 0);
      EXPECT_EQ(Number("", "SCALEING"), 0);
      EXPECT_EQ(Get("", "FOCUS"), "");
      KZgui_pop_dialog();
    }
  }
}

TEST_F(GlKzguiLayout, ASliderDragThatCrossesTheTitleBarMovesTheDialog) {
  KZgui_push_dialog(100, 100, 200, 100, 0);
  KZgui_set("", "MOVEABLE", "1");
  KZgui_add_slider("s", 0, 109, 0);  // at (103, 123)
  Step();
  Press(110, 130);
  Step();
  EXPECT_EQ(Get("", "FOCUS"), "s");
  MoveTo(110, 110);  // into the title bar: the drag loses the focus there
  Step();
  EXPECT_EQ(Get("", "FOCUS"), "");
  EXPECT_EQ(Number("", "MOVING"), 0);
  MoveTo(110, 105);  // and the button, still down, drags the dialog
  Step();
  EXPECT_EQ(Number("", "MOVING"), 1);
  EXPECT_EQ(Number("", "YPOS"), 95);
  Release(110, 105);
  Step();
  EXPECT_EQ(Number("", "MOVING"), 0);
}

TEST_F(GlKzguiLayout, TheGripResizesAndNeverBelowZero) {
  KZgui_push_dialog(100, 100, 200, 100, 0);
  KZgui_set("", "SCALEABLE", "1");
  Step();
  // The grip square ends 4 inside the lower right corner (G = 20).
  Press(290, 190);
  Step();
  MoveTo(330, 220);
  Step();
  EXPECT_EQ(Number("", "SCALEING"), 1);
  EXPECT_EQ(Number("", "WIDTH"), 240);
  EXPECT_EQ(Number("", "HEIGHT"), 130);
  MoveTo(0, 0);
  Step();
  EXPECT_EQ(Number("", "WIDTH"), 0);
  EXPECT_EQ(Number("", "HEIGHT"), 0);
  Release(0, 0);
  Step();
  EXPECT_EQ(Number("", "SCALEING"), 0);
}

TEST_F(GlKzguiLayout, ContentTallerThanTheDialogScrollsByItsRange) {
  // Ten rows of 40 in a dialog 200 high: content height 420, range 420 - 200 - 6 + 24.
  KZgui_push_dialog(0, 0, 300, 200, 0);
  for (int i = 0; i < 10; ++i) KZgui_add_button(RtString("w") + i, "", 250, 40);
  Step();
  EXPECT_EQ(PosOf("w9"), (Pos{3, 381}));
  Step();
  EXPECT_EQ(ActiveDialog().own.scrollRange, 238);
  // The bar lies at the content's right edge; dragging it sets FOCUS "SB" + "" (the dialog).
  Press(285, 3 + 96);
  Step();
  EXPECT_EQ(Get("", "FOCUS"), "SB");
  EXPECT_EQ(ActiveDialog().own.SCROLL, 96 * 238 / 192);
  MoveTo(285, 3 + 300);
  Step();
  EXPECT_EQ(ActiveDialog().own.SCROLL, 238);
  Release(285, 3 + 300);
  Step();
  EXPECT_EQ(Get("", "FOCUS"), "");
  // The last row sits 143 down; rows above the content top read the top as YPOS, also one
  // that is cut in half.
  EXPECT_EQ(PosOf("w9"), (Pos{3, 381 - 238}));
  EXPECT_EQ(PosOf("w5"), (Pos{3, 3}));  // its top lies at -25, its lower part is seen
  EXPECT_EQ(PosOf("w6"), (Pos{3, 17}));
}

TEST_F(GlKzguiLayout, OnlyTheTopDialogTakesInputAndTheOnesBelowAreVeiled) {
  KZgui_push_dialog(0, 0, 200, 100, 0);
  KZgui_add_button("low", "L", 60, 30);
  KZgui_push_dialog(300, 0, 200, 100, 0);
  KZgui_add_button("high", "H", 60, 30);
  Step();
  const uint32_t veiled = Pixel(150, 50);
  EXPECT_NEAR(int(veiled & 0xFF), 0x80, 2);
  EXPECT_EQ(Pixel(450, 50), kBright);
  // A click on the lower dialog's button reaches nothing.
  Click(10, 10);
  EXPECT_EQ(KZgui.dialogs.At(0).widgets.At(0).CLICKED, 0);
  Click(310, 10);
  EXPECT_EQ(Number("high", "CLICKED"), 1);
  EXPECT_EQ(KZgui_overlaps_dialog(490, 90, 20, 20), 1);
  EXPECT_EQ(KZgui_overlaps_dialog(150, 50, 10, 10), 0);
  // KZshow(1) draws the top dialog alone.
  gfxtest::ClearBack(0x123456);
  KZshow(1);
  EXPECT_EQ(Pixel(150, 50), 0x123456u);
  EXPECT_EQ(Pixel(450, 50), kBright);
}

TEST_F(GlKzguiLayout, BindingsCarryAValueAlongAChainInOneFrame) {
  KZgui_push_dialog(0, 0, 300, 200, 0);
  KZgui_add_widget("a", "x", 40, 20);
  KZgui_add_widget("b", "", 40, 20);
  KZgui_add_widget("c", "", 40, 20);
  KZgui_add_binding("a", "TEXT", "b", "TEXT");
  KZgui_add_binding("b", "TEXT", "c", "TEXT");
  KZgui_add_binding("a", "XPOS", "", "TEXT");
  Step();
  EXPECT_EQ(Get("c", "TEXT"), "x");
  EXPECT_EQ(Get("", "TEXT"), "3");
  // Bindings of a dialog below the top one rest.
  KZgui_push_dialog(0, 300, 100, 100, 0);
  KZgui.dialogs.At(0).widgets.At(0).TEXT = "y";
  Step();
  EXPECT_EQ(KZgui.dialogs.At(0).widgets.At(2).TEXT.str(), "x");
}

namespace {
std::vector<std::string> g_events;
double Record(RtString id, RtString event, RtString& data) {
  g_events.push_back(id.str() + " " + event.str() + " [" + data.str() + "]");
  data += id;
  return 0;
}
}  // namespace

TEST_F(GlKzguiLayout, PoppingSendsDestroyWithOneDataTextAndRefreshesTheDialogBelow) {
  KZgui_push_dialog(0, 0, 300, 200, 0);
  KZgui_add_button("b", "B", 60, 30);
  KZgui_push_dialog(0, 0, 300, 200, 0);
  KZgui_add_callback_widget("q", "DIAL", Record, 20, 20);
  KZgui_add_callback_widget("p", "DIAL", Record, 20, 20);
  KZgui_add_widget("plain", "", 20, 20);
  g_events.clear();
  KZgui.dialogs.At(0).widgets.At(0).CLICKED = 1;
  KZgui.dialogs.At(0).widgets.At(0).HOVER = 1;
  KZgui_pop_dialog();
  EXPECT_EQ(g_events, (std::vector<std::string>{"p DESTROY []", "q DESTROY [p]"}));
  ASSERT_EQ(KZgui.dialogs.Extent(0), 1);
  EXPECT_EQ(Number("b", "CLICKED"), 0);
  EXPECT_EQ(Number("b", "HOVER"), 0);
  KZgui_pop_dialog();
  EXPECT_EQ(KZgui.dialogs.Extent(0), 0);
  KZgui_pop_dialog();  // nothing on an empty stack
  EXPECT_EQ(KZshow(0), 0);
  EXPECT_EQ(KZgui_overlaps_dialog(0, 0, 10, 10), 0);
  EXPECT_EQ(Ends(), 0);
}

TEST_F(GlKzguiLayout, RefreshPlacesTheDialogWithinTheScreen) {
  KZgui_push_dialog(0, 0, 100, 100, 0);
  kzgui_refresh_dialog(20, 30, 1000, 200);
  EXPECT_EQ(Number("", "XPOS"), 20);
  EXPECT_EQ(Number("", "YPOS"), 30);
  EXPECT_EQ(Number("", "WIDTH"), 640);
  EXPECT_EQ(Number("", "HEIGHT"), 200);
  kzgui_refresh_dialog(1, 1, 0, 50);
  EXPECT_EQ(Number("", "XPOS"), 20);
}

TEST_F(GlKzguiLayout, KZshowShowsAHiddenMousePointerAndClicksStillArrive) {
  // As the speed test starts: the pointer hidden, the mouse read through its device.
  MakeInput(true);
  ASSERT_EQ(InputDevicesPointer->pointerShown, 0);
  KZshow(0);  // an empty stack draws nothing and leaves the pointer alone
  EXPECT_EQ(InputDevicesPointer->pointerShown, 0);
  KZgui_push_dialog(0, 0, 300, 200, 0);
  KZgui_add_button("b", "B", 60, 30);
  Step();
  EXPECT_EQ(InputDevicesPointer->pointerShown, 1);
  Click(20, 20);
  EXPECT_EQ(Number("b", "CLICKED"), 1);
  EXPECT_EQ(Number("b", "HOVER"), 1);
}

namespace {
// A callback that, when first drawn, opens a dialog and fills both dialogs with widgets, so
// that the stack and the widget arrays move while the layout is running.
bool g_grown = false;
double GrowWhileDrawn(RtString, RtString event, RtString&) {
  if (!(event == "DRAW") || g_grown) return 0;
  g_grown = true;
  for (int i = 0; i < 40; ++i) KZgui_set(RtString("a") + i, "TEXT", "x");
  KZgui_push_dialog(400, 300, 100, 100, 0);
  for (int i = 0; i < 40; ++i) KZgui_add_widget(RtString("n") + i, "", 20, 20);
  return 0;
}
}  // namespace

TEST_F(GlKzguiLayout, ACallbackMayGrowTheStackWhileTheLayoutRuns) {
  g_grown = false;
  KZgui_push_dialog(0, 0, 300, 200, 0);
  KZgui_add_callback_widget("cb", "DIAL", GrowWhileDrawn, 40, 20);
  KZgui_add_button("z", "Z", 40, 20);
  Step();
  ASSERT_EQ(KZgui.dialogs.Extent(0), 2);
  GuiDialog& first = KZgui.dialogs.At(0);
  const GuiWidget& z = first.widgets.At(KZgui_find_widget(first, "z", 0));
  EXPECT_EQ(z.XPOS, 45);  // laid out behind the callback widget after the growth
  EXPECT_EQ(first.widgets.Extent(0), 42);
  Step();
  EXPECT_EQ(Number("n39", "XPOS"), 400 + 3 + 3 * 22);  // four to a row
}

TEST_F(GlKzguiLayout, SizesAndPositionsFarOffTheScreenAreLaidOutWithoutOverflow) {
  KZgui_push_dialog(0, 0, 300, 200, 0);
  KZgui_set("", "MOVEABLE", "1");
  KZgui_set("", "SCALEABLE", "1");
  KZgui_add_frame("f", "Far", 0);
  KZgui_add_button("b", "B", 40, 20);
  KZgui_add_list("l", "a|b", 40, 0);
  KZgui_add_frame_end();
  KZgui_add_text("t", "x", 40, 40);
  const char* extremes[] = {"2147483647", "-2147483648"};
  for (const char* big : extremes) {
    SCOPED_TRACE(big);
    for (const char* id : {"f", "b", "l", "t"}) {
      KZgui_set(id, "WIDTH", big);
      KZgui_set(id, "HEIGHT", big);
    }
    KZgui_set("l", "COUNT", big);
    KZgui_set("", "HEIGHT", big);
    Press(20, 5);
    Step();
    MoveTo(600, 400);
    Step();
    Release(600, 400);
    Step();
    KZgui_set("", "XPOS", big);
    KZgui_set("", "WIDTH", big);
    Step();
  }
  EXPECT_EQ(Ends(), 0);
}

namespace {
// What a callback or user handler does to its own dialog when it is clicked or drawn.
enum class Act { kNothing, kPop, kRebuild, kReplace };
Act g_onClick = Act::kNothing, g_onDraw = Act::kNothing;

void ActOnDialog(Act& act) {
  const Act a = act;
  act = Act::kNothing;  // once
  switch (a) {
    case Act::kNothing: break;
    case Act::kPop: KZgui_pop_dialog(); break;
    case Act::kRebuild:  // fewer widgets than the pass had reached
      KZgui_init();
      KZgui_add_widget("n0", "", 40, 20);
      break;
    case Act::kReplace:
      KZgui_pop_dialog();
      KZgui_push_dialog(0, 0, 300, 200, 0);
      KZgui_add_widget("r0", "", 40, 20);
      break;
  }
}
double ActingCallback(RtString, RtString event, RtString&) {
  if (event == "CLICKED") ActOnDialog(g_onClick);
  if (event == "DRAW") ActOnDialog(g_onDraw);
  return 0;
}
void ActingHandler(RtString, int, int, int click) {
  if (click == 1) ActOnDialog(g_onClick);
}
}  // namespace

TEST_F(GlKzguiLayout, ACallbackThatClosesOrRebuildsItsDialogEndsThePassAndTheNextFrameDrawsIt) {
  struct Case {
    const char* name;
    Act onClick, onDraw;
    bool inFrame;      // the acting widget inside a framed group
    bool userHandler;  // a user type without callback, handled by the program's handler
    int dialogs;       // on the stack afterwards
    const char* laidOut;  // a widget of the active dialog that the next frame places at (3, 3)
  };
  const Case cases[] = {
      {"a Close button pops", Act::kPop, Act::kNothing, false, false, 1, "base"},
      {"a Close button inside a group pops", Act::kPop, Act::kNothing, true, false, 1, "base"},
      {"a drawn callback pops", Act::kNothing, Act::kPop, false, false, 1, "base"},
      {"a drawn callback inside a group pops", Act::kNothing, Act::kPop, true, false, 1, "base"},
      {"a click rebuilds the dialog", Act::kRebuild, Act::kNothing, false, false, 2, "n0"},
      {"a click inside a group rebuilds", Act::kRebuild, Act::kNothing, true, false, 2, "n0"},
      {"a click replaces the dialog", Act::kReplace, Act::kNothing, false, false, 2, "r0"},
      {"the program's user handler pops", Act::kPop, Act::kNothing, false, true, 1, "base"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KZgui = KZguiGlobals{};
    g_onClick = g_onDraw = Act::kNothing;
    KZgui_push_dialog(0, 0, 300, 200, 0);
    Box("base");
    KZgui_push_dialog(0, 0, 300, 200, 0);
    // The acting widget is the second of its row, at (45, 3) (the group has no border).
    Box("a");
    if (c.inFrame) KZgui_add_frame("f", "", 200);
    if (c.userHandler) {
      KZgui_add_user_widget("act", "DIAL", 40, 20);
      KZgui.userHandler = ActingHandler;
    } else {
      KZgui_add_callback_widget("act", "DIAL", ActingCallback, 40, 20);
    }
    for (int i = 0; i < 4; ++i) Box((std::string("z") + char('0' + i)).c_str());
    if (c.inFrame) KZgui_add_frame_end();
    Step();
    g_onClick = c.onClick;
    g_onDraw = c.onDraw;
    if (c.onClick != Act::kNothing) Click(45 + 10, 3 + 10);
    else Step();
    EXPECT_EQ(g_onClick, Act::kNothing);
    EXPECT_EQ(g_onDraw, Act::kNothing);
    EXPECT_EQ(KZgui.dialogs.Extent(0), c.dialogs);
    Step();
    EXPECT_EQ(PosOf(c.laidOut), (Pos{3, 3}));
    EXPECT_EQ(Ends(), 0);
  }
  KZgui.userHandler = nullptr;

  // The last dialog popped by its own drawing: the frame ends with an empty stack.
  KZgui = KZguiGlobals{};
  KZgui_push_dialog(0, 0, 300, 200, 0);
  KZgui_add_callback_widget("act", "DIAL", ActingCallback, 40, 20);
  Box("z");
  g_onDraw = Act::kPop;
  Step();
  EXPECT_EQ(KZgui.dialogs.Extent(0), 0);
  EXPECT_EQ(Ends(), 0);
}

namespace {
// DESTROY events as "dialog widget", and what the first one does.
std::vector<std::string> g_destroyed;
enum class OnDestroy { kNothing, kPush, kPop } g_onDestroy = OnDestroy::kNothing;
double RecordOther(RtString id, RtString event, RtString&) {
  if (event == "DESTROY") g_destroyed.push_back("other " + id.str());
  return 0;
}
double RecordPopped(RtString id, RtString event, RtString&) {
  if (!(event == "DESTROY")) return 0;
  g_destroyed.push_back("popped " + id.str());
  const OnDestroy act = g_onDestroy;
  g_onDestroy = OnDestroy::kNothing;
  if (act == OnDestroy::kPush) {
    // A dialog of its own, with widgets of the same ids as the one being popped.
    KZgui_push_dialog(0, 0, 300, 200, 0);
    KZgui_add_callback_widget("b", "DIAL", RecordOther, 20, 20);
    KZgui_add_callback_widget("c", "DIAL", RecordOther, 20, 20);
  } else if (act == OnDestroy::kPop) {
    KZgui_pop_dialog();  // the dialog that is being popped: it goes once
  }
  return 0;
}
}  // namespace

TEST_F(GlKzguiLayout, DestroyGoesToEveryWidgetOfThePoppedDialogWhatItsCallbacksPushOrPop) {
  const std::vector<std::string> all = {"popped a", "popped b", "popped c"};
  for (const OnDestroy act : {OnDestroy::kNothing, OnDestroy::kPush, OnDestroy::kPop}) {
    SCOPED_TRACE(int(act));
    KZgui = KZguiGlobals{};
    KZgui_push_dialog(0, 0, 300, 200, 0);
    Box("base");
    KZgui_push_dialog(0, 0, 300, 200, 0);
    for (const char* id : {"c", "a", "b"})
      KZgui_add_callback_widget(id, "DIAL", RecordPopped, 20, 20);
    g_destroyed.clear();
    g_onDestroy = act;
    KZgui_pop_dialog();
    EXPECT_EQ(g_destroyed, all);
    // The dialog pushed meanwhile stays, above the one below.
    ASSERT_EQ(KZgui.dialogs.Extent(0), act == OnDestroy::kPush ? 2 : 1);
    EXPECT_GE(KZgui_find_widget(KZgui.dialogs.At(0), "base", 0), 0);
    g_destroyed.clear();
    KZgui_pop_dialog();
    const std::vector<std::string> pushed = {"other b", "other c"};
    EXPECT_EQ(g_destroyed, act == OnDestroy::kPush ? pushed : std::vector<std::string>{});
    EXPECT_EQ(Ends(), 0);
  }
}

TEST_F(GlKzguiLayout, FramesNestedTenThousandDeepAreLaidOutLikeAnyGroup) {
  // Full-width frames without caption (as KZgui_add_frame makes them), one in the other,
  // around one box. The records are written directly, ids in creation order: 20,000 widgets
  // added one by one would take most of the test's time growing their array.
  constexpr int kDepth = 10000;
  auto frame = [](int depth) { return std::to_string(100000 + depth); };
  auto width = [&](int depth) { return Number(frame(depth).c_str(), "WIDTH"); };
  auto height = [&](int depth) { return Number(frame(depth).c_str(), "HEIGHT"); };
  KZgui_push_dialog(0, 0, 300, 200, 0);
  GuiDialog& d = ActiveDialog();
  const int n = 2 * kDepth + 2;
  d.widgets.Allocate(n, 0, 0, 0);
  d.order.Allocate(n, 0, 0, 0);
  for (int k = 0; k < n; ++k) {
    GuiWidget& w = d.widgets.At(k);
    if (k < kDepth) {
      w.id = frame(k).c_str();
      w.TYPE = "FRAME";
      w.WIDTH = 10000;
      w.HEIGHT = 100;
    } else if (k == kDepth) {
      w.id = "150000";
      w.TYPE = "BUTTON";
      w.WIDTH = 40;
      w.HEIGHT = 20;
    } else if (k < n - 1) {
      w.id = std::to_string(200000 + k).c_str();
      w.TYPE = "UNFRAME";
    } else {
      w.id = "300000";
      w.TYPE = "BUTTON";
      w.WIDTH = 40;
      w.HEIGHT = 20;
    }
    d.order.At(k).id = w.id;
    d.order.At(k).index = k;
  }
  Step();
  // The outermost frame breaks the row. Each group holds one member and grows by the gap and
  // its insets around it, up to the row width of 294 that the clipped member takes; a group
  // takes the height that its inner frame had when the frame began (100 from the constructor).
  EXPECT_EQ(PosOf("150000"), (Pos{3, 5}));
  EXPECT_EQ(width(kDepth - 1), 40 + 2 + 2);
  EXPECT_EQ(height(kDepth - 1), 20 + 2);
  EXPECT_EQ(width(kDepth - 2), 40 + 2 + 2 + 2 + 2);
  EXPECT_EQ(height(kDepth - 2), 100 + 2);
  EXPECT_EQ(width(0), 294 + 2 + 2);
  EXPECT_EQ(height(0), 100 + 2);
  EXPECT_EQ(PosOf("300000"), (Pos{3, 5 + 100 + 2}));
  // From the next frame on the frames are no longer full-width, so without insets, and each
  // takes the inner heights one level further out.
  Step();
  EXPECT_EQ(height(kDepth - 1), 20);
  EXPECT_EQ(height(kDepth - 2), 22);
  EXPECT_EQ(height(kDepth - 3), 102);
  EXPECT_EQ(Ends(), 0);
}

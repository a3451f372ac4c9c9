// Widget drawing on the offscreen driver, read back pixel by pixel: the look's primitives, the
// draw routine of every widget type, captions, the text layout, the busy animation, and the GL
// state every widget leaves behind.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gfx2d/fonts.h"
#include "gfx2d/primitives.h"
#include "gfx2d/render_state.h"
#include "gfx2d/sprite_draw.h"
#include "gfx2d/sprite_readback.h"
#include "gfx2d/sprite_store.h"
#include "kzgui/drawing.h"
#include "kzgui/properties.h"
#include "kzgui/widgets.h"
#include "shell/frame.h"
#include "shell/settings.h"
#include "tests/kzgui/kzgui_fixture.h"
#include "tests/shell/fake_clock.h"

using kzguitest::kBack;
using kzguitest::kBright;
using kzguitest::kHoverBright;
using kzguitest::kHoverNorm;
using kzguitest::kInk;
using kzguitest::kNorm;
using Points = std::vector<std::pair<int, int>>;

namespace {

constexpr uint32_t kRed = 0x0000FF, kBlue = 0xFF0000;

class GlKzguiDrawing : public kzguitest::GlKzguiTest {
 protected:
  void SetUp() override {
    GlKzguiTest::SetUp();
    PushDialog();
  }
  // Every pixel of the rectangle x0..x0+w-1, y0..y0+h-1 with its colour, as points.
  static Points Rect(int x0, int y0, int w, int h) {
    Points out;
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0; x < x0 + w; ++x) out.emplace_back(x, y);
    return out;
  }
  static Points Concat(Points a, const Points& b) {
    a.insert(a.end(), b.begin(), b.end());
    std::sort(a.begin(), a.end(), [](auto& p, auto& q) {
      return p.second != q.second ? p.second < q.second : p.first < q.first;
    });
    return a;
  }
  // The test font's ink of a text of n glyphs printed with kerning at (x, y).
  static Points Ink(int x, int y, int n) {
    Points out;
    for (int i = 0; i < n; ++i)
      out = Concat(out, Rect(x + 6 * i, y + kzguitest::kInkTop, 5, 8));
    return out;
  }
  static bool Greenish(uint32_t p) {
    const int r = p & 0xFF, g = (p >> 8) & 0xFF, b = (p >> 16) & 0xFF;
    return g > r + 0x40 && g > b + 0x40;
  }
  static int Channel(uint32_t p, int shift) { return int((p >> shift) & 0xFF); }
  void Redraw(const char* id, int x, int y) {
    gfxtest::ClearBack(kBack);
    Draw(id, x, y);
  }
};

}  // namespace

TEST_F(GlKzguiDrawing, OutlinesLeaveTheirCornersOutAndBoxesSplitAt35Percent) {
  kzgui_draw_outline(10, 10, 6, 4, kRed);
  for (int y = 9; y <= 14; ++y)
    for (int x = 9; x <= 16; ++x) {
      const bool line = ((y == 10 || y == 13) && x >= 11 && x <= 14) ||
                        ((x == 10 || x == 15) && y >= 11 && y <= 12);
      ASSERT_EQ(Pixel(x, y), line ? kRed : kBack) << x << "," << y;
    }

  // The first box asks the platform whether glDrawRangeElements is there.
  EXPECT_EQ(KZgui.drawRangeElements, -1);
  kzgui_draw_gradient_box(kRed, kBlue, 100, 10, 40, 20);
  EXPECT_EQ(KZgui.drawRangeElements, 1);
  EXPECT_GT(Channel(Pixel(120, 10), 0), 0xE0);  // red at the top edge
  for (int y = 17; y < 30; ++y) EXPECT_EQ(Pixel(120, y), kBlue) << y;
  EXPECT_EQ(Pixel(120, 30), kBack);

  for (int answer : {0, 1}) {
    KZgui.drawRangeElements = answer;
    gfxtest::ClearBack(kBack);
    kzgui_draw_gradient_box(kRed, kRed, 30, 10, 8, 5);
    EXPECT_EQ(PixelsOf(kRed, 25, 5, 20, 15), Rect(30, 10, 8, 5)) << answer;
  }
  // Without the answer: plain bands, one above the other or side by side.
  gfxtest::ClearBack(kBack);
  KZgui.drawRangeElements = 0;
  kzgui_draw_gradient_box(kRed, kBlue, 50, 10, 20, 10);
  EXPECT_EQ(PixelsOf(kRed, 45, 5, 30, 20), Rect(50, 10, 20, 3));
  EXPECT_EQ(PixelsOf(kBlue, 45, 5, 30, 20), Rect(50, 13, 20, 7));
  kzgui_draw_gradient_box(kRed, kBlue, 80, 10, 5, 20);
  EXPECT_EQ(PixelsOf(kRed, 78, 5, 10, 30), Rect(80, 10, 1, 20));
  EXPECT_EQ(PixelsOf(kBlue, 78, 5, 10, 30), Rect(81, 10, 4, 20));
}

TEST_F(GlKzguiDrawing, AButtonIsABoxWithoutCornersAndItsCaptionInside) {
  KZgui_add_button("ok", "OK", 60, 24);
  GuiWidget& b = Widget("ok");
  struct Case {
    int hover, readOnly, select;
    uint32_t norm, outline;
  } cases[] = {
      {0, 0, 0, kNorm, kNorm},
      {1, 0, 0, kHoverNorm, kHoverNorm},  // under the mouse
      {1, 1, 0, kNorm, kNorm},            // read-only widgets never look hovered
      {0, 0, 1, kNorm, kHoverNorm},       // pressed
  };
  for (const Case& c : cases) {
    b.HOVER = c.hover;
    b.READONLY = c.readOnly;
    b.SELECT = c.select;
    Redraw("ok", 100, 100);
    const std::string what = std::to_string(c.hover) + std::to_string(c.readOnly) +
                             std::to_string(c.select);
    for (auto corner : {std::make_pair(100, 100), std::make_pair(159, 100),
                        std::make_pair(100, 123), std::make_pair(159, 123)})
      EXPECT_EQ(Pixel(corner.first, corner.second), kBack) << what;
    EXPECT_EQ(Pixel(130, 100), c.outline) << what;
    EXPECT_EQ(Pixel(100, 112), c.outline) << what;
    EXPECT_EQ(Pixel(159, 112), c.outline) << what;
    EXPECT_EQ(Pixel(130, 123), c.outline) << what;
    EXPECT_EQ(Pixel(104, 120), c.norm) << what;
    EXPECT_EQ(Pixel(155, 120), c.norm) << what;
    // The caption: text width 12, centred in 60 x 24 with the 16-pixel cell.
    if (c.readOnly) EXPECT_TRUE(PixelsOf(kInk, 100, 100, 60, 24).empty()) << what;
    else EXPECT_EQ(PixelsOf(kInk, 100, 100, 60, 24), Ink(124, 104, 2)) << what;
  }
  // The hover colour 0xFF9040 is red 0x40, green 0x90, blue 0xFF.
  b.HOVER = 1;
  b.READONLY = 0;
  b.SELECT = 0;
  Redraw("ok", 100, 100);
  const uint32_t p = Pixel(104, 120);
  EXPECT_EQ(Channel(p, 0), 0x40);
  EXPECT_EQ(Channel(p, 8), 0x90);
  EXPECT_EQ(Channel(p, 16), 0xFF);
  EXPECT_GT(Channel(Pixel(104, 101), 0), 0x90);  // the top edge shades from the bright colour
}

TEST_F(GlKzguiDrawing, SpriteAndColourCaptionsFillTheButton) {
  MakeSprite(7, 10, 10, kRed);
  MakeSprite(8, 80, 40, kBlue);
  KZgui_add_button("small", "SPR_B7", 40, 30);
  KZgui_add_button("big", "SPR_B8", 40, 30);
  KZgui_add_button("swatch", "SPR_C255", 40, 30);
  KZgui_add_button("text", "xSPR_C255", 60, 30);
  KZgui_add_button("free", "SPR_B9", 40, 30);
  Draw("small", 200, 100);
  Draw("big", 300, 100);
  Draw("swatch", 400, 100);
  Draw("text", 460, 100);
  Draw("free", 200, 200);
  EXPECT_EQ(PixelsOf(kRed, 200, 100, 40, 30), Rect(215, 110, 10, 10));  // centred, unscaled
  EXPECT_EQ(PixelsOf(kBlue, 300, 100, 40, 30), Rect(302, 106, 36, 18));  // scaled by 0.45
  EXPECT_EQ(PixelsOf(kRed, 400, 100, 40, 30), Rect(401, 101, 38, 28));
  EXPECT_EQ(Pixel(420, 100), kNorm);
  EXPECT_TRUE(PixelsOf(kRed, 460, 100, 60, 30).empty());
  EXPECT_EQ(PixelsOf(kInk, 460, 100, 60, 30).size(), 9u * 40);
  EXPECT_TRUE(PixelsOf(kRed, 200, 200, 40, 30).empty());
  EXPECT_TRUE(PixelsOf(kInk, 200, 200, 40, 30).empty());
}

TEST_F(GlKzguiDrawing, ACheckBoxInBothStates) {
  KZgui_add_checkbox("c", "On", 0, 0);
  ASSERT_EQ(Widget("c").WIDTH, 28);
  Draw("c", 100, 200);
  EXPECT_EQ(Pixel(108, 213), kNorm);  // the square's lower part
  EXPECT_EQ(Pixel(108, 202), kNorm);  // its outline
  EXPECT_EQ(Pixel(102, 202), kBack);  // without corners
  // The caption starts under the square's right edge, which is drawn after it.
  const Points caption = Concat(Rect(116, 205, 3, 8), Rect(120, 205, 5, 8));
  EXPECT_EQ(PixelsOf(kInk, 100, 200, 28, 22), caption);

  Widget("c").SELECT = 1;
  Redraw("c", 100, 200);
  EXPECT_EQ(Pixel(108, 213), kHoverNorm);
  EXPECT_EQ(Pixel(108, 202), kHoverNorm);
  // Bold: the opaque print over a half-transparent one a pixel to the right.
  EXPECT_EQ(PixelsOf(kInk, 100, 200, 28, 22), caption);
  const uint32_t half = Pixel(119, 208);
  EXPECT_NEAR(Channel(half, 8), (0xFF + 0x40) / 2, 2);
  EXPECT_NEAR(Channel(half, 0), 0x40 / 2, 2);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));

  // Under the mouse: an outline of the row in the bright hover colour.
  Widget("c").HOVER = 1;
  Redraw("c", 100, 200);
  EXPECT_EQ(Pixel(115, 201), kHoverBright);
}

TEST_F(GlKzguiDrawing, AListShowsItsSelectionBarAndScrollBar) {
  KZgui_add_list("l", "a|b|c", 80, 0);
  GuiWidget* l = &Widget("l");
  ASSERT_EQ(l->HEIGHT, 68);
  l->scrollRange = 0;  // everything fits: no scroll bar
  l->SELECT = 1;
  l->HOVER = -1;
  Draw("l", 100, 300);
  EXPECT_EQ(l->COUNT, 3);
  EXPECT_EQ(Pixel(140, 329), kHoverBright);  // the bar's lower part, row 1
  EXPECT_EQ(Pixel(178, 329), kHoverBright);
  EXPECT_EQ(Pixel(140, 312), kBack);  // rows 0 and 2 have no fill
  EXPECT_EQ(Pixel(140, 340), kBack);
  EXPECT_EQ(Pixel(179, 320), kNorm);  // the outline
  EXPECT_EQ(Pixel(170, 325), kHoverBright);  // no scroll bar at the right
  EXPECT_EQ(PixelsOf(kInk, 100, 300, 20, 12), Ink(104, 300, 1));

  l->HOVER = 1;  // hovered and selected: the bar in the other order
  Redraw("l", 100, 300);
  EXPECT_EQ(Pixel(140, 329), kHoverNorm);
  l->HOVER = 2;  // hovered only: an outline
  Redraw("l", 100, 300);
  EXPECT_EQ(Pixel(140, 332), kHoverBright);
  l->HOVER = -1;
  l->SCROLL = 2;
  l->SELECT = 2;  // the third item at the top
  Redraw("l", 100, 300);
  EXPECT_EQ(Pixel(140, 313), kHoverBright);
  EXPECT_EQ(Pixel(140, 329), kBack);
  l->SCROLL = -1;  // scrolled above the first item: row 0 stays empty
  l->SELECT = 0;
  Redraw("l", 100, 300);
  EXPECT_EQ(Pixel(140, 313), kBack);
  EXPECT_EQ(Pixel(140, 329), kHoverBright);
  EXPECT_EQ(Ends(), 0);

  // Twenty items in four rows: a scroll bar 20 pixels wide whose knob follows SCROLL.
  KZgui_add_list("long", "a|b|c|d|e|f|g|h|i|j|k|l|m|n|o|p|q|r|s|t", 80, 0);
  l = &Widget("long");
  l->scrollRange = 16;
  Draw("long", 300, 300);
  EXPECT_EQ(Pixel(370, 312), kNorm);     // knob at the top
  EXPECT_EQ(Pixel(360, 340), kBright);   // track
  EXPECT_EQ(Pixel(359, 340), kNorm);     // track outline
  l->SCROLL = 16;
  Redraw("long", 300, 300);
  EXPECT_EQ(Pixel(370, 312), kBright);
  EXPECT_EQ(Pixel(370, 364), kNorm);     // knob at the bottom
  // A list lower than one row still gets a knob.
  l->HEIGHT = 10;
  l->SCROLL = 0;
  Redraw("long", 300, 300);
  EXPECT_EQ(Pixel(360, 305), kBright);
}

TEST_F(GlKzguiDrawing, ASliderKnobStandsWhereItsValueSays) {
  KZgui_add_slider("s", 0, 112, 24);
  GuiWidget& s = Widget("s");
  struct Case {
    const char* text;
    double min, max;
    int kx;
  } cases[] = {{"0", 0, 1, 6},       {"1", 0, 1, 106},     {"0.25", 0, 1, 31},
               {"5", 0, 10, 56},     {"0.5", 0.5, 0.5, 6}};  // an empty range: the left end
  for (const Case& c : cases) {
    s.TEXT = c.text;
    s.MINVAL = c.min;
    s.MAXVAL = c.max;
    Redraw("s", 100, 100);
    std::vector<int> knob;
    for (int x = 100; x < 212; ++x)
      if (Channel(Pixel(x, 108), 16) == 0xFF) knob.push_back(x - 100);
    ASSERT_FALSE(knob.empty()) << c.text;
    EXPECT_EQ(knob.front(), c.kx - 5) << c.text;
    EXPECT_EQ(knob.back(), c.kx + 4) << c.text;
    EXPECT_EQ(int(knob.size()), 10) << c.text;
  }
  EXPECT_EQ(Pixel(100 + 80, 112), kNorm);  // the groove
  s.HOVER = 1;
  Redraw("s", 100, 100);
  EXPECT_EQ(Pixel(100 + 80, 112), kHoverNorm);
  EXPECT_EQ(Pixel(100 + 80, 100), kHoverNorm);
}

TEST_F(GlKzguiDrawing, RadiosTabsAndCombosShowOnlyWhatTheirTextAndSelectionHold) {
  KZgui_add_radio("r", "a||b", 0);
  Widget("r").SELECT = 0;
  Draw("r", 100, 100);
  EXPECT_EQ(Widget("r").COUNT, 1);  // the empty item ends the group
  Widget("r").TEXT = "a|b|c";
  Widget("r").SELECT = 1;
  Widget("r").HEIGHT = 3 * 16;  // as the radio input makes it
  Redraw("r", 100, 100);
  EXPECT_EQ(Widget("r").COUNT, 3);
  EXPECT_EQ(Pixel(108, 126), kHoverNorm);  // the bullet of item 1
  EXPECT_EQ(Pixel(104, 110), kBack);
  // A text that ends in "|", and one of more items than a group draws: 10,000 at most, the
  // last of which leaves COUNT at 9999.
  Widget("r").TEXT = "a|b|";
  Redraw("r", 100, 100);
  EXPECT_EQ(Widget("r").COUNT, 2);
  RtString many = "0";
  for (int i = 1; i < 10005; ++i) many += RtString("|") + i;
  Widget("r").TEXT = many;
  Redraw("r", 100, 100);
  EXPECT_EQ(Widget("r").COUNT, 9999);

  KZgui_add_tab("t", "A,x|B,y", 0);
  Widget("t").WIDTH = 200;
  Widget("t").SELECT = 0;
  Draw("t", 100, 200);
  EXPECT_FALSE(PixelsOf(kHoverNorm, 100, 200, 200, 23).empty());
  Widget("t").SELECT = 5;
  Redraw("t", 100, 200);
  EXPECT_TRUE(PixelsOf(kHoverNorm, 100, 200, 200, 23).empty());
  EXPECT_TRUE(PixelsOf(kHoverBright, 100, 200, 200, 23).empty());
  EXPECT_EQ(Pixel(150, 222), kNorm);  // the base line

  KZgui_add_combo("c", "one|two", 100, 0);
  Widget("c").SELECT = -1;
  Draw("c", 100, 300);
  for (int x = 100; x < 180; ++x) ASSERT_FALSE(Greenish(Pixel(x, 309))) << x;
  Widget("c").SELECT = 1;
  Redraw("c", 100, 300);
  int inked = 0;
  for (int x = 100; x < 180; ++x) inked += Greenish(Pixel(x, 309));
  EXPECT_EQ(inked, 3 * 5);
}

namespace {
int g_draws = 0;
std::string g_lastData;
double DrawCallback(RtString id, RtString event, RtString& data) {
  if (!(event == LiteralView("DRAW"))) return 0;
  ++g_draws;
  g_lastData = id.str() + " " + event.str() + " [" + data.str() + "]";
  data += "x";
  // Growing both stacks from inside the drawing must not disturb it.
  for (int i = 0; i < 10; ++i) KZgui_set(RtString("grown") + i, "TEXT", "g");
  KZgui_push_dialog(0, 0, 10, 10, 0);
  return 0;
}
}  // namespace

TEST_F(GlKzguiDrawing, UntypedWidgetsAreInertAndUserTypesDrawThemselves) {
  KZgui_set("ghost", "WIDTH", "40");
  KZgui_set("ghost", "HEIGHT", "20");
  Draw("ghost", 100, 100);
  EXPECT_EQ(PixelsOf(kBack, 90, 90, 60, 40).size(), 60u * 40);

  KZgui_add_user_widget("u", "DIAL", 80, 20);
  Draw("u", 100, 100);
  EXPECT_EQ(Pixel(150, 119), 0xFFFFFFu);  // black to white
  EXPECT_EQ(PixelsOf(kInk, 100, 100, 80, 20).size(), 9u * 5 * 8);  // "user: id=u", fixed cells

  g_draws = 0;
  KZgui_add_callback_widget("cb", "DIAL", DrawCallback, 30, 30);
  const int before = KZgui.dialogs.Extent(0);
  SetViewportRect(300, 100, 30, 30);
  const kzguitest::GlDrawState state = kzguitest::GlDrawState::Read();
  kzgui_draw_widget(ActiveDialog(), Widget("cb"), 0);
  kzguitest::ExpectSameState(kzguitest::GlDrawState::Read(), state);
  EXPECT_EQ(g_draws, 1);
  EXPECT_EQ(KZgui.dialogs.Extent(0), before + 1);
  GuiDialog& owner = KZgui.dialogs.At(before - 1);
  kzgui_draw_widget(owner, owner.widgets.At(KZgui_find_widget(owner, "cb", 0)), 0);
  EXPECT_EQ(g_draws, 2);
  // The draw data text is kept from call to call.
  EXPECT_EQ(g_lastData.substr(0, 8), "cb DRAW ");
  EXPECT_NE(g_lastData.find("x]"), std::string::npos);
}

TEST_F(GlKzguiDrawing, EveryWidgetLeavesTheGlStateAsItFoundIt) {
  MakeSprite(7, 10, 10, kRed);
  KZgui_add_button("b", "OK", 0, 0);
  KZgui_add_button("bs", "SPR_B7", 0, 0);
  KZgui_add_button("bc", "SPR_C255", 0, 0);
  KZgui_add_checkbox("c0", "Off", 0, 0);
  KZgui_add_checkbox("c1", "On", 0, 0);
  KZgui_set("c1", "SELECT", "1");
  KZgui_add_list("l", "a|b|c|d|e|f", 0, 0);
  KZgui_set("l", "SELECT", "1");
  KZgui_add_slider("s", 0.5, 0, 0);
  KZgui_add_radio("r", "x|y", 0);
  KZgui_add_combo("co", "x|y", 0, 0);
  KZgui_add_tab("t", "A,b|B,c0", 0);
  KZgui_add_file("f", "dir/name.txt", "", 0, 0);
  KZgui_add_text("tx", "some text", 100, 40);
  KZgui_set("", "FOCUS", "tx");
  KZgui_add_single_text("st", "one", 0);
  KZgui_add_widget("w", "label", 0, 0);
  KZgui_add_user_widget("u", "DIAL", 40, 20);
  for (bool spriteBound : {false, true}) {
    for (int k = 0, n = ActiveDialog().widgets.Extent(0); k < n; ++k) {
      engine_->Reset2DState();
      if (spriteBound) DrawSpriteAt(7, 600, 0);
      GuiWidget& w = ActiveDialog().widgets.At(k);
      SetViewportRect(50, 50, std::min(w.WIDTH, 500), w.HEIGHT);
      const kzguitest::GlDrawState state = kzguitest::GlDrawState::Read();
      kzgui_draw_widget(ActiveDialog(), w, 0);
      SCOPED_TRACE(ActiveDialog().widgets.At(k).id.str() + (spriteBound ? " sprite" : ""));
      kzguitest::ExpectSameState(kzguitest::GlDrawState::Read(), state);
    }
  }
}

TEST_F(GlKzguiDrawing, FileFieldsShowTheNameBehindTheLastSlash) {
  KZgui_add_file("f", "Media/dir/ab", "", 80, 24);
  Draw("f", 100, 100);
  const int s = int(1.2 * 16);
  EXPECT_EQ(Pixel(101, 101), 0xFE6B47u);  // the diskette
  EXPECT_EQ(Pixel(106, 103), 0xFFFFFFu);  // its label
  EXPECT_EQ(PixelsOf(kInk, 100, 100, 80, 24), Ink(100 + s + 3, 103, 2));
}

TEST_F(GlKzguiDrawing, LabelsWrapBeforeWordsAndGrowToTheirText) {
  KZgui_add_widget("lbl", "aaa bbb\nccc", 40, 0);
  ASSERT_EQ(Widget("lbl").HEIGHT, 22);
  Draw("lbl", 100, 100);
  EXPECT_EQ(Widget("lbl").HEIGHT, 3 * 16);
  // Drawn at alpha 0.7 from the top: "aaa " does not leave room for the next word.
  Redraw("lbl", 100, 100);
  for (int line = 0; line < 3; ++line) {
    const int y = 100 + line * 16 + 6;
    EXPECT_TRUE(Greenish(Pixel(100, y))) << line;
    EXPECT_TRUE(Greenish(Pixel(116, y))) << line;
    EXPECT_FALSE(Greenish(Pixel(124, y))) << line;
  }

  // Hit tests of a point relative to the text origin.
  GuiWidget& w = Widget("lbl");
  w.TEXT = "ab\ncd";
  struct Case {
    int x, y, index;
  } cases[] = {{0, 0, 0}, {9, 0, 0}, {10, 0, 1}, {100, 0, 2}, {3, 20, 3}, {100, 20, 6},
               {0, 100, 6}};
  for (const Case& c : cases)
    EXPECT_EQ(kzgui_text_layout(ActiveDialog(), w, c.x, c.y, 100, 0, 1), c.index)
        << c.x << "," << c.y;
}

TEST_F(GlKzguiDrawing, AFocusedTextFieldShowsItsSelectionAndCaret) {
  shelltest::FakeClock::Install();
  GetMsSinceStart();
  shelltest::FakeClock::SetMs(100);  // the caret's opaque half-second
  KZgui.caretColour = int32_t(kRed);
  KZgui_add_text("tx", "abcd", 100, 40);
  GuiWidget& t = Widget("tx");
  t.SELSTART = 1;
  t.SELEND = 3;
  KZgui_set("", "FOCUS", "tx");
  Draw("tx", 100, 100);
  // Text from x = fw / 2: the selection behind characters 1 and 2, the caret before 3.
  EXPECT_EQ(PixelsOf(kHoverNorm, 100, 101, 100, 2), Rect(110, 101, 11, 2));
  EXPECT_EQ(PixelsOf(kRed, 100, 100, 100, 40), Rect(121, 101, 2, 15));  // below the outline
  EXPECT_EQ(t.caretX, 22 + 3 - 4);
  EXPECT_EQ(t.caretY, 8);
  EXPECT_EQ(Pixel(150, 100), kNorm);  // the outline

  KZgui_set("", "FOCUS", "");
  Redraw("tx", 100, 100);
  EXPECT_EQ(t.SELSTART, -1);
  EXPECT_EQ(t.SELEND, -1);
  EXPECT_TRUE(PixelsOf(kHoverNorm, 100, 100, 100, 40).empty());
  EXPECT_TRUE(PixelsOf(kRed, 100, 100, 100, 40).empty());
  t.READONLY = 1;
  Redraw("tx", 100, 100);
  EXPECT_EQ(Pixel(150, 135), kNorm);  // read-only fields are filled
  LoadFontFile("", 0);  // a font without a picture has cells of 0 x 0
  t.scrollRange = 2;
  Redraw("tx", 100, 100);
  EXPECT_EQ(Pixel(150, 100), kNorm);
  shelltest::FakeClock::Remove();
}

TEST_F(GlKzguiDrawing, TheBusyAnimationGrabsTheScreenOnceAndDrawsAtMostEvery16ms) {
  using shelltest::FakeClock;
  FakeClock::Install();
  MainWindowHandle = engine_->window;
  engine_->EnterWindowedMode();
  MakeInput();
  auto grabbed = [](int n) {
    RtArray<int32_t> pixels;
    return ReadSpritePixels(pixels, n) == 1 ? uint32_t(pixels.At(640 * 10 + 10)) & 0xFFFFFF : 0;
  };
  GetMsSinceStart();  // the clock's first reading
  FakeClock::SetMs(1000);
  gfxtest::ClearBack(kRed);
  KZgui_busy_animation(1, 5);
  EXPECT_EQ(KZgui.busySprite, 5);
  EXPECT_EQ(grabbed(5), kRed);
  const double frame = FrameTimes.thisFrame;
  FakeClock::SetMs(1010);
  KZgui_busy_animation(1, 5);  // too soon: nothing
  EXPECT_EQ(FrameTimes.thisFrame, frame);
  FakeClock::SetMs(1020);
  gfxtest::ClearBack(kBlue);
  KZgui_busy_animation(1, 5);  // a frame, over the same grab
  EXPECT_NE(FrameTimes.thisFrame, frame);
  EXPECT_EQ(grabbed(5), kRed);

  KZgui_busy_animation(0, 5);
  EXPECT_EQ(KZgui.busySprite, -1);
  int32_t w = -1, h = -1;
  QuerySpriteSize(5, w, h);
  EXPECT_EQ(w, 0);
  KZgui_busy_animation(1, -1);  // grabs again, into the highest free sprite
  EXPECT_EQ(KZgui.busySprite, 65503);
  KZgui_busy_animation(0, 0);

  // Without a free sprite the animation runs without a grab.
  std::vector<int> marked;
  for (int n = 0; n <= 65503; ++n)
    if (engine_->sprites[n].imageWidth == 0) {
      engine_->sprites[n].imageWidth = 1;
      marked.push_back(n);
    }
  FakeClock::SetMs(2000);
  const double before = FrameTimes.thisFrame;
  KZgui_busy_animation(1, -1);
  EXPECT_EQ(KZgui.busySprite, -1);
  EXPECT_NE(FrameTimes.thisFrame, before);
  for (int n : marked) engine_->sprites[n].imageWidth = 0;
  FakeClock::Remove();
}

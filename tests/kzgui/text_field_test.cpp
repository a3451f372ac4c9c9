// Text fields driven frame by frame with keys and typed text pushed into the platform layer:
// the focus by click, the caret and selection, editing keys, Enter and Tab, number fields, the
// dialog's INKEY, key repetition, read-only and touch fields, and scrolling a long text.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "kzgui/layout.h"
#include "kzgui/properties.h"
#include "kzgui/widgets.h"
#include "tests/kzgui/kzgui_fixture.h"

using kzguitest::kBright;
using kzguitest::kHoverNorm;
using kzguitest::kInk;
using kzguitest::kNorm;
using Selection = std::pair<int, int>;

namespace {

class GlKzguiTextField : public kzguitest::GlKzguiFrames {
 protected:
  void SetUp() override {
    GlKzguiFrames::SetUp();
    KZgui_push_dialog(0, 0, 300, 200, 0);
  }
  // A key pressed in one frame and released in the next.
  static void Key(SDL_Scancode key) {
    shelltest::Tap(key);
    Step(2);
  }
  static void Hold(SDL_Scancode key, bool down) {
    shelltest::PushKey(key, down);
    Step();
  }
  // Typed characters: the field takes one per frame.
  static void Type(const char* utf8, int characters) {
    shelltest::PushText(utf8);
    Step(characters);
  }
  static Selection Sel(const char* id) {
    return {int(Number(id, "SELSTART")), int(Number(id, "SELEND"))};
  }
  static bool Dark(uint32_t p) { return (p & 0xFF) < 0xA0 && ((p >> 8) & 0xFF) < 0xA0; }
};

}  // namespace

TEST_F(GlKzguiTextField, AClickGivesTheFocusAndKeysEditAtTheCaret) {
  KZgui_add_text("t", "", 200, 100);  // at (3, 3); text origin 4 right of it
  Click(53, 8);
  EXPECT_EQ(Get("", "FOCUS"), "t");
  EXPECT_EQ(Sel("t"), Selection(0, 0));
  Type("ab", 2);
  EXPECT_EQ(Get("t", "TEXT"), "ab");
  EXPECT_EQ(Sel("t"), Selection(2, 2));
  // The glyphs from the origin, the caret behind the last one.
  EXPECT_EQ(Pixel(3 + 4 + 2, 10), kInk);
  EXPECT_TRUE(Dark(Pixel(3 + 4 + 12, 10)));
  EXPECT_EQ(Pixel(3 + 4 + 14, 10), kBright);

  Type("\xC3\xA4", 1);  // typed as UTF-8, kept as the Windows-1252 byte
  EXPECT_EQ(Get("t", "TEXT"), "ab\xE4");
  struct Step {
    SDL_Scancode key;
    const char* text;
    Selection sel;
  } steps[] = {
      {SDL_SCANCODE_LEFT, "ab\xE4", {2, 2}},
      {SDL_SCANCODE_BACKSPACE, "a\xE4", {1, 1}},
      {SDL_SCANCODE_DELETE, "a", {1, 1}},
      {SDL_SCANCODE_HOME, "a", {0, 0}},
      {SDL_SCANCODE_END, "a", {1, 1}},
      {SDL_SCANCODE_RIGHT, "a", {1, 1}},
      {SDL_SCANCODE_RETURN, "a\n", {2, 2}},
      {SDL_SCANCODE_TAB, "a\n ", {3, 3}},  // Tab types a space here
      {SDL_SCANCODE_UP, "a\n ", {0, 0}},   // to the hit 1.5 glyphs right of the line's start
      {SDL_SCANCODE_DOWN, "a\n ", {2, 2}},
      {SDL_SCANCODE_DOWN, "a\n ", {3, 3}},  // below the last line: the end of the text
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(SDL_GetScancodeName(s.key));
    Key(s.key);
    EXPECT_EQ(Get("t", "TEXT"), s.text);
    EXPECT_EQ(Sel("t"), s.sel);
  }
  EXPECT_EQ(Get("", "FOCUS"), "t");
}

TEST_F(GlKzguiTextField, SingleLineFieldsSelectAllOnFocusAndMoveTheFocusWithTab) {
  KZgui_add_single_text("s1", "hello", 100);  // at (3, 3), text 3 below its top
  KZgui_add_single_text("s2", "x", 100);      // at (105, 3)
  KZgui_add_text("t", "", 80, 40);            // at (207, 3)
  Click(23, 13);
  EXPECT_EQ(Get("", "FOCUS"), "s1");
  EXPECT_EQ(Sel("s1"), Selection(0, 5));
  EXPECT_EQ(Pixel(3 + 4, 3 + 3 + 2), kHoverNorm);  // the selection behind the glyphs
  EXPECT_EQ(Pixel(3 + 4 + 2, 3 + 3 + 6), kInk);

  Type("J", 1);  // replaces the selection
  EXPECT_EQ(Get("s1", "TEXT"), "J");
  Type("ump", 3);
  EXPECT_EQ(Sel("s1"), Selection(4, 4));
  Key(SDL_SCANCODE_RETURN);  // no line breaks in a single line
  EXPECT_EQ(Get("s1", "TEXT"), "Jump");
  Key(SDL_SCANCODE_HOME);
  EXPECT_EQ(Sel("s1"), Selection(0, 0));
  Hold(SDL_SCANCODE_LSHIFT, true);
  Key(SDL_SCANCODE_RIGHT);
  Key(SDL_SCANCODE_RIGHT);
  EXPECT_EQ(Sel("s1"), Selection(0, 2));
  Key(SDL_SCANCODE_END);
  EXPECT_EQ(Sel("s1"), Selection(0, 4));
  Hold(SDL_SCANCODE_LSHIFT, false);
  Key(SDL_SCANCODE_BACKSPACE);  // removes the selection only
  EXPECT_EQ(Get("s1", "TEXT"), "");
  Type("ab", 2);
  Key(SDL_SCANCODE_HOME);
  Hold(SDL_SCANCODE_LSHIFT, true);
  Key(SDL_SCANCODE_RIGHT);
  Hold(SDL_SCANCODE_LSHIFT, false);
  Key(SDL_SCANCODE_RIGHT);  // collapses to the selection's start + 1
  EXPECT_EQ(Sel("s1"), Selection(1, 1));

  // A second click places the caret; Tab goes to the next field in id order, Shift+Tab back.
  Click(3 + 4 + 3, 13);
  EXPECT_EQ(Sel("s1"), Selection(0, 0));
  Key(SDL_SCANCODE_TAB);
  EXPECT_EQ(Get("", "FOCUS"), "s2");
  EXPECT_EQ(Sel("s2"), Selection(0, 1));
  EXPECT_EQ(Get("s1", "TEXT"), "ab");
  Key(SDL_SCANCODE_TAB);
  EXPECT_EQ(Get("", "FOCUS"), "t");
  Hold(SDL_SCANCODE_LSHIFT, true);
  Key(SDL_SCANCODE_TAB);  // a multi-line field types a space instead
  Hold(SDL_SCANCODE_LSHIFT, false);
  EXPECT_EQ(Get("t", "TEXT"), " ");
  KZgui_set("", "FOCUS", "s2");
  Hold(SDL_SCANCODE_LSHIFT, true);
  Key(SDL_SCANCODE_TAB);
  Hold(SDL_SCANCODE_LSHIFT, false);
  EXPECT_EQ(Get("", "FOCUS"), "s1");
}

TEST_F(GlKzguiTextField, NumberFieldsTakeDigitsAndTheInkeyTextGoesInAtOnce) {
  KZgui_add_number_text("n", "", 100);
  KZgui_add_text("t", "ab", 100, 40);
  Click(10, 10);
  Type("1a.e-x9", 7);
  EXPECT_EQ(Get("n", "TEXT"), "1.e-9");

  // A field that the program gives the focus starts with its caret at 0; INKEY's two
  // characters go in together and move the caret by one.
  KZgui_set("", "FOCUS", "t");
  Step();
  Key(SDL_SCANCODE_RIGHT);
  KZgui_set("", "INKEY", "xy");
  Step();
  EXPECT_EQ(Get("t", "TEXT"), "axyb");
  EXPECT_EQ(Sel("t"), Selection(2, 2));
  EXPECT_EQ(Get("", "INKEY"), "");
}

TEST_F(GlKzguiTextField, AHeldKeyRepeatsEvery150Milliseconds) {
  KZgui_add_text("t", "abcdefghijklmnopqrstuvwxyz", 250, 40);
  KZgui_set("", "FOCUS", "t");
  Step();
  Hold(SDL_SCANCODE_RIGHT, true);
  EXPECT_EQ(Sel("t"), Selection(1, 1));
  Step(29);  // about 480 ms more at 60 frames per second
  const int moved = Sel("t").second;
  EXPECT_GE(moved, 3);
  EXPECT_LE(moved, 5);
  Hold(SDL_SCANCODE_RIGHT, false);
  EXPECT_EQ(Sel("t").second, moved);
}

TEST_F(GlKzguiTextField, ALongTextScrollsWithTheCaretAndByItsBar) {
  // Five lines of 16 in a field 38 high: the range is (80 - 38) / 16 + 1.
  KZgui_add_text("t", "1\n2\n3\n4\n5", 200, 38);  // at (3, 3)
  Click(13, 8);
  EXPECT_EQ(ActiveDialog().widgets.At(0).scrollRange, 3);
  EXPECT_EQ(Pixel(3 + 6, 3 + 36), kInk);  // the third line shows its top
  for (int i = 0; i < 5; ++i) Key(SDL_SCANCODE_DOWN);
  EXPECT_EQ(Sel("t"), Selection(9, 9));
  EXPECT_EQ(Number("t", "SCROLL"), 3);
  EXPECT_EQ(Pixel(3 + 6, 3 + 16 + 6), kInk);  // the last line, second from the top now
  EXPECT_NE(Pixel(3 + 6, 3 + 36), kInk);
  // The bar's outline column left of it is no text: a click there moves no caret.
  Click(3 + 179, 8);
  EXPECT_EQ(Get("", "FOCUS"), "t");
  EXPECT_EQ(Sel("t"), Selection(9, 9));
  // Dragging the bar takes the focus until the release.
  Press(3 + 190, 3 + 2);
  Step();
  EXPECT_EQ(Get("", "FOCUS"), "SBt");
  EXPECT_EQ(Number("t", "SCROLL"), 0);
  Release(3 + 190, 3 + 2);
  Step();
  EXPECT_EQ(Get("", "FOCUS"), "");
  EXPECT_EQ(Sel("t"), Selection(-1, -1));
}

TEST_F(GlKzguiTextField, ReadOnlyFieldsKeepTheirTextAndTouchFieldsAskForTheKeyboard) {
  KZgui_add_single_text("ro", "abc", 100);  // at (3, 3)
  KZgui_add_single_text("ed", "", 100);     // at (105, 3)
  KZgui_set("ro", "READONLY", "1");
  Click(10, 10);
  EXPECT_EQ(Sel("ro"), Selection(0, 3));
  Type("x", 1);
  Key(SDL_SCANCODE_BACKSPACE);
  EXPECT_EQ(Get("ro", "TEXT"), "abc");
  Key(SDL_SCANCODE_RIGHT);
  EXPECT_EQ(Sel("ro"), Selection(1, 1));
  EXPECT_EQ(Pixel(3 + 50, 3 + 2), kNorm);
  EXPECT_EQ(Pixel(105 + 50, 3 + 2), kBright);

  // On a touch platform a click on an editable field raises the keyboard and leaves the
  // dialog without focus, unless the keyboard is open already.
  KZgui.touch = 1.0;
  GuiDialog& d = ActiveDialog();
  GuiWidget& ed = d.widgets.At(KZgui_find_widget(d, "ed", 0));
  kzgui_handle_widget(d, ed, 5, 5, 1);
  EXPECT_EQ(d.pendingAction, kActionKeyboard);
  EXPECT_EQ(d.actionWidgetId.str(), "ed");
  EXPECT_EQ(d.FOCUS.str(), "");
  d.pendingAction = kActionNone;
  // The click opens the keyboard, which the hook cancels.
  int keyboardFrames = 0, x = 0, y = 0;
  g_testFrameHook = [&] {
    if (KZgui.dialogs.Extent(0) < 2) return;
    if (++keyboardFrames % 2) {
      x = int(Number("btCancel", "XPOS")) + 5;
      y = int(Number("btCancel", "YPOS")) + 5;
      Press(x, y);
    } else {
      Release(x, y);  // where it was pressed: the keyboard's layout may move the button meanwhile
    }
  };
  Click(110, 10);
  g_testFrameHook = nullptr;
  EXPECT_GT(keyboardFrames, 0);
  EXPECT_EQ(KZgui.dialogs.Extent(0), 1);
  EXPECT_EQ(Get("", "FOCUS"), "");
  KZgui.keyboardOpen = 1.0;
  Click(110, 10);
  EXPECT_EQ(Get("", "FOCUS"), "ed");
}

TEST_F(GlKzguiTextField, FarScrollPositionsAreClampedAndNeverOverflowTheTextLayout) {
  KZgui_add_text("t", "1\n2\n3\n4\n5", 200, 38);  // at (3, 3); a scroll range of 3
  KZgui_add_spacer(10000, 0);
  KZgui_add_single_text("s", "one two", 100);  // at (3, 43)
  KZgui_add_list("l", "a|b|c|d|e|f", 100, 40);
  const char* far[] = {"-2000000000", "-2147483648", "2147483647", "2000000000"};
  for (const char* scroll : far) {
    SCOPED_TRACE(scroll);
    for (const char* id : {"t", "s", "l"}) KZgui_set(id, "SCROLL", scroll);
    KZgui_set("", "FOCUS", "t");
    KZgui_set("t", "SELSTART", "2");
    KZgui_set("t", "SELEND", "4");
    // In the dialog below another one: drawn as it stands, without input.
    KZgui_push_dialog(400, 300, 100, 100, 0);
    Step();
    KZgui_pop_dialog();
    // With input the scroll bar keeps SCROLL within 0 and the range, from below as from above.
    Step();
    EXPECT_GE(Number("t", "SCROLL"), 0);
    EXPECT_LE(Number("t", "SCROLL"), 3);
    EXPECT_GE(Number("l", "SCROLL"), 0);
    EXPECT_LE(Number("l", "SCROLL"), 6 - 2);
    EXPECT_EQ(Number("s", "SCROLL"), 0);  // a field that fits has no scroll bar
    Key(SDL_SCANCODE_DOWN);
    Key(SDL_SCANCODE_UP);
    Click(3 + 20, 3 + 10);
    Click(3 + 20, 43 + 5);
  }
  EXPECT_EQ(Ends(), 0);
}

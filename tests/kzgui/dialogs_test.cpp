// The modal standard dialogs, each run by its own frame loop while a script in the frame hook
// pushes SDL events and reads the dialog through the library's own API: the pop-up list, the
// colour picker, the file picker in a folder tree of the test's own, the on-screen keyboard,
// the message box, their captions by LOCALE, and the pending actions of widgets.
#include "kzgui/dialogs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/numeric.h"
#include "files/file_channels.h"
#include "files/file_system.h"
#include "kzgui/layout.h"
#include "kzgui/properties.h"
#include "kzgui/widgets.h"
#include "platform/cp1252.h"
#include "platform/folder.h"
#include "tests/kzgui/kzgui_fixture.h"
#include "tests/support/child_process.h"

namespace {

// A script run by the frame hook: one step per frame, each repeated until it says it is done.
// A script that does not reach its end within the frame budget stops the dialog's loop.
struct ScriptStuck {};

class GlKzguiDialogs : public kzguitest::GlKzguiFrames {
 protected:
  using StepFn = std::function<bool()>;
  static constexpr int kFrameBudget = 4000;

  void SetUp() override {
    GlKzguiFrames::SetUp();
    g_testFrameHook = [this] {
      if (++frames_ > kFrameBudget) throw ScriptStuck{};
      if (!script_.empty() && script_.front()()) script_.pop_front();
    };
  }

  // Runs a modal dialog to its end; the script must have been used up by then.
  template <typename F>
  auto Run(F&& modal) -> decltype(modal()) {
    decltype(modal()) result{};
    try {
      result = modal();
    } catch (const ScriptStuck&) {
      ADD_FAILURE() << "the dialog did not end; " << script_.size() << " steps left";
    }
    EXPECT_TRUE(script_.empty()) << script_.size() << " steps left";
    return result;
  }
  // The program's own frame loop (KZshow, showscreen) until the script has been used up.
  void RunFrames() {
    try {
      for (;;) {
        KZshow(0);
        if (script_.empty()) return;
        showscreen();
      }
    } catch (const ScriptStuck&) {
      ADD_FAILURE() << "the frame loop did not end; " << script_.size() << " steps left";
    }
  }

  void Then(StepFn step) { script_.push_back(std::move(step)); }
  void Do(std::function<void()> fn) {
    Then([fn] {
      fn();
      return true;
    });
  }
  void Until(std::function<bool()> condition) { Then(std::move(condition)); }
  // Waits until the active dialog has the widget.
  void WaitFor(const std::string& id) {
    Until([id] { return KZgui_find_widget(ActiveDialog(), id.c_str(), 0) >= 0; });
  }

  // A click at a point that `where` gives from the active dialog's widgets once it has given
  // the same point in two frames in a row (the layout has settled): the press in one frame, the
  // release in the next.
  void ClickWhere(std::function<bool(int& x, int& y)> where) {
    auto seen = std::make_shared<std::pair<int, int>>(-1, -1);
    Then([where, seen] {
      int x = 0, y = 0;
      if (!where(x, y)) return false;
      if (*seen != std::make_pair(x, y)) {
        *seen = {x, y};
        return false;
      }
      Press(x, y);
      return true;
    });
    Then([seen] {
      Release(seen->first, seen->second);
      return true;
    });
  }
  // The widget's centre, or the point (dx, dy) inside it.
  void Click(const std::string& id, int dx = -1, int dy = -1) {
    ClickWhere([id, dx, dy](int& x, int& y) {
      GuiDialog& d = ActiveDialog();
      const int i = KZgui_find_widget(d, id.c_str(), 0);
      if (i < 0 || d.widgets.At(i).HIDE) return false;
      const GuiWidget& w = d.widgets.At(i);
      x = w.XPOS + (dx < 0 ? w.WIDTH / 2 : dx);
      y = w.YPOS + (dy < 0 ? w.HEIGHT / 2 : dy);
      return true;
    });
  }
  // The row of the item of a LIST (rows of 16 pixels), found by its text.
  void ClickItem(const std::string& id, const std::string& item) {
    ClickWhere([id, item](int& x, int& y) {
      GuiDialog& d = ActiveDialog();
      const int i = KZgui_find_widget(d, id.c_str(), 0);
      if (i < 0) return false;
      const GuiWidget& w = d.widgets.At(i);
      const int k = ItemIndex(w.TEXT.str(), item);
      if (k < 0) return false;
      x = w.XPOS + 10;
      y = w.YPOS + (k - w.SCROLL) * 16 + 8;
      return true;
    });
  }
  // Clicks the text field, types the text (Windows-1252, typed as the desktop sends it in
  // UTF-8) and waits until the field holds it.
  void Type(const std::string& id, const std::string& text) {
    Click(id);
    // A few characters at a time: the field takes one per frame from a queue of its own size.
    for (size_t at = 0; at < text.size(); at += 8) {
      Do([piece = plat::Cp1252ToUtf8(text.substr(at, 8))] { shelltest::PushText(piece.c_str()); });
      Until([id, typed = text.substr(0, at + 8)] { return Get(id.c_str(), "TEXT") == typed; });
    }
  }

  static int ItemIndex(const std::string& items, const std::string& item) {
    size_t from = 0;
    for (int k = 0;; ++k) {
      const size_t bar = items.find('|', from);
      if (items.substr(from, bar == std::string::npos ? std::string::npos : bar - from) == item)
        return k;
      if (bar == std::string::npos) return -1;
      from = bar + 1;
    }
  }
  static std::string Title() { return KZgui_get$("", "TEXT").str(); }
  static std::string Cwd() { return GetCurrentDir().str(); }

  std::deque<StepFn> script_;
  int frames_ = 0;
};

// The platform's LOCALE answer for the run of a test.
class ScopedLocale {
 public:
  explicit ScopedLocale(const char* value) {
    if (const char* old = std::getenv("LC_ALL")) old_ = old, had_ = true;
    setenv("LC_ALL", value, 1);
  }
  ~ScopedLocale() {
    if (had_)
      setenv("LC_ALL", old_.c_str(), 1);
    else
      unsetenv("LC_ALL");
  }

 private:
  std::string old_;
  bool had_ = false;
};

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Pop-up list

TEST_F(GlKzguiDialogs, APopUpListReturnsTheClickedItemOnTopOfTheDialogBelow) {
  KZgui_push_dialog(0, 0, 300, 200, 0);
  KZgui_add_button("below", "B", 0, 0);
  int box[4] = {}, listHeight = 0;
  Do([&] {
    box[0] = DoubleToInt(KZgui_get("", "XPOS"));
    box[1] = DoubleToInt(KZgui_get("", "YPOS"));
    box[2] = DoubleToInt(KZgui_get("", "WIDTH"));
    box[3] = DoubleToInt(KZgui_get("", "HEIGHT"));
    listHeight = DoubleToInt(KZgui_get("lst", "HEIGHT"));
  });
  ClickItem("lst", "two");
  EXPECT_EQ(Run([] { return KZgui_popup_list(50, 100, 120, 200, "one|two|three", 0); }), 1);
  EXPECT_EQ(box[0], 49);
  EXPECT_EQ(box[1], 99);
  EXPECT_EQ(box[2], 122);
  EXPECT_EQ(box[3], 3 * 16 + 8 + 2);
  EXPECT_EQ(listHeight, 3 * 16 + 4);
  EXPECT_EQ(KZgui.dialogs.Extent(0), 1);
  EXPECT_GE(KZgui_find_widget(ActiveDialog(), "below", 0), 0);
}

TEST_F(GlKzguiDialogs, APopUpListClosedOutsideOrBelowItsItemsReturnsMinusOne) {
  struct Case {
    const char* name;
    int pressX, pressY, releaseX, releaseY;
  };
  // The list of three items at (50, 100), 120 wide: its box is (49, 99) to (170, 156).
  const Case cases[] = {
      {"pressed and released outside", 300, 300, 300, 300},
      {"pressed inside, released outside", 60, 110, 300, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WaitFor("lst");
    Do([&] { Press(c.pressX, c.pressY); });
    Do([&] { MoveTo(c.releaseX, c.releaseY); });
    Do([&] { Release(c.releaseX, c.releaseY); });
    EXPECT_EQ(Run([] { return KZgui_popup_list(50, 100, 120, 200, "one|two|three", 1); }), -1);
    EXPECT_EQ(KZgui.dialogs.Extent(0), 0);
  }
  // A list of ten rows of which two hold items: a click on an empty row chooses nothing.
  ClickWhere([](int& x, int& y) {
    if (KZgui_find_widget(ActiveDialog(), "lst", 0) < 0) return false;
    x = DoubleToInt(KZgui_get("lst", "XPOS")) + 10;
    y = DoubleToInt(KZgui_get("lst", "YPOS")) + 2 * 16 + 8;
    return true;
  });
  EXPECT_EQ(Run([] { return KZgui_popup_list(50, 100, 120, 60, "one|two", 0); }), -1);
  // Without items no dialog opens and no frame passes.
  const int frames = frames_;
  EXPECT_EQ(KZgui_popup_list(50, 100, 120, 200, "|", 0), -1);
  EXPECT_EQ(KZgui_popup_list(50, 100, 120, 200, "", 0), -1);
  EXPECT_EQ(frames_, frames);
  EXPECT_EQ(KZgui.dialogs.Extent(0), 0);
}

TEST_F(GlKzguiDialogs, APopUpListKeepsToTheScreenAndScrollsToItsSelection) {
  struct Case {
    const char* name;
    int x, y, width, limit;
    const char* items;
    int selected;
    int boxX, boxY, boxWidth, listHeight, scroll;
    const char* pick;  // null: a click outside the pop-up
    int result;
  };
  const char* ten = "i0|i1|i2|i3|i4|i5|i6|i7|i8|i9";
  const int far = std::numeric_limits<int>::max(), farBelowZero = std::numeric_limits<int>::min();
  const Case cases[] = {
      // Shortened to end one pixel above the bottom edge of the 480 pixels: one row.
      {"near the bottom", 50, 450, 120, 200, "one|two|three", 0, 49, 449, 122, 16 + 4, 0, "one",
       0},
      // Three rows shown, the selection at the top (the scroll range is 7).
      {"selection scrolled to", 50, 100, 120, 60, ten, 5, 49, 99, 122, 52, 5, "i5", 5},
      // Moved left so that its box ends at the right edge of the 640 pixels.
      {"near the right edge", 600, 100, 100, 200, "one|two", 0, 639 - 101, 99, 102, 36, 0, "two",
       1},
      {"wider than the screen", 10, 100, 900, 200, "one|two", 0, 0, 99, 640, 36, 0, "two", 1},
      // Nothing selected shows the first items.
      {"nothing selected", 50, 100, 120, 60, ten, -1, 49, 99, 122, 52, 0, "i1", 1},
      // Its box stays on the screen's height as on its width: at the top edge, or a box of no
      // rows at the bottom edge (whose list keeps the four rows of a list of height 0).
      {"far above the screen", 50, farBelowZero, 120, 200, "one|two|three", 0, 49, 0, 122, 52, 0,
       "two", 1},
      {"far below the screen", 50, far, 120, 200, "one|two|three", 0, 49, 478, 122, 4 * 16 + 4, 0,
       nullptr, -1},
      // A width below zero counts as none.
      {"a width far below zero", 50, 100, farBelowZero, 200, "one|two", 0, 49, 99, 2, 36, 0,
       nullptr, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int boxX = 0, boxY = 0, boxWidth = 0, listHeight = 0, scroll = 0;
    WaitFor("lst");
    Do([&] {
      boxX = DoubleToInt(KZgui_get("", "XPOS"));
      boxY = DoubleToInt(KZgui_get("", "YPOS"));
      boxWidth = DoubleToInt(KZgui_get("", "WIDTH"));
      listHeight = DoubleToInt(KZgui_get("lst", "HEIGHT"));
      scroll = DoubleToInt(KZgui_get("lst", "SCROLL"));
    });
    if (c.pick) {
      ClickItem("lst", c.pick);
    } else {
      ClickWhere([](int& x, int& y) {
        x = 600;
        y = 20;
        return true;
      });
    }
    EXPECT_EQ(
        Run([&] { return KZgui_popup_list(c.x, c.y, c.width, c.limit, c.items, c.selected); }),
        c.result);
    EXPECT_EQ(boxX, c.boxX);
    EXPECT_EQ(boxY, c.boxY);
    EXPECT_EQ(boxWidth, c.boxWidth);
    EXPECT_EQ(listHeight, c.listHeight);
    EXPECT_EQ(scroll, c.scroll);
  }
}

// ---------------------------------------------------------------------------------------------
// Colour picker

TEST_F(GlKzguiDialogs, TheColourPickerOpensWithTheGivenColourAndOkReturnsAllItsBits) {
  struct Case {
    uint32_t colour;
    const char* swatch;
  };
  const Case cases[] = {{0x8000FF, "SPR_C8388863"}, {0xC08000FFu, "SPR_C-1065352961"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.swatch);
    std::vector<std::string> seen;
    WaitFor("bt_ok");
    Do([&] {
      seen = {Title(),
              Get("", "XPOS"),
              Get("", "YPOS"),
              Get("", "WIDTH"),
              Get("", "HEIGHT"),
              Get("tx_R", "TEXT"),
              Get("tx_G", "TEXT"),
              Get("tx_B", "TEXT"),
              Get("tx_H", "TEXT"),
              Get("bt_col", "TEXT"),
              Get("bt_ok", "TEXT"),
              Get("bt_cancel", "TEXT")};
    });
    Click("bt_ok");
    EXPECT_EQ(Run([&] { return KZgui_color_picker(c.colour); }), int32_t(c.colour));
    EXPECT_EQ(seen, (std::vector<std::string>{"Color Picker", "0", "0", "240", "240", "255", "0",
                                              "128", "50", c.swatch, "OK", "Cancel"}));
    EXPECT_EQ(KZgui.dialogs.Extent(0), 0);
  }
}

TEST_F(GlKzguiDialogs, TheColourPickerMixesItsSlidersAndShowsTheColourOnItsSwatch) {
  // A slider 100 wide takes the value of (x - 5) / 91 at x: 0 at its left end, 1 at its right.
  Click("sl_R", 99);
  Click("sl_G", 1);
  Click("sl_B", 50);  // 45 / 91 = 0.4945, in steps of 0.01: 0.49
  std::vector<std::string> fields;
  uint32_t swatch = 0;
  Until([] { return Get("bt_col", "TEXT") == "SPR_C" + std::to_string(0xFF | 124 << 16); });
  Do([&] {
    fields = {Get("sl_B", "TEXT"), Get("tx_R", "TEXT"), Get("tx_G", "TEXT"), Get("tx_B", "TEXT"),
              Get("tx_H", "TEXT")};
    swatch = Pixel(DoubleToInt(KZgui_get("bt_col", "XPOS")) + 16,
                   DoubleToInt(KZgui_get("bt_col", "YPOS")) + 64);
  });
  // The fourth slider: at its right end towards white, at its left end black.
  std::string white;
  Click("sl_H", 99);
  Do([&] { white = Get("bt_col", "TEXT") + " " + Get("tx_H", "TEXT"); });
  Click("sl_H", 1);
  Click("bt_ok");
  EXPECT_EQ(Run([] { return KZgui_color_picker(0x123456); }), 0);
  EXPECT_EQ(fields, (std::vector<std::string>{"0.49", "255", "0", "124", "100"}));
  EXPECT_EQ(swatch, 0x7C00FFu);
  EXPECT_EQ(white, "SPR_C16777215 100");
}

TEST_F(GlKzguiDialogs, TheColourPickerCancelledAfterChangesReturnsTheGivenColour) {
  Click("sl_R", 1);
  Until([] { return Get("bt_col", "TEXT") != "SPR_C255"; });
  Click("bt_cancel");
  EXPECT_EQ(Run([] { return KZgui_color_picker(255); }), 255);
}

// A hand resting on the mouse moves the pointer a pixel at each idle sleep of the picker's loop
// (KZshow, showscreen, hibernate). One quick click on OK or on Cancel closes the picker, whether
// it comes while the frame limiter waits, just before the idle wait, or at an idle sleep.
TEST_F(GlKzguiDialogs, OneQuickClickClosesTheColourPickerUnderAHandRestingOnTheMouse) {
  struct Case {
    const char* button;
    bool atIdleSleep;
  } cases[] = {{"bt_ok", false}, {"bt_cancel", false}, {"bt_ok", true}, {"bt_cancel", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.button) + (c.atIdleSleep ? ", at an idle sleep"
                                                         : ", while the frame limiter waits"));
    int frames = 0, clickFrame = 0, x = 0, y = 0, wobble = 0;
    bool resting = false, armed = false;
    g_testFrameHook = [&] {
      if (++frames > 60) throw ScriptStuck{};
      if (frames == 3) {
        x = DoubleToInt(KZgui_get(c.button, "XPOS") + KZgui_get(c.button, "WIDTH") / 2);
        y = DoubleToInt(KZgui_get(c.button, "YPOS") + KZgui_get(c.button, "HEIGHT") / 2);
        MoveTo(x, y);
        resting = true;
      }
      if (frames == 8) armed = true;  // the click comes at the next sleep of its kind
      DisplayEngine->nextFrameTime = ReadClockMs() + 16.7;  // early: the limiter waits
    };
    shelltest::FakeClock::onSleep = [&](int, int ms) {
      const bool idle = ms == 5;
      if (idle && resting) {
        wobble = 1 - wobble;
        shelltest::PushMotion(x + wobble, y);
      }
      if (armed && idle == c.atIdleSleep) {
        armed = false;
        clickFrame = frames;
        shelltest::PushButton(true, SDL_BUTTON_LEFT, x + wobble, y);
        shelltest::PushButton(false, SDL_BUTTON_LEFT, x + wobble, y);
      }
    };
    EXPECT_EQ(Run([] { return KZgui_color_picker(0x123456); }), 0x123456);
    shelltest::FakeClock::onSleep = nullptr;
    g_testFrameHook = nullptr;
    EXPECT_GE(clickFrame, 8);
    EXPECT_LE(frames - clickFrame, 4) << "frames after the click";
    while (KZgui.dialogs.Extent(0) > 0) KZgui_pop_dialog();  // one that did not end
  }
}

// ---------------------------------------------------------------------------------------------
// File picker

class GlKzguiFilePicker : public GlKzguiDialogs {
 protected:
  void SetUp() override {
    GlKzguiDialogs::SetUp();
    tree_ = dir_ + "/tree";
    ASSERT_TRUE(plat::MakeFolder(tree_.c_str()));
    ASSERT_TRUE(plat::MakeFolder((tree_ + "/sub").c_str()));
    ASSERT_TRUE(plat::MakeFolder((tree_ + "/other").c_str()));
    WriteText(tree_ + "/sub/a.txt", "a");
    WriteText(tree_ + "/sub/b.dat", "b");
    WriteText(tree_ + "/top.txt", "kept");
    ASSERT_EQ(SetCurrentDir(tree_.c_str()), 1);
    tree_ = Cwd().substr(0, Cwd().size() - 1);  // as the system names it
    // The program holds file channel 1 open meanwhile.
    ASSERT_TRUE(OpenFileChannel(1, (dir_ + "/held.txt").c_str(), 0));
    WriteChannelLine(1, "before");
  }
  void TearDown() override {
    CloseFileChannel(1);
    GlKzguiDialogs::TearDown();
  }
  // Channel 1 is still the program's: it takes a line and holds both.
  void ExpectChannelOneKept() {
    WriteChannelLine(1, "after");
    CloseFileChannel(1);
    EXPECT_EQ(testsupport::ReadFile(dir_ + "/held.txt"), "before\r\nafter\r\n");
  }
  // Chooses a directory in the pop-up list of "ls_dir" and waits until it is current.
  void EnterDirectory(const std::string& entry, const std::string& expected) {
    Click("ls_dir");
    ClickItem("lst", entry);
    Until([expected] { return Cwd() == expected; });
  }

  std::string tree_;
};

TEST_F(GlKzguiFilePicker, WalksIntoAFolderUpToItsParentAndToTheRootAndReturnsThePath) {
  std::vector<std::string> seen;
  auto look = [&](const char* where) {
    Do([&seen, where] {
      seen.push_back(std::string(where) + " " + Get("ls_dir", "TEXT") + " / " +
                     Get("ls_file", "TEXT"));
    });
  };
  WaitFor("ls_dir");
  Do([&] { seen.push_back(Title() + " " + Get("bt_br0", "TEXT")); });
  look("tree");
  EnterDirectory("sub", tree_ + "/sub/");
  look("sub");
  ClickItem("ls_file", "a.txt");
  Until([] { return Get("tx_file", "TEXT") == "a.txt"; });
  EnterDirectory("..", tree_ + "/");
  // The first path button, then the parent of that: the root.
  const std::string first = tree_.substr(1, tree_.find('/', 1) - 1);
  Click("bt_br0");
  Until([first] { return Cwd() == "/" + first + "/"; });
  EnterDirectory("..", "/");
  Do([&] {
    const std::string dirs = "|" + Get("ls_dir", "TEXT") + "|";
    seen.push_back(std::string("root .. ") +
                   (dirs.find("|..|") != std::string::npos ? "yes" : "no") + " . " +
                   (dirs.find("|.|") != std::string::npos ? "yes" : "no") + " " +
                   (Get("bt_br0", "TEXT").empty() ? "no buttons" : "buttons"));
  });
  const std::string relative = tree_.substr(1) + "/sub/a.txt";
  Type("tx_file", relative);
  Click("bt_ok");
  const std::string chosen = Run([] { return KZgui_file_picker$(1, "*.*", 0).str(); });

  EXPECT_EQ(chosen, tree_ + "/sub/a.txt");
  EXPECT_EQ(Cwd(), tree_ + "/");
  EXPECT_EQ(KZgui.dialogs.Extent(0), 0);
  EXPECT_EQ(seen,
            (std::vector<std::string>{"Pick a file: " + first, "tree ..|other|sub / top.txt",
                                      "sub .. / a.txt|b.dat", "root .. yes . no no buttons"}));
  ExpectChannelOneKept();
}

TEST_F(GlKzguiFilePicker, ChoosingAFileToWriteAddsTheExtensionAndMakesItEmpty) {
  struct Case {
    const char* filter;
    const char* name;
    const char* chosen;  // in the tree
    const char* content;
  };
  const Case cases[] = {
      {"*.png", "shot", "shot.png", ""},       {"*.png", "SHOT.PNG", "SHOT.PNG", ""},
      {"*.txt", "mytxt", "mytxt", ""},  // only the last characters count
      {"*.*", "plain", "plain", ""},           {"*.txt", "sub/new", "sub/new.txt", ""},
      {"*.txt", "top.txt", "top.txt", "kept"},  // an existing file is taken as it is
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Type("tx_file", c.name);
    Click("bt_ok");
    const std::string chosen = Run([&] { return KZgui_file_picker$(0, c.filter, 0).str(); });
    EXPECT_EQ(chosen, tree_ + "/" + c.chosen);
    EXPECT_TRUE(IsFile(chosen.c_str()));
    EXPECT_EQ(testsupport::ReadFile(chosen), c.content);
  }
  ExpectChannelOneKept();
}

TEST_F(GlKzguiFilePicker, ANameOfTheRuntimesOwnIsWrittenListedAndChosenOnDiskInUtf8) {
  const std::string systemTree = plat::Cp1252ToUtf8(tree_);
  // Written from the name typed in the field.
  Type("tx_file", "\xFCn\xEF");
  Click("bt_ok");
  EXPECT_EQ(Run([] { return KZgui_file_picker$(0, "*.txt", 0).str(); }), tree_ + "/\xFCn\xEF.txt");
  struct stat st;
  EXPECT_EQ(stat((systemTree + "/\xC3\xBCn\xC3\xAF.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0);

  // Names the desktop made: a folder, and a file with a character Windows-1252 lacks (U+4E2D).
  ASSERT_EQ(mkdir((systemTree + "/\xC3\xA9t\xC3\xA9").c_str(), 0700), 0);
  WriteText(systemTree + "/\xC3\xA9t\xC3\xA9/\xE4\xB8\xAD.txt", "far");
  WriteText(systemTree + "/\xC3\xA9t\xC3\xA9/\xC3\xB1.txt", "near");
  std::vector<std::string> seen;
  auto look = [&] {
    Do([&seen] { seen.push_back(Get("ls_dir", "TEXT") + " / " + Get("ls_file", "TEXT")); });
  };
  look();
  ClickItem("ls_file", "\xFCn\xEF.txt");  // opened from the listing
  Until([] { return Get("tx_file", "TEXT") == "\xFCn\xEF.txt"; });
  Click("bt_ok");
  EXPECT_EQ(Run([] { return KZgui_file_picker$(1, "*.txt", 0).str(); }), tree_ + "/\xFCn\xEF.txt");

  // Into the folder; the '?' name is listed but cannot be chosen, the other one can.
  EnterDirectory("\xE9t\xE9", tree_ + "/\xE9t\xE9/");
  look();
  ClickItem("ls_file", "?.txt");
  Until([] { return Get("tx_file", "TEXT") == "?.txt"; });
  Click("bt_ok");
  EXPECT_EQ(Run([] { return KZgui_file_picker$(1, "*.txt", 0).str(); }), "");
  Type("tx_file", "\xE9t\xE9/\xF1.txt");  // typed, with the folder
  Click("bt_ok");
  EXPECT_EQ(Run([] { return KZgui_file_picker$(1, "*.txt", 0).str(); }), tree_ + "/\xE9t\xE9/\xF1.txt");

  EXPECT_EQ(seen, (std::vector<std::string>{"..|other|sub|\xE9t\xE9 / top.txt|\xFCn\xEF.txt",
                                            ".. / ?.txt|\xF1.txt"}));
  EXPECT_EQ(Cwd(), tree_ + "/");
  ExpectChannelOneKept();
}

TEST_F(GlKzguiFilePicker, CancelAndAChoiceThatIsNotAcceptedReturnNothing) {
  EnterDirectory("sub", tree_ + "/sub/");
  Click("bt_cancel");
  EXPECT_EQ(Run([] { return KZgui_file_picker$(1, "*.*", 0).str(); }), "");
  EXPECT_EQ(Cwd(), tree_ + "/");

  Type("tx_file", "missing.txt");  // opening needs an existing file
  Click("bt_ok");
  EXPECT_EQ(Run([] { return KZgui_file_picker$(1, "*.*", 0).str(); }), "");

  Click("bt_ok");  // no name
  EXPECT_EQ(Run([] { return KZgui_file_picker$(0, "*.*", 0).str(); }), "");
  EXPECT_FALSE(IsFile((tree_ + "/missing.txt").c_str()));

  Type("tx_file", "other");  // an empty folder stays a folder
  Click("bt_ok");
  EXPECT_EQ(Run([] { return KZgui_file_picker$(0, "*.*", 0).str(); }), "");
  EXPECT_TRUE(IsDirectory((tree_ + "/other").c_str()));
  ExpectChannelOneKept();
}

// The program leaves the picker's loop without OK or Cancel.
struct LeftThePicker {};

TEST_F(GlKzguiFilePicker, TheStartFolderComesBackWhateverItsName) {
  // Start folders whose names the runtime's text spells "?": a character Windows-1252 lacks,
  // then a Latin-1 byte beside a folder that is really named "?".
  const std::string systemTree = plat::Cp1252ToUtf8(tree_);
  auto systemCwd = [] {
    char buf[4096];
    return std::string(getcwd(buf, sizeof buf) ? buf : "");
  };
  for (const char* name : {"\xE4\xB8\xAD", "\xE9"}) {
    SCOPED_TRACE(name);
    if (name[0] == '\xE9') {
      ASSERT_EQ(mkdir((systemTree + "/?").c_str(), 0700), 0);
    }
    const std::string start = systemTree + "/" + name;
    ASSERT_EQ(mkdir(start.c_str(), 0700), 0);
    ASSERT_EQ(chdir(start.c_str()), 0);
    ASSERT_EQ(Cwd(), tree_ + "/?/");

    // Up to the parent, then Cancel.
    EnterDirectory("..", tree_ + "/");
    Click("bt_cancel");
    EXPECT_EQ(Run([] { return KZgui_file_picker$(1, "*.*", 0).str(); }), "");
    EXPECT_EQ(systemCwd(), start);
    EXPECT_EQ(g_errorState.code, 0);

    // Up to the parent, a file chosen there; a relative save afterwards lands in the start folder.
    EnterDirectory("..", tree_ + "/");
    Type("tx_file", "top.txt");
    Click("bt_ok");
    EXPECT_EQ(Run([] { return KZgui_file_picker$(1, "*.*", 0).str(); }), tree_ + "/top.txt");
    EXPECT_EQ(systemCwd(), start);
    ASSERT_TRUE(OpenFileChannel(2, "saved.txt", 0));
    WriteChannelLine(2, "here");
    CloseFileChannel(2);
    EXPECT_EQ(testsupport::ReadFile(start + "/saved.txt"), "here\r\n");

    // Up to the parent, and the loop is left by a throw from the frame.
    EnterDirectory("..", tree_ + "/");
    Do([] { throw LeftThePicker{}; });
    EXPECT_THROW(KZgui_file_picker$(1, "*.*", 0), LeftThePicker);
    EXPECT_EQ(systemCwd(), start);
    script_.clear();  // the step that threw
    KZgui_pop_dialog();
  }
  EXPECT_TRUE(testsupport::ReadFile(systemTree + "/?/saved.txt").empty());
  ExpectChannelOneKept();
}

// ---------------------------------------------------------------------------------------------
// On-screen keyboard

TEST_F(GlKzguiDialogs, TheKeyboardTypesAWordAndReturnsItOnOk) {
  std::vector<std::string> seen;
  WaitFor("bw");
  Do([&] {
    seen = {Get("", "XPOS"),        Get("", "YPOS"),     Get("", "WIDTH"),
            Get("", "HEIGHT"),      Get("bw", "WIDTH"),  Get("bw", "HEIGHT"),
            Get("bw", "TIPTEXT"),   Get("tab", "TEXT"),  Get("tab", "SELECT"),
            Get("tx_text", "TYPE"), Get("btOK", "TEXT"), Get("btCancel", "TEXT"),
            Get("b\n", "TEXT"),     Get("b\b", "TEXT"),  Get("b\b", "WIDTH")};
  });
  for (const char* key : {"bw", "bo", "br", "bd"}) Click(key);
  Until([] { return Get("tx_text", "TEXT") == "word"; });
  Click("btOK");
  EXPECT_EQ(Run([] { return KZgui_text_input$("", 0, 0, 1, 0).str(); }), "word");
  EXPECT_EQ(seen,
            (std::vector<std::string>{"120", "40", "400", "400", "36", "36", "w", "123|ABC|abc",
                                      "2", "SINGLETEXT", "OK", "Cancel", "\xB6", "<-", "74"}));
  EXPECT_EQ(KZgui.dialogs.Extent(0), 0);
  EXPECT_EQ(KZgui.keyboardOpen, 0.0);
}

TEST_F(GlKzguiDialogs, OneCapitalThenSmallLettersAndShiftSwapsThePages) {
  // A short text opens fully selected, so the first key replaces it.
  std::vector<std::string> pages;
  auto page = [&] { Do([&] { pages.push_back(Get("tab", "SELECT")); }); };
  WaitFor("bShift");
  page();
  Click("bShift");
  Until([] { return KZgui_find_widget(ActiveDialog(), "bH", 0) >= 0; });
  page();
  Click("bH");
  Until([] { return KZgui_find_widget(ActiveDialog(), "bi", 0) >= 0; });
  page();
  Click("bi");
  Click("bShift");
  Until([] { return KZgui_find_widget(ActiveDialog(), "bA", 0) >= 0; });
  Click("bShift");  // and back without typing
  Until([] { return KZgui_find_widget(ActiveDialog(), "ba", 0) >= 0; });
  page();
  Click("btOK");
  EXPECT_EQ(Run([] { return KZgui_text_input$("old", 0, 0, 0, 0).str(); }), "Hi");
  EXPECT_EQ(pages, (std::vector<std::string>{"2", "1", "2", "2"}));
}

TEST_F(GlKzguiDialogs, TheKeyboardOffersItsPagesNumbersAndAccents) {
  struct Case {
    const char* name;
    const char* text;
    int accents, singleLine, numberOnly;
    std::vector<std::string> keys;  // clicked in this order (a tab caption: "tab" + x)
    std::string result;
    const char* tab;
    const char* type;
    int selEnd;  // at opening
  };
  const std::string long40(40, 'x');
  const Case cases[] = {
      {"number pad",
       "",
       0,
       1,
       1,
       {"b-", "b1", "be", "b5", "b.", "b0"},
       "-1e5.0",
       "123",
       "NUMBERTEXT",
       0},
      // The tab captions are 26 pixels wide: the fourth page begins at 78.
      {"accents",
       "",
       1,
       1,
       0,
       {"tab80", "b\xE4", "b\xDF"},
       "\xE4\xDF",
       "123|ABC|abc|\xC4\xD6\xDC",
       "SINGLETEXT",
       0},
      {"signs, backspace, enter",
       "ab\nc",
       0,
       0,
       0,
       {"tab5", "b#", "b\b", "b\n", "b7"},
       "\n7ab\nc",
       "123|ABC|abc",
       "TEXT",
       0},
      {"a long text opens unselected",
       long40.c_str(),
       0,
       0,
       0,
       {"tab5", "b1"},
       "1" + long40,
       "123|ABC|abc",
       "TEXT",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> seen;
    WaitFor("btOK");
    Do([&] { seen = {Get("tab", "TEXT"), Get("tx_text", "TYPE"), Get("tx_text", "SELEND")}; });
    for (const std::string& key : c.keys) {
      if (key.rfind("tab", 0) == 0) {
        Click("tab", std::stoi(key.substr(3)));
        Until([] {
          return KZgui_find_widget(ActiveDialog(), "b1", 0) >= 0 ||
                 KZgui_find_widget(ActiveDialog(), "b\xE4", 0) >= 0;
        });
      } else {
        Click(key);
      }
    }
    Click("btOK");
    EXPECT_EQ(Run([&] {
                return KZgui_text_input$(c.text, c.accents, 0, c.singleLine, c.numberOnly).str();
              }),
              c.result);
    EXPECT_EQ(seen, (std::vector<std::string>{c.tab, c.type, std::to_string(c.selEnd)}));
  }
}

TEST_F(GlKzguiDialogs, TheKeyboardCancelledAfterEditsReturnsTheGivenText) {
  Click("bq");
  Until([] { return Get("tx_text", "TEXT") == "q"; });
  Click("btCancel");
  EXPECT_EQ(Run([] { return KZgui_text_input$("given", 0, 0, 1, 0).str(); }), "given");
}

TEST_F(GlKzguiDialogs, AFullScreenKeyboardCoversTheScreen) {
  std::vector<std::string> seen;
  WaitFor("btCancel");
  Do([&] {
    seen = {Get("", "XPOS"),   Get("", "YPOS"),    Get("", "WIDTH"),
            Get("", "HEIGHT"), Get("bq", "WIDTH"), Get("tx_text", "HEIGHT")};
  });
  Click("btCancel");
  Run([] { return KZgui_text_input$("", 0, 1, 0, 0).str(); });
  // The multi-line field takes the height the six key rows leave: 480 - 6 * 36 - 44.
  EXPECT_EQ(seen, (std::vector<std::string>{"0", "0", "640", "480", "36", "220"}));
}

// ---------------------------------------------------------------------------------------------
// Message box

TEST_F(GlKzguiDialogs, TheMessageBoxReturnsThePressedButtonOfEachButtonSet) {
  struct Case {
    int yesNo;
    const char* button;
    int result;
    const char* yesCaption;
    const char* noHidden;
  };
  const Case cases[] = {
      {1, "bt_yes", 1, "Yes", "0"}, {1, "bt_no", 0, "Yes", "0"}, {0, "bt_yes", 1, "OK", "1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.button) + " of " + std::to_string(c.yesNo));
    std::vector<std::string> seen;
    int height = 0, y = 0, buttonX = 0, width = 0;
    WaitFor("bt_yes");
    Do([&] {
      seen = {Title(),
              Get("", "XPOS"),
              Get("", "WIDTH"),
              Get("bt_yes", "TEXT"),
              Get("bt_no", "HIDE"),
              Get("tx_text", "TEXT")};
      height = DoubleToInt(KZgui_get("", "HEIGHT"));
      y = DoubleToInt(KZgui_get("", "YPOS"));
      width = DoubleToInt(KZgui_get("", "WIDTH"));
      buttonX = DoubleToInt(KZgui_get("bt_yes", "XPOS"));
    });
    Click(c.button);
    EXPECT_EQ(Run([&] { return KZgui_message_box("Go on?", c.yesNo, "Question"); }), c.result);
    // 220 wide (640 / 3 is less), lower than wide, centred.
    EXPECT_EQ(seen, (std::vector<std::string>{"Question", "210", "220", c.yesCaption, c.noHidden,
                                              "Go on?"}));
    EXPECT_LT(height, 100);
    EXPECT_EQ(y, (480 - height) / 2);
    if (!c.yesNo) {
      EXPECT_EQ(buttonX, 210 + 3 + (width - 6 - 64) / 2);  // the OK button centred
    }
    EXPECT_EQ(KZgui.dialogs.Extent(0), 0);
  }
}

// ---------------------------------------------------------------------------------------------
// Captions by LOCALE

TEST_F(GlKzguiDialogs, TheCaptionsFollowTheLocale) {
  struct Case {
    const char* lcAll;
    const char* locale;
    std::vector<std::string> captions;  // yes, no, keyboard cancel, file picker title
  };
  const Case cases[] = {
      {"de_DE.UTF-8", "de", {"Ja", "Nein", "Abbrechen", "Datei ausw\xE4hlen:"}},
      {"es_ES.UTF-8", "es", {"Si", "No", "Cancel", "Pick a file:"}},
      {"it_IT.UTF-8", "it", {"Si", "No", "Cancel", "Pick a file:"}},
      {"fr_FR.UTF-8", "fr", {"Oui", "No", "Cancel", "Pick a file:"}},
      {"en_US.UTF-8", "en", {"Yes", "No", "Cancel", "Pick a file:"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    ScopedLocale locale(c.lcAll);
    std::vector<std::string> captions;
    WaitFor("bt_no");
    Do([&] { captions = {Get("bt_yes", "TEXT"), Get("bt_no", "TEXT")}; });
    Click("bt_yes");
    Run([] { return KZgui_message_box("?", 1, "t"); });
    WaitFor("btCancel");
    Do([&] { captions.push_back(Get("btCancel", "TEXT")); });
    Click("btCancel");
    Run([] { return KZgui_text_input$("", 0, 0, 1, 0).str(); });
    WaitFor("bt_cancel");
    Do([&] { captions.push_back(Title()); });
    Click("bt_cancel");
    Run([] { return KZgui_file_picker$(1, "*.*", 0).str(); });
    EXPECT_EQ(captions, c.captions);
  }
}

// ---------------------------------------------------------------------------------------------
// Pending actions

class GlKzguiPending : public GlKzguiDialogs {
 protected:
  void SetUp() override {
    GlKzguiDialogs::SetUp();
    KZgui_push_dialog(0, 0, 400, 300, 0);
  }
};

TEST_F(GlKzguiPending, AColourButtonOpensThePickerWithItsColourAndTakesTheChoice) {
  KZgui_add_button("colour", "SPR_C255", 0, 0);
  std::string opened;
  Click("colour");
  WaitFor("sl_B");
  Do([&] { opened = Title() + " " + Get("tx_R", "TEXT") + " " + Get("tx_B", "TEXT"); });
  Click("sl_B", 99);
  Until([] { return Get("tx_B", "TEXT") == "255"; });
  Click("bt_ok");
  RunFrames();
  EXPECT_EQ(opened, "Color Picker 255 0");
  EXPECT_EQ(Get("colour", "TEXT"), "SPR_C" + std::to_string(0xFF00FF));
  EXPECT_EQ(Number("colour", "CLICKED"), 1);
  EXPECT_EQ(KZgui.dialogs.Extent(0), 1);
  Step();
  EXPECT_EQ(Number("colour", "CLICKED"), 0);
}

TEST_F(GlKzguiPending, AComboOpensItsListAndTakesTheChosenItemForOneFrame) {
  KZgui_add_combo("c", "red|green|blue", 120, 0);
  std::string opened;
  Click("c");
  WaitFor("lst");
  Do([&] {
    opened = Get("lst", "TEXT") + " " + Get("", "XPOS") + " " + Get("", "YPOS") + " " +
             Get("lst", "SELECT");
  });
  ClickItem("lst", "blue");
  RunFrames();
  EXPECT_EQ(opened, "red|green|blue 2 2 0");  // over the combo at (3, 3)
  EXPECT_EQ(Number("c", "SELECT"), 2);
  EXPECT_EQ(Number("c", "CLICKED"), 1);
  Step();
  EXPECT_EQ(Number("c", "CLICKED"), 0);

  // Closed by a click outside: neither SELECT nor CLICKED changes.
  Click("c");
  WaitFor("lst");
  Do([] { Press(390, 290); });
  Do([] { Release(390, 290); });
  RunFrames();
  EXPECT_EQ(KZgui.dialogs.Extent(0), 1);
  EXPECT_EQ(Number("c", "SELECT"), 2);
  EXPECT_EQ(Number("c", "CLICKED"), 0);
}

TEST_F(GlKzguiPending, AFileFieldOpensThePickerWithItsFilterAndCancelKeepsItsText) {
  const std::string files = dir_ + "/files";
  ASSERT_TRUE(plat::MakeFolder(files.c_str()));
  WriteText(files + "/a.txt", "");
  WriteText(files + "/b.png", "");
  ASSERT_EQ(SetCurrentDir(files.c_str()), 1);
  const std::string chosen = Cwd() + "a.txt";
  KZgui_add_file("f", "old.txt", "*.txt", 200, 0);
  KZgui_add_file("any", "", "", 200, 0);
  std::string listed;
  Click("f");
  WaitFor("ls_file");
  Do([&] { listed = Get("ls_file", "TEXT"); });
  ClickItem("ls_file", "a.txt");
  Until([] { return Get("tx_file", "TEXT") == "a.txt"; });
  Click("bt_ok");
  RunFrames();
  EXPECT_EQ(listed, "a.txt");
  EXPECT_EQ(Get("f", "TEXT"), chosen);

  Click("f");
  Click("bt_cancel");
  RunFrames();
  EXPECT_EQ(Get("f", "TEXT"), chosen);  // kept

  Click("any");
  WaitFor("ls_file");
  Do([&] { listed = Get("ls_file", "TEXT"); });
  Click("bt_cancel");
  RunFrames();
  EXPECT_EQ(Get("any", "FILTER"), "*.*");
  EXPECT_EQ(listed, "a.txt|b.png");
}

TEST_F(GlKzguiPending, ATextFieldOnATouchPlatformOpensTheKeyboardForItsKind) {
  KZgui.touch = 1.0;
  KZgui_add_single_text("name", "x", 100);
  KZgui_add_number_text("amount", "12", 100);
  std::string opened;
  Click("name");
  WaitFor("bq");
  Do([&] { opened = Get("tx_text", "TYPE") + " " + Get("tab", "TEXT"); });
  Click("bq");  // replaces the selected "x"
  Until([] { return Get("tx_text", "TEXT") == "q"; });
  Click("btOK");
  RunFrames();
  EXPECT_EQ(opened, "SINGLETEXT 123|ABC|abc");
  EXPECT_EQ(Get("name", "TEXT"), "q");
  EXPECT_EQ(Get("", "FOCUS"), "");

  Click("amount");
  WaitFor("b7");
  Do([&] { opened = Get("tx_text", "TYPE") + " " + Get("tab", "TEXT"); });
  Click("b7");
  Until([] { return Get("tx_text", "TEXT") == "7"; });
  Click("btOK");
  RunFrames();
  EXPECT_EQ(opened, "NUMBERTEXT 123");
  EXPECT_EQ(Get("amount", "TEXT"), "7");
}

// ---------------------------------------------------------------------------------------------
// A small screen

class GlKzguiSmallScreen : public GlKzguiDialogs {
 protected:
  void SetUp() override {
    GlKzguiDialogs::SetUp();
    engine_->SetScreenSize(320, 240);
  }
};

TEST_F(GlKzguiSmallScreen, TheKeyboardIsASquareOfTheScreenHeightWithSmallKeys) {
  std::vector<std::string> seen;
  WaitFor("btCancel");
  Do([&] {
    seen = {Get("", "XPOS"), Get("", "YPOS"), Get("", "WIDTH"), Get("", "HEIGHT"),
            Get("bq", "WIDTH")};
  });
  Click("btCancel");
  Run([] { return KZgui_text_input$("", 0, 0, 1, 0).str(); });
  EXPECT_EQ(seen, (std::vector<std::string>{"40", "0", "240", "240", "20"}));
}

TEST_F(GlKzguiSmallScreen, TheFilePickerShowsNoPathButtonsAndATallerFileList) {
  std::vector<std::string> seen;
  WaitFor("ls_file");
  Do([&] {
    seen = {Get("", "WIDTH"), Get("", "HEIGHT"), Get("ls_file", "WIDTH"), Get("ls_file", "HEIGHT"),
            std::to_string(KZgui_find_widget(ActiveDialog(), "bt_br0", 0))};
  });
  Click("bt_cancel");
  Run([] { return KZgui_file_picker$(1, "*.*", 0).str(); });
  // 240 - 120 = 120 high, in whole rows of 16 plus 4.
  EXPECT_EQ(seen, (std::vector<std::string>{"320", "240", "300", "116", "-1"}));
}

/*
 * Each public dialog pushes a dialog of its own, adds widgets through the KZgui_add_ calls and
 * then loops: KZshow runs one frame, Clicked reads what that frame did, and showscreen presents
 * it. The file picker and the keyboard rebuild all their widgets with KZgui_init whenever their
 * content changes. What must outlive a rebuild is kept in a FilePicker or Keyboard record.
 * kzgui_run_pending_action links these dialogs to a widget of the caller's dialog: it opens the
 * matching dialog with values read from that widget and writes the answer back, raising the
 * clicked property where the caller should see a change.
 */
#include "kzgui/dialogs.h"

#include <algorithm>

#include "core/math_random.h"
#include "core/numeric.h"
#include "core/string_funcs.h"
#include "files/directory_listing.h"
#include "files/file_stream.h"
#include "files/file_system.h"
#include "files/platform_info.h"
#include "gfx2d/convert.h"
#include "gfx2d/primitives.h"
#include "kzgui/helpers.h"
#include "kzgui/layout.h"
#include "kzgui/properties.h"
#include "kzgui/records.h"
#include "kzgui/texts.h"
#include "kzgui/widgets.h"
#include "shell/frame.h"
#include "shell/idle.h"
#include "shell/input_commands.h"

using gfx2d::ClampToInt;

namespace {

using kz::CurrentCell;
using kz::Split;

// Thin wrappers over KZgui_set and KZgui_get. Set writes a property as text. Clicked treats any
// nonzero clicked property as a click in the last KZshow. Int converts a numeric property through
// DoubleToInt.
void Set(const RtString& id, LiteralView property, const RtString& value) {
  KZgui_set(id, property, value);
}
bool Clicked(const RtString& id) { return KZgui_get(id, kz::kPropClicked) != 0; }
int32_t Int(const RtString& id, LiteralView property) {
  return DoubleToInt(KZgui_get(id, property));
}

// The platform's locale text, compared with the kz locale constants to choose caption languages;
// it is read anew on each call.
RtString Locale() { return GetPlatformInfo(RtString(kz::kLocaleKey)); }

// ---------------------------------------------------------------------------------------------
// Colour picker

// A colour channel 0..1 as its 8 bits.
int32_t ChannelBits(double v) { return DoubleToInt(v * 255) & 0xFF; }

// ---------------------------------------------------------------------------------------------
// File picker

struct FilePicker {
  // The dialog's size, at most 480 by 480, from which the widget widths and the list height are
  // derived.
  int32_t W = 0, H = 0;
  // One path button per crumb is shown only when the dialog is over 400 pixels in both directions;
  // the file list is then 64 pixels shorter.
  bool pathButtons = false;
  // Passed to ListDirectory on every rebuild, so each directory is listed with the same filter.
  RtString filter;
  // The part of the current directory before the first crumb: two bytes when the second is a
  // colon, one byte when the second is '/' or the first is '~', otherwise empty.
  RtString drive;
  // The directory names after the drive, as Split leaves them; index i belongs to path button i.
  RtArray<RtString> crumbs;
  // Directory names first, then file names, as ListDirectory fills it.
  RtArray<RtString> entries;
};

// drive + "/" + crumb 0 + ... + "/" + crumb last.
RtString CrumbPath(const FilePicker& p, int32_t last) {
  // A last of -1 or below yields the drive alone; this is how the parent of a top-level directory
  // becomes empty and then the root. Example: drive "C:" with crumbs a and b and last 0 gives "C:"
  // + separator + "a".
  RtString path = p.drive;
  for (int32_t j = 0; j <= last; ++j) path += kz::kPathSeparator + p.crumbs.data[j];
  return path;
}

// The dialog's widgets for the current directory, in place of the ones it had.
void BuildFilePicker(FilePicker& p) {
  // Every widget of the active dialog is discarded first, so a rebuild after a directory change
  // starts from nothing. The dialog's moveable, scaleable and title settings are then set again.
  KZgui_init();
  Set(kz::kEmpty, kz::kPropMoveable, kz::kOne);
  Set(kz::kEmpty, kz::kPropScaleable, kz::kZero);
  Set(kz::kEmpty, kz::kPropText,
      Locale() == kz::kLocaleGerman ? kz::kFilePickerTitleGerman : kz::kFilePickerTitle);

  // The directory split into an optional drive and its names.
  RtString path = GetCurrentDir();
  // There are three cases. A colon as the second byte keeps two bytes as the drive, so "C:/x"
  // gives "C:" and "/x". A '/' as the second byte, or a leading '~', keeps one byte. Otherwise the
  // drive is empty and only the first byte is dropped.
  if (ByteAt(path, 1) == ':') {
    p.drive = path.Substring(0, 2);
    path = path.Substring(2, -1);
  } else if (ByteAt(path, 1) == '/' || ByteAt(path, 0) == '~') {
    p.drive = path.Substring(0, 1);
    path = path.Substring(1, -1);
  } else {
    p.drive = RtString();
    path = path.Substring(1, -1);
  }
  // The count Split returns sets how many path buttons exist; their ids are kIdPathButton + i,
  // matching the click loop in KZgui_file_picker$.
  const int32_t crumbs = Split(path, kz::kPathSeparator, p.crumbs);
  if (p.pathButtons) {
    for (int32_t i = 0; i < crumbs; ++i)
      KZgui_add_button(kz::kIdPathButton + i, p.crumbs.data[i], 0, 0);
    KZgui_add_spacer(1000, 4);
  }

  // ListDirectory returns two counts in one number: directories times 65536 plus files. Each count
  // is clamped to what entries really holds, directories first. Example: 3 directories and 10
  // files give 196618, so dirs is 3 and files 10 when 13 entries are listed, but files is 9 if
  // only 12 are.
  const uint32_t counts = uint32_t(ListDirectory(p.filter, p.entries));
  const int32_t listed = p.entries.Extent(0);
  const int32_t dirs = Min(int32_t(counts / 65536), listed);
  const int32_t files = Min(int32_t(counts % 65536), listed - dirs);
  RtString dirText, fileText;
  for (int32_t i = 0; i < dirs; ++i) {
    const RtString& name = p.entries.data[i];
    // The current-directory entry is left out of the combo. A separator is written only before a
    // later item, so skipping it leaves no empty item.
    if (name == kz::kCurrentDirectory) continue;
    if (!dirText.Empty()) dirText += kz::kItemSeparator;
    dirText += name;
  }
  for (int32_t i = 0; i < files; ++i) {
    if (i > 0) fileText += kz::kItemSeparator;
    fileText += p.entries.data[dirs + i];
  }

  // Selection -1 leaves the combo and the list with nothing chosen. With a 480 by 480 dialog and
  // path buttons, the list is 460 wide and 480 - 120 - 64 = 296 high.
  KZgui_add_combo(kz::kIdDirectories, dirText, p.W - 20, 0);
  Set(kz::kIdDirectories, kz::kPropSelect, RtString(-1));
  KZgui_add_spacer(1000, 4);
  KZgui_add_list(kz::kIdFiles, fileText, p.W - 20, p.H - 120 - (p.pathButtons ? 64 : 0));
  Set(kz::kIdFiles, kz::kPropSelect, RtString(-1));
  KZgui_add_spacer(1000, 4);
  KZgui_add_single_text(kz::kIdFileName, kz::kEmpty, p.W - 20);
  KZgui_add_spacer(1000, 4);
  KZgui_add_button(kz::kIdOk, kz::kOk, 0, 0);
  KZgui_add_button(kz::kIdCancel, kz::kCancel, 0, 0);
}

// Whether the text ends in the suffix, letters compared without regard to case.
bool EndsWithNoCase(const RtString& text, const RtString& suffix) {
  // A suffix longer than the text cannot match; otherwise the text's last suffix.Length() bytes
  // are compared with CompareNoCase.
  if (suffix.Length() > text.Length()) return false;
  return CompareNoCase(text.Substring(text.Length() - suffix.Length(), -1), suffix) == 0;
}

// OK: the path of the name typed or picked in the current directory, when it is accepted.
bool AcceptFile(int mode, const RtString& filter, RtString& result) {
  // An empty name is refused. The name is appended to the current directory with a separator,
  // unless the directory already ends in '/', so a root path gets no second separator.
  const RtString name = KZgui_get$(kz::kIdFileName, kz::kPropText);
  if (name.Empty()) return false;
  result = GetCurrentDir();
  if (ByteAt(result, result.Length() - 1) != '/') result += kz::kPathSeparator;
  result += name;
  // Any nonzero mode accepts only a name that already exists as a file.
  if (mode != 0) return IsFile(result);
  // Mode 0: the extension is the filter after its first decimal point, or the whole filter if it
  // has none. Unless it is kAnyExtension, it is added when the name does not end in it, ignoring
  // case. Filter "*.txt" turns "notes" into "notes.txt" and keeps "Notes.TXT".
  const int dot = FindFrom(filter, kz::kDecimalPoint, 0);
  const RtString ext = dot >= 0 ? filter.Substring(dot + 1, -1) : filter;
  if (ext != kz::kAnyExtension && !EndsWithNoCase(result, ext)) result += kz::kDecimalPoint + ext;
  if (IsFile(result)) return true;
  if (IsDirectory(result)) return false;  // a folder of that name is not replaced by a file
  // A new file is made empty through a stream of the picker's own.
  FileStream stream;
  // A file that cannot be opened for writing is not accepted. An opened one is closed at once,
  // which leaves it empty.
  if (!stream.OpenWrite(result.c_str())) return false;
  stream.Close();
  return true;
}

// ---------------------------------------------------------------------------------------------
// On-screen keyboard

enum KeyPage { kPageSigns = 0, kPageCapitals = 1, kPageSmall = 2, kPageAccents = 3 };

// What BuildKeyboard needs each time it rebuilds the widgets. given is what Cancel returns, W and
// H are the dialog size, K is the key size in pixels (36, 28 or 20) and fw is the font cell width.
// The three flags are the arguments of KZgui_text_input$.
struct Keyboard {
  RtString given;
  int32_t W = 0, H = 0, K = 0, fw = 0;
  int singleLine = 0, numberOnly = 0, accents = 0;
  RtArray<RtString> keys;  // ids of the character keys of the page
};

// A key's id is kKeyPrefix plus its one character, so every key id is two bytes long and its
// second byte is what the key types. BuildKeyboard finds keys by that length, and the main loop
// sends that byte. Keys are K high.
void AddKey(const Keyboard& k, int code, const RtString& caption, int width) {
  KZgui_add_button(kz::kKeyPrefix + CharToString(code), caption, width, k.K);
}

// The keys of one row, each with its character as caption, K x K (the first one firstWidth
// wide when that is given).
void AddKeyRow(const Keyboard& k, LiteralView row, int firstWidth = 0) {
  // Bytes are read unsigned, so codes above 127 stay positive for CharToString.
  for (int i = 0; i < row.length; ++i) {
    const int code = uint8_t(row.ptr[i]);
    AddKey(k, code, CharToString(code), i == 0 && firstWidth ? firstWidth : k.K);
  }
}

void EndKeyRow() { KZgui_add_spacer(10000, 0); }

// Backspace (code 8) and Enter ('\n') are 2K + 2 wide, the width of two keys and a two-pixel gap;
// their ids follow the same two-byte rule.
void AddBackspace(const Keyboard& k) { AddKey(k, 8, kz::kBackspaceCaption, 2 * k.K + 2); }
void AddSpace(const Keyboard& k, int width) { AddKey(k, ' ', kz::kEmpty, width); }
void AddEnter(const Keyboard& k) { AddKey(k, '\n', kz::kEnterCaption, 2 * k.K + 2); }

void AddKeys(const Keyboard& k, int page) {
  const int K = k.K;
  // The number pad ignores page and uses row set 4: three rows of keys, then a fourth row whose
  // first key is double width, then Backspace.
  if (k.numberOnly) {
    const LiteralView* rows = kz::kKeyRows[4];
    for (int r = 0; r < 3; ++r) {
      AddKeyRow(k, rows[r]);
      EndKeyRow();
    }
    AddKeyRow(k, rows[3], 2 * K + 2);  // a wide zero
    AddBackspace(k);
    return;
  }
  // A page outside 0..3 adds no keys at all.
  if (page < kPageSigns || page > kPageAccents) return;
  const LiteralView* rows = kz::kKeyRows[page];
  const bool letters = page == kPageCapitals || page == kPageSmall;
  AddKeyRow(k, rows[0]);
  EndKeyRow();
  AddKeyRow(k, rows[1]);
  EndKeyRow();
  // Shift comes before the third row only on the two letter pages, whose contents it swaps in the
  // main loop.
  if (letters) KZgui_add_button(kz::kIdShift, kz::kShiftCaption, K, K);
  AddKeyRow(k, rows[2]);
  AddBackspace(k);
  EndKeyRow();
  AddKeyRow(k, rows[3]);
  // Space fills what the fourth row leaves. For K = 36 it is 74 pixels on the sign page, 226 on
  // the letter pages and 188 on the accent page.
  AddSpace(k, page == kPageSigns ? 2 * K + 2 : letters ? 6 * K + 10 : 5 * K + 8);
  AddEnter(k);
  // The Enter key is addressed by its own two-byte id to give it another caption on the accent
  // page.
  if (page == kPageAccents)
    Set(kz::kKeyPrefix + CharToString('\n'), kz::kPropText, kz::kEnterCaptionAccents);
}

// The keyboard dialog's widgets for the page the tab shows; the text and its selection are
// kept.
void BuildKeyboard(Keyboard& k) {
  // Text, selection and page are read before KZgui_init discards the widgets that hold them, then
  // written into the new widgets. In any other order, a page change would lose the typed text.
  const RtString text = KZgui_get$(kz::kIdKeyboardText, kz::kPropText);
  const int32_t selStart = Int(kz::kIdKeyboardText, kz::kPropSelStart);
  const int32_t selEnd = Int(kz::kIdKeyboardText, kz::kPropSelEnd);
  const int32_t page = Int(kz::kIdKeyPages, kz::kPropSelect);
  KZgui_init();

  // The field leaves free at least 32 pixels of the dialog's width, or one font cell if that is
  // wider.
  const int32_t fieldWidth = k.W - Max(32, k.fw);
  // A multi-line field takes the height left after six key rows and margins: with H 400 and K 36
  // it is 400 - 216 - 44 = 140.
  if (!k.singleLine)
    KZgui_add_text(kz::kIdKeyboardText, text, fieldWidth, k.H - 6 * k.K - 44);
  else if (k.numberOnly)
    KZgui_add_number_text(kz::kIdKeyboardText, text, fieldWidth);
  else
    KZgui_add_single_text(kz::kIdKeyboardText, text, fieldWidth);
  Set(kz::kIdKeyboardText, kz::kPropAlign, kz::kZero);
  KZgui_add_spacer(10000, 2);

  KZgui_add_tab(kz::kIdKeyPages,
                k.numberOnly ? kz::kKeyPagesNumbers
                : k.accents  ? kz::kKeyPagesAccents
                             : kz::kKeyPages,
                k.K);
  // Page and selection are set only after the widgets exist, so they land in the rebuilt ones.
  Set(kz::kIdKeyPages, kz::kPropSelect, RtString(page));
  Set(kz::kIdKeyboardText, kz::kPropSelStart, RtString(selStart));
  Set(kz::kIdKeyboardText, kz::kPropSelEnd, RtString(selEnd));

  KZgui_add_frame(kz::kIdKeypad, kz::kEmpty, 0);
  AddKeys(k, page);
  KZgui_add_frame_end();
  Set(kz::kIdKeypad, kz::kPropAlign, kz::kZero);

  KZgui_add_spacer(10000, 0);
  KZgui_add_frame(kz::kIdOkPad, kz::kEmpty, 0);
  KZgui_add_button(kz::kIdKeyboardOk, kz::kOk, 0, k.K);
  KZgui_add_spacer(16, 1);
  KZgui_add_button(kz::kIdKeyboardCancel,
                   Locale() == kz::kLocaleGerman ? kz::kKeyboardCancelGerman : kz::kCancel, 0, k.K);
  KZgui_add_frame_end();
  Set(kz::kIdOkPad, kz::kPropAlign, kz::kZero);

  // The character keys: ids of two characters beginning with "b"; each shows its caption as
  // its tool tip.
  k.keys.Allocate(0, 0, 0, 0);
  {
    const GuiDialog& d = ActiveDialog();
    for (int32_t i = 0; i < d.widgets.Extent(0); ++i) {
      const RtString& id = d.widgets.data[i].id;
      if (id.Length() == 2 && id.data[0] == kz::kKeyPrefix.ptr[0]) k.keys.Push(id);
    }
  }
  // Each key's caption is copied to its tip text. This runs after the search because the ids are
  // collected from the finished dialog.
  for (int32_t i = 0; i < k.keys.Extent(0); ++i) {
    const RtString& id = k.keys.data[i];
    Set(id, kz::kPropTipText, KZgui_get$(id, kz::kPropText));
  }

  // Focus goes back to the text field, as the main loop also does before every frame.
  Set(kz::kEmpty, kz::kPropFocus, kz::kIdKeyboardText);
  KZshow(1);
}

// ---------------------------------------------------------------------------------------------
// Message box

struct Answers {
  LiteralView yes, no;
};

// Only German changes the "no" caption. Spanish and Italian share one "yes" caption, French has
// its own, and any other locale gets English.
Answers MessageAnswers() {
  const RtString locale = Locale();
  if (locale == kz::kLocaleGerman) return {kz::kYesGerman, kz::kNoGerman};
  if (locale == kz::kLocaleSpanish || locale == kz::kLocaleItalian)
    return {kz::kYesSpanish, kz::kNo};
  if (locale == kz::kLocaleFrench) return {kz::kYesFrench, kz::kNo};
  return {kz::kYes, kz::kNo};
}

}  // namespace

int32_t KZgui_popup_list(int x, int y, int width, int height_limit, RtString items, int selected) {
  RtArray<RtString> parts;
  // Items are separated by kItemSeparator, and each is one LineHeight high.
  const int32_t rh = kz::LineHeight(CurrentCell());
  const int32_t n = Split(items, kz::kItemSeparator, parts);
  // Without items nothing is shown and -1 is returned.
  if (n == 0) return -1;
  int32_t sw = 0, sh = 0;
  QueryScreenSize(sw, sh);
  // The outline, one pixel outside the list's rectangle, stays on the screen: its top within
  // the screen's height, the box within its width; a width below zero counts as none.
  y = Max(Min(y, sh - 1), 1);
  i64 h = i64(n) * rh + 8;
  if (h >= height_limit) h = height_limit;
  if (y + h >= sh) h = i64(sh) - y - 1;
  width = Max(Min(width, sw - 2), 0);
  if (i64(x) + width + 1 > sw) x = sw - 1 - width;
  x = Max(x, 1);

  // The dialog is one pixel larger than the list rectangle on each side; the list itself is 4
  // pixels narrower than width.
  KZgui_push_dialog(x - 1, y - 1, width + 2, ClampToInt(h + 2), 0);
  KZgui_add_list(kz::kIdPopupList, items, width - 4, ClampToInt(h));
  Set(kz::kIdPopupList, kz::kPropSelect, RtString(selected));
  // Nothing selected (-1) shows the list from its first item.
  Set(kz::kIdPopupList, kz::kPropScroll, RtString(Max(selected, 0)));

  // A press is remembered with its position. On a frame where the button is up after a press, a
  // press point outside the dialog's rectangle closes the list with -1.
  int pressed = 0, px = 0, py = 0;
  for (;;) {
    KZshow(0);
    int mx = 0, my = 0, b1 = 0, b2 = 0;
    GetMouseState(&mx, &my, &b1, &b2);
    if (b1) {
      pressed = 1;
      px = mx;
      py = my;
    }
    if (!b1 && pressed) {
      const int32_t bx = Int(kz::kEmpty, kz::kPropXpos), by = Int(kz::kEmpty, kz::kPropYpos);
      const int32_t bw = Int(kz::kEmpty, kz::kPropWidth), bh = Int(kz::kEmpty, kz::kPropHeight);
      if (!RectsOverlap(bx, by, bw, bh, px, py, 1, 1)) {
        KZgui_pop_dialog();
        return -1;
      }
    }
    // A click on the list returns the selection as it stands after that frame.
    if (Clicked(kz::kIdPopupList)) {
      const int32_t r = Int(kz::kIdPopupList, kz::kPropSelect);
      KZgui_pop_dialog();
      return r;
    }
    showscreen();
  }
}

// given is kept for Cancel, while result follows the sliders.
int32_t KZgui_color_picker(uint32_t colour) {
  const int32_t given = int32_t(colour);
  int32_t result = given;
  // Each channel becomes 0..1 by dividing its masked bits by 255 shifted to the same place, so
  // 0x008000 gives green 128/255, about 0.502.
  const double start[3] = {(colour & 0xFF) / 255.0, (colour & 0xFF00) / 65280.0,
                           (colour & 0xFF0000) / 16711680.0};
  const int32_t fw = CurrentCell().fw;

  KZgui_push_dialog(0, 0, 240, 240, 0);
  Set(kz::kEmpty, kz::kPropMoveable, kz::kOne);
  Set(kz::kEmpty, kz::kPropText, kz::kColourPickerTitle);
  KZgui_add_frame(kz::kEmpty, kz::kEmpty, 0);
  // Each of the four rows has a label, a slider and a read-only number. The fourth row, the blend,
  // starts at 0.5, where the colour is unchanged. It shows 0..100 rather than 0..255 and gets no
  // row-ending spacer.
  for (int i = 0; i < 4; ++i) {
    const bool blend = i == 3;
    const double value = blend ? 0.5 : start[i];
    const LiteralView field = kz::kChannelFields[i];
    KZgui_add_widget(kz::kEmpty, kz::kChannelLabels[i], 0, 0);
    KZgui_add_slider(kz::kChannelSliders[i], value, 0, 0);
    KZgui_add_number_text(field, RtString(DoubleToInt(value * (blend ? 100.0001 : 255.01))),
                          3 * fw);
    Set(field, kz::kPropReadOnly, kz::kOne);
    Set(field, kz::kPropStep, blend ? kz::kBlendStep : kz::kChannelStep);
    if (!blend) KZgui_add_spacer(10000, 0);
  }
  KZgui_add_frame_end();
  // The swatch is a button whose caption is kColourPrefix plus the colour number; the drawing code
  // fills such a caption with that colour.
  KZgui_add_button(kz::kIdSwatch, kz::kColourPrefix + given, 32, 128);
  Set(kz::kIdSwatch, kz::kPropWidth, RtString(32));
  Set(kz::kIdSwatch, kz::kPropReadOnly, kz::kOne);
  KZgui_add_spacer(10000, 0);
  KZgui_add_frame(kz::kIdCentre, kz::kEmpty, 0);
  KZgui_add_button(kz::kIdOk, kz::kOk, 64, 32);
  KZgui_add_button(kz::kIdCancel, kz::kCancel, 128, 32);
  KZgui_add_frame_end();
  Set(kz::kIdCentre, kz::kPropAlign, kz::kZero);

  for (;;) {
    KZshow(0);
    bool changed = false;
    // The colour is recomputed only on a frame where some slider was clicked.
    for (const LiteralView& slider : kz::kChannelSliders)
      if (Clicked(slider)) {
        changed = true;
        break;
      }
    if (changed) {
      double v[3];
      for (int i = 0; i < 3; ++i) v[i] = KZgui_get(kz::kChannelSliders[i], kz::kPropText);
      // The blend slider is doubled. A factor of 0..1 scales every channel towards black; above 1,
      // the excess moves each channel that far towards white. Example: blend 0.75 gives f 0.5
      // after the subtraction, and a channel of 0.2 becomes 0.2 + 0.8 * 0.5 = 0.6.
      double f = 2 * KZgui_get(kz::kChannelSliders[3], kz::kPropText);
      if (f <= 1) {
        for (double& c : v) c *= f;  // towards black; 1 keeps the colour
      } else {
        f -= 1;  // towards white
        for (double& c : v) c = std::min(1.0, std::max(0.0, (1 - c) * f + c));
      }
      // Red goes in the low byte, green in the next and blue above it; ChannelBits keeps 8 bits of
      // each.
      result = ChannelBits(v[0]) | ChannelBits(v[1]) << 8 | ChannelBits(v[2]) << 16;
      for (int i = 0; i < 3; ++i)
        Set(kz::kChannelFields[i], kz::kPropText, RtString(DoubleToInt(v[i] * 255.01)));
      // The blend field shows the factor of the branch taken, so slider values 0.25 and 0.75 both
      // show 50.
      Set(kz::kChannelFields[3], kz::kPropText, RtString(DoubleToInt(f * 100.0001)));
      Set(kz::kIdSwatch, kz::kPropText, kz::kColourPrefix + result);
    }
    // The frame is presented before OK and Cancel are checked.
    showscreen();
    if (Clicked(kz::kIdOk)) {
      KZgui_pop_dialog();
      return result;
    }
    if (Clicked(kz::kIdCancel)) {
      KZgui_pop_dialog();
      return given;
    }
    hibernate();
  }
}

// The third argument is ignored.
RtString KZgui_file_picker$(int mode, RtString filter, int) {
  SavedCurrentDir start;  // held, not kept as text, so it comes back whatever its name
  FilePicker p;
  int32_t sw = 0, sh = 0;
  QueryScreenSize(sw, sh);
  // The dialog is at most 480 square and never larger than the screen.
  p.W = Min(480, sw);
  p.H = Min(480, sh);
  p.pathButtons = p.W > 400 && p.H > 400;
  p.filter = filter;
  // BuildFilePicker lists the current directory, which is where the walk starts.
  KZgui_push_dialog(0, 0, p.W, p.H, 1);
  BuildFilePicker(p);

  RtString result;
  bool accepted = false;
  for (;;) {
    KZshow(0);
    const int32_t crumbs = p.crumbs.Extent(0);
    bool change = false;
    RtString target;
    // Path button i makes the directory its crumbs up to i; the loop stops at the first click.
    for (int32_t i = 0; p.pathButtons && i < crumbs && !change; ++i)
      if (Clicked(kz::kIdPathButton + i)) {
        target = CrumbPath(p, i);
        change = true;
      }
    if (!change && Clicked(kz::kIdDirectories)) {
      const int32_t k = Int(kz::kIdDirectories, kz::kPropSelect);
      const RtString entry = KZgui_get_item$(kz::kIdDirectories, k);
      // From the parent, a directory entry other than the parent marker goes down through the
      // current directory. Example with crumbs home and ann: the parent path is drive + home,
      // picking docs yields drive + home + ann + docs, and picking the parent entry yields drive +
      // home.
      target = CrumbPath(p, crumbs - 2);  // the parent
      if (entry != kz::kParentDirectory) {
        if (crumbs > 0) target += kz::kPathSeparator + p.crumbs.data[crumbs - 1];
        target += kz::kPathSeparator + entry;
      }
      change = true;
    }
    if (change) {
      // A bare drive gets its root; the parent of a directory at the top is the root.
      if (ByteAt(target, target.Length() - 1) == ':' || target.Empty())
        target += kz::kPathSeparator;
      // The directory is changed before the rebuild because BuildFilePicker reads GetCurrentDir.
      SetCurrentDir(target);
      BuildFilePicker(p);
    }
    // A click on a file only fills the name field; OK decides what is returned.
    if (Clicked(kz::kIdFiles)) {
      const int32_t k = Int(kz::kIdFiles, kz::kPropSelect);
      Set(kz::kIdFileName, kz::kPropText, KZgui_get_item$(kz::kIdFiles, k));
    }
    // OK ends the dialog whether or not AcceptFile accepts; a refused name makes the result an
    // empty string.
    if (Clicked(kz::kIdOk)) {
      accepted = AcceptFile(mode, filter, result);
      break;
    }
    if (Clicked(kz::kIdCancel)) break;
    showscreen();
  }
  // The directory is restored after the dialog is gone, on both OK and Cancel.
  KZgui_pop_dialog();
  start.Restore();
  return accepted ? result : RtString();
}

RtString KZgui_text_input$(RtString text, int accents, double full_screen, int single_line,
                           int number_only) {
  Keyboard k;
  k.given = text;
  k.singleLine = single_line;
  k.numberOnly = number_only;
  k.accents = accents;
  int32_t sw = 0, sh = 0;
  QueryScreenSize(sw, sh);
  k.fw = CurrentCell().fw;
  // The default widget height is 16 while the keyboard is open and is put back before returning.
  const int32_t savedHeight = KZgui.defaultHeight;
  KZgui.defaultHeight = 16;
  if (full_screen != 0) {
    KZgui_push_dialog(0, 0, sw, sh, 1);
    k.W = sw;
    k.H = sh;
  } else {
    // When not full screen, the dialog is a centred square at most 400 wide and no larger than the
    // shorter screen side; a 1024 by 300 screen gives 300 at (362, 0).
    const int32_t S = Min(400, Min(sw, sh));
    KZgui_push_dialog((sw - S) / 2, (sh - S) / 2, S, S, 0);
    k.W = k.H = S;
  }
  // Key size by dialog width: 400 gives 36, 300 gives 28, and 240 or less gives 20.
  k.K = k.W > 320 ? 36 : k.W > 240 ? 28 : 20;
  // keyboardOpen is 1.0 for the whole dialog and is cleared before returning.
  KZgui.keyboardOpen = 1.0;

  // These are set before BuildKeyboard because it reads the text, selection and page back from the
  // widgets.
  Set(kz::kIdKeyboardText, kz::kPropText, text);
  Set(kz::kIdKeyPages, kz::kPropSelect, RtString(number_only ? kPageSigns : kPageSmall));
  // Single-line input, or text of at most 39 bytes without a line feed, starts fully selected;
  // other text gets no preset selection.
  if (single_line || (FindFrom(text, kz::kLineFeed, 0) < 0 && text.Length() <= 39)) {
    Set(kz::kIdKeyboardText, kz::kPropSelStart, RtString(0));
    Set(kz::kIdKeyboardText, kz::kPropSelEnd, RtString(text.Length()));
  }
  BuildKeyboard(k);

  RtString result;
  for (;;) {
    // The tab's clicked flag is read before KZshow. A flag raised by the key or Shift handling in
    // one pass therefore rebuilds the page at the top of the next pass, and the rebuild skips the
    // rest of that pass.
    const bool pageChanged = Int(kz::kIdKeyPages, kz::kPropClicked) != 0;
    Set(kz::kEmpty, kz::kPropFocus, kz::kIdKeyboardText);
    KZshow(1);
    if (pageChanged) {
      BuildKeyboard(k);
      continue;
    }
    for (int32_t i = 0; i < k.keys.Extent(0); ++i) {
      const RtString id = k.keys.data[i];
      if (!Clicked(id)) continue;
      // The key's second byte is handed to the dialog as a key press through kPropInkey.
      Set(kz::kEmpty, kz::kPropInkey, id.Substring(1, 1));
      // One capital letter, then the small letters again.
      if (Int(kz::kIdKeyPages, kz::kPropSelect) == kPageCapitals) {
        Set(kz::kIdKeyPages, kz::kPropSelect, RtString(kPageSmall));
        Set(kz::kIdKeyPages, kz::kPropClicked, kz::kOne);
      }
      break;
    }
    // Shift swaps capitals (1) and small letters (2) as 3 - page; it does nothing on other pages.
    if (!number_only && Clicked(kz::kIdShift)) {
      const int32_t page = Int(kz::kIdKeyPages, kz::kPropSelect);
      if (page == kPageCapitals || page == kPageSmall) {
        Set(kz::kIdKeyPages, kz::kPropSelect, RtString(3 - page));
        Set(kz::kIdKeyPages, kz::kPropClicked, kz::kOne);
      }
    }
    if (Clicked(kz::kIdKeyboardOk)) {
      result = KZgui_get$(kz::kIdKeyboardText, kz::kPropText);
      break;
    }
    if (Clicked(kz::kIdKeyboardCancel)) {
      result = k.given;
      break;
    }
    showscreen();
  }
  KZgui_pop_dialog();
  KZgui.keyboardOpen = 0.0;
  KZgui.defaultHeight = savedHeight;
  return result;
}

int32_t KZgui_message_box(RtString text, int yes_no, RtString title) {
  int32_t sw = 0, sh = 0;
  QueryScreenSize(sw, sh);
  // The box is a square one third of the screen width, at least 220.
  const int32_t D = Max(sw / 3, 220);
  KZgui_push_dialog(0, 0, D, D, 1);
  Set(kz::kEmpty, kz::kPropMoveable, kz::kOne);
  Set(kz::kEmpty, kz::kPropText, title);

  KZgui_add_widget(kz::kIdMessage, text, D - 16, 0);
  KZgui_add_spacer(10000, 5);
  const Answers answers = MessageAnswers();
  KZgui_add_frame(kz::kIdButtons, kz::kEmpty, 130);
  KZgui_add_button(kz::kIdYes, answers.yes, 64, 32);
  KZgui_add_button(kz::kIdNo, answers.no, 64, 32);
  KZgui_add_frame_end();
  Set(kz::kIdMessage, kz::kPropAlign, kz::kZero);
  // Without yes_no, the no button is hidden and the yes button becomes OK, which returns 1.
  if (!yes_no) {
    KZgui_hide(kz::kIdNo, 1);
    Set(kz::kIdYes, kz::kPropText, kz::kOk);
    Set(kz::kIdYes, kz::kPropAlign, kz::kZero);
  }
  Set(kz::kIdButtons, kz::kPropAlign, kz::kZero);

  // Laid out twice, so that the buttons have their places; the box then ends below them.
  kzgui_refresh_dialog(0, 0, 0, 0);
  KZshow(1);
  KZshow(1);
  // The height ends 32 pixels below the top of the yes button, the buttons' height. It can only
  // shrink the box, never make it taller than D.
  const int32_t h =
      DoubleToInt(KZgui_get(kz::kIdYes, kz::kPropYpos) - KZgui_get(kz::kEmpty, kz::kPropYpos) + 32);
  if (h < D) Set(kz::kEmpty, kz::kPropHeight, RtString(h));
  KZgui_center_dialog();

  // The loop only ends when one of the two buttons is clicked.
  for (;;) {
    KZshow(0);
    showscreen();
    if (Clicked(kz::kIdYes)) {
      KZgui_pop_dialog();
      return 1;
    }
    if (Clicked(kz::kIdNo)) {
      KZgui_pop_dialog();
      return 0;
    }
  }
}

void kzgui_run_pending_action(int action, RtString id) {
  // Nothing happens without an action, without an open dialog, or when id is not a widget of the
  // active dialog.
  if (action == kActionNone || KZgui.dialogs.Extent(0) == 0 ||
      KZgui_find_widget(ActiveDialog(), id, 0) < 0)
    return;
  switch (action) {
    case kActionColourPicker: {
      // The colour number follows the five-byte prefix of the caption. The new colour is written
      // back with the same prefix, and the widget is marked clicked.
      const RtString number = KZgui_get$(id, kz::kPropText).Substring(5, 64);
      const int32_t chosen = KZgui_color_picker(uint32_t(number.ToInt()));
      Set(id, kz::kPropText, kz::kColourPrefix + chosen);
      Set(id, kz::kPropClicked, kz::kOne);
      break;
    }
    case kActionKeyboard: {
      const RtString type = KZgui_get$(id, kz::kPropType);
      // A number field is also single-line. The keyboard opens without accents and not full
      // screen, and its result (the old text on Cancel) always replaces the widget's text.
      const int numberOnly = type == kz::kTypeNumberText;
      const int singleLine = numberOnly || type == kz::kTypeSingleText;
      Set(id, kz::kPropText,
          KZgui_text_input$(KZgui_get$(id, kz::kPropText), 0, 0, singleLine, numberOnly));
      break;
    }
    case kActionPopupList: {
      int32_t sw = 0, sh = 0;
      QueryScreenSize(sw, sh);
      // The list opens at the widget's position and width and may use the screen below y, but
      // always at least 16 pixels; a result of -1 leaves the selection and clicked flag untouched.
      const int32_t y = Int(id, kz::kPropYpos);
      const int32_t chosen =
          KZgui_popup_list(Int(id, kz::kPropXpos), y, Int(id, kz::kPropWidth),
                           ClampToInt(std::max<i64>(16, i64(sh) - y)),
                           KZgui_get$(id, kz::kPropText), Int(id, kz::kPropSelect));
      if (chosen >= 0) {
        Set(id, kz::kPropSelect, RtString(chosen));
        Set(id, kz::kPropClicked, kz::kOne);
      }
      break;
    }
    case kActionFilePicker: {
      // Mode 1 asks for an existing file.
      const RtString path = KZgui_file_picker$(1, KZgui_get$(id, kz::kPropFilter), 0);
      if (!path.Empty()) Set(id, kz::kPropText, path);  // Cancel keeps the old text
      break;
    }
    default:
      break;
  }
}

// The widget library's records, its globals and the dialog stack: dialogs hold their widgets
// sorted by id together with a list of them in creation order; the last dialog of the stack
// is the active one, on which every operation by name works.
#pragma once
#include <cstdint>

#include "core/call_by_name.h"
#include "core/rt_array.h"
#include "core/rt_string.h"

// A program function for widgets of a user type: the widget's id, an event ("INIT", "DRAW",
// "CLICKED", "DESTROY") and a data text that the callback may change. The result is ignored.
using KZguiCallback = double (*)(RtString id, RtString event, RtString& data);

// One widget. The upper-case fields are the properties of the same name.
struct GuiWidget {
  RtString id;
  RtString TYPE;
  RtString TEXT;
  int32_t XPOS = 0;  // written by the row layout
  int32_t YPOS = 0;
  int32_t WIDTH = 0;
  int32_t HEIGHT = 0;
  int32_t HOVER = 0;  // RADIO and LIST: the item under the mouse, -1 for none
  int32_t HIDE = 0;
  RtString FILTER;
  RtString TIPTEXT;
  int32_t CLICKED = 0;
  int32_t SELECT = 0;
  int32_t COUNT = 0;
  int32_t READONLY = 0;
  int32_t SELSTART = 0;
  int32_t SELEND = 0;
  double MINVAL = 0.0;
  double MAXVAL = 1.0;
  double STEP = 0.01;
  int32_t SCROLL = 0;
  int32_t scrollRange = 0;  // largest SCROLL; 0: everything fits, no scroll bar
  int32_t caretX = 0;       // caret of a text field relative to its text origin
  int32_t caretY = 0;
  int32_t ALIGN = -1;
  KZguiCallback callback = nullptr;
};

// A property binding, copied by the dialog display once per frame: the source property of the
// source widget is written to the target property of the target widget ("" = the dialog).
struct GuiBinding {
  RtString sourceId;
  RtString targetId;
  RtString sourceProperty;
  RtString targetProperty;
};

// A widget in creation order: its id and its position in the id-sorted widget array.
struct GuiOrderEntry {
  RtString id;
  int32_t index = 0;
};

// Pending actions that widget input raises and the dialog display runs.
enum GuiPendingAction {
  kActionNone = 0,
  kActionColourPicker = 1,
  kActionKeyboard = 2,
  kActionPopupList = 3,
  kActionFilePicker = 4
};

// One dialog. Copying copies its own widget and its three arrays element by element.
struct GuiDialog {
  RtString FOCUS;  // the text field that takes keys, the dragged slider, or "SB" + id
  int32_t MOVEABLE = 0;
  int32_t MOVING = 0;
  int32_t SCALEABLE = 0;
  int32_t SCALEING = 0;
  int32_t COL_BRIGHT = 0;
  int32_t COL_NORM = 0;
  int32_t COL_HOVER_BRIGHT = 0;
  int32_t COL_HOVER_NORM = 0;
  RtString INKEY;  // keys for the focused text field in place of the keyboard
  int32_t XPOS = 0;
  int32_t YPOS = 0;
  int32_t screenBox[4] = {0, 0, 0, 0};  // x, y, width, height as drawn in the last frame
  int32_t contentHeight = 0;
  int32_t pendingAction = kActionNone;
  RtString actionWidgetId;
  GuiWidget own;  // TEXT is the title; WIDTH and HEIGHT the size below the title bar
  RtArray<GuiBinding> bindings;
  RtArray<GuiWidget> widgets;  // sorted by id
  RtArray<GuiOrderEntry> order;
  // A number of its own from each KZgui_init (so from each push as well): a pass over the
  // dialog that runs callbacks stops when the dialog at its index has another number.
  uint32_t generation = 0;
  int32_t closing = 0;  // 1 while KZgui_pop_dialog sends it DESTROY
};

template <> struct ArrayTraits<GuiWidget> : RecordArrayTraits<8> {};
template <> struct ArrayTraits<GuiDialog> : RecordArrayTraits<8> {};
template <> struct ArrayTraits<GuiBinding> : RecordArrayTraits<64> {};
template <> struct ArrayTraits<GuiOrderEntry> : RecordArrayTraits<64> {};

// A program's handler for widgets of a user type without a callback: the widget's id, the
// mouse position relative to the widget and the click value.
using KZguiUserHandler = void (*)(RtString id, int x, int y, int button);

// The library's globals. Tests start afresh by assigning KZguiGlobals{}.
struct KZguiGlobals {
  RtArray<GuiDialog> dialogs;  // bottom first; the last is the active dialog
  int32_t kerning = 1;         // passed to every text measurement and print of the library
  int32_t defaultHeight = 0;   // least widget and line height
  int32_t scrollBarWidth = 0;
  int32_t caretColour = 0;
  double touch = 0.0;         // 1 on touch platforms
  double keyboardOpen = 0.0;  // 1 while the on-screen keyboard is open
  int32_t clickLatch[3] = {0, 0, 0};  // pressed flag, drag reference x and y
  int32_t mouseRest[3] = {0, 0, 0};   // rest start (ms), rest x and rest y
  // Key repetition of text fields: the key last acted on (0 none) and when keys were read (ms).
  int32_t repeatKey = 0;
  int32_t repeatKeyTime = 0;
  // Set by a program in place of kzgui_handle_user, which the event dispatch calls otherwise.
  KZguiUserHandler userHandler = nullptr;
  // Drawing: the glDrawRangeElements answer (-1 not asked yet), the busy animation's screen
  // grab (-1 none) and the time of its next frame.
  int32_t drawRangeElements = -1;
  int32_t busySprite = -1;
  double busyNextFrame = 0.0;
  uint32_t generations = 0;  // the last number given to a dialog
};
extern KZguiGlobals KZgui;

// Source-file markers of the program's name table; each returns 0.
double KZguiCallbacksMarker();
double KZguiHelpersMarker();
double KZguiWidgetsMarker();
// The name table of this program: the three markers and the closing entry.
extern const CallByNameEntry KZguiCallByNameTable[4];

// The active dialog; with an empty stack the bounds check ends the program.
inline GuiDialog& ActiveDialog() { return KZgui.dialogs.At(-1); }

// Whether dialog `index` of the stack is still the one that had this generation: neither
// popped, nor replaced, nor emptied by KZgui_init since.
inline bool DialogUnchanged(int32_t index, uint32_t generation) {
  return index >= 0 && index < KZgui.dialogs.Extent(0) &&
         KZgui.dialogs.data[index].generation == generation;
}

// Dialog 0 when the stack is empty, the default colours for an active dialog without colours,
// its widgets, order list and bindings emptied, the scroll-bar width and touch flag set.
double KZgui_init();
double KZgui_push_dialog(int x, int y, int width, int height, int centre);
double KZgui_center_dialog();
// The widget's index in the dialog's sorted array; -1 when it is missing and create is 0,
// otherwise a missing widget is inserted with the defaults. Inserting moves the array's
// storage: references into it are stale afterwards.
int32_t KZgui_find_widget(GuiDialog& dialog, RtString id, int create);
// Creates or takes the widget and gives it TYPE "WIDGET", the caption and a size (sizes not
// above the default widget height are chosen from the caption and the font).
double KZgui_add_widget(RtString id, RtString caption, int width, int height);
int32_t kzgui_text_width(const RtString& text);
double KZgui_set_kerning(int flag);

// The id a new widget gets for an empty id: "iwdg%" and the dialog's widget count + 1.
RtString GeneratedWidgetId(const GuiDialog& dialog);

/*
 * Literal texts of the GUI library, each a LiteralView in namespace kz: widget TYPE values,
 * property names, callback event names, id prefixes, separators, and the captions and widget ids
 * of the built-in dialogs. Property names are matched byte for byte by SameName, so their spelling
 * and case are part of the program's interface.
 */
#include "kzgui/texts.h"

namespace kz {

// Passed as the empty id, which names the dialog itself rather than a widget.
const LiteralView kEmpty = "";

// KZgui_add_widget sets WIDGET; the focus functions recognise TEXT, SINGLETEXT and NUMBERTEXT as
// text fields.
const LiteralView kTypeWidget = "WIDGET";
const LiteralView kTypeButton = "BUTTON";
const LiteralView kTypeCheckbox = "CHECKBOX";
const LiteralView kTypeRadio = "RADIO";
const LiteralView kTypeSlider = "SLIDER";
const LiteralView kTypeList = "LIST";
const LiteralView kTypeCombo = "COMBO";
const LiteralView kTypeTab = "TAB";
const LiteralView kTypeText = "TEXT";
const LiteralView kTypeSingleText = "SINGLETEXT";
const LiteralView kTypeNumberText = "NUMBERTEXT";
const LiteralView kTypeFile = "FILE";
// KZgui_hide counts FRAME and UNFRAME to find where a group ends.
const LiteralView kTypeFrame = "FRAME";
const LiteralView kTypeUnframe = "UNFRAME";
const LiteralView kTypeSpacer = "SPACER";

// Widget property names; a lower-case "text" matches none of them.
const LiteralView kPropType = "TYPE";
const LiteralView kPropText = "TEXT";
const LiteralView kPropXpos = "XPOS";
const LiteralView kPropYpos = "YPOS";
const LiteralView kPropWidth = "WIDTH";
const LiteralView kPropHeight = "HEIGHT";
const LiteralView kPropHover = "HOVER";
const LiteralView kPropHide = "HIDE";
const LiteralView kPropFilter = "FILTER";
const LiteralView kPropTipText = "TIPTEXT";
const LiteralView kPropClicked = "CLICKED";
const LiteralView kPropSelect = "SELECT";
const LiteralView kPropCount = "COUNT";
const LiteralView kPropReadOnly = "READONLY";
const LiteralView kPropSelStart = "SELSTART";
const LiteralView kPropSelEnd = "SELEND";
const LiteralView kPropMinVal = "MINVAL";
const LiteralView kPropMaxVal = "MAXVAL";
const LiteralView kPropStep = "STEP";
const LiteralView kPropScroll = "SCROLL";
const LiteralView kPropAlign = "ALIGN";

// Names that only the dialog table uses.
const LiteralView kPropFocus = "FOCUS";
const LiteralView kPropMoveable = "MOVEABLE";
const LiteralView kPropMoving = "MOVING";
const LiteralView kPropScaleable = "SCALEABLE";
const LiteralView kPropScaleing = "SCALEING";
const LiteralView kPropColBright = "COL_BRIGHT";
const LiteralView kPropColNorm = "COL_NORM";
const LiteralView kPropColHoverBright = "COL_HOVER_BRIGHT";
const LiteralView kPropColHoverNorm = "COL_HOVER_NORM";
const LiteralView kPropInkey = "INKEY";

// Event texts handed to widget callbacks, as listed at KZguiCallback.
const LiteralView kEventInit = "INIT";
const LiteralView kEventDraw = "DRAW";
const LiteralView kEventClicked = "CLICKED";
const LiteralView kEventDestroy = "DESTROY";

// Prefix of generated ids; GeneratedWidgetId appends the widget count + 1.
const LiteralView kIdWidget = "iwdg%";
const LiteralView kIdFrame = "frm";
const LiteralView kIdSpacer = "ID_SPACER_";
const LiteralView kSpritePrefix = "SPR_B";
const LiteralView kColourPrefix = "SPR_C";
// FOCUS holds this prefix followed by a widget id for a scroll bar.
const LiteralView kScrollBarFocus = "SB";
// kzgui_list_item$ splits list texts at this separator.
const LiteralView kItemSeparator = "|";
const LiteralView kPageSeparator = ",";
const LiteralView kPathSeparator = "/";
const LiteralView kLineFeed = "\n";
const LiteralView kSpace = " ";
// The width text for a whole row, matching the layout's rule that width 10000 fills a row.
const LiteralView kFullRow = "10000";
const LiteralView kDataSeparator = ",";
const LiteralView kDefaultFilter = "*.*";

const LiteralView kTab = "\t";
const LiteralView kCarriageReturn = "\r";
const LiteralView kDigitZero = "0";
const LiteralView kDigitNine = "9";
const LiteralView kDecimalPoint = ".";
const LiteralView kExponent = "e";
const LiteralView kMinus = "-";

const LiteralView kDrawRangeElementsKey = "GLEXT:glDrawRangeElements";
// IsTouchPlatform compares the platform text with these seven names; a match sets touch mode and
// the wider scroll bar.
const LiteralView kTouchPlatforms[7] = {"WINCE", "GP2X",  "ANDROID",  "IPHONE",
                                        "PANDORA", "WEBOS", "PALM_PIXI"};

// Printed by kzgui_handle_user; the id and the TYPE are appended to the last two.
const LiteralView kMustOverwrite = "Must overwrite: kzgui_handle_user";
const LiteralView kForItem = "for item: ";
const LiteralView kTypeIs = "type=";
const LiteralView kUserBox = "user: id=";

const LiteralView kNullItem = "<null>";

const LiteralView kLocaleKey = "LOCALE";
const LiteralView kLocaleGerman = "de";
const LiteralView kLocaleSpanish = "es";
const LiteralView kLocaleItalian = "it";
const LiteralView kLocaleFrench = "fr";
const LiteralView kOne = "1";
const LiteralView kZero = "0";
const LiteralView kOk = "OK";
const LiteralView kCancel = "Cancel";

const LiteralView kIdPopupList = "lst";

const LiteralView kColourPickerTitle = "Color Picker";
// Each of these three arrays has four entries, and the ids differ from the labels by their sl_ or
// tx_ prefix.
const LiteralView kChannelLabels[4] = {"R", "G", "B", "H"};
const LiteralView kChannelSliders[4] = {"sl_R", "sl_G", "sl_B", "sl_H"};
const LiteralView kChannelFields[4] = {"tx_R", "tx_G", "tx_B", "tx_H"};
const LiteralView kChannelStep = "16";
const LiteralView kBlendStep = "6.25";
const LiteralView kIdSwatch = "bt_col";
const LiteralView kIdCentre = "fr_center";
const LiteralView kIdOk = "bt_ok";
const LiteralView kIdCancel = "bt_cancel";

const LiteralView kFilePickerTitleGerman = "Datei ausw\xE4hlen:";
const LiteralView kFilePickerTitle = "Pick a file:";
const LiteralView kIdPathButton = "bt_br";
const LiteralView kIdDirectories = "ls_dir";
const LiteralView kIdFiles = "ls_file";
const LiteralView kIdFileName = "tx_file";
const LiteralView kCurrentDirectory = ".";
const LiteralView kParentDirectory = "..";
const LiteralView kAnyExtension = "*";

const LiteralView kIdKeyboardText = "tx_text";
const LiteralView kIdKeyPages = "tab";
const LiteralView kIdKeypad = "fr_keypad";
const LiteralView kIdOkPad = "fr_okpad";
const LiteralView kIdKeyboardOk = "btOK";
const LiteralView kIdKeyboardCancel = "btCancel";
const LiteralView kIdShift = "bShift";
const LiteralView kKeyboardCancelGerman = "Abbrechen";
// Page captions separated by the item separator.
const LiteralView kKeyPages = "123|ABC|abc";
const LiteralView kKeyPagesAccents = "123|ABC|abc|\xC4\xD6\xDC";
const LiteralView kKeyPagesNumbers = "123";
const LiteralView kKeyPrefix = "b";
const LiteralView kBackspaceCaption = "<-";
const LiteralView kEnterCaption = "\xB6";
const LiteralView kEnterCaptionAccents = "Enter";
const LiteralView kShiftCaption = "^";
// Five groups of four row texts each; rows within a group differ in length.
const LiteralView kKeyRows[5][4] = {
    {"@#[]~789/*", "?!{}=456-+", ":;()0123", ",.<>'\""},
    {"QWERTYUIOP", "ASDFGHJKL,", "ZXCVBNM", "."},
    {"qwertyuiop", "asdfghjkl,", "zxcvbnm", "."},
    {"\xE1\xE9\xED\xF3\xFA\xC1\xC9\xCD\xD3\xDA", "\xE0\xE8\xEC\xF2\xF9\xC0\xC8\xCC\xD2\xD9",
     "\xE4\xF6\xFC\xC4\xD6\xDC\xDF", "\xB4`\xB0"},
    {"789-", "456e", "123", "0."},
};

const LiteralView kIdMessage = "tx_text";
const LiteralView kIdButtons = "fr_buttons";
const LiteralView kIdYes = "bt_yes";
const LiteralView kIdNo = "bt_no";
const LiteralView kYesGerman = "Ja";
const LiteralView kNoGerman = "Nein";
const LiteralView kYesSpanish = "Si";
const LiteralView kYesFrench = "Oui";
const LiteralView kYes = "Yes";
const LiteralView kNo = "No";

}  // namespace kz

#include "kzgui/texts.h"

namespace kz {

const LiteralView kEmpty = "";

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
const LiteralView kTypeFrame = "FRAME";
const LiteralView kTypeUnframe = "UNFRAME";
const LiteralView kTypeSpacer = "SPACER";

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

const LiteralView kEventInit = "INIT";
const LiteralView kEventDraw = "DRAW";
const LiteralView kEventClicked = "CLICKED";
const LiteralView kEventDestroy = "DESTROY";

const LiteralView kIdWidget = "iwdg%";
const LiteralView kIdFrame = "frm";
const LiteralView kIdSpacer = "ID_SPACER_";
const LiteralView kSpritePrefix = "SPR_B";
const LiteralView kColourPrefix = "SPR_C";
const LiteralView kScrollBarFocus = "SB";
const LiteralView kItemSeparator = "|";
const LiteralView kPageSeparator = ",";
const LiteralView kPathSeparator = "/";
const LiteralView kLineFeed = "\n";
const LiteralView kSpace = " ";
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
const LiteralView kTouchPlatforms[7] = {"WINCE", "GP2X",  "ANDROID",  "IPHONE",
                                        "PANDORA", "WEBOS", "PALM_PIXI"};

const LiteralView kMustOverwrite = "Must overwrite: kzgui_handle_user";
const LiteralView kForItem = "for item: ";
const LiteralView kTypeIs = "type=";
const LiteralView kUserBox = "user: id=";

}  // namespace kz

// Every text of the widget library: widget types, property names, events, generated ids and
// the other constant texts, built once before the program starts.
#pragma once
#include "core/rt_string.h"

namespace kz {

extern const LiteralView kEmpty;

// Widget types.
extern const LiteralView kTypeWidget;
extern const LiteralView kTypeButton;
extern const LiteralView kTypeCheckbox;
extern const LiteralView kTypeRadio;
extern const LiteralView kTypeSlider;
extern const LiteralView kTypeList;
extern const LiteralView kTypeCombo;
extern const LiteralView kTypeTab;
extern const LiteralView kTypeText;
extern const LiteralView kTypeSingleText;
extern const LiteralView kTypeNumberText;
extern const LiteralView kTypeFile;
extern const LiteralView kTypeFrame;
extern const LiteralView kTypeUnframe;
extern const LiteralView kTypeSpacer;

// Widget properties.
extern const LiteralView kPropType;
extern const LiteralView kPropText;
extern const LiteralView kPropXpos;
extern const LiteralView kPropYpos;
extern const LiteralView kPropWidth;
extern const LiteralView kPropHeight;
extern const LiteralView kPropHover;
extern const LiteralView kPropHide;
extern const LiteralView kPropFilter;
extern const LiteralView kPropTipText;
extern const LiteralView kPropClicked;
extern const LiteralView kPropSelect;
extern const LiteralView kPropCount;
extern const LiteralView kPropReadOnly;
extern const LiteralView kPropSelStart;
extern const LiteralView kPropSelEnd;
extern const LiteralView kPropMinVal;
extern const LiteralView kPropMaxVal;
extern const LiteralView kPropStep;
extern const LiteralView kPropScroll;
extern const LiteralView kPropAlign;

// Dialog properties.
extern const LiteralView kPropFocus;
extern const LiteralView kPropMoveable;
extern const LiteralView kPropMoving;
extern const LiteralView kPropScaleable;
extern const LiteralView kPropScaleing;
extern const LiteralView kPropColBright;
extern const LiteralView kPropColNorm;
extern const LiteralView kPropColHoverBright;
extern const LiteralView kPropColHoverNorm;
extern const LiteralView kPropInkey;

// Events of widget callbacks.
extern const LiteralView kEventInit;
extern const LiteralView kEventDraw;
extern const LiteralView kEventClicked;
extern const LiteralView kEventDestroy;

// Generated ids, caption prefixes and separators.
extern const LiteralView kIdWidget;
extern const LiteralView kIdFrame;
extern const LiteralView kIdSpacer;
extern const LiteralView kSpritePrefix;
extern const LiteralView kColourPrefix;
extern const LiteralView kScrollBarFocus;
extern const LiteralView kItemSeparator;
extern const LiteralView kPageSeparator;
extern const LiteralView kPathSeparator;
extern const LiteralView kLineFeed;
extern const LiteralView kSpace;
extern const LiteralView kFullRow;
extern const LiteralView kDataSeparator;
extern const LiteralView kDefaultFilter;

// Typed characters that text fields treat apart, and the characters of number fields.
extern const LiteralView kTab;
extern const LiteralView kCarriageReturn;
extern const LiteralView kDigitZero;
extern const LiteralView kDigitNine;
extern const LiteralView kDecimalPoint;
extern const LiteralView kExponent;
extern const LiteralView kMinus;

// Platform questions.
extern const LiteralView kDrawRangeElementsKey;
extern const LiteralView kTouchPlatforms[7];

// The placeholder handler of user widgets and the default look of a user widget.
extern const LiteralView kMustOverwrite;
extern const LiteralView kForItem;
extern const LiteralView kTypeIs;
extern const LiteralView kUserBox;

// List editing.
extern const LiteralView kNullItem;

// The standard dialogs: their fixed widget ids, captions, and the LOCALE answers that choose a
// language for them.
extern const LiteralView kLocaleKey;
extern const LiteralView kLocaleGerman;
extern const LiteralView kLocaleSpanish;
extern const LiteralView kLocaleItalian;
extern const LiteralView kLocaleFrench;
extern const LiteralView kOne;
extern const LiteralView kZero;
extern const LiteralView kOk;
extern const LiteralView kCancel;

// Pop-up list.
extern const LiteralView kIdPopupList;

// Colour picker.
extern const LiteralView kColourPickerTitle;
extern const LiteralView kChannelLabels[4];   // R, G, B, H
extern const LiteralView kChannelSliders[4];  // sl_R, sl_G, sl_B, sl_H
extern const LiteralView kChannelFields[4];   // tx_R, tx_G, tx_B, tx_H
extern const LiteralView kChannelStep;
extern const LiteralView kBlendStep;
extern const LiteralView kIdSwatch;
extern const LiteralView kIdCentre;
extern const LiteralView kIdOk;
extern const LiteralView kIdCancel;

// File picker.
extern const LiteralView kFilePickerTitleGerman;
extern const LiteralView kFilePickerTitle;
extern const LiteralView kIdPathButton;
extern const LiteralView kIdDirectories;
extern const LiteralView kIdFiles;
extern const LiteralView kIdFileName;
extern const LiteralView kCurrentDirectory;
extern const LiteralView kParentDirectory;
extern const LiteralView kAnyExtension;

// On-screen keyboard.
extern const LiteralView kIdKeyboardText;
extern const LiteralView kIdKeyPages;
extern const LiteralView kIdKeypad;
extern const LiteralView kIdOkPad;
extern const LiteralView kIdKeyboardOk;
extern const LiteralView kIdKeyboardCancel;
extern const LiteralView kIdShift;
extern const LiteralView kKeyboardCancelGerman;
extern const LiteralView kKeyPages;
extern const LiteralView kKeyPagesAccents;
extern const LiteralView kKeyPagesNumbers;
extern const LiteralView kKeyPrefix;
extern const LiteralView kBackspaceCaption;
extern const LiteralView kEnterCaption;
extern const LiteralView kEnterCaptionAccents;
extern const LiteralView kShiftCaption;
// The character keys of each page, row by row (pages 0-3, then the number pad).
extern const LiteralView kKeyRows[5][4];

// Message box.
extern const LiteralView kIdMessage;
extern const LiteralView kIdButtons;
extern const LiteralView kIdYes;
extern const LiteralView kIdNo;
extern const LiteralView kYesGerman;
extern const LiteralView kNoGerman;
extern const LiteralView kYesSpanish;  // also Italian
extern const LiteralView kYesFrench;
extern const LiteralView kYes;
extern const LiteralView kNo;

}  // namespace kz

// Input of the widget types that react to the mouse (scroll bars, lists, radio groups, sliders,
// file fields, tab bars) and of text fields (focus, caret, selection and editing), and the tab
// page switch. The event dispatch calls one handler per widget and frame while its dialog takes
// input; mx and my are the mouse position relative to the widget's top-left corner, click the
// click value: -1 in the frame in which mouse button 1 went down, 1 in the frame in which it
// was released, else 0 (and 0 for a mouse outside the widget).
//
// The dialog's FOCUS names the text field that takes keys; while a slider is dragged it holds
// the slider's id, while a scroll bar is dragged "SB" followed by the id of the bar's widget.
// A drag ends by setting FOCUS to "".
#pragma once
#include <cstdint>

#include "core/rt_string.h"
#include "kzgui/records.h"

// The vertical scroll bar at the widget's right edge over a scrolled area of the height: 1 when
// the widget has one (its scroll range is above 0), else 0 (and the range and SCROLL become 0).
// Button 1 down in the bar, or a drag already running, moves SCROLL to the mouse.
int32_t kzgui_input_scrollbar(RtString& focus, GuiWidget& widget, int mx, int my, int height);
// The scroll range from COUNT, the bar, and a click on an item selecting it (-1 below the last
// item); HOVER the item under the mouse, -1 for none.
double kzgui_input_list(RtString& focus, GuiWidget& widget, int mx, int my, int click);
// HEIGHT follows the item count; a click on another item selects it.
double kzgui_input_radio(GuiDialog& dialog, GuiWidget& widget, int mx, int my, int click);
// A press on the slider starts a drag that sets TEXT from the mouse until the release.
double kzgui_input_slider(RtString& focus, GuiWidget& widget, int mx, int my, int click);
// A click asks the dialog display for the file picker (an empty FILTER becomes "*.*").
double kzgui_input_file(GuiDialog& dialog, GuiWidget& widget, int mx, int my, int click);
// Shows page 0 on the first pass; a click on another page's caption shows that page. The page
// switch may create widgets: references into the dialog are stale afterwards.
double kzgui_input_tab(GuiDialog& dialog, GuiWidget& widget, int mx, int my, int click);
// SELECT := page; hides the widgets of every page of the TAB, then shows those of the page.
double KZgui_select_tab(RtString id, int page);

// Text fields (TEXT, SINGLETEXT, NUMBERTEXT): the scroll range and bar, the caret and
// selection by mouse, and for the focused field the keys and typed text (the dialog's INKEY
// when not empty, else the runtime's queue).
double kzgui_inpkey(GuiDialog& dialog, GuiWidget& widget, int mx, int my, int click,
                    int single_line, int numbers_only);

// The row layout that places a dialog's widgets afresh in every frame, the event dispatch by
// widget type, and the dialog display: KZshow draws every dialog of the stack once per frame,
// gives the mouse and the keys to the top dialog only and applies its bindings.
//
// Widgets have sizes, not coordinates: in creation order they fill rows from left to right that
// wrap at the content width (a width of 10000 is a whole row), framed groups nest as blocks.
// XPOS and YPOS are the results. Input acts on the release of mouse button 1: CLICKED is 1
// only in the frame of the release.
//
// Handlers and widget callbacks may create widgets or push dialogs, which moves the storage of
// the dialog stack: the layout and the display name a dialog by its index in the stack and
// fetch it again after every such call. A callback that pops, replaces or rebuilds the dialog
// (KZgui_init) ends the pass over it; the next frame draws what is there.
#pragma once
#include <cstdint>

#include "core/rt_string.h"
#include "kzgui/records.h"

// Draws every dialog of the stack from the bottom up (only_top != 0: the top one alone); only
// the top one takes input; then the top dialog's bindings are applied. Shows the mouse pointer.
double KZshow(int only_top);
// Draws dialog `dialog` of the stack (0 is the bottom) and, with input, handles it: title bar
// and dragging, resize grip, frame and background, its scroll bar, the widget rows, the tool
// tips and the veil over a dialog without input.
void KZgui_draw_dialog(int dialog, int with_input);

// Lays out entry `index` of the creation-order list of dialog `dialog` (a FRAME with its group,
// after which index names the group's UNFRAME, or the last entry when the group has none):
// handles it with input, draws it clipped to the content area, shows its tool tip and moves
// the row cursor (cx, cy, row height). 0 for an UNFRAME, which ends the enclosing group.
// Groups nest to any depth without using the call stack for it.
int32_t kzgui_layout_widget(int dialog, int32_t& index, int32_t& cx, int32_t& cy,
                            int32_t& row_height, int32_t row_width, int with_input, int32_t gap,
                            int32_t right, int32_t top_clip, int32_t bottom_clip, int32_t mouse_x,
                            int32_t mouse_y, int32_t click, int32_t left_margin, int tool_tip);
// HOVER from the mouse (rx, ry relative to the widget), then the widget's input by its TYPE;
// the click counts only over the widget. A widget of TYPE "" is inert. Callbacks, the user
// handler and the tab page switch may move the stack: the references are stale afterwards.
void kzgui_handle_widget(GuiDialog& dialog, GuiWidget& widget, int32_t rx, int32_t ry,
                         int32_t click);

// Places the active dialog when width and height are both positive (sizes at most the
// screen's), then runs every widget's handler with the mouse outside and no click.
void kzgui_refresh_dialog(int x, int y, int width, int height);
// Sends "DESTROY" to the callbacks of the active dialog's widgets, removes it, and refreshes
// the dialog below, which becomes the active one. Nothing on an empty stack, and nothing for a
// dialog whose pop is under way already (a DESTROY callback asking for it again).
double KZgui_pop_dialog();
// 1 when the rectangle touches the active dialog's box as drawn in the last frame; 0 without
// a dialog.
int32_t KZgui_overlaps_dialog(int x, int y, int width, int height);

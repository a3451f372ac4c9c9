// Drawing in the KZgui look with the 2D commands: the primitives (outlines without corner
// pixels, two-colour boxes, fitted sprites, prints, scroll bars, the busy animation), one draw
// routine per widget type, the text layout of captions and text fields, and the draw dispatch.
// Every widget is drawn inside a viewport on its visible rectangle: its left edge is x = 0 and
// its top edge y = top (0, or negative when the dialog's content area cuts it off above).
// Colours are red | green << 8 | blue << 16.
#pragma once
#include <cstdint>

#include "core/rt_string.h"
#include "kzgui/records.h"

double kzgui_draw_outline(int x, int y, int w, int h, int colour);
// Shades from c1 at the top (left) edge to c2 at 35% of the height (width), plain c2 beyond;
// bands one above the other when w >= 0.65 h, else side by side.
double kzgui_draw_gradient_box(int c1, int c2, int x, int y, int w, int h);
// Centred in the box, unscaled when it fits, else scaled down keeping its aspect ratio.
double kzgui_draw_sprite_fitted(int sprite, int x, int y, int w, int h);
// In the current font with the kerning flag; bold adds a half-transparent print one pixel to
// the right and leaves blending off.
double kzgui_print(const RtString& text, int x, int y, int bold);
// The vertical scroll bar at the right edge `right` of a widget showing visible_lines lines.
double kzgui_draw_scrollbar(const GuiDialog& dialog, const GuiWidget& widget, int right,
                            int height, int visible_lines, int top);
// One frame of the busy animation over a grab of the screen, presented at once, at most every
// 16.7 ms; on = 0 ends it and frees the grab.
double KZgui_busy_animation(int on, int sprite);
double kzgui_draw_user_box(const RtString& id, int w, int h);

double kzgui_draw_button(const GuiDialog& dialog, const GuiWidget& widget, int top);
double kzgui_draw_checkbox(const GuiDialog& dialog, const GuiWidget& widget, int top);
// Sets COUNT to the number of items drawn.
double kzgui_draw_radio(const GuiDialog& dialog, GuiWidget& widget, int top);
double kzgui_draw_slider(const GuiDialog& dialog, const GuiWidget& widget, int top);
double kzgui_draw_combo(const GuiDialog& dialog, const GuiWidget& widget, int top);
double kzgui_draw_file(const GuiDialog& dialog, const GuiWidget& widget, int top);
// Sets COUNT to the number of items.
double kzgui_draw_list(const GuiDialog& dialog, GuiWidget& widget, int top);
double kzgui_draw_tab(const GuiDialog& dialog, const GuiWidget& widget, int top);

// Lays out the widget's TEXT from (x, y), wrapping before words that pass `right`, and draws
// it (with selection and caret) when draw is set: the height of the text. With hit_test set,
// (x, y) is a point relative to the text origin and the result the index of the character
// there (the text length + 1 when none).
int32_t kzgui_text_layout(GuiDialog& dialog, GuiWidget& widget, int x, int y, int right,
                          int draw, int hit_test);
// TEXT, SINGLETEXT and NUMBERTEXT fields.
double kzgui_draw_text(GuiDialog& dialog, GuiWidget& widget, int top, int single_line);
// The width of a text field's text area.
int32_t kzgui_text_area_width(const GuiWidget& widget);

// Draws the widget by its TYPE with the y offset of its top (see above). A widget of TYPE ""
// is inert and draws nothing; a user type calls its callback with "DRAW", or draws the
// default user box. The texture binding is left as it was found. A DRAW callback may insert
// widgets or push dialogs: references into the stack are stale after this call.
double kzgui_draw_widget(GuiDialog& dialog, GuiWidget& widget, int y_offset);

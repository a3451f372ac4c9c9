// The widget constructors: each creates (or takes) a widget of the active dialog through
// KZgui_add_widget, then sets its type and further properties by id. Sizes of 0 are chosen
// by the constructor. An empty id gets a generated one, which the constructor then uses.
#pragma once
#include "core/rt_array.h"
#include "core/rt_string.h"
#include "kzgui/records.h"

// Opens a framed group of the widgets created after it; width 0 makes it a whole row.
double KZgui_add_frame(RtString id, RtString caption, int width);
// Closes the innermost open group.
double KZgui_add_frame_end();
// Pages "caption,id,id|caption,id,...".
double KZgui_add_tab(RtString id, RtString pages, int height);
double KZgui_add_text(RtString id, RtString text, int width, int height);
double KZgui_add_single_text(RtString id, RtString text, int width);
double KZgui_add_number_text(RtString id, RtString text, int width);
double KZgui_add_checkbox(RtString id, RtString caption, int width, int height);
double KZgui_add_slider(RtString id, double value, int width, int height);
// "SPR_B" + n shows sprite n, "SPR_C" + colour a colour swatch.
double KZgui_add_button(RtString id, RtString caption, int width, int height);
double KZgui_add_spacer(int width, int height);
double KZgui_add_file(RtString id, RtString caption, RtString filter, int width, int height);
// Items "a|b|c".
double KZgui_add_list(RtString id, RtString items, int width, int height);
double KZgui_add_combo(RtString id, RtString items, int width, int height);
double KZgui_add_radio(RtString id, RtString items, int width);
double KZgui_add_user_widget(RtString id, RtString type, int width, int height);
// Stores the callback and sends it "INIT".
double KZgui_add_callback_widget(RtString id, RtString type, KZguiCallback callback, int width,
                                 int height);
// One sprite button per id, all as large as the largest sprite, then the end of the row.
double KZgui_add_sprite_buttons(RtArray<RtString>& ids, RtArray<double>& sprites);

// List editing of LIST, COMBO and RADIO widgets (items in TEXT, separated by "|", empty items
// dropped), keeping COUNT and the selected item in step; both end with one input pass over the
// active dialog (kzgui_refresh_dialog), so CLICKED of this frame is cleared.
// Removes item index (a negative index all items, one past the last the last item). An empty
// list stays as it is.
double KZgui_list_remove_item(RtString id, int index);
// Inserts the item ("" becomes "<null>") before item index; a negative index or one not below
// the item count appends it.
double KZgui_list_insert_item(RtString id, RtString item, int index);

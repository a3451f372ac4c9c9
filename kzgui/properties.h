// Widgets and the active dialog by name: properties written as text and read as text or as a
// number, bindings, hiding widgets and framed groups, the input focus of text fields, items of
// list texts, events to widget callbacks and the handler of user widgets without callback.
// A non-empty id names a widget of the active dialog, the empty id the dialog itself.
#pragma once
#include "core/rt_string.h"
#include "kzgui/records.h"

// Writes the property from the text (integers and doubles read from its leading number);
// read-only and unknown names change nothing, but a widget named by a new id is created.
double KZgui_set(RtString id, RtString property, RtString value);
// "" for an empty stack, a missing widget or an unknown dialog property; "0" for an unknown
// widget property.
RtString KZgui_get$(RtString id, RtString property);
RtString KZgui_get_intern$(const GuiWidget& widget, RtString property);
// The number of the property's text; CLICKED, SELECT, COUNT, SELSTART and SELEND as stored.
double KZgui_get(RtString id, RtString property);
// Note the order: both source texts first.
double KZgui_add_binding(RtString sourceId, RtString sourceProperty, RtString targetId,
                         RtString targetProperty);
// HIDE of the widget; for a FRAME also of every widget up to the UNFRAME that closes it.
double KZgui_hide(RtString id, int hide);
// FOCUS := id; a TEXT field gets its caret at the start, a single-line field all selected.
double kzgui_set_focus(RtString id);
// The focus to the next (direction >= 0) or previous text field in id order, wrapping round.
double kzgui_focus_next_field(int direction);
// Item n of a list text of "|"-separated items; "" for a missing item.
RtString kzgui_list_item$(RtString text, int n);
// Item n of the widget's TEXT; "" with an empty stack, "0" for a missing widget.
RtString KZgui_get_item$(RtString id, int n);
// Calls the widget's callback, if it has one, with its id, the event and data itself.
double kzgui_send_event(RtString id, RtString event, RtString& data);
// The placeholder for user widgets without a callback: says so on the whole screen, waits for
// a click and ends the program.
void kzgui_handle_user(RtString id, int x, int y, int button);

// The modal standard dialogs: pop-up list, colour picker, file picker, on-screen keyboard and
// message box. Each pushes a dialog of its own on top of the stack, runs its own frame loop of
// KZshow and showscreen until the user picks or presses one of its buttons, pops its dialog
// and returns; the caller's frame loop waits meanwhile (the program's end still ends the
// process through showscreen). Their captions follow the platform's "LOCALE": "de", "es",
// "it", "fr", anything else English. The dialog display opens them for widgets through the
// dialog's pending action; programs may call them directly.
#pragma once
#include <cstdint>

#include "core/rt_string.h"

// The drop-down part of a COMBO: a list of the items under (x, y), width wide and at most
// height_limit high (shortened to end above the screen's bottom edge, moved left to stay on
// the screen), with `selected` marked and scrolled to the top. The chosen index, or -1 for a
// click outside, below the last item, or a list without items.
int32_t KZgui_popup_list(int x, int y, int width, int height_limit, RtString items, int selected);
// Red, green and blue sliders and a fourth that moves the colour towards black or white. OK
// returns the colour shown on the swatch, Cancel the given colour (all 32 bits of both).
// Colours are red | green << 8 | blue << 16.
int32_t KZgui_color_picker(uint32_t colour);
// Walks the directory tree from the current directory (which is restored before it returns)
// and returns the chosen file as a full path, or "" for Cancel and for a choice that is not
// accepted. Mode 0 chooses a file to write: the filter's extension is added to a name without
// it, and a new file is created empty (through a stream of its own, so the program's file
// channels stay as they are). Any other mode chooses an existing file. flag has no effect.
RtString KZgui_file_picker$(int mode, RtString filter, int flag);
// Edits the text with an on-screen keyboard: pages of digits and signs, capitals, small
// letters (and accented letters with `accents`), or a number pad alone with number_only.
// full_screen covers the screen, else a centred square of at most 400 pixels. OK returns the
// edited text, Cancel the given one.
RtString KZgui_text_input$(RtString text, int accents, double full_screen, int single_line,
                           int number_only);
// The text with the buttons yes and no (yes_no != 0) or OK alone: 1 for yes or OK, 0 for no.
int32_t KZgui_message_box(RtString text, int yes_no, RtString title);

// The dialog display's last step for a dialog that takes input: runs the standard dialog that
// widget `id` of the active dialog asked for and writes its result back into the widget.
void kzgui_run_pending_action(int action, RtString id);

// The idle wait and the pause loop, and the waits built on them.
#pragma once

#include "platform/dinput.h"

// While paused: pumps messages and sleeps 200 ms a pass until the window is active again.
// Otherwise the idle wait: returns when a key, the mouse or a controller is touched, or after
// 15 passes of 5 ms. Esc ends the program while EndOnEscape is set.
void hibernate();
// Through the input object, false without one: drops one typed character (true when one was
// queued); whether a mouse button is down. The waits here and the video loop end on them.
bool DropTypedChar();
bool AnyMouseButtonDown();
// What waits of the mouse is discarded: a modal wait begins with the buttons as they are.
void DiscardWaitingMouse();
// Waits for a typed character; the characters queued before and the one typed are dropped.
void WaitForKey();
// Waits for the release of a held button, then for a full click.
void WaitForMouseClick();

// A controller reading that ends the idle wait: a button, a stick beyond 0.1 of its range on
// X, Y or Z, or the hat in one of its eight directions.
bool ControllerWakes(const plat::DIJOYSTATE& reading);

// Joins networking to the shell's start-up and shutdown.
#pragma once

// Fills the shell's network hooks: at shutdown the socket layer is released 16 times, so that
// every socket is closed and the layer stopped whatever references programs still hold.
void RegisterNet();

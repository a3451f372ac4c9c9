// Joins networking to the shell's start-up and shutdown.
#pragma once

// Fills the shell's network hooks: the start-up makes the network session; the shutdown frees
// it (leave messages, worker stopped, sockets closed) and then releases the socket layer 16
// times, so that every socket is closed and the layer stopped whatever references programs
// still hold.
void RegisterNet();

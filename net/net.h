// The network session's part in the runtime's start-up and shutdown; the wiring place hands both
// to the shell.
#pragma once

// Makes the runtime's network session, which g_netSession then points at.
void CreateNetSession();
// Frees the runtime's session (leave messages, worker stopped, sockets closed) and then releases
// the socket layer 16 times, so that every socket is closed and the layer stopped whatever
// references programs still hold.
void TeardownNetSession();

// Joins the shell to the libraries below it.
#pragma once

// Fills the tables of the runtime core and the system services with the shell's operations:
// the end of the program (core), and the shutdown and the window steps around the file
// requester and external programs (files).
void RegisterShell();

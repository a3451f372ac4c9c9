// Joins the program to the runtime, and the runtime's libraries to each other.
#pragma once

// Fills the tables below with the program's generated routines: its settings and main routine
// (shell), its per-build texts and exit routine (files) and its name table (core).
void RegisterSpeedtest();

// Every registration, from the bottom up; the executable's main calls it before WinMain. Each
// library whose operations the libraries below it call has one Register function here.
void WireLibraries();

// Console record: initialisation of the console ring, mode and the HUD items it owns.
#pragma once
struct NPdata;
// Sets the console defaults (40 lines of 80 characters, mode 0, HUD level 2) and creates the HUD items.
void npInitConsole(NPdata* data);

// The console line editor and its command language are not in this build yet.
constexpr bool kNPconsoleBuilt = false;
// Opens or closes the console (the console command).
void npConsoleCmd(NPdata* data);

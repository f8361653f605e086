// Console record and modes: initialisation of the ring, mode and HUD items; entering a console mode,
// a fresh input line, leaving a mode, and the steps the database console reaches through the record's
// ops. Main thread only (GLUT callbacks and the frame loop).
#pragma once
struct NPdata;
struct NPconsoleData;

// Console modes: 0 game mode (keys are commands), 1 command console, 3 text tag edit, 5 database console.
enum { kNPconsoleOff = 0, kNPconsoleCommand = 1, kNPconsoleTagEdit = 3, kNPconsoleDatabase = 5 };
// Characters the input line takes; its 4,096 places keep room for the terminator.
constexpr int kNPconsoleTypedMax = 4094;

// Sets the console defaults (40 lines of 80 characters, mode 0, HUD level 2), fills the ops the database
// console calls, and creates the HUD items.
void npInitConsole(NPdata* data);
// Enters a console mode (the console command): text tag edit (3) when the Tag tool is current, else the
// command console (1); clears the ring, posts the mode's banner and starts a fresh input line.
void npConsoleCmd(NPdata* data);
// Empties the input line and all 40 ring lines and zeroes the cursor fields.
void npConsoleReset(NPconsoleData* console);
// Starts a fresh input line: in text tag edit the edited node's title is loaded (selected, cursor at
// its end; 5173 without a tag, 5170 when too long); in the command console ">" is posted and the input
// emptied. Then the input is laid into the ring.
void npConsolePrompt(NPconsoleData* console, NPdata* data);
// Leaves the mode: mode, visible and selected 0; the input block stays in the ring as history. Posts
// nothing.
void npConsoleLeave(NPconsoleData* console, NPdata* data);
// The database console's steps (also reached through console->ops): leave the mode posting "Exit
// Console Mode" and "Keyboard: Game Mode"; echo the input as ">%s", select it and start a fresh line;
// post ">", empty the input and start a fresh line.
void npConsoleExit(NPconsoleData* console, NPdata* data);
void npConsoleEcho(NPconsoleData* console, NPdata* data);
void npConsoleNewLine(NPconsoleData* console, NPdata* data);

// Console keyboard hand-over and line editor: the keys that the keyboard map passes to the console
// while a console mode is on, and the text tag edit steps that the mouse tools call.
#pragma once
#include "console/npconsole.h"
struct NPdata;

enum { kNPconsoleKeyChar = 5, kNPconsoleKeyEdit = 7 };  // key sources: character, editing key code
enum { kNPconsoleKeyLeft = 123, kNPconsoleKeyRight = 124, kNPconsoleKeyDown = 125, kNPconsoleKeyUp = 126 };

// One key while a console mode is on. Source kNPconsoleKeyChar: a character (8 Backspace, 13 Enter,
// 27 Escape, 127 Delete, other control characters ignored, anything else typed at the cursor).
// Source kNPconsoleKeyEdit: an arrow key code (Shift held keeps a selected input on Left).
void npConsoleKey(int key, int source, NPdata* data);
// A pick while text tag edit is on: commits the input as the edited node's title (before the picked
// node becomes current); npConsolePrompt then loads the new current node's title.
void npConsoleTagCommit(NPdata* data);
// Ends text tag edit (another tool was chosen, or the tag was hidden): mode 0, nothing posted.
void npConsoleTagEditEnd(NPdata* data);

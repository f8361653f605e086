// Console keyboard hand-over: the keys that the keyboard map passes to the console line editor while
// a console mode is active, and the tag-edit steps the mouse tools call. Empty placeholders in
// npconsolekey.cpp until the line editor lands.
#pragma once
struct NPdata;

enum { kNPconsoleKeyChar = 5, kNPconsoleKeyEdit = 7 };  // key sources: character, editing key code
enum { kNPconsoleKeyLeft = 123, kNPconsoleKeyRight = 124, kNPconsoleKeyDown = 125, kNPconsoleKeyUp = 126 };

// One key while a console mode is active (source kNPconsoleKeyChar or kNPconsoleKeyEdit).
void npConsoleKey(int key, int source, NPdata* data);
// A pick while text tag edit is active: commit the input to the current node's tag (before the new
// node becomes current) ...
void npConsoleTagCommit(NPdata* data);
// ... and load the new current node's title afterwards.
void npConsolePrompt(NPdata* data);
// Ends text tag edit (another tool was chosen): mode 0.
void npConsoleTagEditEnd(NPdata* data);

// Laying the console input into the ring: the input block that the HUD draws at the bottom of the
// console (">" and the input, 80 characters a line), the text cursor's row and column, and in text
// tag edit the title written into the edited node's tag. Main thread only.
#pragma once
struct NPdata;
struct NPconsoleData;
struct NPnode;

// Lays the input into the ring; nothing in mode 0. The cursor is clamped to the input; cursor_col and
// cursor_row give the character cell of the cursor, row 0 being the newest ring line. In text tag edit
// the input becomes the edited node's title (a node without a record id gets one, copied into the tag
// with the table id) and a ">record_id: %lld" line heads the block; a node that is gone posts 5173
// and ends the edit. Run after every edit and once per frame while a console mode is on.
void npConsoleDraw(NPconsoleData* console, NPdata* data);

// The input's length, with the terminator at its last place kept and the cursor held to 0..length.
int npConsoleInputLength(NPconsoleData* console);
// Writes text as node's tag title; a node without a record id gets one, and the tag takes the node's
// record and table ids. Returns false (after posting 5173) when the node or its tag is missing.
// Caller holds the scene lock.
bool npConsoleTitleWrite(NPnode* node, const char* text, NPdata* data);

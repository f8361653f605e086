// Laying the console input into the ring: the input block that the HUD draws at the bottom of the
// console (">" and the input, 80 characters a line), the text cursor's row and column, and in text
// tag edit the title written into the edited node's tag. Main thread only.
#pragma once
struct NPdata;
struct NPconsoleData;

// Lays the input into the ring; nothing in mode 0. The cursor is clamped to the input; cursor_col and
// cursor_row give the character cell of the cursor, row 0 being the newest ring line. In text tag edit
// the input becomes the edited node's title (a node without a record id gets one, copied into the tag
// with the table id) and a ">record_id: %lld" line heads the block; a node that is gone posts 5173
// and ends the edit. Run after every edit and once per frame while a console mode is on.
void npConsoleDraw(NPconsoleData* console, NPdata* data);

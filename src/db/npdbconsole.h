// Database console (console mode 5): the boxed help, the paged database list and the commands typed
// at its prompt. The console's line editor hands each completed line to npdbConsoleInput.
#pragma once
struct NPdata;
struct NPconsoleData;

// Shows the box, the current page of the database list and the prompt.
void npConsoleMenu(NPconsoleData* console, NPdata* data);
// Runs one completed input line of the database console.
void npdbConsoleInput(NPconsoleData* console, NPdata* data);
// Items in the console's database list (0 without a list); the line editor pages with it.
int npdbConsoleMenuCount(NPconsoleData* console, NPdata* data);

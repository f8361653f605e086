// Database console (console mode 5): the boxed help, the paged database list and the commands typed
// at its prompt. The console's line editor hands each completed line to npdbConsoleInput. Replies
// are posted with kind 9, the only kind that reaches the console in this mode. The console's own
// steps (leave the mode, echo the input, start a fresh line) are reached through console->ops.
#pragma once
#include "db/npdbdata.h"

struct NPdata;
struct NPconsoleData;

constexpr int kNPdbMenuPage = 20;          // list items on one page

// The database list the console shows: line texts numbered from 1, two column titles, the count.
struct NPconsoleMenu {
  char* line[kNPdbMax];
  char* title[2];
  int count;
};

// Frees the menu's texts (the record stays).
void npdbMenuFree(NPconsoleMenu* menu);

// Shows the box, the current page of the database list and the prompt.
void npConsoleMenu(NPconsoleData* console, NPdata* data);
// Runs one completed input line of the database console.
void npdbConsoleInput(NPconsoleData* console, NPdata* data);
// The database a typed name or item number names, or null after posting why (the input is echoed).
// The text points into the database list and is valid until the list changes.
const char* npdbConsoleItemName(NPconsoleData* console, const char* text, NPdata* data);
// True for the server's own databases, which the console never exports or drops.
bool npdbIsProtected(const char* name);
// Items in the console's database list (0 without a list); the line editor pages with it.
int npdbConsoleMenuCount(NPconsoleData* console, NPdata* data);

// The command console's language: the input line run as a command (new, del, pick, sel/select with
// ranges and categories, gitviz, csv, help), replies posted as console lines (kind 9). Main thread.
#pragma once
struct NPdata;
struct NPconsoleData;

// Runs the input line: echoes it as ">%s"; with the Tag tool current the line becomes the current
// node's tag title, otherwise it is run as a command. Always ends with a fresh input line.
void npConsoleRun(NPconsoleData* console, NPdata* data);
// The same with the line taken as a tag title whatever the tool: text tag edit's commit, for the node
// being edited.
void npConsoleRunTitle(NPconsoleData* console, NPdata* data);

// A range of numbers in text: "3", "3:7" or "3-7" (blanks may precede each number; the separator must
// follow the first number directly; what follows the range is ignored; a missing number reads 0).
// Returns false for a bad range (last - first + 1 == 0) and for a negative number or one beyond the
// int range. A reversed range is good and holds nothing.
bool npConsoleRange(const char* text, int* first, int* last);

// Directory tree scene: every file and folder under a chosen folder becomes a glyph under the current
// grid, nested like the folders (28 levels at most), shaped and coloured by its kind, sized by its
// size, with a tag that names it and links to it. Symbolic links become glyphs but are never entered.
// Main thread; takes the scene lock per entry.
#pragma once

struct NPdata;
struct NPnode;
struct NPdirListing;

constexpr int kNPfileVizLevelMax = 28;     // folders at this branch level are made but not entered

// Builds the scene of folder under the current grid; returns the number of nodes made.
int npFileVizBuild(const char* folder, NPdata* data);
// Walks the directory at path under parent; counter counts the entries across the whole walk.
// Returns 1 after a walk, 0 when the directory cannot be listed.
int npFileVizWalk(const char* path, NPnode* parent, int* counter, NPdata* data);
// The glyph of one listed entry under parent, or parent when the entry is skipped ("Picasa.ini", no
// node left). Caller holds the scene lock.
NPnode* npFileVizNode(NPnode* parent, const char* path, const NPdirListing* entry, NPdata* data);
// True when node was made by a directory walk (its link may then open a local file or folder).
bool npFileVizMade(const NPnode* node, NPdata* data);

// A node about to be deleted loses its mark as made by the walk (node deletion calls this), so that
// a later node given its id may not open local files.
void npFileVizNodeDeleted(const NPnode* node, NPdata* data);

// The command dispatcher: routes a command constant to the global and file group, the node group
// (applied once to the current node) or, through the selection fan-out, to the attribute, selection
// and rate groups. Main thread; takes the scene lock around each command.
#pragma once
struct NPdata;
struct NPnode;

// Executes one command constant; ignored until start-up has finished. Returns 0.
int npCommandDispatch(int command, NPdata* data);

// The groups, exposed for the keyboard, mouse and console paths that name them directly.
// Node group: navigation, modes, create/delete/clipboard, selection-wide commands; current node.
void npCommandNode(int command, NPdata* data);
// Attribute, selection-step and rate commands on one node.
void npCommandOnNode(int command, NPnode* node, NPdata* data);
// Applies the hide level to every node (glyphs only in glyph mode, grids only in grid mode).
void npApplyHideLevel(NPdata* data);

// The command dispatcher: routes a command constant to the global and file group, the node group
// (applied once to the current node) or, through the selection fan-out, to the attribute, selection
// and rate groups. Main thread; takes the scene lock around each command.
#pragma once
struct NPdata;
struct NPnode;

// Executes one command constant; ignored until start-up has finished. Returns 0. Every command
// counts as a change of the scene (the kept scene image is drawn again), except the few that
// npCommandOverlayOnly names, unless one of them moved what the scene draw reads (the Select tool,
// the pick mode, the highlight).
int npCommandDispatch(int command, NPdata* data);
// True for a command known to change only what the overlay shows (HUD level, console, tool choice).
bool npCommandOverlayOnly(int command);

// What of the state that input changes the scene draw reads: the Select tool shows every tag, the
// pick mode chooses the highlight pins, the highlight switch, the current node and root. Input that
// is handled as a change of the overlay only (an overlay command, a HUD click) counts as a change of
// the scene after all when any of these moved.
struct NPsceneInputs {
  bool select_tool;
  int pick_mode;
  bool highlight;
  const NPnode* current_node;
  int root_index;
  bool operator==(const NPsceneInputs&) const = default;
};
NPsceneInputs npSceneInputs(const NPdata* data);

// The groups, exposed for the keyboard, mouse and console paths that name them directly.
// Node group: navigation, modes, create/delete/clipboard, selection-wide commands; current node.
void npCommandNode(int command, NPdata* data);
// Attribute, selection-step and rate commands on one node.
void npCommandOnNode(int command, NPnode* node, NPdata* data);
// Applies the hide level to every node (glyphs only in glyph mode, grids only in grid mode).
void npApplyHideLevel(NPdata* data);

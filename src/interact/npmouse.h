// Mouse: the GLUT mouse callbacks, click detection, the 19 tools with their help lines and click
// actions, picking by pick colour, the Select tool's region rectangle, the Link and Create tools.
#pragma once
#include "interact/npinput.h"
#include "interact/npinputdata.h"
struct NPdata;
struct NPnode;

// Allocates the hidden mouse pointer node that carries the region rectangle (start-up phase one).
void npInitMouse(NPdata* data);
// Mouse and command defaults (rate steps, axis flags, hide level, smoothing rings).
void npMouseDefaults(NPdata* data);

// The GLUT callbacks npMouseEvent (button), npMouseMotion (drag), npMousePosition (passive) and
// npMouseWheel are in interact/npinput.h.

// The same with an explicit context and clock (seconds), for the callbacks and the tests.
void npMouseButtonEvent(int button, int state, int x, int y, double now, NPdata* data);
void npMouseMotionEvent(int x, int y, NPdata* data);
void npMouseWheelEvent(int direction, NPdata* data);

// Posts the tool's help lines and "tool: <name>" and writes the text into the tool indicator.
void npShowTool(NPdata* data);
// Name of a tool as shown after "tool: " ("Other" outside 0..18).
const char* npToolName(int tool, NPdata* data);
// The tool table for the user's guide: help line `line` (0..2) of a tool, null past its last one;
// the commands of a left and a right click on a node (0: none of their own).
const char* npToolHelp(int tool, int line);
int npToolClickCommand(int tool, bool left);

// Mono pick at window position (x, y from the bottom): renders the pick pass and reads one pixel.
void npPick(int x, int y, NPdata* data);
// Stereo pick: reads the 20 x 20 block at the stereo pick position from the current read buffer row
// by row and returns the id of the first non-black pixel, 0 for none. Changes nothing.
int npPickStereo(NPdata* data);
// What the stereo path does with the id its pick found: the pick's steps (npPickId), the orbit
// re-target and the camera pick mode's discard (npPickDone), then, for a press still held, its
// camera or drag mode. Returns the id found (0 for none) before the camera pick mode discards it.
int npPickStereoEnd(int id, NPdata* data);
// A press with the Link tool while the right button is down cancels the chosen end A instead of
// picking: posts it and returns true.
bool npPickLinkCancel(NPdata* data);
// After a pick: a picked node re-targets the camera orbit; in camera pick mode the id is then
// cleared, so the press counts as one on the background.
void npPickDone(NPdata* data);
// Ends the Select tool's rectangle: it is hidden and stops following (region selection re-runs
// every frame while it is shown), keeping what it selected. The view commands call it.
void npRegionEnd(NPdata* data);
// What a pick of colour-coded id does (steps after the read-back): current node, tool action,
// create request. An id at kNPnodeMax or above, or without a node, is the background.
void npPickId(int id, NPdata* data);
// Decodes a pick colour into an id (0 for black and for ids at kNPnodeMax or above).
int npPickColorId(unsigned char r, unsigned char g, unsigned char b);
// What a click on node does with the current tool.
void npToolAction(NPnode* node, NPdata* data);
// Shows (hide 0) or hides (hide 1) the node's branches.
void npHideBranches(bool hide, NPnode* node, NPdata* data);

// A node about to be deleted is no longer the last pick or the last Tag-tool click (node deletion
// calls this), so that a later node given its id is not acted on as if picked.
void npMouseNodeDeleted(const NPnode* node, NPdata* data);

// The heads-up display: the 29 HUD item labels under the HUD root (compass, coordinates, modes, tool
// buttons), the frame-rate readout, the time slider, the Select tool's rectangle, the scene's tags
// and the console text area, drawn over the scene in a fixed view; and what a click on an item does.
// Main thread; the text update and the draw run inside the frame's scene lock.
#pragma once
#include <cstddef>

struct NPdata;
struct NPnode;

// HUD item numbers (console.hud_item slots).
enum {
  kNPhudSlider = 5, kNPhudHeading = 6, kNPhudTilt = 7, kNPhudX = 8, kNPhudY = 9, kNPhudZ = 10,
  kNPhudStylus = 11, kNPhudDof = 12, kNPhudMode = 13, kNPhudTool = 14, kNPhudToolFirst = 15,
  kNPhudToolLast = 26, kNPhudTag = 27, kNPhudSave = 28
};
constexpr int kNPhudFpsItem = 29;          // console.hud_item slot of the frame-rate node
constexpr float kNPhudViewScale = 63.067f; // HUD view height in world units at the overlay distance

// HUD layout defaults (all parts shown, column scale 0.5, console colours, axis flags on) and the look
// of the HUD items (labels, font, box mode 1). Runs once per context; later calls do nothing.
void npHudItemsInit(NPdata* data);
// Rewrites the HUD item labels and colours from the current state; called once per frame before
// drawing. A label is measured only when its text changes.
void npHudTextUpdate(NPdata* data);
// Draws the HUD: expects the overlay look-at (eye (0, 0, 100) towards -z) over the camera projection.
// Tags, selection rectangle, then by hud_level the frame rate, item column, time slider and console.
void npHudDraw(NPdata* data);
// The two halves of npHudDraw: the tags of the nodes the scene draw listed (part of the kept scene
// image, render/npkeep.h), and the overlay drawn over that image every frame (selection rectangle,
// frame rate, item column, time slider, console).
void npHudDrawTags(NPdata* data);
void npHudDrawOverlay(NPdata* data);
// The console text area: the newest 1 (hud_level 1), 3 (2) or 40 (3, or the database console) lines
// of the 40-line ring with the input cursor. Called by npHudDraw; nothing in the pick pass.
void npHudConsoleDraw(NPdata* data);
// The HUD item node in slot `item` (0 .. kNPhudItemMax), or null.
NPnode* npHudItem(int item, NPdata* data);
// Sets the label text of a HUD item node (null or tagless nodes are ignored).
void npHudLabel(NPnode* node, const char* text, NPdata* data);
// Posts the axis flags the drag and rate commands act on, e.g. "axes: XZ" or "axes: None".
void npHudAxesPost(NPdata* data);
// Writes "tool: " and the current tool's name into the tool item (start-up and every tool change).
void npHudToolLineUpdate(NPdata* data);
// The compass form of a heading in degrees, e.g. "   350.00 N    ".
void npHudCompass(char* out, size_t size, float heading);
// Item column scale for a column of `items` items in a window `height` pixels high: `scale`, times
// height / column height when the column would not fit, but that factor never below 0.25.
float npHudColumnScale(int items, int height, float scale);
// Console lines shown for a HUD level and console mode (1, 3, 40; 40 in the database console).
int npHudConsoleLineCount(int hud_level, int console_mode);
// The items of the column in drawing order (6..28 without the stylus item when no stereo display is
// active and the 3D-mouse item when no 3D mouse is present). Returns the count written to `out`.
int npHudColumnItems(NPnode** out, int max, NPdata* data);
// The window area the item column covers when it is drawn: its right edge and its lower edge in
// window pixels (origin bottom left; the column runs from the top of the window down to `bottom`).
// False, with both 0, when the column is not drawn (HUD level below 2, hidden, menu mode).
bool npHudColumnArea(float* right, float* bottom, NPdata* data);

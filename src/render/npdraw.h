// Scene drawing: the main grid, every data root and its subtree with children placed on their
// parent's topology, the links met under both ends, the selection highlights and the pick colours.
// Records every drawn node's world position (model matrix, exact) and screen position (projected
// with this frame's view, projection and viewport). Main thread, GL context current, scene lock held.
#pragma once
#include "render/npwindowdata.h"
#include "types/npvec.h"

struct NPdata;
struct NPnode;

constexpr int kNPscreenTagMax = 16383;     // nodes whose tag is drawn in one frame
constexpr int kNPdrawDepthMax = 1 << 16;   // deepest branch drawn; deeper levels are reported once

// Allocates the link queues, the screen tag list and the traversal stack (start-up; exits with
// code 1 when an allocation fails, like every start-up array). Safe to call once per context.
void npDrawInit(NPdata* data);
// Frees what npDrawInit allocated.
void npDrawFree(NPdata* data);

// Draws the scene through the current GL model-view matrix (the camera look-at): root 3, then data
// roots 4, 4 + s, ... (s the root stride), each followed by the links completed under it.
void npDrawScene(NPdata* data);
// Draws one root and its subtree (is_current_root: the root holds the current node).
void npDrawRootGlyph(bool is_current_root, NPnode* node, NPdata* data);
// Draws the links met twice this frame and empties the second queue.
void npDrawQueuedLinks(NPdata* data);
// Window position of a point in the frame of model matrix `model` (x, y truncated to integers).
bool npProjectPoint(NPfloatXYZ* out, NPfloatXYZ p, const NPmat4& model, NPdata* data);
// Appends the node to the screen tag list unless it is full or the node's screen position is
// behind the far plane (depth above 1) or outside the window.
void npScreenTagAdd(NPnode* node, NPdata* data);
// Reads this frame's view (current model-view), projection and viewport from GL; npDrawScene calls
// it, tests that project without drawing call it after setting up the matrices.
void npDrawReadFrameMatrices(NPdata* data);

// Per-frame node update: rates, limits, angles, facet changes, region selection and mouse drags for
// one root and its subtree (cameras take the camera step). Called by the frame loop for the main
// grid and every data root (not while loading), the camera root and the HUD root. The caller holds
// the scene lock. No allocation; touches the node, its parent and a few context fields.
#pragma once
struct NPdata;
struct NPnode;

constexpr int kNPupdateSlices = 64;      // a still scene is checked in full over this many frames
constexpr int kNPupdateSliceMin = 1024;  // nodes checked in full per frame at least

// Updates node and its whole subtree in order (links once under each end). Iterative: any depth.
void npNodeUpdate(NPnode* node, NPdata* data);
// The frame's update of the main grid and the data roots (roots 3 and up), as npNodeUpdate on each
// of them in order, but nodes that rest are skipped: a full pass lists the nodes that still move
// whenever the scene may have changed (node.scene_edits moved, see npSceneLock; always while the
// Select tool is on), later frames step only those, and the roots of one slice in full, so that a
// change made where no lock was taken is found within kNPupdateSlices frames. When most nodes move,
// every tree is passed over as npNodeUpdate does and the list is made again every kNPupdateSlices
// frames. Stamps each root whose tree may change (motion_stamp), and counts the frame in
// node.motion_frames when a step changed a node's place, turn, size, ratio, facet or selection (the
// kept scene image is then stale); a node held at its limit or a drag target at rest changes nothing.
void npNodeUpdateScene(NPdata* data);
// True while the Select tool is on: the update then selects nodes by their screen positions.
bool npNodeRegionSelecting(NPdata* data);
// The generic step for one node: selection or drag, rates, limits, angles, position on the parent.
void npNodeUpdateRates(NPnode* node, NPdata* data);
// The mouse-drag step for one node (object drag modes 5 and 6, the time slider).
void npNodeDrag(NPnode* node, NPdata* data);

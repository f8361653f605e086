// Per-frame node update: rates, limits, angles, facet changes, region selection and mouse drags for
// one root and its subtree (cameras take the camera step). Called by the frame loop for the main
// grid and every data root (not while loading), the camera root and the HUD root. The caller holds
// the scene lock. No allocation; touches the node, its parent and a few context fields.
#pragma once
struct NPdata;
struct NPnode;

// Updates node and its whole subtree in order (links once under each end). Iterative: any depth.
void npNodeUpdate(NPnode* node, NPdata* data);
// The generic step for one node: selection or drag, rates, limits, angles, position on the parent.
void npNodeUpdateRates(NPnode* node, NPdata* data);
// The mouse-drag step for one node (object drag modes 5 and 6, the time slider).
void npNodeDrag(NPnode* node, NPdata* data);

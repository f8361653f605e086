// HUD item clicks: what a click on one of the HUD's items does (tool buttons, mode, axes, compass,
// 3D-mouse and stylus items, save). Main thread, called by the pick.
#pragma once
struct NPdata;
struct NPnode;

// What a click on HUD item `item` does (button as GLUT gives it: 0 left, 2 right), e.g. item 20
// selects the Rotate tool; unknown items post 6649. Called by the pick for HUD nodes.
void npHudItemClick(NPnode* item, int button, NPdata* data);

// HUD items and on-screen text.
#pragma once
struct NPdata;
void npHudToolLineUpdate(NPdata* data);
// Rewrites the HUD labels from the current state; once per frame before drawing.
void npHudTextUpdate(NPdata* data);
// Draws the HUD with the HUD view already set (model-view looking down Z from (0, 0, 100)).
void npHudDraw(NPdata* data);

// Pixel-space 2D overlay drawing for the legend and the axes: an orthographic projection in window
// pixels (origin at the bottom left), filled rectangles, lines and text in the HUD font.
#pragma once
#include <cstddef>

struct NPdata;

// Text alignments for npOverlayText.
enum NPoverlayAlign { kNPalignLeft = 0, kNPalignRight = 1, kNPalignCentre = 2 };

// Sets the pixel projection and the 2D state (no depth, lighting or texturing; blending on); pushes
// both matrices. npOverlayEnd restores them.
void npOverlayBegin(NPdata* data);
void npOverlayEnd();
// Text of `px` pixels (its baseline at y), aligned at x. Nothing without a font.
void npOverlayText(float x, float y, float px, int align, const char* text, NPdata* data);
// Width in pixels of text at px pixels (0 without a font).
float npOverlayTextWidth(float px, const char* text, NPdata* data);
void npOverlayRect(float x0, float y0, float x1, float y1, const unsigned char rgba[4]);
void npOverlayLine(float x0, float y0, float x1, float y1, const unsigned char rgba[4]);

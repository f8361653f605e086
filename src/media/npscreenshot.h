// Screenshots and thumbnails: the capture that the frame loop runs in place of its draw step while
// one is requested (1 screenshot: JPEG, or a 32-bit TIFF with Shift; 2 thumbnail: 480 x 270 TIFF
// without the HUD). Main thread with the GL context current.
#pragma once
struct NPdata;

// Serves the capture request and clears it. Screenshots go to the dataset directory under a
// time-stamped name; the thumbnail to the snapshot base path + ".tiff".
void npScreenGrab(NPdata* data);

// Image files a frame can be written as.
enum { kNPimageJPEG = 1, kNPimagePNG = 2, kNPimageTIFF = 3, kNPimageTIFF32 = 4 };

// Reads the current frame (width x height from the lower left corner, rows tightly packed) and
// saves it to path in the format: 3 bytes per pixel, or 4 (with the frame's alpha) for kNPimageTIFF32.
// Returns true when FreeImage saved the file.
bool npScreenWrite(const char* path, int width, int height, int format);
// The same for an image of width x height of which only the lower left read_width x read_height
// pixels are read from the frame (what the window holds); the rest of the image is black.
bool npScreenWritePart(const char* path, int width, int height, int read_width, int read_height, int format);

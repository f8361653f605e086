// Images as textures: loading an image file into the texture table. Placeholder entry points that
// the dataset loader calls; the texture subsystem fills them in.
#pragma once
struct NPdata;

// Loads the image at path as a registered texture. Returns the texture name, or 0 when the file is
// not an image that could be loaded (always 0 until textures land).
int npLoadTexture(const char* path, NPdata* data);

// Texture names the loader made: only those count as textures when a node is drawn, so a node's
// texture id never binds a GL name that some library created for itself (the fonts' glyph textures).
#pragma once

struct NPdata;

// True when id is a texture name that the texture loader created (registered or not).
bool npTextureLoaded(int id, NPdata* data);
// Records a texture name the loader created. Returns false when the record could not grow (posted).
bool npTextureMark(unsigned int name, NPdata* data);
// The texture a node steps to from `current` by `step` (+1 or -1): the registered textures' names in
// slot order, with 0 (no texture) before the first and after the last. A name that is not registered
// steps as 0 does.
int npTextureStep(int current, int step, NPdata* data);

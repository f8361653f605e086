// Texture table lookups used by the drawing code: only names made by the texture loader count as
// textures, so a node's texture id never binds a GL name that some library created for itself.
#pragma once

struct NPdata;

// True when id is a texture name that the texture loader created and holds.
bool npTextureLoaded(int id, NPdata* data);

// Texture sub-record of the context: the texture table.
#pragma once

struct NPmediaData {
  void* textures;          // GL texture names made by the texture loader (unsigned int each)
  int texture_count;
};

// Texture sub-record of the context: the texture table.
#pragma once

struct NPmediaData {
  void* textures;
  int texture_count;
};

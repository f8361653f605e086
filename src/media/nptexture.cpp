// Texture table lookups used by the drawing code.
#include "media/nptexture.h"
#include "core/npdata.h"

bool npTextureLoaded(int id, NPdata* data) {
  data = npData(data);
  if (!data || id <= 0 || !data->media.textures) return false;
  const auto* names = static_cast<const unsigned int*>(data->media.textures);
  for (int i = 0; i < data->media.texture_count; i++)
    if (names[i] == (unsigned int)id) return true;
  return false;
}

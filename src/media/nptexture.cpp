// Texture names the loader made, kept as one flag per name (GL hands out small integers).
#include "media/nptexture.h"
#include <cstdlib>
#include <cstring>
#include "core/npdata.h"

bool npTextureLoaded(int id, NPdata* data) {
  data = npData(data);
  if (!data || id <= 0) return false;
  const NPmediaData& m = data->media;
  return m.made && id < m.made_size && m.made[id] != 0;
}

bool npTextureMark(unsigned int name, NPdata* data) {
  data = npData(data);
  NPmediaData& m = data->media;
  if (name == 0 || name >= 0x7fffffffu) return false;
  int id = static_cast<int>(name);
  // Name 300 on an empty record: size starts at 256 and doubles once to 512, so names up to 511
  // then fit without another growth.
  if (id >= m.made_size) {
    int size = m.made_size ? m.made_size : 256;
    while (size <= id) size = size > 0x3fffffff ? 0x7fffffff : size * 2;
    auto* grown = static_cast<unsigned char*>(npRealloc(m.made, static_cast<size_t>(size), 4314));
    if (!grown) return false;
    // Clears just the new tail, since a nonzero byte there would make npTextureLoaded accept a
    // name never marked; made_size still holds the old length here.
    memset(grown + m.made_size, 0, static_cast<size_t>(size - m.made_size));
    m.made = grown;
    m.made_size = size;
  }
  m.made[id] = 1;
  return true;
}

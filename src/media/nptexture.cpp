// Texture names the loader made, kept as one flag per name (GL hands out small integers).
#include "media/nptexture.h"
#include <cstdlib>
#include <cstring>
#include "core/npdata.h"

// Flags exist up to made_size - 1, so a larger id was never marked and counts as not loaded.
bool npTextureLoaded(int id, NPdata* data) {
  data = npData(data);
  if (!data || id <= 0) return false;
  const NPmediaData& m = data->media;
  return m.made && id < m.made_size && m.made[id] != 0;
}

bool npTextureMark(unsigned int name, NPdata* data) {
  data = npData(data);
  NPmediaData& m = data->media;
  // Keeps id below 0x7fffffff, so that a size greater than id still fits an int.
  if (name == 0 || name >= 0x7fffffffu) return false;
  int id = static_cast<int>(name);
  if (id >= m.made_size) {
    // The size doubles until index id fits: the first mark of name 300 goes from 256 to 512.
    int size = m.made_size ? m.made_size : 256;
    while (size <= id) size = size > 0x3fffffff ? 0x7fffffff : size * 2;
    auto* grown = static_cast<unsigned char*>(npRealloc(m.made, static_cast<size_t>(size), 4314));
    if (!grown) return false;
    // Grown memory is not cleared; without this, stray bytes would read as loaded names.
    memset(grown + m.made_size, 0, static_cast<size_t>(size - m.made_size));
    m.made = grown;
    m.made_size = size;
  }
  m.made[id] = 1;
  return true;
}

int npTextureStep(int current, int step, NPdata* data) {
  data = npData(data);
  const NPmediaData& m = data->media;
  // Slots are used from 1, so the last valid index is kNPtextureSlots - 1.
  int count = m.texture_count < kNPtextureSlots ? m.texture_count : kNPtextureSlots - 1;
  if (count < 0) count = 0;
  int at = 0;  // 0: no texture, k: slot k
  for (int k = 1; k <= count && current != 0; k++)
    if (m.textures[k].np_texture_id == current) {
      at = k;
      break;
    }
  // The cycle has count + 1 places. With 3 textures, +1 from slot 3 gives 0, and -1 from 0 gives
  // -1 + 4 = 3; the added count + 1 is needed because % keeps the minus sign.
  at = ((at + (step < 0 ? -1 : 1)) % (count + 1) + count + 1) % (count + 1);
  return at == 0 ? 0 : m.textures[at].np_texture_id;
}

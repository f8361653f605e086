// Fuzzes tag titles: any bytes as a node's tag text, set, measured with the real fonts and given its
// displayed text (anchor titles show their label). Titles come from tag files, the database and the
// issue feed, and the font library must never see text it cannot decode.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include "common/npquiet.h"
#include "core/npdata.h"
#include "node/nptagrec.h"
#include "render/nptag.h"

namespace {
NPdata* npFuzzContext() {
  static NPdata* data = [] {
    NPdata* d = npQuietContext();
    NPquietStdout quiet;  // the fonts name the ones they stand in for
    npFontsCreate(d);  // no GL context here: the fonts measure through their own buffers
    return d;
  }();
  return data;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size > 4096) return 0;
  NPdata* data = npFuzzContext();
  NPquietStdout quiet;  // text the fonts cannot show is reported: a long run would write gigabytes
  char* text = static_cast<char*>(malloc(size + 1));
  memcpy(text, bytes, size);
  text[size] = '\0';
  NPtagDraw tag{};
  if (size > 0) tag.font_index = bytes[0] % 32;  // out-of-range font indexes are clamped
  npTagSetText(&tag, text, data);
  npTagMeasure(&tag, data);
  const char* shown = npTagText(&tag);
  if (!shown || strlen(shown) > (size_t)kNPtagTitleMax) abort();
  free(tag.display);
  free(text);
  return 0;
}

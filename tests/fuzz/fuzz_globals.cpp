// Fuzz target for the globals file reader: any bytes as a globals file, against a full context
// with both map tables built. The reader must stay inside its buffer and the bound settings.
#include <cstddef>
#include <cstdint>
#include "common/npquiet.h"
#include "core/npdata.h"
#include "types/npmap.h"

namespace {

NPdata* npFuzzContext() {
  static NPdata* data = [] {
    // The reader prints every row it stores; the output stays off for the whole run.
    static NPquietStdout quiet;
    NPdata* d = npQuietContext();
    npMapInit(d);
    return d;
  }();
  return data;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  NPdata* d = npFuzzContext();
  npMapLoadText(reinterpret_cast<const char*>(bytes), size, d);
  // Text settings stay terminated whatever the file held.
  for (int i = 1; i <= d->map.globals_count; i++) {
    const NPmapItem& it = d->map.globals[i];
    if (it.type_code == kNPmapCstr && static_cast<const char*>(it.data_ptr)[it.size - 1] != '\0') __builtin_trap();
  }
  return 0;
}

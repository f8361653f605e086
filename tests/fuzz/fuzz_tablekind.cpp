// Fuzzes table-kind recognition on the first block of a file.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include "common/npquiet.h"
#include "data/npnodecsv.h"
#include "types/nptypes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  NPquietStdout quiet;  // the kind reader names what it finds: a long run would write gigabytes
  // The loader's block is terminated after the bytes read.
  char* text = static_cast<char*>(malloc(size + 1));
  memcpy(text, bytes, size);
  text[size] = '\0';
  int type = -1, version = -1;
  size_t pos = npCSVTableKind(text, size, &type, &version);
  if (pos > size) abort();
  if (type == kNPmapNode && (version < 2 || version > 4)) abort();
  free(text);
  return 0;
}

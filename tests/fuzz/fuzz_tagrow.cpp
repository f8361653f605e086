// Fuzzes tag rows: any bytes as a block of a tag table, read into a tag table and matched.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include "common/npquiet.h"
#include "core/npdata.h"
#include "data/nptagtable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size > 65536) return 0;
  static NPdata* data = npQuietContext();  // one context for the whole run
  NPquietStdout quiet;  // the tag reader reports what it skips: a long run would write gigabytes
  char* text = static_cast<char*>(malloc(size + 1));
  memcpy(text, bytes, size);
  text[size] = '\0';
  // Where the loader cuts a block between whole rows: never past the text.
  size_t cut = npTagRowsEnd(text, size, 1 << 30);
  if (cut > size) abort();
  NPtagTable* table = npTagTableNew(data);
  if (table) {
    npLoadTagBlock(text, size, table, data);
    for (int i = 0; i < table->count; i++) {
      const NPtag* t = table->tags[i];
      if (t->title_length < 0 || t->title_length > kNPtagFileTitleMax || t->title[t->title_length] != '\0') abort();
    }
    npSyncTags(table, nullptr, 0, data);
  }
  npTagTableFree(table);
  free(text);
  return 0;
}

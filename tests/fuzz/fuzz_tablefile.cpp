// Fuzzes the kept table of a saved dataset: any bytes (with the kept table's header put in front when
// they lack it) read as a kept table, then every column and mapping read back, written out again and
// the table freed. Nothing may crash, hang or read outside the text; what is written reads back.
#include <cstdint>
#include <cstdlib>
#include <string>
#include "common/npquiet.h"
#include "core/npdata.h"
#include "table/nptable.h"
#include "table/nptablefile.h"
#include "types/nptextbuffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size > 65536) return 0;
  static NPdata* data = npQuietContext();
  std::string text(reinterpret_cast<const char*>(bytes), size);
  if (!npTableFileHeader(text.c_str(), text.size())) text = "np_table_map,x\n" + text;
  NPtextBuffer out{};
  {
    NPquietStdout quiet;
    if (npTableFileRead(text.c_str(), text.size(), "fuzz.csv", data) == 0) {
      NPtable* t = npTableActive(data);
      if (!t) abort();
      for (int c = 0; c < t->column_count; c++)
        for (int64_t r = 0; r < t->row_count; r++) {
          size_t n = 0;
          float v;
          npTableText(t, c, r, &n);
          npTableNumber(t, c, r, &v);
        }
      if (!npTableFileWrite(t, &out)) abort();
      int64_t rows = t->row_count;
      int columns = t->column_count;
      npTablesFree(data);
      // The written text reads back as the same rows and columns.
      if (npTableFileRead(out.text, out.length, "again.csv", data) != 0) abort();
      NPtable* back = npTableActive(data);
      if (!back || back->row_count != rows || back->column_count != columns) abort();
    }
  }
  npTextBufferFree(&out);
  npTablesFree(data);
  return 0;
}

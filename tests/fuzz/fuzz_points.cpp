// Fuzzes plain tables of points: any bytes as a whole file (with a points header put in front when
// the bytes name none), cut into whole rows as the block reader cuts them, parsed into glyphs through
// a load's id map, attached and finished. Nothing may crash, hang, read outside the text or leave a
// cut that splits a row differently from the row reader.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include "common/npquiet.h"
#include "data/nppoints.h"
#include "fuzz/fuzz_load.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size > 65536) return 0;
  static NPdata* data = npQuietContext();  // one context for the whole run
  static NPloadState* load = npFuzzLoad("fuzz/points.csv", data);
  if (!load) abort();
  npFuzzIdsNearTheEnd(data);
  std::string text(reinterpret_cast<const char*>(bytes), size);
  if (!npPointsHeader(text.c_str(), text.size())) text = "label,x,y,z,colour,size,value\n" + text;
  int type = 0, version = 0;
  {
    NPquietStdout quiet;
    npLoadTableKind(load, text.c_str(), text.size(), &type, &version, data);
  }
  if (!load->points) return 0;   // a tavu table after all
  npFuzzLoadStart(load, type, version);
  size_t bodyStart = 0;
  while (bodyStart < text.size() && text[bodyStart] != '\n' && text[bodyStart] != '\r') bodyStart++;
  std::string body = text.substr(bodyStart);
  size_t cut = npPointsRowsEnd(body.c_str(), body.size(), INT32_MAX);
  if (cut > body.size()) abort();
  int firstId = data->node.max_id + 1;
  {
    NPquietStdout quiet;
    std::string rows = body.substr(0, cut), rest = body.substr(cut);
    npLoadNodeBlock(rows.c_str(), rows.size(), version, load, data);
    npLoadNodeBlock(rest.c_str(), rest.size(), version, load, data);   // the last row, without a line end
    npLoadAttachOrphans(load, data);
    npPointsFinish(load, data);
  }
  npPointsFree(load->points);
  load->points = nullptr;
  npFuzzLoadEnd(load, firstId, data);
  return 0;
}

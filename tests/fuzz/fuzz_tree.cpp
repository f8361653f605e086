// Fuzzes glyph trees: the first line of the input names the grouping columns, the rest is any table
// (a header of the input's own, then rows). It is read as a plain table as a load does, published,
// grouped by those columns, grouped again by the columns the other way round, and put back flat.
// Nothing may crash, hang or read outside the table; every row glyph stays in the scene.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include "common/npquiet.h"
#include "data/nppoints.h"
#include "fuzz/fuzz_load.h"
#include "table/nptable.h"
#include "table/nptreescene.h"

namespace {

// Glyphs below the roots, counted with an explicit stack.
long npCountGlyphs(NPdata* d) {
  long n = 0;
  std::string seen;
  std::vector<NPnode*> stack;
  for (int i = kNPfixedRoots; i < d->node.root_count; i++) stack.push_back(d->node.root[i]);
  while (!stack.empty()) {
    NPnode* k = stack.back();
    stack.pop_back();
    n += k->type == kNPnodeGlyph;
    for (int c = 0; c < k->child_count; c++) stack.push_back(k->child[c]);
  }
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size > 65536) return 0;
  static NPdata* data = npQuietContext();  // one context for the whole run
  static NPloadState* load = npFuzzLoad("fuzz/tree.csv", data);
  if (!load) abort();
  std::string input(reinterpret_cast<const char*>(bytes), size);
  size_t eol = input.find('\n');
  if (eol == std::string::npos || eol > 200) return 0;
  std::string cols = input.substr(0, eol), text = input.substr(eol + 1);
  if (cols.find('\0') != std::string::npos) return 0;
  snprintf(data->table.tree_request, sizeof data->table.tree_request, "%s", cols.c_str());
  int type = 0, version = 0;
  {
    NPquietStdout quiet;
    npLoadTableKind(load, text.c_str(), text.size(), &type, &version, data);
  }
  data->table.tree_request[0] = '\0';
  if (!load->points) return 0;   // a tavu table after all, or no header
  npFuzzLoadStart(load, type, version);
  size_t bodyStart = 0;
  while (bodyStart < text.size() && text[bodyStart] != '\n' && text[bodyStart] != '\r') bodyStart++;
  std::string body = text.substr(bodyStart);
  int firstId = data->node.max_id + 1;
  {
    NPquietStdout quiet;
    npLoadNodeBlock(body.c_str(), body.size(), version, load, data);
    npLoadAttachOrphans(load, data);
    npPointsFinish(load, data);
  }
  npPointsFree(load->points);
  load->points = nullptr;
  npFuzzLoadEndThen(load, firstId, data, [&] {
    NPtable* t = npTableActive(data);
    if (!t) return;
    long glyphs = npCountGlyphs(data);
    // The same columns the other way round ("a,b" -> "b,a").
    std::string back;
    size_t at = cols.size();
    while (at > 0) {
      size_t comma = cols.rfind(',', at - 1);
      size_t from = comma == std::string::npos ? 0 : comma + 1;
      back += (back.empty() ? "" : ",") + cols.substr(from, at - from);
      at = comma == std::string::npos ? 0 : comma;
    }
    NPquietStdout quiet;
    npTreeSet(t, cols.c_str(), data);
    npTreeSet(t, back.c_str(), data);
    char lines[512];
    NPnode* first = data->node.root_count > kNPfixedRoots ? data->node.root[kNPfixedRoots] : nullptr;
    npTreeGroupLines(t, npTreeGroupOfNode(first, t, data), lines, sizeof lines);
    if (t->tree && npCountGlyphs(data) != glyphs + static_cast<long>(t->tree->tree.group.size())) abort();
    npTreeOff(t, data);
  });
  return 0;
}

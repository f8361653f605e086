// Fuzzes the whole table load: any bytes as one or two tables of one folder (a node table and a tag
// table, say), loaded through the loader's block and carry loop, the orphan pass and the node/tag
// match. The same bytes are loaded twice into two contexts, once in one block and once in small
// blocks; both must give the same scene and the same tag titles, and nothing may crash or hang.
//
// Input: byte 0 picks the block size (1 .. 256 bytes), the rest is table A up to the first byte 0x01
// and table B after it (B may be missing).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include "common/npquiet.h"
#include "common/npscene.h"
#include "core/npdata.h"
#include "data/npload.h"
#include "node/npnode.h"
#include "node/nptagrec.h"

namespace {

// The node table text of the scene and every tag title by node id.
std::string npFuzzScene(NPdata* d) {
  std::string out = npTestSceneText(d);
  for (int id = 1; id <= d->node.max_id && id < kNPnodeMax; id++) {
    NPnode* n = d->node.id[id];
    if (n && n->tag && n->tag->title[0]) out += std::to_string(id) + ":" + n->tag->title + "|";
  }
  return out;
}

// Loads the tables one after the other as the loading thread does, from memory.
void npFuzzLoad(NPdata* d, const std::string* tables, int count, size_t block) {
  for (int i = 0; i < count; i++) {
    // A folder that does not exist: a table that names itself a globals or channel file reads
    // nothing from the disk.
    NPloadState* s = npLoadStateNew(i == 0 ? "/nonexistent-fuzz/a.csv" : "/nonexistent-fuzz/b.csv", d);
    if (!s) abort();
    s->file = tables[i].empty() ? nullptr : fmemopen(const_cast<char*>(tables[i].data()), tables[i].size(), "rb");
    s->block_size = block;
    npLoadCSVRun(s);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size < 1 || size > 65536) return 0;
  static NPquietStdout quiet;  // the loader reports every table; the output stays off for the run
  static NPdata* whole = npQuietContext();
  static NPdata* blocks = npQuietContext();
  size_t block = 1 + bytes[0];
  const char* text = reinterpret_cast<const char*>(bytes + 1);
  size_t length = size - 1;
  const char* split = static_cast<const char*>(memchr(text, 0x01, length));
  std::string tables[2];
  tables[0].assign(text, split ? static_cast<size_t>(split - text) : length);
  if (split) tables[1].assign(split + 1, length - tables[0].size() - 1);
  int count = split ? 2 : 1;

  // The same id counter state on both sides, so that equal loads give equal node ids.
  blocks->node.id_counter = whole->node.id_counter;
  npFuzzLoad(whole, tables, count, 0);
  npFuzzLoad(blocks, tables, count, block);
  std::string a = npFuzzScene(whole), b = npFuzzScene(blocks);
  if (a != b) {
    fprintf(stderr, "block size %zu: the scenes differ\n--- one block\n%s\n--- small blocks\n%s\n", block,
            a.c_str(), b.c_str());
    __builtin_trap();
  }
  npTestClearScene(whole);
  npTestClearScene(blocks);
  return 0;
}

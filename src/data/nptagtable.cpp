// Tag table, tag rows and the tag/node match. Contents: table new/free/add, npTagFromCSVRow,
// npLoadTagBlock, npNodeSetTagTitle, npSyncTags, the tag table writer.
#include "data/nptagtable.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "core/npdata.h"
#include "node/npnode.h"
#include "node/nptagrec.h"
#include "types/npparse.h"
#include "types/nptextbuffer.h"

NPtagTable* npTagTableNew(NPdata*) {
  return static_cast<NPtagTable*>(npCalloc(1, sizeof(NPtagTable), 4278));
}

void npTagTableFree(NPtagTable* table) {
  if (!table) return;
  for (int i = 0; i < table->count; i++) free(table->tags[i]);
  free(table->tags);
  free(table);
}

int npTagTableAdd(NPtagTable* table, NPtag* tag) {
  if (!table || !tag) return npPostErrType(4847, "npTagTableAdd", 1);
  if (table->count >= kNPtagMax) return npPostErr(4848, "kNPtagMax");
  if (table->count >= table->capacity) {
    int grown = table->capacity ? table->capacity * 2 : 1024;
    if (grown > kNPtagMax) grown = kNPtagMax;
    auto** tags = static_cast<NPtag**>(npRealloc(table->tags, sizeof(NPtag*) * grown, 4849));
    if (!tags) return 4849;
    table->tags = tags;
    table->capacity = grown;
  }
  table->tags[table->count++] = tag;
  return 0;
}

namespace {

inline bool npIsLineEnd(char c) { return c == '\n' || c == '\r'; }

// Copies a title starting at s (n characters available) into out. Quoted titles run to a quote
// followed by a comma or a line end; a doubled quote inside stands for one quote and line feeds
// become carriage returns. Unquoted titles run to a comma or line end. Returns the characters of s
// consumed (past the closing quote or comma); *closed tells whether the title's end was found
// within the limits.
size_t npTitleCopy(const char* s, size_t n, char* out, int* outLength, bool* closed) {
  size_t i = 0;
  int k = 0;
  *closed = false;
  if (n > 0 && s[0] == '"') {
    i = 1;
    while (i < n) {
      char c = s[i];
      if (c == '"') {
        char next = i + 1 < n ? s[i + 1] : '\0';
        if (next == '"') {
          if (k >= kNPtagFileTitleMax) break;
          out[k++] = '"';
          i += 2;
          continue;
        }
        if (next == ',' || next == '\0' || npIsLineEnd(next)) {
          *closed = true;
          i++;
          break;
        }
      }
      if (k >= kNPtagFileTitleMax) break;
      out[k++] = c == '\n' ? '\r' : c;
      i++;
    }
    if (!*closed) {
      // The title was cut: step over the rest of it so that its text is not read as rows.
      while (i < n) {
        if (s[i] == '"') {
          char next = i + 1 < n ? s[i + 1] : '\0';
          if (next == '"') {
            i += 2;
            continue;
          }
          if (next == ',' || next == '\0' || npIsLineEnd(next)) {
            i++;
            break;
          }
        }
        i++;
      }
    }
  } else {
    while (i < n && k < kNPtagFileTitleMax) {
      char c = s[i];
      if (c == ',' || npIsLineEnd(c) || c == '\0') {
        *closed = true;
        break;
      }
      out[k++] = c;
      i++;
    }
    if (i >= n) *closed = true;  // the text ended with the title
    if (!*closed) {
      while (i < n && s[i] != ',' && !npIsLineEnd(s[i]) && s[i] != '\0') i++;
    }
    if (i < n && s[i] == ',') i++;
    out[k] = '\0';
    *outLength = k;
    return i;
  }
  out[k] = '\0';
  *outLength = k;
  if (i < n && s[i] == ',') i++;
  return i;
}

}  // namespace

NPtag* npTagFromCSVRow(const char* cursor, size_t length, size_t* consumed, NPtagTable* table,
                       NPdata* data) {
  if (consumed) *consumed = 0;
  if (!cursor) return nullptr;
  auto* tag = static_cast<NPtag*>(npCalloc(1, sizeof(NPtag), 4850));
  if (!tag) return nullptr;
  // The numeric fields never pass a line end, so the parsers stay inside the row; the caller's
  // text is terminated or holds a line end after the row.
  const char* p = cursor;
  const char* end = cursor + length;
  if (p < end) tag->np_tag_id = npParseInt(&p);
  if (p < end) tag->record_id = npParseInt64(&p);
  if (p < end) tag->table_id = npParseInt(&p);
  if (p > end) p = end;
  size_t left = static_cast<size_t>(end - p);
  bool closed = true;
  size_t used = 0;
  if (left > 0 && !npIsLineEnd(*p)) used = npTitleCopy(p, left, tag->title, &tag->title_length, &closed);
  if (!closed) npPostErr(3238, "npCSVstrncpy string length exceeds max size");
  p += used;
  if (table && npTagTableAdd(table, tag) != 0) {
    free(tag);
    tag = nullptr;
  }
  if (consumed) *consumed = static_cast<size_t>(p - cursor);
  (void)data;
  return tag;
}

size_t npTagRowsEnd(const char* text, size_t length, int maxRows) {
  if (!text) return 0;
  const char* end = text + length;
  auto lineEnd = [&](const char* from) -> const char* {
    while (from < end && !npIsLineEnd(*from)) from++;
    return from;
  };
  size_t taken = 0;
  int rows = 0;
  while (taken < length && rows < maxRows) {
    const char* row = text + taken;
    if (npIsLineEnd(*row)) {
      taken += npLineLength(row, length - taken);
      continue;
    }
    const char* p = row;
    npParseInt(&p);
    npParseInt64(&p);
    npParseInt(&p);
    if (p > end) p = end;
    const char* stop = nullptr;   // the row's line end
    if (p < end && *p == '"') {
      const char* q = p + 1;
      bool closed = false;
      while (q < end && q - p < static_cast<ptrdiff_t>(kNPtagQuoteScan)) {
        if (*q == '"') {
          if (q + 1 >= end) return taken;   // the character after the quote is still to come
          if (q[1] == '"') {
            q += 2;
            continue;
          }
          if (q[1] == ',' || npIsLineEnd(q[1]) || q[1] == '\0') {
            closed = true;
            q++;
            break;
          }
        }
        q++;
      }
      if (!closed && q >= end) return taken;   // the title goes on after this text
      stop = lineEnd(closed ? q : p);
    } else {
      stop = lineEnd(p);
    }
    if (stop >= end) return taken;
    taken = static_cast<size_t>(stop - text) + npLineLength(stop, static_cast<size_t>(end - stop));
    rows++;
  }
  return taken;
}

int npLoadTagBlock(const char* text, size_t length, NPtagTable* table, NPdata* data) {
  if (!text || length == 0 || !table) return 0;
  size_t i = 0;
  if (text[0] == '\r' || text[0] == '\n') i = npLineLength(text, length);
  int count = 0;
  while (i < length) {
    size_t used = 0;
    NPtag* tag = npTagFromCSVRow(text + i, length - i, &used, table, data);
    if (tag) {
      count++;
      if (count <= 3) {
        npPrintF("np_tag_id: %d rec: %lld tbl: %d title: %.32s \n", tag->np_tag_id,
                 (long long)tag->record_id, tag->table_id, tag->title);
        if (count == 3) npPrintF("... ");
      } else if (count % 5000 == 0) {
        npPrintF("%d ", tag->np_tag_id);
      }
    } else {
      npPostErrType(2340, "tagRec", 0);
    }
    i += used;
    // The description and anything else up to the line end is read over.
    while (i < length && text[i] != '\n' && text[i] != '\r') i++;
    if (i < length) i += npLineLength(text + i, length - i);
  }
  return count;
}

void npNodeSetTagTitle(NPnode* node, const char* text, size_t length, NPdata*) {
  if (!node || !node->tag) return;
  NPtagDraw* t = node->tag;
  if (length > static_cast<size_t>(kNPtagTitleMax)) length = kNPtagTitleMax;
  memcpy(t->title, text, length);
  t->title[length] = '\0';
  t->title_length = static_cast<int32_t>(length);
  if (!t->display) t->display_length = t->title_length;
}

namespace {

// A node taking part in a match, copied out of the graph so that sorting needs no lock.
struct NPsyncNode {
  int id;
  uint32_t table_id;
  int64_t record_id;
};

}  // namespace

int npSyncTags(NPtagTable* table, const int* nodeIds, int nodeCount, NPdata* data) {
  data = npData(data);
  npPostMsg("Sync Tags...", kNPmsgLoad, data);
  std::vector<NPsyncNode> nodes;
  // Collect the nodes with a record id, a bounded number per held section.
  constexpr int kChunk = 65536;
  try {
    if (nodeIds) {
      nodes.reserve(static_cast<size_t>(nodeCount > 0 ? nodeCount : 0));
      for (int at = 0; at < nodeCount; at += kChunk) {
        npSceneYield(data);
        NPsceneGuard hold(data);
        int stop = std::min(nodeCount, at + kChunk);
        for (int k = at; k < stop; k++) {
          int id = nodeIds[k];
          if (id <= 0 || id >= kNPnodeMax) continue;
          NPnode* n = data->node.id[id];
          if (n && n->record_id != 0) nodes.push_back({id, static_cast<uint32_t>(n->np_table_id), n->record_id});
        }
      }
    } else {
      int maxId;
      {
        NPsceneGuard hold(data);
        maxId = data->node.max_id;
      }
      for (int at = 0; at <= maxId; at += kChunk) {
        npSceneYield(data);
        NPsceneGuard hold(data);
        int stop = std::min(maxId + 1, at + kChunk);
        for (int id = at; id < stop && id < kNPnodeMax; id++) {
          NPnode* n = data->node.id[id];
          if (n && n->record_id != 0) nodes.push_back({id, static_cast<uint32_t>(n->np_table_id), n->record_id});
        }
      }
    }
  } catch (const std::bad_alloc&) {
    npPostErr(2997, "npMalloc");
    return -1;
  }
  // Nodes by (table id, low record bits); tags by (sort key, low record bits), as the tag table's
  // own order decides which tag is met first.
  std::stable_sort(nodes.begin(), nodes.end(), [](const NPsyncNode& a, const NPsyncNode& b) {
    if (a.table_id != b.table_id) return a.table_id < b.table_id;
    return static_cast<uint32_t>(a.record_id) < static_cast<uint32_t>(b.record_id);
  });
  int tagCount = table ? table->count : 0;
  NPtag** tags = table ? table->tags : nullptr;
  if (tagCount > 0) {
    std::stable_sort(tags, tags + tagCount, [](const NPtag* a, const NPtag* b) {
      if (a->sort_key != b->sort_key) return a->sort_key < b->sort_key;
      return static_cast<uint32_t>(a->record_id) < static_cast<uint32_t>(b->record_id);
    });
  }
  // Index of the tags by (table id, record id, position): the first tag at or after the last match
  // with a node's key, else the first with that key, found by binary search instead of a scan.
  std::vector<int> order(static_cast<size_t>(tagCount));
  for (int i = 0; i < tagCount; i++) order[i] = i;
  auto keyLess = [&](int a, int b) {
    const NPtag* x = tags[a];
    const NPtag* y = tags[b];
    if (x->table_id != y->table_id) return x->table_id < y->table_id;
    if (x->record_id != y->record_id) return x->record_id < y->record_id;
    return a < b;
  };
  std::sort(order.begin(), order.end(), keyLess);
  std::vector<int> match(nodes.size(), -1);
  int last = 0;
  int matched = 0;
  for (size_t k = 0; k < nodes.size(); k++) {
    const NPsyncNode& n = nodes[k];
    int32_t table_id = static_cast<int32_t>(n.table_id);
    auto lower = std::lower_bound(order.begin(), order.end(), last, [&](int t, int pos) {
      const NPtag* x = tags[t];
      if (x->table_id != table_id) return x->table_id < table_id;
      if (x->record_id != n.record_id) return x->record_id < n.record_id;
      return t < pos;
    });
    int found = -1;
    if (lower != order.end() && tags[*lower]->table_id == table_id && tags[*lower]->record_id == n.record_id) {
      found = *lower;
    } else {
      auto first = std::lower_bound(order.begin(), order.end(), 0, [&](int t, int) {
        const NPtag* x = tags[t];
        if (x->table_id != table_id) return x->table_id < table_id;
        return x->record_id < n.record_id;
      });
      if (first != order.end() && tags[*first]->table_id == table_id && tags[*first]->record_id == n.record_id)
        found = *first;
    }
    if (found >= 0) {
      match[k] = found;
      last = found;
      matched++;
    }
  }
  // Relabel in bounded sections; a node deleted meanwhile is passed over.
  for (size_t at = 0; at < nodes.size(); at += kChunk) {
    npSceneYield(data);
    NPsceneGuard hold(data);
    size_t stop = std::min(nodes.size(), at + kChunk);
    for (size_t k = at; k < stop; k++) {
      NPnode* node = data->node.id[nodes[k].id];
      if (!node || node->record_id != nodes[k].record_id) continue;
      if (match[k] >= 0) {
        const NPtag* t = tags[match[k]];
        npNodeSetTagTitle(node, t->title, static_cast<size_t>(t->title_length), data);
        if (node->tag) {
          node->tag->record_id = t->record_id;
          node->tag->table_id = t->table_id;
        }
      } else {
        char text[48];
        int len = snprintf(text, sizeof text, "record: %lld", (long long)node->record_id);
        npNodeSetTagTitle(node, text, static_cast<size_t>(len), data);
      }
    }
  }
  npPostMsgF(kNPmsgLoad, data, "%s: %d", "matched tags", matched);
  int unmatched = static_cast<int>(nodes.size()) - matched;
  if (unmatched > 0) npPostMsgF(kNPmsgLoad, data, "%s: %d", "unmatched tags", unmatched);
  npPostMsg("Tag Sync Done!", kNPmsgLoad, data);
  if (table) {
    for (int i = 0; i < table->count; i++) free(table->tags[i]);
    table->count = 0;
  }
  return matched;
}

size_t npTagTableCSV(NPtextBuffer* out, NPdata* data) {
  NPdata* d = npData(data);
  if (!out) return 0;
  size_t start = out->length;
  const char kHeader[] = "np_tag_id,record_id,table_id,title,description\n";
  if (!npTextBufferAppend(out, kHeader, sizeof kHeader - 1, 6770)) return 0;
  NPsceneGuard guard(d);
  int row = 0;
  for (int id = 4; id <= d->node.max_id && id < kNPnodeMax; id++) {
    NPnode* node = d->node.id[id];
    if (!node || !node->tag || node->record_id == 0) continue;
    char head[64];
    int n = snprintf(head, sizeof head, "%d,%lld,%d,\"", ++row, static_cast<long long>(node->record_id),
                     node->np_table_id);
    const NPtagDraw* tag = node->tag;
    size_t len = strnlen(tag->title, kNPtagTitleMax);
    const char kEnd[] = "\",\"\"\n";
    if (!npTextBufferAppend(out, head, static_cast<size_t>(n), 6770) ||
        !npTextBufferAppendQuoted(out, tag->title, len, 6770) || !npTextBufferAppend(out, kEnd, sizeof kEnd - 1, 6770))
      return 0;
  }
  return out->length - start;
}

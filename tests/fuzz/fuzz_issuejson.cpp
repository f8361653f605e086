// Fuzzes the issue feed's JSON reader: any bytes as one page of the issue service, read into the issue
// and user records, the records checked, and the first issues built into glyph trees and removed.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include "common/npquiet.h"
#include "core/npdata.h"
#include "data/nptagtable.h"
#include "gen/npgitviz.h"
#include "node/npnode.h"
#include "node/npnodeops.h"
#include "node/nptagrec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size > 65536) return 0;
  static NPdata* data = [] {
    NPdata* d = npQuietContext();  // one context for the whole run
    npGitvizInit(d);
    return d;
  }();
  NPquietStdout quiet;  // the reader prints what it reads: a long run would write gigabytes
  NPgitviz* s = data->gen.gitviz;
  npGitvizClearIssues(s);
  bool limited = size > 0 && bytes[0] == '{';
  npGitvizReadPage(reinterpret_cast<const char*>(bytes), size, limited, data);
  if (s->issue_count < 0 || s->issue_count > kNPgitIssuesMax || s->user_count > kNPgithubMaxUsers) abort();
  for (int i = 0; i < s->issue_count; i++) {
    const NPgitIssue& is = s->issues[i];
    if (is.index != i || is.label_count < 0 || is.label_count > kNPgitLabelsMax) abort();
    for (const NPgitUser* u : {is.user, is.assignee})
      if (u && (u < s->users || u >= s->users + s->user_count || !u->login)) abort();
    if (is.created.valid && (is.created.month < 1 || is.created.month > 12)) abort();
  }
  s->tags = npTagTableNew(data);
  for (int i = 0; i < s->issue_count && i < 2; i++) {
    NPsceneGuard hold(data);
    npGitvizIssueToNodes(s, i, data);
    NPnode* n = s->issues[i].node;
    if (n && n->tag && n->tag->title[kNPtagTitleMax] != '\0') abort();
    if (n) npNodeRemove(n, data);
    s->issues[i].node = nullptr;
  }
  npTagTableFree(s->tags);
  s->tags = nullptr;
  return 0;
}

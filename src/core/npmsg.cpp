// Message log: every posted line is printed at once and, once the window is up, queued for the
// console. The queue is shared by the frame loop and the loader and receiver threads: one mutex
// guards the count, the slots, the overflow flag and the printing, so lines never interleave.
#include "core/npmsg.h"
#include <pthread.h>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "core/npdata.h"

namespace {

// Runs fn with the queue mutex held when the context has one (tests may use a bare context).
template <typename F>
void npMsgLocked(NPdata* data, F fn) {
  if (data->msg.lock) {
    std::lock_guard<std::mutex> hold(*data->msg.lock);
    fn();
  } else {
    fn();
  }
}

// The error-line limit of the job this thread runs, if any (npMsgLimitBegin). Per thread, as the
// limit belongs to one load and loads run on their own threads.
thread_local NPmsgLimit* tNPmsgLimit = nullptr;

// True when a numbered error of code is to be counted instead of posted.
bool npMsgHeldBack(int code) {
  NPmsgLimit* l = tNPmsgLimit;
  if (!l) return false;
  int i = 0;
  while (i < l->codes && l->code[i] != code) i++;
  if (i == l->codes) {
    if (l->codes == kNPmsgLimitCodes) return false;
    l->code[l->codes] = code;
    l->count[l->codes++] = 0;
  }
  return ++l->count[i] > kNPmsgLimitEach;
}

void npPrintLine(const char* text) {
  fputs(text, stdout);
  fputc('\n', stdout);
  fflush(stdout);
}

}  // namespace

void npPrintF(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vfprintf(stdout, format, args);
  va_end(args);
  fflush(stdout);
}

void npPostMsg(const char* text, int kind, NPdata* data) {
  if (!text) text = "";
  data = npData(data);
  if (!data) {
    npPrintLine(text);
    return;
  }
  if (kind == kNPmsgSilent) return;
  // The fan-out filter and the console mode belong to the main thread, which writes them without
  // a lock; other threads (loaders, receivers) never read them: their lines are always queued, and
  // the transfer on the main thread applies the console mode. (A bare record without a main thread
  // has no other writer.)
  bool main = !data->map.main_thread_set || static_cast<uint64_t>(pthread_self()) == data->map.main_thread;
  npMsgLocked(data, [&] {
    NPmsgQueue& q = data->msg;
    // A command fanned out over many selected nodes logs the first three nodes and the first line
    // after the current node was handled.
    if (main && data->run.msg_filter_flag && q.count > 1) {
      fputs("current node...\n", stdout);
      data->run.msg_filter_flag = false;
    } else if (main && data->run.msg_filter_count >= 3) {
      return;
    }
    if (!data->start.display_ready) {
      npPrintLine(text);
      return;
    }
    q.count++;
    if (q.count >= kNPmsgQueMax) {
      fputs("WARNING 8888 - kNPmsgQueMax discarding messages\n", stdout);
      fflush(stdout);
      q.count = 1;
      q.overflow = true;
    } else {
      npPrintLine(text);
    }
    if (main && data->console.mode == 5 && kind != kNPmsgConsole) {
      q.count--;  // printed, not queued
      return;
    }
    q.kinds[q.count] = kind;
    size_t n = strlen(text);
    if (n >= kNPmsgLengthMax - 1) {
      printf("err 8889 - kNPmsgLengthMax exceeded: %.30s\n", text);
      fflush(stdout);
      n = kNPmsgLengthMax - 1;
    }
    memcpy(q.slots[q.count], text, n);
    q.slots[q.count][n] = '\0';
  });
}

void npPostMsgF(int kind, NPdata* data, const char* format, ...) {
  char line[kNPmsgLengthMax];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  npPostMsg(line, kind, data);
}

void npPostMsgValue(const char* label, int value, int kind, NPdata* data) {
  npPostMsgF(kind, data, "%s: %d", label, value);
}

int npPostErr(int code, const char* text) {
  if (npMsgHeldBack(code)) return code;
  npPostMsgF(kNPmsgErr, nullptr, "err %d - %s", code, text ? text : "");
  return code;
}

int npPostErrValue(int code, const char* text, int value) {
  if (npMsgHeldBack(code)) return code;
  npPostMsgF(kNPmsgErr, nullptr, "err %d - %s: %d", code, text ? text : "", value);
  return code;
}

int npPostErrText(int code, const char* text, const char* text2) {
  if (npMsgHeldBack(code)) return code;
  npPostMsgF(kNPmsgErr, nullptr, "err %d - %s %s", code, text ? text : "", text2 ? text2 : "");
  return code;
}

int npPostErrType(int code, const char* text, int type) {
  if (npMsgHeldBack(code)) return code;
  npPostMsgF(kNPmsgErr, nullptr, "err %d - %s kNP_ERR_TYPE: %d", code, text ? text : "", type);
  return code;
}

void npMsgLimitBegin(NPmsgLimit* limit) { tNPmsgLimit = limit; }

void npMsgLimitEnd(NPmsgLimit* limit, NPdata* data) {
  if (tNPmsgLimit == limit) tNPmsgLimit = nullptr;
  if (!limit) return;
  long total = 0;
  for (int i = 0; i < limit->codes; i++)
    if (limit->count[i] > kNPmsgLimitEach) total += limit->count[i] - kNPmsgLimitEach;
  if (total == 0) return;
  char line[kNPmsgLengthMax];
  int n = snprintf(line, sizeof line, "err lines not shown: %ld (", total);
  bool first = true;
  for (int i = 0; i < limit->codes && n > 0 && n < (int)sizeof line; i++) {
    if (limit->count[i] <= kNPmsgLimitEach) continue;
    n += snprintf(line + n, sizeof line - (size_t)n, "%s%d: %d", first ? "" : ", ", limit->code[i],
                  limit->count[i] - kNPmsgLimitEach);
    first = false;
  }
  if (n > 0 && n < (int)sizeof line - 1) snprintf(line + n, sizeof line - (size_t)n, ")");
  else snprintf(line + sizeof line - 5, 5, "...)");
  npPostMsg(line, kNPmsgErr, data);
}

void* npMalloc(size_t size, int code) {
  void* p = malloc(size);
  if (!p) npPostErr(code, "npMalloc");
  return p;
}

void* npCalloc(size_t count, size_t size, int code) {
  void* p = calloc(count, size);
  if (!p) npPostErr(code, "npCalloc");
  return p;
}

void* npRealloc(void* pointer, size_t size, int code) {
  void* p = realloc(pointer, size);
  if (!p && size) npPostErr(code, "npRealloc");
  return p;
}

void npMsgFilterReset(NPdata* data) {
  data = npData(data);
  if (!data) return;
  npMsgLocked(data, [&] { data->run.msg_filter_count = 0; });
}

// ---- Console ring ------------------------------------------------------------------------------

namespace {

int npRingIndex(int i) { return ((i % kNPconsoleLineMax) + kNPconsoleLineMax) % kNPconsoleLineMax; }

// Copies at most 80 characters of text into ring line i, zero-padding the rest.
void npRingSet(NPconsoleData& c, int i, const char* text) {
  char* line = c.lines[npRingIndex(i)];
  memset(line, 0, kNPconsoleCharMax + 1);
  strncpy(line, text, kNPconsoleCharMax);
}

}  // namespace

bool npConsoleBlockLive(const NPconsoleData* c) {
  return c && c->mode != 0 && c->block_lines > 0 &&
         npRingIndex(c->block_top + c->block_lines - 1) == c->line_index;
}

void npConsoleBlockWrite(NPconsoleData* c, const char (*lines)[kNPconsoleCharMax + 1], int count) {
  if (!c || !lines || count < 1) return;
  if (count > kNPconsoleLineMax) {  // the ring keeps the last 40 lines of a longer input
    lines += count - kNPconsoleLineMax;
    count = kNPconsoleLineMax;
  }
  if (npConsoleBlockLive(c)) {
    for (int i = count; i < c->block_lines; i++) npRingSet(*c, c->block_top + i, "");
  } else {
    // A new block takes over a bare ">" newest line (the prompt posted for it), else starts below it.
    c->block_top = strcmp(c->lines[npRingIndex(c->line_index)], ">") == 0 ? c->line_index
                                                                          : npRingIndex(c->line_index + 1);
  }
  for (int i = 0; i < count; i++) npRingSet(*c, c->block_top + i, lines[i]);
  c->block_lines = count;
  c->line_index = npRingIndex(c->block_top + count - 1);
}

void npMsgTransfer(NPdata* data) {
  data = npData(data);
  if (!data) return;
  npMsgLocked(data, [&] {
    NPmsgQueue& q = data->msg;
    NPconsoleData& c = data->console;
    if (q.count < 1) return;
    // While a console mode is on, the input block stays the newest lines: it is lifted off, the
    // queued lines go in where it was, and it is written back below them.
    char block[kNPconsoleLineMax][kNPconsoleCharMax + 1];
    int block_lines = 0;
    if (npConsoleBlockLive(&c)) {
      block_lines = c.block_lines;
      for (int i = 0; i < block_lines; i++) {
        memcpy(block[i], c.lines[npRingIndex(c.block_top + i)], kNPconsoleCharMax + 1);
        npRingSet(c, c.block_top + i, "");
      }
      c.line_index = npRingIndex(c.block_top - 1);
    }
    c.block_lines = 0;
    for (int k = 1; k <= q.count; k++) {
      // The database console shows its own lines only; other threads' lines were queued anyway.
      if (c.mode == 5 && q.kinds[k] != kNPmsgConsole) continue;
      c.line_index = npRingIndex(c.line_index + 1);
      npRingSet(c, c.line_index, q.slots[k]);
    }
    if (block_lines > 0) npConsoleBlockWrite(&c, block, block_lines);
    q.count = 0;
    q.overflow = false;
  });
}

// Message log: every posted line is printed at once and, once the window is up, queued for the
// console. The queue is shared by the frame loop and the loader and receiver threads: one mutex
// guards the count, the slots, the overflow flag and the printing, so lines never interleave.
#include "core/npmsg.h"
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
  npMsgLocked(data, [&] {
    NPmsgQueue& q = data->msg;
    // A command fanned out over many selected nodes logs the first three nodes and the first line
    // after the current node was handled.
    if (data->run.msg_filter_flag && q.count > 1) {
      fputs("current node...\n", stdout);
      data->run.msg_filter_flag = false;
    } else if (data->run.msg_filter_count >= 3) {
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
    if (data->console.mode == 5 && kind != kNPmsgConsole) {
      q.count--;  // printed, not queued
      return;
    }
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
  npPostMsgF(kNPmsgErr, nullptr, "err %d - %s", code, text ? text : "");
  return code;
}

int npPostErrValue(int code, const char* text, int value) {
  npPostMsgF(kNPmsgErr, nullptr, "err %d - %s: %d", code, text ? text : "", value);
  return code;
}

int npPostErrText(int code, const char* text, const char* text2) {
  npPostMsgF(kNPmsgErr, nullptr, "err %d - %s %s", code, text ? text : "", text2 ? text2 : "");
  return code;
}

int npPostErrType(int code, const char* text, int type) {
  npPostMsgF(kNPmsgErr, nullptr, "err %d - %s kNP_ERR_TYPE: %d", code, text ? text : "", type);
  return code;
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
      c.line_index = npRingIndex(c.line_index + 1);
      npRingSet(c, c.line_index, q.slots[k]);
    }
    if (block_lines > 0) npConsoleBlockWrite(&c, block, block_lines);
    q.count = 0;
    q.overflow = false;
  });
}

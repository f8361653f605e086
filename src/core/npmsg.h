// Message log: posting lines to standard output and the console queue, numbered error posters,
// and the allocation wrappers that report failures. Any thread may post; the queue has a mutex.
#pragma once
#include <cstddef>
#include <mutex>
#include "core/npconst.h"

struct NPdata;
struct NPconsoleData;

// The console-bound queue of lines posted since the last frame's transfer.
struct NPmsgQueue {
  int count;                                        // lines waiting, in slots 1..count
  bool overflow;                                    // the queue wrapped since the last transfer
  char slots[kNPmsgQueMax][kNPmsgLengthMax];        // slot 0 is never used
  int kinds[kNPmsgQueMax];                          // message kind of each slot
  std::mutex* lock;                                 // guards count, overflow, slots and kinds
};

// Message kinds used across the system.
enum {
  kNPmsgErr = 1, kNPmsgWarn = 2, kNPmsgSilent = 3, kNPmsgLoad = 6, kNPmsgLib = 7, kNPmsgInfo = 8,
  kNPmsgConsole = 9, kNPmsgTool = 10, kNPmsgFile = 12, kNPmsgWindow = 13, kNPmsgDB = 14, kNPmsgOSC = 15,
  kNPmsgGitviz = 16
};

void npPostMsg(const char* text, int kind, NPdata* data);
void npPostMsgValue(const char* label, int value, int kind, NPdata* data);
// printf-style post; the text is cut at 255 characters (the post then warns with 8889).
void npPostMsgF(int kind, NPdata* data, const char* format, ...) __attribute__((format(printf, 3, 4)));

int npPostErr(int code, const char* text);
int npPostErrValue(int code, const char* text, int value);
int npPostErrText(int code, const char* text, const char* text2);
int npPostErrType(int code, const char* text, int type);

// Repeated error lines of one job (a table load): after the first kNPmsgLimitEach lines of an error
// code the job's further lines of that code are counted instead of posted, and one count line
// closes the job. Per thread: only numbered errors posted by the thread that began the limit count.
constexpr int kNPmsgLimitEach = 3;
constexpr int kNPmsgLimitCodes = 32;   // codes tracked; further codes are posted in full
struct NPmsgLimit {
  int code[kNPmsgLimitCodes];
  int count[kNPmsgLimitCodes];         // lines of the code posted and held back
  int codes;
};
// From now on this thread's numbered errors are counted in limit (zero-filled by the caller).
void npMsgLimitBegin(NPmsgLimit* limit);
// Ends the limit of this thread and posts one line with the lines held back, when there were any:
// "err lines not shown: N (4230: n, 4240: m, ...)".
void npMsgLimitEnd(NPmsgLimit* limit, NPdata* data);

void* npMalloc(size_t size, int code);
void* npCalloc(size_t count, size_t size, int code);
void* npRealloc(void* pointer, size_t size, int code);

// Moves queued lines into the console ring; run once per frame on the main thread. While a console
// mode is on, the lines go in above the input block, which stays the newest lines of the ring.
void npMsgTransfer(NPdata* data);
// Zeroes the multi-node message filter (once per frame), under the queue's mutex, which the posts
// of other threads read it under.
void npMsgFilterReset(NPdata* data);

// The console's input block: the ring lines that show the input line being edited (written by the
// console's line editor, kept at the bottom by the transfer). Main thread only.
// True while a console mode is on and the block's last line is the newest ring line.
bool npConsoleBlockLive(const NPconsoleData* console);
// Writes count lines (the last 40 when there are more) as the block: over the live block, or as a
// new block that takes over a bare ">" newest line (the prompt posted for it) or starts below it.
void npConsoleBlockWrite(NPconsoleData* console, const char (*lines)[kNPconsoleCharMax + 1], int count);
// Prints to standard output (thin wrapper, so tests can see every printed line in order).
void npPrintF(const char* format, ...) __attribute__((format(printf, 1, 2)));

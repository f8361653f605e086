// Decoded OSC messages as records in a byte buffer: written by a receiver thread into a batch of
// its own, moved into the shared queue one batch at a time (one lock per batch), read back by the
// frame loop. A record is a header (size, kind, the receiver's port) followed by its payload:
//   message:   address NUL, then when the message had type tags: tags NUL and per argument (at most
//              kNPoscArgMax) four bytes for "f" and "i", a NUL-terminated string for "s", nothing
//              for any other tag;
//   malformed: the decoder's error text NUL and the packet's size.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>
#include "osc/nposcmsg.h"

struct NPoscQueue;

enum : uint8_t { kNPoscRecMessage = 1, kNPoscRecMalformed = 2 };

// Records written by one receiver thread before they are queued.
struct NPoscBatch {
  std::vector<char> bytes;
  size_t open = 0;                 // start of the record being written
};

// Starts a record of the kind for a packet that arrived on port.
void npOscBatchBegin(NPoscBatch* batch, uint8_t kind, int port);
// Appends raw bytes, or a string with its terminator, to the open record.
void npOscBatchPut(NPoscBatch* batch, const void* bytes, size_t size);
void npOscBatchPutStr(NPoscBatch* batch, const char* text);
// Closes the open record.
void npOscBatchEnd(NPoscBatch* batch);

// Moves the batch's records into the queue and empties the batch. Records that do not fit under
// kNPoscQueueMax are dropped and counted. Any thread.
void npOscQueuePush(NPoscQueue* queue, NPoscBatch* batch);

// One record read back.
struct NPoscRecord {
  uint8_t kind;
  int port;
  const char* address;              // message: the address; malformed: the error text
  const char* tags;                 // message: null when the message had no type tags
  int count;                        // message: arguments in args
  NPoscArg args[kNPoscArgMax];
  int size;                         // malformed: the packet's size
};

// The next queued record, taking the waiting records when the current ones are used up. The record
// points into the queue's buffer and stays valid until the next call. Frame loop only.
bool npOscQueueNext(NPoscQueue* queue, NPoscRecord* record);

// The OSC receiver state behind NPoscData::state: the receiver table, the queue of decoded
// messages between the receiver threads and the frame loop, and the detection ring. Shared by the
// OSC sources only; the rest of the program reaches OSC through nposc.h, nposcmsg.h and npdetect.h.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>
#include "osc/nposcqueue.h"

struct NPdata;
struct NPoscReceiver;

constexpr int kNPoscReceiverMax = 16;           // one receiver per link at most
constexpr int kNPoscDetectMax = 1000;           // slots of the detection ring
constexpr size_t kNPoscQueueMax = 8u << 20;     // bytes of decoded messages waiting for the frame loop

// One detection box: pixel corners of a 1280 x 720 image, a score and a class.
struct NPoscDetection {
  float x1, y1, x2, y2;
  float score;
  int32_t class_id;
  uint32_t address_key;            // hash of the address it came to: its history (see below)
};

struct NPnode;

// The glyphs of one address's detections, newest last: at most NPoscData::detect_keep, the oldest
// one made again from the next detection once the history is full. A deleted glyph leaves its
// entry empty (npOscNodeDeleted), so that an id or pointer reused by another node is never taken.
struct NPoscHistory {
  std::vector<NPnode*> glyphs;     // circular once full
  size_t oldest = 0;               // the entry the next detection takes when full
};

// Single-producer, single-consumer ring. The producer fills the slot after `write` and then
// publishes it by storing `write` (release); the consumer loads `write` (acquire) and reads only
// slots up to it, so it never sees a record before its values.
struct NPoscDetectRing {
  NPoscDetection slot[kNPoscDetectMax];
  std::atomic<int> write{0};       // last slot written
  std::atomic<int> read{0};        // last slot taken
  std::atomic<int> received{0};    // records received
  int taken_at = 0;                // received count at the consumer's last call
  std::atomic<uint64_t> dropped{0};  // records lost because every slot was still unread
};

// Decoded messages as records in a byte buffer (osc/nposcqueue.h). Receiver threads append to
// `in` under the lock; the frame loop swaps the buffers under the lock and applies `out` without it.
struct NPoscQueue {
  std::mutex lock;
  std::vector<char> in;            // records waiting (guarded by lock)
  uint64_t queued = 0;             // records accepted into `in` (guarded by lock)
  uint64_t dropped = 0;            // records refused because `in` was full (guarded by lock)
  std::vector<char> out;           // records being applied (frame loop only)
  size_t out_pos = 0;              // next record in `out`
  uint64_t dropped_seen = 0;       // drops already reported (frame loop only)
};

struct NPoscState {
  NPoscQueue queue;
  NPoscDetectRing detect;
  NPoscReceiver* receiver[kNPoscReceiverMax] = {};
  int receiver_count = 0;
  uint64_t applied = 0;            // messages dispatched by the frame loop
  uint64_t malformed = 0;          // malformed packets reported by the frame loop
  NPoscRecord record;              // the record being applied (large: one slot per argument)
  std::unordered_map<uint32_t, NPoscHistory> history;   // detection glyphs by address (main thread)
  std::unordered_map<const NPnode*, std::pair<uint32_t, size_t>> history_of;  // glyph -> its entry
};

// The state of the context, made on first use.
NPoscState* npOscState(NPdata* data);

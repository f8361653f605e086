// Records of decoded OSC messages: the receiver-side batch writer, the shared queue's push, and the
// frame loop's reader.
#include "osc/nposcqueue.h"
#include <cstring>
#include <mutex>
#include "osc/nposcstate.h"

namespace {

// Header of every record: its size in bytes (header included), kind, and the receiver's port.
struct NPoscRecHead {
  // Readers step from record to record by this size, so it must be exact. It stays 0 until
  // npOscBatchEnd fills it in.
  uint32_t size;
  uint8_t kind;
  uint8_t unused;
  uint16_t port;
};

uint32_t npRecSize(const char* at) {
  uint32_t n;
  // Records follow one another without padding and hold strings of any length, so a header may lie
  // at an unaligned address; memcpy reads it correctly there.
  memcpy(&n, at, sizeof n);
  return n;
}

// The string at p (terminated before end), or null; p moves past its terminator.
const char* npRecStr(const char*& p, const char* end) {
  const void* z = memchr(p, '\0', static_cast<size_t>(end - p));
  if (!z) return nullptr;
  const char* s = p;
  p = static_cast<const char*>(z) + 1;
  return s;
}

bool npRecRead4(const char*& p, const char* end, void* out) {
  if (end - p < 4) return false;
  memcpy(out, p, 4);
  p += 4;
  return true;
}

// Decodes the payload of a message record into rec; false when it is cut short.
bool npRecMessage(const char* p, const char* end, NPoscRecord* rec) {
  // The fields come in a fixed order: address, flag byte, tags, then the arguments in tag order.
  // "/npe/ratio" with one float takes 11 + 1 + 2 + 4 = 18 bytes after the 8-byte header.
  rec->address = npRecStr(p, end);
  if (!rec->address || p >= end) return false;
  // The flag separates a message without type tags (tags null) from one with an empty tag string,
  // which npOscMessage treats differently.
  bool has_tags = *p++ != 0;
  rec->tags = nullptr;
  rec->count = 0;
  if (!has_tags) return true;
  rec->tags = npRecStr(p, end);
  if (!rec->tags) return false;
  size_t n = strlen(rec->tags);
  // Only the argument count is capped; tags keeps its full length, so strlen(tags) may exceed
  // count.
  rec->count = n < static_cast<size_t>(kNPoscArgMax) ? static_cast<int>(n) : kNPoscArgMax;
  for (int k = 0; k < rec->count; k++) {
    NPoscArg& a = rec->args[k];
    a = NPoscArg{rec->tags[k], 0.0f, 0, nullptr};
    // Only "f", "i" and "s" have bytes in the record. The writer must store nothing for other
    // tags, or the arguments after them would be read from the wrong place.
    if (a.type == 'f' && !npRecRead4(p, end, &a.f)) return false;
    if (a.type == 'i' && !npRecRead4(p, end, &a.i)) return false;
    if (a.type == 's' && !(a.s = npRecStr(p, end))) return false;
  }
  return true;
}

}  // namespace

void npOscBatchBegin(NPoscBatch* batch, uint8_t kind, int port) {
  // Kept as an offset, not a pointer, because adding bytes may move the buffer.
  batch->open = batch->bytes.size();
  NPoscRecHead h{0, kind, 0, static_cast<uint16_t>(port)};
  npOscBatchPut(batch, &h, sizeof h);
}

void npOscBatchPut(NPoscBatch* batch, const void* bytes, size_t size) {
  const char* p = static_cast<const char*>(bytes);
  batch->bytes.insert(batch->bytes.end(), p, p + size);
}

void npOscBatchPutStr(NPoscBatch* batch, const char* text) {
  npOscBatchPut(batch, text, strlen(text) + 1);
}

void npOscBatchEnd(NPoscBatch* batch) {
  auto size = static_cast<uint32_t>(batch->bytes.size() - batch->open);
  // The size is the header's first field, so it is written over the placeholder at the record's
  // start.
  memcpy(batch->bytes.data() + batch->open, &size, sizeof size);
  // From here open marks the end of the finished records, which is how far npOscQueuePush reads.
  batch->open = batch->bytes.size();
}

void npOscQueuePush(NPoscQueue* queue, NPoscBatch* batch) {
  const char* p = batch->bytes.data();
  const char* end = p + batch->open;  // closed records only
  if (p == end) {
    batch->bytes.clear();
    batch->open = 0;
    return;
  }
  {
    std::lock_guard<std::mutex> hold(queue->lock);
    size_t room = queue->in.size() < kNPoscQueueMax ? kNPoscQueueMax - queue->in.size() : 0;
    if (static_cast<size_t>(end - p) <= room) {
      // The usual case: the whole batch fits.
      queue->in.insert(queue->in.end(), p, end);
      for (const char* r = p; r < end; r += npRecSize(r)) queue->queued++;
    } else {
      // Each record is judged by itself, so a small one can still enter after a larger one was
      // refused: with room for 100 bytes, records of 60, 50 and 30 give in, dropped, in.
      for (const char* r = p; r < end; r += npRecSize(r)) {
        size_t n = npRecSize(r);
        if (n <= room) {
          queue->in.insert(queue->in.end(), r, r + n);
          room -= n;
          queue->queued++;
        } else {
          queue->dropped++;
        }
      }
    }
  }
  // The batch is emptied whether or not everything fitted; dropped records are not tried again.
  batch->bytes.clear();
  batch->open = 0;
}

bool npOscQueueNext(NPoscQueue* queue, NPoscRecord* record) {
  for (;;) {
    if (queue->out_pos >= queue->out.size()) {
      queue->out.clear();
      queue->out_pos = 0;
      std::lock_guard<std::mutex> hold(queue->lock);
      // The lock covers just this swap, so decoding never holds up the receivers. Since out was
      // cleared first, they continue with an empty buffer.
      queue->out.swap(queue->in);
      if (queue->out.empty()) return false;
    }
    const char* start = queue->out.data() + queue->out_pos;
    size_t left = queue->out.size() - queue->out_pos;
    NPoscRecHead h;
    if (left < sizeof h) {
      queue->out_pos = queue->out.size();
      continue;
    }
    memcpy(&h, start, sizeof h);
    if (h.size < sizeof h || h.size > left) {  // never written so; stop reading this buffer
      queue->out_pos = queue->out.size();
      continue;
    }
    // Moving on before decoding means a record that fails to decode is passed over, and the loop
    // cannot meet it again.
    queue->out_pos += h.size;
    const char* p = start + sizeof h;
    const char* end = start + h.size;
    record->kind = h.kind;
    record->port = h.port;
    if (h.kind == kNPoscRecMessage) {
      if (npRecMessage(p, end, record)) return true;
    } else if (h.kind == kNPoscRecMalformed) {
      // A malformed record reuses address for its text and size for the packet's byte count.
      record->address = npRecStr(p, end);
      if (record->address && npRecRead4(p, end, &record->size)) return true;
    }
  }
}

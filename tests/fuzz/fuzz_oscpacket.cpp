// Fuzzes what a receiver does with a datagram and what the frame loop then does with it: any bytes
// as one UDP payload, decoded by oscpack into queued records (or a malformed-packet record), read
// back and dispatched. The decoder's exceptions must stay inside the receiver path.
#include <cstddef>
#include <cstdint>
#include "fuzz/oscfuzz.h"
#include "osc/nposc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size > 65536) return 0;
  NPdata* d = npOscFuzzContext();
  npOscReceivePacket(reinterpret_cast<const char*>(bytes), static_cast<int>(size), 9000, d);
  NPsceneGuard hold(d);
  NPnode* g = npOscFuzzTarget(d, size > 0 && (bytes[size - 1] & 1));
  npOscApply(d);
  npOscFuzzFinish(g, d);
  return 0;
}

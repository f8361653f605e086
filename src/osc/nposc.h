// OSC links and receivers: the link defaults, one UDP receiver and thread per link, and shutdown.
// A receiver thread only decodes packets (oscpack) and queues the messages; the frame loop applies
// them (osc/nposcmsg.h), so no network thread touches the scene.
#pragma once
#include <cstdint>

struct NPdata;
struct NPoscLink;

// Link defaults (one link, "127.0.0.1", port 0) and the receiver state (start-up phase one).
void npOscInitDefaults(NPdata* data);
// Starts a receiver for every link (start-up phase two).
void npOscStartAll(NPdata* data);
// Creates or reuses the receiver for one link and starts its thread. A link whose rx_port another
// receiver already serves shares it (3231). Returns the receiver index, or -1 after posting why
// there is none (the port is taken, the address is not valid, ...); start-up goes on either way.
int npOscListen(NPoscLink* link, NPdata* data);
// Thread body: receives, decodes and queues the packets of one receiver until it is stopped.
void npOscReceiverThread(void* receiver);
// Stops every receiver thread and closes the sockets (shutdown). Links may be listened to again.
void npOscStopAll(NPdata* data);
// Stops the receivers and frees the receiver state (context teardown).
void npOscFree(NPdata* data);

// The UDP port receiver `index` is bound to (the system's choice when rx_port was 0), or 0.
int npOscBoundPort(int index, NPdata* data);

// Does with one datagram what a receiver does: decodes it and queues its messages, or a malformed
// packet record, as if it had arrived on port. For tests and fuzzing; any thread.
void npOscReceivePacket(const char* bytes, int size, int port, NPdata* data);

// Counts since start-up.
struct NPoscStats {
  uint64_t queued;      // messages (and malformed-packet records) the receivers queued
  uint64_t dropped;     // messages refused because the queue was full
  uint64_t applied;     // messages the frame loop dispatched
  uint64_t malformed;   // malformed packets reported
};
NPoscStats npOscStats(NPdata* data);

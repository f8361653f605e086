// OSC sub-record of the context: the link records (receive and transmit address and port), the link
// count, the receiver state behind an opaque pointer (sockets, threads, the queue of decoded
// messages, the detection ring), the command dispatcher handed down from above, and the targets
// written by OSC command items.
#pragma once

struct NPdata;
struct NPoscState;

constexpr int kNPoscLinkMax = 16;        // links the context has room for
constexpr int kNPoscIpMax = 24;          // bytes of an address setting, terminator included
constexpr int kNPoscDetectKeep = 10000;  // detection glyphs kept per address at start

// One OSC link; link 1's fields are the globals elements of the "np_osc" map path.
struct NPoscLink {
  int receiver;                 // index of the receiver serving this link, -1 before start
  char tx_ip[kNPoscIpMax];      // address to send to: kept and shown, nothing is sent
  char rx_ip[kNPoscIpMax];      // local address the receiver binds to ("0.0.0.0": every address)
  int tx_port;                  // port to send to: kept per receiver, nothing is sent
  int rx_port;                  // UDP port to listen on; 0 or -1: a port chosen by the system
};

struct NPoscData {
  NPoscLink link[kNPoscLinkMax];
  int link_count;               // 1: nothing adds links
  NPoscState* state;            // receivers, message queue, detection ring (osc/nposc.cpp)
  int (*command)(int command, NPdata* data);  // the command dispatcher, set by start-up
  int detect_keep;              // newest detections shown per address; the oldest glyph is reused
};

struct NPoscCmdSlots {
  int command;                  // bound by the command rows of the OSC map
  float value;                  // bound by the live-parameter rows
};

// OSC sub-record of the context: connection records, the connection count, the item table and the
// targets written by OSC command items.
#pragma once

constexpr int kNPoscConnMax = 8;

struct NPoscConn {
  char tx_ip[64];
  int tx_port;
  char rx_ip[64];
  int rx_port;
  void* socket;
};

struct NPoscData {
  NPoscConn conn[kNPoscConnMax];
  int conn_count;
  void* items;
};

struct NPoscCmdSlots {
  int command;
  float value;
};

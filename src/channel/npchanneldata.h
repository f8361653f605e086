// Channel and track sub-record of the context: the channel store, its pools and play stacks.
#pragma once

struct NPchannelData {
  void* store;
  void* pools;
  void* play_stack[3];
  bool playing;
};

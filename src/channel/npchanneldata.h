// Channel sub-record of the context: a pointer to the channel set (map, track ring, subscriptions,
// playback state, the track loading thread), defined in channel/npchannel.h.
#pragma once

struct NPchannelSet;

struct NPchannelData {
  NPchannelSet* set;    // made by npChannelInit at start-up, freed by npChannelFree
};

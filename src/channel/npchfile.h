// Channel files: the entry points through which the dataset loader hands channel-map and track
// tables to the channel subsystem and asks it to re-subscribe loaded nodes. Placeholders until the
// channel file loader lands.
#pragma once
struct NPdata;

// A channel-map (kNPmapChannel) or track (kNPmapTrack) table found by the dataset loader at path.
void npChFileLoad(const char* path, int mapType, NPdata* data);
// After a node table was attached: empties the channel play stacks and subscribes every node to its
// channels. Caller does not hold the scene lock.
void npChSyncNodes(NPdata* data);

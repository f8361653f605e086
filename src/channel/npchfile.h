// Channel files: the line reader both channel files share, the channel map reader and writer, the
// track file's header and rows, the track loading thread that streams rows into the 7,200-frame
// ring, and the entry points through which the dataset loader hands channel-map and track tables
// to the channel subsystem and asks it to re-subscribe loaded nodes.
//
// Line reading: characters one at a time; "\r" and "\n" end a line and lines left empty are
// skipped; double and single quotes are dropped; at most kNPchLineMax characters are kept (the rest
// of a longer line is read past); the line is split at every comma, quotes or not.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>
#include "channel/npchannel.h"

struct NPdata;

constexpr int kNPchLineMax = 9999999;          // characters kept of one line
constexpr const char* kNPchMapHeader = "id,channel_id,track,attribute,track_table_id,ch_map_table_id,record_id";
constexpr int kNPchMapColumns = 7;

// Reads the next line of f into reader and splits it. Returns its field count (1 or more), 0 at
// the end of the file. A last line without a line end is read too.
int npChReadFields(FILE* f, NPchLineReader* reader);

// A track value the three ways the ring keeps it.
struct NPchValue {
  float f;       // the decimal value (as atof)
  int32_t i;     // the integer value (as atoi, limited to the int range)
  uint8_t b;     // the low byte of i
};
NPchValue npChTrackValue(const char* text);
// The integer value of a field as atoi reads it (leading blanks, sign, digits), limited to the int range.
int npChAtoi(const char* text);

// Reads a channel map file: its header must have exactly seven fields (else 4588 "invalid
// TAVuChMap", nothing read); every row gives {channel_id, track, attribute} from its columns 2 to 4.
// A row with fewer than four fields is skipped (4589, the first three posted). Returns 0 or 4588.
int npChMapRead(FILE* f, std::vector<NPchMapEntry>* rows, NPdata* data);

// A dataset save's channel tables. The map is written when it has rows; the track table is a copy
// of the track file the ring streams from, with "track_id" as the first name of its header so that
// the dataset loader knows it again.
// Writes the map's text to f. True when every byte was written.
bool npChMapWriteTo(FILE* f, NPdata* data);
// The track file a save copies, or null: no file feeds the ring, or it is gone (6104 posted).
const char* npChTrackSource(NPdata* data);
// Copies the track file to f. True when it was read and written in full (6105 on a read error).
bool npChTrackCopyTo(FILE* f, NPdata* data);

// A channel-map (kNPmapChannel) or track (kNPmapTrack) table found by the dataset loader at path.
// A map is read here (on the caller's thread) and its rows queued; a track file is queued. The
// frame loop applies both (npChApplyPending), subscribing every node again.
void npChFileLoad(const char* path, int mapType, NPdata* data);
// After a node table was attached: asks the frame loop to subscribe every node again.
void npChSyncNodes(NPdata* data);

// Opens the track file at path and starts the loader on it (npChTrackStart). Returns 0, or the
// open failure's code (posted). Main thread.
int npChTrackOpen(const char* path, NPdata* data);
// Ends a running loader, empties the ring and starts the loader thread on the open file f (taken
// over: the loader closes it). Posts "..track loading thread has started". Main thread.
void npChTrackStart(FILE* f, const char* path, NPdata* data);
// Asks the loader to end and waits for it. Main thread.
void npChTrackStop(NPdata* data);
// Frees the ring's tracks and header (loader not running).
void npChTracksFree(NPchannelSet* set);

// The track loading thread's body: reads the header, gives each track ring space, then streams
// rows into the ring without overtaking the playhead (it waits while the row it would fill is the
// one being played). A file that filled the ring is read again from its first row, the rows going
// on right after its last one ("LOOPING AT END OF TRACK"); a shorter file is read once. Ends at
// that point or when asked to.
void npCircularBufferLoadLoop(NPdata* data);
// Reads the track file f on the calling thread into the ring as the loader does, header first, but
// never waits for the playhead (the ring simply wraps). Ends a running loader first; does not close
// f. Returns the rows read.
long npChTrackReadFile(FILE* f, NPdata* data);

// Channels: the channel set record (channel map, the 7,200-frame track ring, subscriptions, playback
// state, the track loading thread and the work loader threads queue for the main thread), the
// store's start-up and shutdown, subscription of nodes by their input channel, the channel tool and
// the playback commands. Files are in channel/npchfile.h, the per-frame playback in channel/npchplay.h.
//
// Threads: the track loading thread writes the ring's rows, write_row and rows_loaded; everything
// else is the main thread's. The ring's two indexes travel in one atomic word, so that the playhead
// never moves onto the row the loader fills and the loader never fills the row being played. The
// subscription lists point into nodes and are read and changed under the scene lock only; dataset
// loader threads never change them but queue the change (npChFileLoad, npChSyncNodes), which the
// frame loop applies.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "core/npconst.h"

struct NPdata;
struct NPnode;

constexpr int kNPchFrames = 7200;          // rows of the track ring
constexpr int kNPchMapMax = 1000000;       // channel map rows; further rows overwrite the last one
constexpr int kNPchUnknownShown = 3;       // "unknown property" lines printed per map; the rest are counted
constexpr int kNPchSubMax = 1000000;       // entries of one subscription list; further ones are dropped
constexpr int kNPchTrackMax = 4096;        // tracks given ring space (about 265 MB); the rest are read past
constexpr int kNPchTickMs = 60;            // playback period after start-up
constexpr int kNPchCmdChannelPrev = 4323;  // channel tool: previous channel
constexpr int kNPchCmdChannelNext = 4324;  // channel tool: next channel
constexpr int kNPchCmdPause = 4320, kNPchCmdFaster = 4321, kNPchCmdSlower = 4322;

// One channel map row: channel channel_id feeds the node attribute named attribute from a track.
struct NPchMapEntry {
  int channel_id;
  int track;                 // column of the track file, 0-based
  std::string attribute;     // node attribute name (see npChAttributeKind)
};

// The node field kinds a track value is copied into; each has its own subscription list.
enum { kNPchNone = -1, kNPchFloat = 0, kNPchByte = 1, kNPchInt = 2, kNPchBool = 3, kNPchKinds = 4 };

// One subscription list: entry i copies track tracks[i] of the list's representation into targets[i].
template <class T>
struct NPchSubList {
  std::vector<T*> targets;      // node fields
  std::vector<int32_t> tracks;  // track index of each entry
  std::vector<int32_t> owners;  // id of the node each target lies in
  int count() const { return static_cast<int>(targets.size()); }
};

// A removal waiting to be applied to the lists: the entries of node id that existed when it was
// unsubscribed, i.e. those below cut[kind] in each list (the lists only grow until the purge).
struct NPchPurge {
  int id;
  int cut[kNPchKinds];
};

// How a map row binds: the list and the field's offset inside NPnode (list kNPchNone: unknown name).
struct NPchBind {
  int kind;
  uint32_t offset;
  bool reported;             // "unknown property" was printed for this row
};

// A line reader's buffers: the current line (quotes dropped) and its comma-separated fields.
struct NPchLineReader {
  std::string line;
  std::vector<char*> fields;
};

// The ring's playhead row (frame) and the row the loader fills next (write_row), packed in one word.
inline uint64_t npChRingPack(int frame, int write_row) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(frame)) << 32) | static_cast<uint32_t>(write_row);
}
inline int npChRingFrame(uint64_t ring) { return static_cast<int>(ring >> 32); }
inline int npChRingWrite(uint64_t ring) { return static_cast<int>(ring & 0xffffffffu); }

struct NPchannelSet {
  int ch_set;                              // channel set number N of "tavuch%04d.csv" and "tavuchmap%04d.csv"
  std::vector<NPchMapEntry> map;           // channel map rows in the order read
  std::vector<NPchBind> binds;             // per map row, resolved when the index is rebuilt
  std::vector<int> map_index;              // map rows ordered by channel id, map order within a channel
  bool index_stale;                        // map changed since map_index and binds were built
  int unknown_shown;                       // "unknown property" lines printed since the index was built
  int unknown_held;                        // further unknown names counted, not printed

  int source_kind;                         // 1 a track file is open, 2 none
  char track_path[kNPmaxPath + 1];         // kept for re-opening at the end of a long file
  FILE* track_file;                        // the loader's file while it runs
  NPchLineReader track_reader;             // the loader's line buffers

  std::atomic<uint64_t> ring;              // frame and write_row (npChRingPack)
  std::atomic<int> rows_loaded;            // highest row count reached, 0 .. 7,200
  std::atomic<int> track_count;            // header fields of the track file; -1 before it is read
  std::atomic<int> tracks_ready;           // tracks with ring space in all three representations
  int track_max;                           // tracks given ring space (kNPchTrackMax)
  std::vector<std::string> header;         // track names from the header line
  std::vector<float*> float_tracks;        // kNPchFrames values per track
  std::vector<uint8_t*> byte_tracks;
  std::vector<int32_t*> int_tracks;

  NPchSubList<float> float_subs;
  NPchSubList<uint8_t> byte_subs;
  NPchSubList<int32_t> int_subs;
  NPchSubList<bool> bool_subs;             // byte values stored as 0 or 1 (hide)
  std::vector<uint8_t> sub_mark;           // by node id: kNPchLive, kNPchPurging
  std::vector<NPchPurge> purge;            // removals applied before the lists are next read

  bool frame_changed;                      // the playhead moved: copy the row on this frame
  int tick_ms;                             // playback period
  int64_t next_tick;                       // clock milliseconds of the next tick
  int speed;                               // see npChStepRow
  bool paused;
  int64_t pause_clock;                     // clock milliseconds of the last pause switch
  int slow_forward, slow_reverse;          // ticks counted at speeds 1..9 and -9..-1

  std::thread loader;                      // the track loading thread
  std::atomic<bool> loader_running;
  std::atomic<bool> loader_stop;           // asks the loader to end
  std::mutex wake_mutex;
  std::condition_variable wake;            // the playhead moved, or the loader is asked to end

  std::mutex pending_mutex;                // guards the three pending items below
  std::vector<NPchMapEntry> pending_map;   // map rows read by dataset loader threads
  std::string pending_track;               // a track file met by a dataset loader thread
  bool pending_subscribe;                  // subscribe every node again
  std::atomic<bool> pending_any;
};

enum : uint8_t { kNPchLive = 1, kNPchPurging = 2 };

// The context's channel set, or null (no context, or before npChannelInit / after npChannelFree).
NPchannelSet* npChSet(NPdata* data);

// Loads channel set ch_set from the CSV folder: starts the track loading thread on "tavuch%04d.csv"
// when it opens (a running loader is ended first, so the new file starts cleanly from its header),
// appends the rows of "tavuchmap%04d.csv" to the map, then subscribes every node again. Main thread.
void npLoadChMap(NPdata* data);
// Writes the map to the CSV folder as "tavuchmap0001.csv". Returns 1 when written in full, else 0.
int npSaveChMap(NPdata* data);

// Start-up phase one: the empty channel set, set number 1. Exits with 6701 when it cannot be made.
void npChannelInit(NPdata* data);
// Start-up phase two: playback defaults (60 ms tick, the first tick a year ahead, speed 0, playing).
void npChannelPlayDefaults(NPdata* data);
// Ends the track loading thread (shutdown); the ring keeps its rows.
void npChannelClose(NPdata* data);
// Ends the loader and frees the channel set (context teardown).
void npChannelFree(NPdata* data);

// Appends row to rows, which keep at most kNPchMapMax: beyond that the row overwrites the last one.
void npChMapPush(std::vector<NPchMapEntry>& rows, NPchMapEntry&& row);
// Appends map rows to the map, by the same rule.
void npChMapAppend(std::vector<NPchMapEntry>& rows, NPdata* data);
int npChMapCount(NPdata* data);
// Map row i (0-based), or null.
const NPchMapEntry* npChMapEntryAt(int i, NPdata* data);
// The list kind and NPnode offset of a node attribute name (exact match); kNPchNone when unknown.
int npChAttributeKind(const char* name, uint32_t* offset);

// Binds the node's fields to tracks for every map row of its input channel np_ch_in_id (nothing for
// channel 0 or a frozen node) and starts playback from now. Caller holds the scene lock.
void npChSubscribeNode(NPnode* node, NPdata* data);
// Drops every entry that points into the node (before it is deleted, frozen or re-subscribed).
// Caller holds the scene lock.
void npChUnsubscribeNode(NPnode* node, NPdata* data);
// Empties the lists and subscribes every node again. Caller holds the scene lock.
void npChSubscribeAll(NPdata* data);
// Applies the removals waiting in purge. Caller holds the scene lock.
void npChPurge(NPchannelSet* set);
// Entries in list kind (pending removals applied first). Caller holds the scene lock.
int npChSubCount(int kind, NPdata* data);

// Channel tool on one node: 4324 next channel, 4323 previous; a frozen node keeps its channel and
// is left unbound. Posts "channel: %d". Caller holds the scene lock.
void npChSetNodeChannel(int command, NPnode* node, NPdata* data);
// The smallest map channel id above ch (0 when none), and the largest below ch (0 when none; for
// ch 0 the largest of the map).
int npChGetChannelAfter(int ch, NPdata* data);
int npChGetChannelBefore(int ch, NPdata* data);

// Playback commands 4320 (pause/play), 4321 (faster), 4322 (slower); each posts the status.
void npChannelCommand(int command, NPdata* data);
int npChSpeedFaster(int speed);
int npChSpeedSlower(int speed);
// Posts "pause", "play: %d X", "play: 1/%d X" or "play: -1/%d X" (kind 7).
void npChPlayStatus(NPdata* data);
// The status text for a speed and pause state.
std::string npChPlayStatusText(int speed, bool paused);

// Applies what dataset loader threads queued: map rows, a track file, a re-subscription. Main
// thread; takes the scene lock for the subscriptions.
void npChApplyPending(NPdata* data);

// The clock playback ticks by, in milliseconds (monotonic).
int64_t npChNowMs();

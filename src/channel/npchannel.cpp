// The channel store. Contents: start-up and shutdown; the map and its channel index; attribute
// names; subscription lists (subscribe, unsubscribe, purge); the channel tool; playback commands
// and status; work queued by loader threads.
#include "channel/npchannel.h"
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <unordered_map>
#include "channel/npchfile.h"
#include "core/npdata.h"
#include "node/npnode.h"

namespace {

// The LL suffix makes the product 64-bit: a year is 31,536,000,000 ms, which does not fit a 32-bit
// int.
constexpr int64_t kNPchYearMs = 365LL * 24 * 3600 * 1000;

// ---- Attribute names ------------------------------------------------------------------------------

struct NPchAttribute {
  const char* name;
  int kind;
  // Bytes from the start of NPnode. npChSubscribeNode adds this to a node's address to get the
  // field to write.
  size_t offset;
};

// Adds the nested record's offset in NPnode to the member's offset in that record, giving one
// offset from the node's start.
#define NP_AT(field, member) (offsetof(NPnode, field) + offsetof(decltype(NPnode::field), member))
// The kind must match the field's real type, because it picks the list whose element type the
// field address is cast to. Names are not always the field's own: "facet" writes subspace and
// "shader" writes np_material_id. A new row needs no other registration, as the name lookup is
// built from this table.
const NPchAttribute kNPchAttributes[] = {
    {"translate_x", kNPchFloat, NP_AT(translate, x)},
    {"translate_y", kNPchFloat, NP_AT(translate, y)},
    {"translate_z", kNPchFloat, NP_AT(translate, z)},
    {"rotate_x", kNPchFloat, NP_AT(rotate, x)},
    {"rotate_y", kNPchFloat, NP_AT(rotate, y)},
    {"rotate_z", kNPchFloat, NP_AT(rotate, z)},
    {"scale_x", kNPchFloat, NP_AT(scale, x)},
    {"scale_y", kNPchFloat, NP_AT(scale, y)},
    {"scale_z", kNPchFloat, NP_AT(scale, z)},
    {"geometry", kNPchInt, offsetof(NPnode, np_geometry_id)},
    {"ratio", kNPchFloat, offsetof(NPnode, ratio)},
    {"topo", kNPchInt, offsetof(NPnode, np_topo_id)},
    {"facet", kNPchInt, offsetof(NPnode, subspace)},
    {"np_palette_id", kNPchInt, offsetof(NPnode, np_palette_id)},
    {"color_id", kNPchInt, offsetof(NPnode, np_color_id)},
    {"color_r", kNPchByte, NP_AT(color, r)},
    {"color_g", kNPchByte, NP_AT(color, g)},
    {"color_b", kNPchByte, NP_AT(color, b)},
    {"color_a", kNPchByte, NP_AT(color, a)},
    {"texture_alpha", kNPchByte, offsetof(NPnode, color_alpha_alt)},
    {"texture_id", kNPchInt, offsetof(NPnode, np_texture_id)},
    {"hide", kNPchBool, offsetof(NPnode, hide)},
    {"tag_mode", kNPchInt, offsetof(NPnode, tag_mode)},
    {"tag_offset_x", kNPchFloat, NP_AT(tag_offset, x)},
    {"tag_offset_y", kNPchFloat, NP_AT(tag_offset, y)},
    {"tag_offset_z", kNPchFloat, NP_AT(tag_offset, z)},
    {"translate_rate_x", kNPchFloat, NP_AT(translate_rate, x)},
    {"translate_rate_y", kNPchFloat, NP_AT(translate_rate, y)},
    {"translate_rate_z", kNPchFloat, NP_AT(translate_rate, z)},
    {"rotate_rate_x", kNPchFloat, NP_AT(rotate_rate, x)},
    {"rotate_rate_y", kNPchFloat, NP_AT(rotate_rate, y)},
    {"rotate_rate_z", kNPchFloat, NP_AT(rotate_rate, z)},
    {"scale_rate_x", kNPchFloat, NP_AT(scale_rate, x)},
    {"scale_rate_y", kNPchFloat, NP_AT(scale_rate, y)},
    {"scale_rate_z", kNPchFloat, NP_AT(scale_rate, z)},
    {"selected", kNPchInt, offsetof(NPnode, selected)},
    {"shader", kNPchInt, offsetof(NPnode, np_material_id)},
    {"alt_palette_id", kNPchInt, offsetof(NPnode, np_palette_id_alt)},
    {"alt_color_id", kNPchInt, offsetof(NPnode, np_color_id_alt)},
    {"lineWidth", kNPchFloat, offsetof(NPnode, line_width)},
    {"pointSize", kNPchFloat, offsetof(NPnode, point_size)},
};
#undef NP_AT

// The field types behind each kind, checked against the table's kinds.
static_assert(sizeof(NPnode::translate.x) == sizeof(float) && sizeof(NPnode::np_geometry_id) == sizeof(int32_t));
static_assert(sizeof(NPnode::color.r) == sizeof(uint8_t) && sizeof(NPnode::hide) == sizeof(bool));

// ---- Subscription lists -----------------------------------------------------------------------------

template <class T>
void npChListClear(NPchSubList<T>& l) {
  // Entry i is spread over three vectors, so they must be changed together.
  l.targets.clear();
  l.tracks.clear();
  l.owners.clear();
}

// The cast from void* is only right when the caller has picked the list by the attribute's kind.
template <class T>
void npChListAdd(NPchSubList<T>& l, void* target, int track, int owner) {
  if (l.count() >= kNPchSubMax) return;  // a full list drops further entries
  l.targets.push_back(static_cast<T*>(target));
  l.tracks.push_back(track);
  l.owners.push_back(owner);
}

// Keeps the entries for which drop(i, owner) is false, in their order.
template <class T, class F>
void npChListFilter(NPchSubList<T>& l, F drop) {
  // Compacts in place: k never passes i, so no entry is overwritten before it is read. With owners
  // 5, 7, 5, 9 and owner 5 dropped, entries 1 and 3 move to 0 and 1 and the size becomes 2. The
  // callback gets the old position i, which is what the purge cuts refer to.
  int n = l.count(), k = 0;
  for (int i = 0; i < n; i++) {
    if (drop(i, l.owners[i])) continue;
    l.targets[k] = l.targets[i];
    l.tracks[k] = l.tracks[i];
    l.owners[k] = l.owners[i];
    k++;
  }
  l.targets.resize(k);
  l.tracks.resize(k);
  l.owners.resize(k);
}

int npChListCount(const NPchannelSet& s, int kind) {
  switch (kind) {
    case kNPchFloat: return s.float_subs.count();
    case kNPchByte: return s.byte_subs.count();
    case kNPchInt: return s.int_subs.count();
    case kNPchBool: return s.bool_subs.count();
    default: return 0;
  }
}

// ---- Channel index ---------------------------------------------------------------------------------

void npChIndexBuild(NPchannelSet& s) {
  // Callers run this before they read map_index or binds; it costs nothing while the map is
  // unchanged.
  if (!s.index_stale) return;
  int n = static_cast<int>(s.map.size());
  s.map_index.resize(n);
  s.binds.resize(n);
  for (int i = 0; i < n; i++) {
    s.map_index[i] = i;
    uint32_t offset = 0;
    // An unknown name yields kNPchNone and leaves offset at 0. Resolving names here, once per row,
    // spares a name lookup for each node subscribed.
    int kind = npChAttributeKind(s.map[i].attribute.c_str(), &offset);
    s.binds[i] = {kind, offset, false};
  }
  // Every bind was just rebuilt with reported false, so the message counts start again with them.
  s.unknown_shown = s.unknown_held = 0;
  // The sort must be stable to keep map order within a channel. Rows with channels 5, 2, 5, 3 give
  // the index 1, 3, 0, 2.
  std::stable_sort(s.map_index.begin(), s.map_index.end(),
                   [&](int a, int b) { return s.map[a].channel_id < s.map[b].channel_id; });
  s.index_stale = false;
}

// The first index position whose channel is not below ch (upper: above ch).
int npChIndexBound(NPchannelSet& s, int ch, bool upper) {
  // The two comparators differ in argument order because lower_bound passes the element first and
  // upper_bound the value first.
  auto less = [&](int row, int c) { return s.map[row].channel_id < c; };
  auto greater = [&](int c, int row) { return c < s.map[row].channel_id; };
  // With sorted channels 2, 3, 5, 5, channel 5 has bounds 2 and 4, so two rows. Channel 4 has both
  // bounds at 2, an empty range.
  auto it = upper ? std::upper_bound(s.map_index.begin(), s.map_index.end(), ch, greater)
                  : std::lower_bound(s.map_index.begin(), s.map_index.end(), ch, less);
  return static_cast<int>(it - s.map_index.begin());
}

}  // namespace

NPchannelSet* npChSet(NPdata* data) {
  data = npData(data);
  return data ? data->chan.set : nullptr;
}

int64_t npChNowMs() {
  // A steady clock keeps ticks from jumping when the system time is changed. The values mean
  // nothing as a date.
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// ---- Start-up and shutdown ----------------------------------------------------------------------------

void npChannelInit(NPdata* data) {
  data = npData(data);
  // The parentheses matter: they zero the counters, flags and pointers that get no value below.
  NPchannelSet* s = new (std::nothrow) NPchannelSet();
  if (!s) {
    npPostErr(6701, "npCalloc");
    exit(6701);
  }
  s->ch_set = 1;
  s->index_stale = true;
  s->source_kind = 2;
  s->track_count = -1;
  s->track_max = kNPchTrackMax;
  s->tick_ms = kNPchTickMs;
  s->next_tick = npChNowMs() + kNPchYearMs;
  data->chan.set = s;
}

void npChannelPlayDefaults(NPdata* data) {
  NPchannelSet* s = npChSet(data);
  if (!s) return;
  s->tick_ms = kNPchTickMs;
  s->next_tick = npChNowMs() + kNPchYearMs;  // nothing moves until the first subscription
  s->speed = 0;
  s->paused = false;
  s->slow_forward = s->slow_reverse = 0;
}

void npChannelClose(NPdata* data) {
  if (npChSet(data)) npChTrackStop(npData(data));
}

void npChannelFree(NPdata* data) {
  data = npData(data);
  NPchannelSet* s = npChSet(data);
  if (!s) return;
  // The loader writes into the track arrays and uses the set, so it must have ended before either
  // is freed. Destroying a std::thread that is still joinable would also terminate the program.
  npChTrackStop(data);
  // The track arrays are raw calloc blocks, which the vectors' destructors would not release.
  npChTracksFree(s);
  delete s;
  // From here npChSet returns null, which makes the other calls return early.
  data->chan.set = nullptr;
}

// ---- Map -----------------------------------------------------------------------------------------

void npChMapPush(std::vector<NPchMapEntry>& rows, NPchMapEntry&& row) {
  if (rows.size() < static_cast<size_t>(kNPchMapMax)) rows.push_back(std::move(row));
  else rows.back() = std::move(row);
}

void npChMapAppend(std::vector<NPchMapEntry>& rows, NPdata* data) {
  NPchannelSet* s = npChSet(data);
  if (!s || rows.empty()) return;
  for (NPchMapEntry& e : rows) npChMapPush(s->map, std::move(e));
  // The new rows have no index position or bind until the rebuild. Nodes already subscribed do not
  // pick them up by themselves, so callers follow with npChSubscribeAll.
  s->index_stale = true;
}

int npChMapCount(NPdata* data) {
  NPchannelSet* s = npChSet(data);
  return s ? static_cast<int>(s->map.size()) : 0;
}

// The pointer goes into the map's vector and may dangle after the next append.
const NPchMapEntry* npChMapEntryAt(int i, NPdata* data) {
  NPchannelSet* s = npChSet(data);
  if (!s || i < 0 || i >= static_cast<int>(s->map.size())) return nullptr;
  return &s->map[i];
}

int npChAttributeKind(const char* name, uint32_t* offset) {
  // Built once, on the first call. The keys view the table's string literals, which live as long
  // as the program.
  static const std::unordered_map<std::string_view, const NPchAttribute*> byName = [] {
    std::unordered_map<std::string_view, const NPchAttribute*> m;
    for (const NPchAttribute& a : kNPchAttributes) m[a.name] = &a;
    return m;
  }();
  // A null name is sent straight to "not found", since a string_view cannot be made from null.
  // When nothing is found, offset is left untouched.
  auto it = name ? byName.find(name) : byName.end();
  if (it == byName.end()) return kNPchNone;
  if (offset) *offset = static_cast<uint32_t>(it->second->offset);
  return it->second->kind;
}

// ---- Subscriptions ----------------------------------------------------------------------------------

void npChSubscribeNode(NPnode* node, NPdata* data) {
  NPchannelSet* s = npChSet(data);
  if (!s || !node || node->np_ch_in_id == 0 || node->freeze) return;
  // Ends the year-long wait set at start-up. It runs before the map lookup, so a node whose
  // channel has no rows starts playback too.
  s->next_tick = npChNowMs();
  npChIndexBuild(*s);
  int ch = node->np_ch_in_id;
  int end = npChIndexBound(*s, ch, true);
  for (int k = npChIndexBound(*s, ch, false); k < end; k++) {
    int row = s->map_index[k];
    NPchBind& b = s->binds[row];
    const NPchMapEntry& e = s->map[row];
    if (b.kind == kNPchNone) {
      // The flag belongs to the map row, not the node, so a name used by many nodes is handled
      // once. Ten unknown rows give three printed lines and seven held for the total in
      // npChSubscribeAll.
      if (!b.reported) {
        // A map of many unknown names is named by its first few lines and one count.
        if (s->unknown_shown < kNPchUnknownShown) {
          npPrintF("unknown property '%s'\n", e.attribute.c_str());
          s->unknown_shown++;
        } else {
          s->unknown_held++;
        }
      }
      b.reported = true;
      continue;
    }
    // This is an address inside the node, so the entry is valid only while the node stays where it
    // is.
    void* target = reinterpret_cast<char*>(node) + b.offset;
    switch (b.kind) {
      case kNPchFloat: npChListAdd(s->float_subs, target, e.track, node->id); break;
      case kNPchByte: npChListAdd(s->byte_subs, target, e.track, node->id); break;
      case kNPchInt: npChListAdd(s->int_subs, target, e.track, node->id); break;
      case kNPchBool: npChListAdd(s->bool_subs, target, e.track, node->id); break;
      default: continue;
    }
    if (node->id >= 0) {
      size_t id = static_cast<size_t>(node->id);
      if (s->sub_mark.size() <= id) s->sub_mark.resize(id + 1, 0);
      // Sets the bit without clearing kNPchPurging: a node subscribed again before the purge
      // carries both marks.
      s->sub_mark[id] |= kNPchLive;
    }
  }
}

void npChUnsubscribeNode(NPnode* node, NPdata* data) {
  NPchannelSet* s = npChSet(data);
  if (!s || !node || node->id < 0) return;
  size_t id = static_cast<size_t>(node->id);
  // Without live entries there is nothing to cut, so a second call in a row records no second
  // removal.
  if (id >= s->sub_mark.size() || !(s->sub_mark[id] & kNPchLive)) return;
  NPchPurge p{node->id, {}};
  // Only the list lengths are recorded; the entries stay until npChPurge, which removes those of
  // many nodes in one pass.
  for (int k = 0; k < kNPchKinds; k++) p.cut[k] = npChListCount(*s, k);
  s->purge.push_back(p);
  // A plain assignment, so the live mark goes as the purging mark is set.
  s->sub_mark[id] = kNPchPurging;
}

void npChPurge(NPchannelSet* s) {
  if (!s || s->purge.empty()) return;
  std::unordered_map<int, NPchPurge> cuts;
  for (const NPchPurge& p : s->purge) {
    // A node can be unsubscribed several times before a purge. The largest cut wins, as it covers
    // all entries made before the last removal.
    auto [it, fresh] = cuts.try_emplace(p.id, p);
    if (!fresh)
      for (int k = 0; k < kNPchKinds; k++) it->second.cut[k] = std::max(it->second.cut[k], p.cut[k]);
  }
  auto dropper = [&](int kind) {
    return [&, kind](int i, int owner) {
      // The mark test comes first so that entries of untouched nodes skip the hash lookup.
      if (owner < 0 || static_cast<size_t>(owner) >= s->sub_mark.size() || !(s->sub_mark[owner] & kNPchPurging))
        return false;
      // If node 7 owns entries 0 to 2 of a list of 5 when unsubscribed, its cut is 5. Subscribed
      // again, it gets entries 5 to 7. The purge drops 0 to 2 and keeps 5 to 7.
      auto it = cuts.find(owner);
      return it != cuts.end() && i < it->second.cut[kind];
    };
  };
  npChListFilter(s->float_subs, dropper(kNPchFloat));
  npChListFilter(s->byte_subs, dropper(kNPchByte));
  npChListFilter(s->int_subs, dropper(kNPchInt));
  npChListFilter(s->bool_subs, dropper(kNPchBool));
  // Clears one bit only, so nodes subscribed again stay live.
  for (const NPchPurge& p : s->purge) s->sub_mark[p.id] &= static_cast<uint8_t>(~kNPchPurging);
  s->purge.clear();
}

void npChSubscribeAll(NPdata* data) {
  data = npData(data);
  NPchannelSet* s = npChSet(data);
  if (!s) return;
  npChListClear(s->float_subs);
  npChListClear(s->byte_subs);
  npChListClear(s->int_subs);
  npChListClear(s->bool_subs);
  // Old cuts must go with the old lists; applied later, they would remove the entries added below.
  s->purge.clear();
  std::fill(s->sub_mark.begin(), s->sub_mark.end(), 0);
  NPnodeData& nd = data->node;
  if (!nd.id) return;
  int top = nd.max_id < kNPnodeMax ? nd.max_id : kNPnodeMax - 1;
  // Ids are walked upwards, so when a list fills up it is the nodes with higher ids that lose
  // entries.
  for (int i = 0; i <= top; i++)
    if (nd.id[i] && nd.id[i]->np_ch_in_id != 0) npChSubscribeNode(nd.id[i], data);
  if (s->unknown_held > 0) {
    npPrintF("unknown properties not shown: %d\n", s->unknown_held);
    s->unknown_held = 0;
  }
}

int npChSubCount(int kind, NPdata* data) {
  NPchannelSet* s = npChSet(data);
  if (!s) return 0;
  npChPurge(s);
  return npChListCount(*s, kind);
}

// ---- Channel tool -------------------------------------------------------------------------------------

int npChGetChannelAfter(int ch, NPdata* data) {
  NPchannelSet* s = npChSet(data);
  if (!s) return 0;
  npChIndexBuild(*s);
  // The upper bound skips all rows of ch itself. With channels 2, 3, 5, 5, the step after 3 is 5
  // and after 5 it is 0.
  int k = npChIndexBound(*s, ch, true);
  return k < static_cast<int>(s->map_index.size()) ? s->map[s->map_index[k]].channel_id : 0;
}

int npChGetChannelBefore(int ch, NPdata* data) {
  NPchannelSet* s = npChSet(data);
  if (!s) return 0;
  npChIndexBuild(*s);
  if (s->map_index.empty()) return 0;
  // 0 means no channel, so stepping back from it wraps to the top. With channels 2, 3, 5 the steps
  // down from 0 are 5, 3, 2, 0.
  if (ch == 0) return s->map[s->map_index.back()].channel_id;
  int k = npChIndexBound(*s, ch, false);
  return k > 0 ? s->map[s->map_index[k - 1]].channel_id : 0;
}

void npChSetNodeChannel(int command, NPnode* node, NPdata* data) {
  data = npData(data);
  if (!node || !npChSet(data)) return;
  // Must come before the new subscription, or the cut would cover the new entries as well. It also
  // precedes the freeze test, which is how a frozen node ends up unbound.
  if (node->np_ch_in_id != 0) npChUnsubscribeNode(node, data);
  if (node->freeze) return;
  int ch = node->np_ch_in_id;
  int next = command == kNPchCmdChannelNext ? npChGetChannelAfter(ch, data) : npChGetChannelBefore(ch, data);
  node->np_ch_in_id = next;
  npChSubscribeNode(node, data);
  npPostMsgF(kNPmsgInfo, data, "channel: %d", next);
}

// ---- Playback commands -----------------------------------------------------------------------------

int npChSpeedFaster(int speed) {
  // Steps by 1 between -10 and 10 and by 10 outside: 9, 10, 20 going up, and -20, -10, -9 from
  // below. Zero is skipped, so -1 goes to 1.
  speed += (speed >= -10 && speed <= 9) ? 1 : 10;
  return speed == 0 ? 1 : speed;
}

int npChSpeedSlower(int speed) {
  // Mirrors npChSpeedFaster, with the range shifted by one so the same values are met on the way
  // down: 20, 10, 9 and -9, -10, -20. From 1 it goes to -1.
  speed -= (speed >= -9 && speed <= 10) ? 1 : 10;
  return speed == 0 ? -1 : speed;
}

std::string npChPlayStatusText(int speed, bool paused) {
  char text[64];
  // Pause hides the speed. Otherwise 20 reads "2 X", 9 reads "1/2 X", 1 reads "1/10 X" and -9
  // reads "-1/2 X".
  if (paused) snprintf(text, sizeof text, "pause");
  else if (speed >= 10 || speed <= -10) snprintf(text, sizeof text, "play: %d X", speed / 10);
  else if (speed >= 1) snprintf(text, sizeof text, "play: 1/%d X", 11 - speed);
  else snprintf(text, sizeof text, "play: -1/%d X", speed + 11);
  return text;
}

void npChPlayStatus(NPdata* data) {
  NPchannelSet* s = npChSet(data);
  if (!s) return;
  npPostMsg(npChPlayStatusText(s->speed, s->paused).c_str(), kNPmsgLib, npData(data));
}

void npChannelCommand(int command, NPdata* data) {
  NPchannelSet* s = npChSet(data);
  if (!s) return;
  switch (command) {
    case kNPchCmdPause:
      s->paused = !s->paused;
      // One clock reading serves both fields, and the next tick is due at once when play resumes.
      s->pause_clock = s->next_tick = npChNowMs();
      break;
    case kNPchCmdFaster: s->speed = npChSpeedFaster(s->speed); break;
    case kNPchCmdSlower: s->speed = npChSpeedSlower(s->speed); break;
    default: return;
  }
  npChPlayStatus(data);
}

// ---- Work queued by loader threads ----------------------------------------------------------------

void npChApplyPending(NPdata* data) {
  data = npData(data);
  NPchannelSet* s = npChSet(data);
  // The flag is cleared before the queue is taken. Work queued in between sets it again and at
  // worst causes one empty pass; clearing it afterwards could lose that work.
  if (!s || !s->pending_any.exchange(false)) return;
  std::vector<NPchMapEntry> rows;
  std::string track;
  bool subscribe;
  {
    // The queue is only swapped out under the mutex, so loader threads do not wait for the file
    // opening and subscribing below.
    std::lock_guard<std::mutex> hold(s->pending_mutex);
    rows.swap(s->pending_map);
    track.swap(s->pending_track);
    // New map rows need a re-subscription even when none was asked for.
    subscribe = s->pending_subscribe || !rows.empty();
    s->pending_subscribe = false;
  }
  // Must precede npChSubscribeAll, which binds nodes from the map as it then stands.
  npChMapAppend(rows, data);
  if (!track.empty()) npChTrackOpen(track.c_str(), data);
  if (subscribe) {
    NPsceneGuard hold(data);
    npChSubscribeAll(data);
  }
}

// Channel files. Contents: line reader and values; channel map read and write; loading a channel
// set; tables handed over by the dataset loader; the track ring (header, rows, start and stop);
// the track loading thread; reading a track file on the calling thread.
#include "channel/npchfile.h"
#include <cerrno>
#include <sys/stat.h>
#include <algorithm>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include "core/npdata.h"
#include "data/nppaths.h"
#include "data/npsave.h"
#include "platform/npos.h"
#include "types/nptypes.h"

namespace {

// Path of channel-set file prefix + N + ".csv" in the CSV folder; false after posting when too long.
bool npChSetPath(char* out, size_t size, const char* prefix, int set, NPdata* data) {
  char name[64];
  snprintf(name, sizeof name, "%s%04d.csv", prefix, set);
  return npPathJoin(out, size, data->file.csv_path, name, nullptr, 4590);
}

}  // namespace

// ---- Line reader and values ---------------------------------------------------------------------------

int npChReadFields(FILE* f, NPchLineReader* r) {
  if (!f || !r) return 0;
  std::string& line = r->line;
  int c = 0;
  do {
    line.clear();
    while ((c = getc_unlocked(f)) != EOF) {
      if (c == '\n' || c == '\r') break;
      if (c == '"' || c == '\'') continue;
      if (line.size() < static_cast<size_t>(kNPchLineMax)) line.push_back(static_cast<char>(c));
    }
  } while (line.empty() && c != EOF);
  if (line.empty()) return 0;
  r->fields.clear();
  r->fields.push_back(line.data());
  for (size_t i = 0; i < line.size(); i++) {
    if (line[i] != ',') continue;
    line[i] = '\0';
    r->fields.push_back(line.data() + i + 1);
  }
  return static_cast<int>(r->fields.size());
}

int npChAtoi(const char* text) {
  if (!text) return 0;
  long v = strtol(text, nullptr, 10);
  return static_cast<int>(std::clamp<long>(v, INT_MIN, INT_MAX));
}

NPchValue npChTrackValue(const char* text) {
  NPchValue v{};
  if (!text) return v;
  // Plain decimals ("-12.5", "3e2", "7") take std::from_chars, which reads them as strtof and strtol
  // do; blanks, "+", hexadecimal, inf, nan and out-of-range values take the C readers.
  const char* end = text + strlen(text);
  const char* digits = text + (*text == '-');
  bool plain = *digits >= '0' && *digits <= '9';
  auto rf = plain ? std::from_chars(text, end, v.f) : std::from_chars_result{text, std::errc::invalid_argument};
  if (rf.ec != std::errc() || *rf.ptr == 'x' || *rf.ptr == 'X') v.f = strtof(text, nullptr);
  auto ri = plain ? std::from_chars(text, end, v.i) : std::from_chars_result{text, std::errc::invalid_argument};
  if (ri.ec != std::errc()) v.i = npChAtoi(text);
  v.b = static_cast<uint8_t>(static_cast<uint32_t>(v.i) & 0xffu);
  return v;
}

// ---- Channel map --------------------------------------------------------------------------------------

int npChMapRead(FILE* f, std::vector<NPchMapEntry>* rows, NPdata* data) {
  data = npData(data);
  NPchLineReader r;
  if (npChReadFields(f, &r) != kNPchMapColumns) return npPostErr(4588, "invalid TAVuChMap");
  int row = 0, skipped = 0, n;
  while ((n = npChReadFields(f, &r)) > 0) {
    row++;
    if (n < 4) {
      if (++skipped <= 3) npPostErrValue(4589, "invalid TAVuChMap row", row);
      continue;
    }
    npChMapPush(*rows, {npChAtoi(r.fields[1]), npChAtoi(r.fields[2]), r.fields[3]});
  }
  if (skipped > 3) npPostErrValue(4589, "invalid TAVuChMap rows skipped", skipped);
  return 0;
}

namespace {

// The map's file text: the header and one row per map entry.
std::string npChMapText(const NPchannelSet& s) {
  std::string text = kNPchMapHeader;
  text += '\n';
  char line[96];
  for (size_t i = 0; i < s.map.size(); i++) {
    const NPchMapEntry& e = s.map[i];
    int row = static_cast<int>(i) + 1;
    snprintf(line, sizeof line, "%d,%d,%d,", row, e.channel_id, e.track);
    text += line;
    text += e.attribute;
    snprintf(line, sizeof line, ",%d,%d,%d\n", 0, 0, row);
    text += line;
  }
  return text;
}

}  // namespace

int npSaveChMap(NPdata* data) {
  data = npData(data);
  NPchannelSet* s = npChSet(data);
  if (!s) return 0;
  char path[kNPmaxPath + 1];
  if (!npChSetPath(path, sizeof path, "tavuchmap", 1, data)) return 0;
  npPostMsgF(kNPmsgInfo, data, "%.254s%.254s", "Save: ", path);
  std::string text = npChMapText(*s);
  NPsaveFile save{};
  if (!npSaveOpen(&save, path, false, true)) return 0;
  size_t written = npWriteAll(save.f, text.data(), text.size());
  return npSaveClose(&save, written == text.size());
}

// ---- Channel tables of a dataset save ---------------------------------------------------------------

bool npChMapWriteTo(FILE* f, NPdata* data) {
  NPchannelSet* s = npChSet(npData(data));
  if (!s || !f) return false;
  std::string text = npChMapText(*s);
  return npWriteAll(f, text.data(), text.size()) == text.size();
}

const char* npChTrackSource(NPdata* data) {
  NPchannelSet* s = npChSet(npData(data));
  if (!s || !s->track_path[0]) return nullptr;
  if (!npFileIsRegular(s->track_path)) {
    npPostErrText(6104, "track table not saved, its file is gone:", s->track_path);
    return nullptr;
  }
  return s->track_path;
}

bool npChTrackCopyTo(FILE* f, NPdata* data) {
  NPchannelSet* s = npChSet(npData(data));
  if (!s || !f || !s->track_path[0]) return false;
  FILE* in = npFileOpen(s->track_path, "rb");
  if (!in) return false;
  // The dataset loader knows a track table by the first name of its header: a header that begins
  // otherwise gets that name in place of its first one (the tracks and their order stay).
  std::string head;
  int c;
  while ((c = getc(in)) != EOF && c != '\n' && c != '\r') head.push_back(static_cast<char>(c));
  const std::string want = "track_id,";
  if (head.compare(0, want.size(), want) != 0) {
    size_t comma = head.find(',');
    head = want + (comma == std::string::npos ? std::string() : head.substr(comma + 1));
  }
  head += '\n';
  bool ok = npWriteAll(f, head.data(), head.size()) == head.size();
  std::vector<char> block(1 << 16);
  size_t n;
  while (ok && (n = fread(block.data(), 1, block.size(), in)) > 0) ok = npWriteAll(f, block.data(), n) == n;
  if (ferror(in)) {
    npPostErrText(6105, "track table not saved, cannot read:", s->track_path);
    ok = false;
  }
  npFileClose(in);
  return ok;
}

// ---- Loading a channel set ----------------------------------------------------------------------------

namespace {

// A dataset's track and channel-map files are optional: one that is not there is no error (a line
// on standard output says so); one that is there but cannot be opened is reported as any file.
FILE* npChOpenOptional(const char* path) {
  struct stat st{};
  if (stat(path, &st) != 0 && errno == ENOENT) {
    npPrintF("no channel file: %s\n", path);
    return nullptr;
  }
  return npFileOpen(path, "rb");
}

}  // namespace

void npLoadChMap(NPdata* data) {
  data = npData(data);
  NPchannelSet* s = npChSet(data);
  if (!s) return;
  char path[kNPmaxPath + 1];
  FILE* tracks = npChSetPath(path, sizeof path, "tavuch", s->ch_set, data) ? npChOpenOptional(path) : nullptr;
  if (tracks) {
    npChTrackStart(tracks, path, data);
  } else {
    npChTrackStop(data);  // the ring keeps what it holds; nothing streams into it any more
    s->source_kind = 2;
  }
  if (npChSetPath(path, sizeof path, "tavuchmap", s->ch_set, data)) {
    npPrintF("npLoadChMap %s\n", path);
    FILE* f = npChOpenOptional(path);
    if (f) {
      std::vector<NPchMapEntry> rows;
      npChMapRead(f, &rows, data);
      npFileClose(f);
      npChMapAppend(rows, data);
    }
  }
  NPsceneGuard hold(data);
  npChSubscribeAll(data);
}

// ---- Tables handed over by the dataset loader -------------------------------------------------------

void npChFileLoad(const char* path, int mapType, NPdata* data) {
  data = npData(data);
  NPchannelSet* s = npChSet(data);
  if (!s || !path) return;
  if (mapType == kNPmapChannel) {
    FILE* f = npFileOpen(path, "rb");
    if (!f) return;
    std::vector<NPchMapEntry> rows;
    npChMapRead(f, &rows, data);
    npFileClose(f);
    if (rows.empty()) return;
    std::lock_guard<std::mutex> hold(s->pending_mutex);
    for (NPchMapEntry& e : rows) s->pending_map.push_back(std::move(e));
    s->pending_any = true;
  } else if (mapType == kNPmapTrack) {
    std::lock_guard<std::mutex> hold(s->pending_mutex);
    s->pending_track = path;
    s->pending_any = true;
  }
}

void npChSyncNodes(NPdata* data) {
  NPchannelSet* s = npChSet(data);
  if (!s) return;
  std::lock_guard<std::mutex> hold(s->pending_mutex);
  s->pending_subscribe = true;
  s->pending_any = true;
}

// ---- Track ring -------------------------------------------------------------------------------------

namespace {

// Reads the header line: the track names, ring space for each track (at most track_max), the
// playhead on the last ring row and the loader on the first.
void npChTrackBegin(NPchannelSet& s, FILE* f) {
  int n = npChReadFields(f, &s.track_reader);
  s.track_count = n;
  npPrintF("track count: %d\n", n);
  int want = std::min(n, s.track_max);
  // Names are kept for the tracks with ring space only: a header of millions of columns would
  // otherwise keep millions of strings for tracks that are never played.
  s.header.assign(s.track_reader.fields.begin(), s.track_reader.fields.begin() + std::max(want, 0));
  if (n > want) npPostErrValue(2948, "tracks without ring space", n - want);
  s.float_tracks.assign(want, nullptr);
  s.byte_tracks.assign(want, nullptr);
  s.int_tracks.assign(want, nullptr);
  int ready = 0;
  for (; ready < want; ready++) {
    s.float_tracks[ready] = static_cast<float*>(calloc(kNPchFrames, sizeof(float)));
    s.byte_tracks[ready] = static_cast<uint8_t*>(calloc(kNPchFrames, sizeof(uint8_t)));
    s.int_tracks[ready] = static_cast<int32_t*>(calloc(kNPchFrames, sizeof(int32_t)));
    int code = !s.float_tracks[ready] ? 2945 : !s.byte_tracks[ready] ? 2946 : !s.int_tracks[ready] ? 2947 : 0;
    if (code) {
      npPostErr(code, "malloc failed, CreateTracks");
      break;  // the loader carries on with the tracks it has
    }
  }
  s.ring.store(npChRingPack(kNPchFrames - 1, 0));
  s.tracks_ready.store(ready, std::memory_order_release);
}

// Stores one row's values at write_row (values past the tracks with ring space are read past,
// tracks without a value keep the row's old one), then moves write_row on, wrapping at 7,200.
void npChTrackRow(NPchannelSet& s, char* const* fields, int n) {
  int row = npChRingWrite(s.ring.load(std::memory_order_acquire));
  int m = std::min(n, s.tracks_ready.load(std::memory_order_relaxed));
  for (int k = 0; k < m; k++) {
    NPchValue v = npChTrackValue(fields[k]);
    s.float_tracks[k][row] = v.f;
    s.int_tracks[k][row] = v.i;
    s.byte_tracks[k][row] = v.b;
  }
  int next = row + 1;
  if (s.rows_loaded.load(std::memory_order_relaxed) < next) s.rows_loaded.store(next, std::memory_order_release);
  if (next == kNPchFrames) next = 0;
  uint64_t st = s.ring.load(std::memory_order_acquire);
  while (!s.ring.compare_exchange_weak(st, npChRingPack(npChRingFrame(st), next), std::memory_order_acq_rel)) {
  }
}

// While the loader has caught up with the playhead, waits for the playhead to move on (100 ms at a
// time) or for a request to end.
void npChTrackWait(NPchannelSet& s) {
  while (!s.loader_stop.load()) {
    uint64_t st = s.ring.load(std::memory_order_acquire);
    if (npChRingFrame(st) != npChRingWrite(st)) return;
    std::unique_lock<std::mutex> lock(s.wake_mutex);
    s.wake.wait_for(lock, std::chrono::milliseconds(100));
  }
}

// Empties the ring for a new track file (loader not running).
void npChTrackReset(NPchannelSet& s) {
  npChTracksFree(&s);
  s.rows_loaded = 0;
  s.ring.store(npChRingPack(kNPchFrames - 1, 0));
}

}  // namespace

void npChTracksFree(NPchannelSet* s) {
  if (!s) return;
  s->tracks_ready = 0;
  s->track_count = -1;
  for (float* p : s->float_tracks) free(p);
  for (uint8_t* p : s->byte_tracks) free(p);
  for (int32_t* p : s->int_tracks) free(p);
  s->float_tracks.clear();
  s->byte_tracks.clear();
  s->int_tracks.clear();
  s->header.clear();
}

void npChTrackStop(NPdata* data) {
  NPchannelSet* s = npChSet(data);
  if (!s || !s->loader.joinable()) return;
  s->loader_stop = true;
  {
    std::lock_guard<std::mutex> hold(s->wake_mutex);
  }
  s->wake.notify_all();
  s->loader.join();
  s->loader_stop = false;
}

void npChTrackStart(FILE* f, const char* path, NPdata* data) {
  data = npData(data);
  NPchannelSet* s = npChSet(data);
  if (!s || !f) return;
  npChTrackStop(data);
  npChTrackReset(*s);
  snprintf(s->track_path, sizeof s->track_path, "%s", path ? path : "");
  s->track_file = f;
  s->source_kind = 1;
  data->os.thread_count++;
  s->loader_running = true;
  try {
    s->loader = std::thread(npCircularBufferLoadLoop, data);
  } catch (...) {
    s->loader_running = false;
    data->os.thread_count--;
    npFileClose(f);
    s->track_file = nullptr;
    npPostErr(2949, "track loading thread");
    return;
  }
  npPostMsg("..track loading thread has started", kNPmsgInfo, data);
}

int npChTrackOpen(const char* path, NPdata* data) {
  FILE* f = npFileOpen(path, "rb");
  if (!f) return 5409;
  npChTrackStart(f, path, data);
  return 0;
}

// ---- Track loading thread ---------------------------------------------------------------------------

void npCircularBufferLoadLoop(NPdata* data) {
  NPchannelSet& s = *data->chan.set;
  npChTrackBegin(s, s.track_file);
  long pass_rows = 0;  // rows read since the file was last opened
  while (!s.loader_stop.load() && s.track_file) {
    int n = npChReadFields(s.track_file, &s.track_reader);
    if (n > 0) {
      npChTrackRow(s, s.track_reader.fields.data(), n);
      pass_rows++;
      npChTrackWait(s);
      continue;
    }
    npFileClose(s.track_file);
    s.track_file = nullptr;
    // A short file is read once; so is a long one that has lost its rows since the last pass.
    if (s.rows_loaded.load() < kNPchFrames || pass_rows == 0) break;
    // The file starts again right after its last row: the rows already in the ring still play.
    pass_rows = 0;
    npPrintF("LOOPING AT END OF TRACK\n");
    s.track_file = npFileOpen(s.track_path, "rb");
    if (s.track_file) npChReadFields(s.track_file, &s.track_reader);  // past the header
  }
  if (s.track_file) npFileClose(s.track_file);
  s.track_file = nullptr;
  s.loader_running = false;
  npPostMsg("..npCircularBufferLoadLoop exit", kNPmsgInfo, data);
  data->os.thread_count--;
}

long npChTrackReadFile(FILE* f, NPdata* data) {
  data = npData(data);
  NPchannelSet* s = npChSet(data);
  if (!s || !f) return 0;
  npChTrackStop(data);
  npChTrackReset(*s);
  s->track_path[0] = '\0';  // the rows come from no file a save could copy
  npChTrackBegin(*s, f);
  long rows = 0;
  int n;
  while ((n = npChReadFields(f, &s->track_reader)) > 0) {
    npChTrackRow(*s, s->track_reader.fields.data(), n);
    rows++;
  }
  return rows;
}

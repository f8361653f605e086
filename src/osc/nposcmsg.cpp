// OSC dispatch on the main thread.
// Sections: live-parameter words and operations; one message; applying the queue.
#include "osc/nposcmsg.h"
#include <cfloat>
#include <cmath>
#include <cstring>
#include <mutex>
#include "core/npdata.h"
#include "node/npnode.h"
#include "node/nppalette.h"
#include "osc/npdetect.h"
#include "osc/nposcqueue.h"
#include "osc/nposcstate.h"
#include "types/npmap.h"

namespace {

// ---- Live-parameter words and operations --------------------------------------------------------

enum NPliveOp {
  kLiveScaleX, kLiveScaleY, kLiveScaleZ, kLiveScaleAll, kLiveRatio, kLiveHeading, kLiveTilt, kLiveRoll,
  kLiveColorIndex, kLivePalette, kLiveRed, kLiveGreen, kLiveBlue, kLiveAlpha, kLiveAlphaMode,
};

// How the operation's value v comes from the message value x (x' = 3.4x outside -0.002..0.002).
enum NPliveValue { kValue5xPlus1, kValue5x, kValue500xp, kValue1000xp, kValueOne, kValueMinusOne, kValueX };

// One row of the table: a message whose path begins with prefix runs op on the node, with v
// computed from the message value as the value field says.
struct NPliveWord {
  const char* prefix;   // the text after "/npe/" begins with it; the first row that matches wins
  NPliveOp op;
  NPliveValue value;
};

// Order matters here: a longer path must stand before any row that is a prefix of it. With "scale"
// above "scale/x", the message "/npe/scale/x" would scale all three axes, and "color/palette"
// above "color/palette/next" would hide the single step.
const NPliveWord kNPliveWords[] = {
    {"scale/x", kLiveScaleX, kValue5xPlus1},
    {"scale/y", kLiveScaleY, kValue5xPlus1},
    {"scale/z", kLiveScaleZ, kValue5xPlus1},
    {"scale", kLiveScaleAll, kValue5xPlus1},
    {"ratio", kLiveRatio, kValue5x},
    {"rotate/heading", kLiveHeading, kValue500xp},
    {"rotate/tilt", kLiveTilt, kValue500xp},
    {"rotate/roll", kLiveRoll, kValue500xp},
    {"color/index", kLiveColorIndex, kValue1000xp},
    {"color/palette/next", kLivePalette, kValueOne},
    {"color/palette/prev", kLivePalette, kValueMinusOne},
    {"color/palette", kLivePalette, kValue1000xp},
    {"color/red", kLiveRed, kValue1000xp},
    {"color/green", kLiveGreen, kValue1000xp},
    {"color/blue", kLiveBlue, kValue1000xp},
    {"color/alpha", kLiveAlpha, kValue1000xp},
    {"global/alpha_mode", kLiveAlphaMode, kValueX},
};

constexpr int kNPcmdAlphaModeCode = 4328;   // the alpha (blend) mode command of the global group

// The threshold is compared in the message's own float precision.
double npLiveValue(NPliveValue kind, float value) {
  double x = value;
  // Outside the small band the value is boosted 3.4 times, so the result jumps at the edge: under
  // kValue1000xp, 0.002 gives about 2, while a value just above it gives about 6.8.
  double xp = (value < -0.002f || value > 0.002f) ? 3.4 * x : x;
  switch (kind) {
    // As a scale factor this leaves the node alone at x = 0 (factor 1); x = 0.1 gives 1.5 and x =
    // -0.1 gives 0.5.
    case kValue5xPlus1: return 5.0 * x + 1.0;
    case kValue5x: return 5.0 * x;
    case kValue500xp: return 500.0 * xp;
    case kValue1000xp: return 1000.0 * xp;
    // The message value plays no part in this kind or the next, so a finite value of 0 steps the
    // palette as well.
    case kValueOne: return 1.0;
    case kValueMinusOne: return -1.0;
    case kValueX: return x;
  }
  return 0.0;
}

// Brings v into lo..hi by whole turns; values already inside stay as they are.
float npLiveWrap(double v, double lo, double hi) {
  // Both ends count as inside, so -180 and 180 are each kept. For -180..180, v = 200 becomes
  // fmod(380, 360) = 20, then -160.
  if (v < lo || v > hi) {
    double span = hi - lo;
    v = std::fmod(v - lo, span);
    // fmod keeps the sign of its first operand, so a v below lo leaves a negative remainder: -190
    // gives -10, which becomes 350 and ends as 170.
    if (v < 0.0) v += span;
    v += lo;
  }
  return static_cast<float>(v);
}

float npLiveClamp(double v, double lo, double hi) { return static_cast<float>(v < lo ? lo : (v > hi ? hi : v)); }

// Adds v to a colour channel, saturating at 0 and 255. The fraction of v is cut toward zero, so a
// step smaller than 1 changes nothing: c = 100 with v = -6.8 gives 94, and c = 200 with v = 340
// gives 255.
uint8_t npLiveByte(uint8_t c, double v) {
  double s = static_cast<double>(c) + std::trunc(v < -255.0 ? -255.0 : (v > 255.0 ? 255.0 : v));
  return static_cast<uint8_t>(s < 0.0 ? 0.0 : (s > 255.0 ? 255.0 : s));
}

// True when s times v is a finite float: repeated large factors would otherwise make a scale
// infinite, and an infinite scale is saved as 0. A scale that would not be finite keeps its value.
bool npLiveScaleFits(float s, double v) {
  double r = static_cast<double>(s) * v;
  return std::isfinite(r) && std::fabs(r) <= static_cast<double>(FLT_MAX);
}
float npLiveScale(float s, double v) { return npLiveScaleFits(s, v) ? static_cast<float>(s * v) : s; }

// Steps an id by one inside lo..hi, wrapping as the keyboard's colour and palette steps do.
int npLiveStep(int id, int step, int lo, int hi) {
  int span = hi - lo + 1;
  int at = ((id - lo) % span + span) % span;  // an id already outside the range comes back into it
  return lo + ((at + step) % span + span) % span;
}

void npLiveApply(NPnode* n, NPliveOp op, double v) {
  switch (op) {
    case kLiveScaleX: n->scale.x = npLiveScale(n->scale.x, v); break;
    case kLiveScaleY: n->scale.y = npLiveScale(n->scale.y, v); break;
    case kLiveScaleZ: n->scale.z = npLiveScale(n->scale.z, v); break;
    case kLiveScaleAll:
      // All three or none, so that the glyph keeps its proportions.
      if (npLiveScaleFits(n->scale.x, v) && npLiveScaleFits(n->scale.y, v) && npLiveScaleFits(n->scale.z, v))
        n->scale = {npLiveScale(n->scale.x, v), npLiveScale(n->scale.y, v), npLiveScale(n->scale.z, v)};
      break;
    case kLiveRatio: n->ratio = npLiveClamp(n->ratio + v, 0.01, 1.0); break;
    case kLiveHeading: n->rotate.y = npLiveWrap(n->rotate.y + v, -180.0, 180.0); break;
    case kLiveTilt: n->rotate.x = npLiveClamp(n->rotate.x + v, 0.0, 180.0); break;
    case kLiveRoll: n->rotate.z = npLiveWrap(n->rotate.z + v, 0.0, 360.0); break;
    case kLiveColorIndex:
      if (v == 0.0) break;
      n->np_color_id = npLiveStep(n->np_color_id, v > 0.0 ? 1 : -1, 0, 255);
      npPaletteNodeColor(n);
      break;
    case kLivePalette:
      if (v >= 1.0) n->np_palette_id = npLiveStep(n->np_palette_id, 1, 0, kNPpaletteCount - 1);
      else if (v <= -1.0) n->np_palette_id = npLiveStep(n->np_palette_id, -1, 0, kNPpaletteCount - 1);
      npPaletteNodeColor(n);
      break;
    case kLiveRed: n->color.r = npLiveByte(n->color.r, v); break;
    case kLiveGreen: n->color.g = npLiveByte(n->color.g, v); break;
    case kLiveBlue: n->color.b = npLiveByte(n->color.b, v); break;
    case kLiveAlpha: n->color.a = npLiveByte(n->color.a, v); break;
    case kLiveAlphaMode: break;
  }
}

// Prints the decoder-style error line for a message whose arguments do not fit its use.
void npOscParseError(const char* address, const char* text) {
  npPrintF("error while parsing message: %s: %s\n", address, text);
}

// Integers are accepted where a float is wanted; an argument of another type counts as 0 and
// raises no error.
float npArgFloat(const NPoscArg& a) {
  if (a.type == 'f') return a.f;
  if (a.type == 'i') return static_cast<float>(a.i);
  return 0.0f;
}

int32_t npArgInt(const NPoscArg& a) {
  if (a.type == 'i') return a.i;
  // 2147483520 is the largest float below 2^31. Casting a float outside the int range is
  // undefined, so such values, infinities and NaN give 0 instead; 2.9 gives 2.
  if (a.type == 'f' && std::isfinite(a.f) && a.f > -2147483520.0f && a.f < 2147483520.0f)
    return static_cast<int32_t>(a.f);
  return 0;
}

// A seven-argument message: x1, y1, x2, y2, score, class (the seventh is not used).
void npOscDetection(const char* address, const NPoscArg* args, NPdata* d) {
  NPoscDetection box{npArgFloat(args[0]), npArgFloat(args[1]), npArgFloat(args[2]),
                     npArgFloat(args[3]), npArgFloat(args[4]), npArgInt(args[5]), npOscAddressKey(address)};
  for (float v : {box.x1, box.y1, box.x2, box.y2}) {
    if (!std::isfinite(v)) return npOscParseError(address, "detection box is not finite");
  }
  if (npOscDetectPush(box, d)) return;
  // Every slot is unread: the frame loop's own consumer makes room (both run on this thread).
  npOscTakeDetections(d);
  if (!npOscDetectPush(box, d)) d->osc.state->detect.dropped.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

// ---- One message ------------------------------------------------------------------------------

void npOscLiveParam(const char* address, float value, NPdata* data) {
  NPdata* d = npData(data);
  if (!d || !address) return;
  // The "/cp/" family is only echoed; no node changes.
  if (strncmp(address, "/cp/", 4) == 0) {
    npPrintF("CP200: %s %f\n", address, static_cast<double>(value));
    return;
  }
  if (strncmp(address, "/npe/", 5) != 0) return;
  npPrintF("NPE: %s %f\n", address, static_cast<double>(value));
  if (!std::isfinite(value)) return;  // would stay in the node for good
  const char* rest = address + 5;
  const NPliveWord* word = nullptr;
  for (const NPliveWord& w : kNPliveWords) {
    if (strncmp(rest, w.prefix, strlen(w.prefix)) == 0) {
      word = &w;
      break;
    }
  }
  if (!word) return;
  double v = npLiveValue(word->value, value);
  // Handled before the current node is looked up, so it works with no node active. Only a value
  // above zero triggers it, so a button that sends 1 on press and 0 on release fires once.
  if (word->op == kLiveAlphaMode) {
    if (value > 0.0f && d->osc.command) d->osc.command(kNPcmdAlphaModeCode, d);
    return;
  }
  NPnodeData& nd = d->node;
  NPnode* current = nd.current_node;
  if (!current) return;
  // An unselected current node is changed alone, even if it is a camera; the camera exclusion
  // applies only to the selection loop below.
  if (!current->selected) {
    npLiveApply(current, word->op, v);
    return;
  }
  for (int i = 0; nd.sel && i < nd.sel_count; i++) {
    NPnode* n = nd.sel[i];
    if (n && n->type != kNPnodeCamera) npLiveApply(n, word->op, v);
  }
}

void npOscMessage(const char* address, const char* tags, const NPoscArg* args, NPdata* data) {
  NPdata* d = npData(data);
  if (!d || !address) return;
  NPmapItem* item = npMapElementToPtr(address, d);
  if (!tags) {
    npPostErr(0, "no tag");
    return;
  }
  size_t tag_count = strlen(tags);
  const char* ext = item ? item->ext_element : nullptr;
  // The map item's ext_element decides the family, not the incoming address. An address the map
  // does not know falls through to the tag-count cases even if it begins with "/npe/".
  if (ext && (strncmp(ext, "/cp/", 4) == 0 || strncmp(ext, "/npe/", 5) == 0)) {
    if (tag_count == 0) return npOscParseError(address, "missing argument");
    // Only a float tag is accepted here: an "i" argument is refused, although detections would
    // convert it.
    if (args[0].type != 'f') return npOscParseError(address, "wrong argument type");
    npOscLiveParam(address, args[0].f, d);
  } else if (tag_count == 7) {
    npOscDetection(address, args, d);
  } else if (tag_count == 1) {
    npPrintF(" addr: %s  tag: %s  x: %f\n", address, tags, static_cast<double>(npArgFloat(args[0])));
  } else {
    // Prints the full tag count, which can be larger than the number of arguments held in args.
    npPrintF(" argCount: %d tag: %s\n", static_cast<int>(tag_count), tags);
  }
}

// ---- Applying the queue -----------------------------------------------------------------------

namespace {

constexpr double kNPoscApplyBudget = 0.010;   // seconds of a frame spent on queued messages
constexpr int kNPoscMalformedPosts = 8;       // malformed packets posted one by one per frame

// Posts what was refused since the last report: messages the full queue dropped, detection
// records the full ring dropped.
void npOscReportDrops(NPoscState* s, NPdata* d) {
  uint64_t dropped;
  {
    // Receiver threads raise this counter under the same lock. It is copied out so that the lock
    // is not held while the message is posted.
    std::lock_guard<std::mutex> hold(s->queue.lock);
    dropped = s->queue.dropped;
  }
  // The counter is never reset here, only compared: 120 dropped with 100 already seen reports 20.
  if (dropped > s->queue.dropped_seen) {
    npPostMsgF(kNPmsgWarn, d, "warn 3236 - OSC queue full: %llu messages dropped",
               static_cast<unsigned long long>(dropped - s->queue.dropped_seen));
    s->queue.dropped_seen = dropped;
  }
}

}  // namespace

int npOscApply(NPdata* data) {
  NPdata* d = npData(data);
  if (!d || !d->osc.state) return 0;
  NPoscState* s = d->osc.state;
  // One record is reused for the whole loop. Its strings point into the queue's read buffer and
  // hold only until the next npOscQueueNext call, so whatever must outlive the dispatch has to be
  // copied.
  NPoscRecord& rec = s->record;
  double until = npGetTime() + kNPoscApplyBudget;
  int applied = 0, records = 0, posted = 0, unposted = 0;
  // npOscQueueNext also fetches messages that arrive during this loop, so under steady traffic it
  // is the time budget that ends it.
  while (npOscQueueNext(&s->queue, &rec)) {
    if (rec.kind == kNPoscRecMessage) {
      npOscMessage(rec.address, rec.tags, rec.args, d);
      applied++;
    } else {
      s->malformed++;
      // Twenty malformed packets in one call give eight separate lines and one line saying 12
      // more, so a flood cannot fill the message list.
      if (posted++ < kNPoscMalformedPosts)
        npPostMsgF(kNPmsgErr, d, "err 3234 - malformed OSC packet on RX port %d: %.120s (%d bytes)", rec.port,
                   rec.address, rec.size);
      else
        unposted++;
    }
    // The clock is read once per 64 records, so slow messages can overrun the budget by the rest
    // of their group. The break comes after a record is finished, so none is skipped; the next
    // call continues behind it.
    if (++records % 64 == 0 && npGetTime() > until) break;
  }
  if (unposted) npPostMsgF(kNPmsgErr, d, "err 3234 - %d more malformed OSC packets", unposted);
  npOscReportDrops(s, d);
  // Reading and zeroing in one atomic step means no increment can fall between the two and be
  // lost.
  uint64_t lost = s->detect.dropped.exchange(0, std::memory_order_relaxed);
  if (lost) npPostMsgF(kNPmsgWarn, d, "warn 3237 - detection queue full: %llu records dropped",
                       static_cast<unsigned long long>(lost));
  s->applied += static_cast<uint64_t>(applied);
  return applied;
}

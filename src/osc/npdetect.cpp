// Detection feed: the ring's producer side and the frame loop's consumer that makes the glyphs.
#include "osc/npdetect.h"
#include <cmath>
#include "core/npdata.h"
#include "node/npnode.h"
#include "node/nppalette.h"
#include "osc/nposcstate.h"

namespace {

int npDetectNext(int index) { return index + 1 < kNPoscDetectMax ? index + 1 : 0; }

// Alpha from a score: the integer part of score * 100, plus 45, kept inside a byte.
uint8_t npDetectAlpha(float score) {
  double a = std::isfinite(score) ? std::trunc(static_cast<double>(score) * 100.0) + 45.0 : 45.0;
  return static_cast<uint8_t>(a < 0.0 ? 0.0 : (a > 255.0 ? 255.0 : a));
}

}  // namespace

bool npOscDetectPush(const NPoscDetection& record, NPdata* data) {
  NPoscDetectRing& r = npOscState(data)->detect;
  int w = r.write.load(std::memory_order_relaxed);  // only this producer writes it
  int slot = npDetectNext(w);
  if (slot == r.read.load(std::memory_order_acquire)) return false;
  r.slot[slot] = record;
  r.write.store(slot, std::memory_order_release);
  r.received.fetch_add(1, std::memory_order_release);
  return true;
}

uint32_t npOscAddressKey(const char* address) {
  uint32_t h = 2166136261u;  // FNV-1a
  for (const char* p = address ? address : ""; *p; p++) h = (h ^ static_cast<uint8_t>(*p)) * 16777619u;
  return h;
}

namespace {

// The glyph the next detection of key is drawn as: a new one while the address's history has room,
// else its oldest glyph again (a new one if that was deleted). Null when no node could be made.
NPnode* npDetectGlyph(uint32_t key, NPdata* d) {
  NPoscState* s = d->osc.state;
  size_t keep = static_cast<size_t>(d->osc.detect_keep > 0 ? d->osc.detect_keep : kNPoscDetectKeep);
  NPoscHistory& h = s->history[key];
  // A new glyph under the main grid for entry `at` of the history, recorded both ways.
  auto make = [&](size_t at) -> NPnode* {
    NPnode* n = npNodeNew(kNPnodeGlyph, d->node.grid, d);
    if (!n) return nullptr;
    if (at < h.glyphs.size()) h.glyphs[at] = n;
    else h.glyphs.push_back(n);
    s->history_of[n] = {key, at};
    return n;
  };
  if (h.glyphs.size() < keep) return make(h.glyphs.size());
  if (h.oldest >= h.glyphs.size()) h.oldest = 0;
  size_t at = h.oldest;
  h.oldest = (at + 1) % h.glyphs.size();
  return h.glyphs[at] ? h.glyphs[at] : make(at);
}

}  // namespace

void npOscTakeDetections(NPdata* data) {
  NPdata* d = npData(data);
  if (!d || !d->osc.state) return;
  NPoscDetectRing& r = d->osc.state->detect;
  int received = r.received.load(std::memory_order_acquire);
  if (received <= r.taken_at) return;
  r.taken_at = received;
  int write = r.write.load(std::memory_order_acquire);
  int read = r.read.load(std::memory_order_relaxed);
  while (read != write) {
    read = npDetectNext(read);
    NPoscDetection box = r.slot[read];
    r.read.store(read, std::memory_order_release);  // the slot may be written again from here on
    NPnode* n = npDetectGlyph(box.address_key, d);
    if (!n) break;
    n->translate.x = ((box.x1 + box.x2) * 0.5f - 640.0f) * 0.25f;
    n->translate.y = ((box.y1 + box.y2) * 0.5f - 360.0f) * 0.25f;
    n->translate.z = static_cast<float>(received) * 0.01f;
    n->scale.x = (box.x2 - box.x1) * 0.02f;
    n->scale.y = (box.y2 - box.y1) * 0.02f;
    n->np_color_id = box.class_id;
    npPaletteNodeColor(n);
    n->color.a = npDetectAlpha(box.score);
  }
}

void npOscNodeDeleted(const NPnode* node, NPdata* data) {
  NPdata* d = npData(data);
  if (!d || !d->osc.state || !node) return;
  NPoscState* s = d->osc.state;
  auto it = s->history_of.find(node);
  if (it == s->history_of.end()) return;
  auto h = s->history.find(it->second.first);
  if (h != s->history.end() && it->second.second < h->second.glyphs.size() &&
      h->second.glyphs[it->second.second] == node)
    h->second.glyphs[it->second.second] = nullptr;
  s->history_of.erase(it);
}

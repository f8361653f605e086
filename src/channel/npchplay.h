// Channel playback: the per-frame step that moves the playhead through the track ring at the
// chosen speed and copies the playhead row of every bound track into the bound node fields, the
// playhead step rule, and moving the playhead to a row (the HUD time slider). Main thread, with the
// scene lock held (the copies write into nodes).
#pragma once
#include <cstdint>

struct NPdata;
struct NPchannelSet;

// Most ticks one playback step plays (3 s at the 60 ms tick); a longer stall is skipped, not made up.
constexpr int kNPchTicksMax = 50;

// The per-frame step at the present clock: applies what loader threads queued and the slider's
// request, ticks the playhead once for each tick time passed (not while paused), copies the row
// when it moved (also while paused, when the slider moved it), and
// publishes the playhead and the loaded rows for the HUD slider.
void npChPlay(NPdata* data);
// The same at clock now_ms (milliseconds of npChNowMs).
void npChPlayAt(int64_t now_ms, NPdata* data);
// The ticks due at now_ms: one for every tick time passed since next_tick, at most kNPchTicksMax.
// Moves next_tick past now_ms, so that a slow frame plays the rows its time took and no backlog
// is kept for the frames after it.
int npChTicksDue(int64_t now_ms, NPchannelSet* set);
// The playhead row one tick after frame at speed with rows loaded (rows > 0). |speed| >= 10 moves
// speed / 10 rows a tick; 1..9 one row forward every 11 - speed ticks, -9..-1 one row back every
// speed + 11 ticks (the counters carry the ticks across calls); 0 stays. A step that would reach
// row 0 or below starts again from rows.
int npChStepRow(int frame, int speed, int rows, int* slow_forward, int* slow_reverse);
// Moves the playhead to row, clamped to the loaded rows, unless the loader is filling that row.
// Returns true when it moved (the row is then copied on the next playback step).
bool npChSeek(int row, NPdata* data);

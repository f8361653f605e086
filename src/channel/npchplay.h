// Channel playback: the per-frame step that moves the playhead through the track ring at the
// chosen speed and copies the playhead row of every bound track into the bound node fields, the
// playhead step rule, and moving the playhead to a row (the HUD time slider). Main thread, with the
// scene lock held (the copies write into nodes).
#pragma once
#include <cstdint>

struct NPdata;

// The per-frame step at the present clock: applies what loader threads queued and the slider's
// request, ticks the playhead when the tick time has passed, copies the row when it moved, and
// publishes the playhead and the loaded rows for the HUD slider.
void npChPlay(NPdata* data);
// The same at clock now_ms (milliseconds of npChNowMs).
void npChPlayAt(int64_t now_ms, NPdata* data);
// The playhead row one tick after frame at speed with rows loaded (rows > 0). |speed| >= 10 moves
// speed / 10 rows a tick; 1..9 one row forward every 11 - speed ticks, -9..-1 one row back every
// speed + 11 ticks (the counters carry the ticks across calls); 0 stays. A step that would reach
// row 0 or below starts again from rows.
int npChStepRow(int frame, int speed, int rows, int* slow_forward, int* slow_reverse);
// Moves the playhead to row, clamped to the loaded rows, unless the loader is filling that row.
// Returns true when it moved (the row is then copied on the next playback step).
bool npChSeek(int row, NPdata* data);

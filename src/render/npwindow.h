// Window settings: the bounds a window size and position from a file must keep, applying the
// settings a globals file set (size, position, full screen), recording where the window is, and
// leaving or entering full screen. GLUT calls (all but the bounds), so main thread only.
#pragma once
struct NPdata;

constexpr int kNPwindowKeepVisible = 64;   // pixels of a window kept on the screen at least

// Bounds the window settings a globals file may hold: a size above 8192 x 4096 (8488) or below 1
// (8489) becomes 1280 x 720; a position off the screen of screen_w x screen_h pixels (a size of 0:
// unknown, only negative positions count) is moved back onto it with at least
// kNPwindowKeepVisible pixels of the window inside (8490). Touches only the window record; used
// at start-up before the window exists and whenever the settings are applied.
void npWindowClampSettings(int screen_w, int screen_h, NPdata* data);
// Applies the window settings of the last globals read: the bounds of npWindowClampSettings, then
// full screen, reshape, move. Main thread with a window only.
void npMapApplyWindow(NPdata* data);
// Called by the frame loop once per frame: applies the window settings when a globals read raised
// the map's window_pending flag. Does nothing off the main thread.
void npMapApplyPending(NPdata* data);
// Records the window's present position as position_xy, unless settings read from a globals file
// are still waiting to be applied (their position must reach the window first). Takes the scene
// lock, which the globals reader holds while it stores the settings and raises the flag, as a
// frame section (npSceneLockFrame): it is not counted as a change of the scene.
void npWindowTrackPosition(NPdata* data);
// Leaves or enters full screen (and game mode when it is active), keeping the windowed size and
// position for the way back.
void npWindowFullscreen(NPdata* data);

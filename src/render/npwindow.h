// Window settings: the bounds a window size and position from a file must keep, applying the
// settings a globals file set (size, position, full screen), and leaving or entering full screen.
// GLUT calls, so main thread only.
#pragma once
struct NPdata;

// Applies the window settings of the last globals read: the size and position bounds of
// npWindowClampSettings, then full screen, reshape, move. Main thread with a window only.
void npMapApplyWindow(NPdata* data);
// Called by the frame loop once per frame: applies the window settings when a globals read raised
// the map's window_pending flag. Does nothing off the main thread.
void npMapApplyPending(NPdata* data);
// Leaves or enters full screen (and game mode when it is active), keeping the windowed size and
// position for the way back.
void npWindowFullscreen(NPdata* data);

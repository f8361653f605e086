// The shot of "--shot FILE": once start-up, the command line and every load and tag match it started
// have ended, one full frame is drawn and written to FILE (JPEG, PNG or TIFF by its extension) and
// the program ends: exit code 0 when the file was written, 2 when a load failed (nothing written),
// 3 when the write failed. Main thread with the GL context current.
#pragma once
struct NPdata;

// Exit codes of a run with a shot (1 is a command-line error, as for a failed start-up).
enum { kNPexitShotUsage = 1, kNPexitLoadFailed = 2, kNPexitWriteFailed = 3 };

// Image format of a shot file by its extension, upper or lower case (kNPimageJPEG, kNPimagePNG or
// kNPimageTIFF of media/npscreenshot.h), or 0 for any other and for a path longer than kNPmaxPath.
int npShotFormat(const char* path);
// Asks for the shot. A path without a known extension posts 5198, sets exit code 1 and ends the
// program. Returns true when the shot is due.
bool npShotRequest(const char* path, NPdata* data);
// Ends a requested shot that is not yet written: exit code 1 and the program ends. Returns true when
// there was one to end.
bool npShotCancel(NPdata* data);
// The frame loop's shot step, in place of its draw. While no shot is due it returns false and the
// frame draws as usual. While the command line and its loads have not ended it clears the frame
// instead of drawing the scene and returns true. Then the frame draws as usual until the window has
// reached the size the settings asked for (at most a few seconds) and one frame has been drawn;
// then it draws the frame itself (the camera's glide ended at once), writes it, posts the result,
// sets the exit code, asks the main loop to end and returns true. Scene lock held.
bool npShotFrame(NPdata* data);

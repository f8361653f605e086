// The application context: one zero-filled record holding the whole state of the running program,
// reached through gData. Sub-records are defined by the subsystems that own them.
#pragma once
#include <cstdint>
#include <mutex>
#include "channel/npchanneldata.h"
#include "console/npconsoledata.h"
#include "core/npconst.h"
#include "core/npmsg.h"
#include "data/npfiledata.h"
#include "db/npdbdata.h"
#include "device/npdevicedata.h"
#include "gen/npgendata.h"
#include "interact/npinputdata.h"
#include "media/npmediadata.h"
#include "node/npnodedata.h"
#include "osc/nposcdata.h"
#include "platform/npos.h"
#include "render/nptagdata.h"
#include "render/npwindowdata.h"
#include "table/nptabledata.h"
#include "types/npmapdata.h"
#include "types/npvec.h"

// Run state: arguments kept for the deferred command-line flags, the frame clock, background,
// the multi-node message filter, browser and issue repository settings.
struct NPrunData {
  int argc;
  char** argv;
  double time_start;          // first frame stamp
  double time_last;           // end of the previous frame
  double time_delta;          // time between the last two frame ends
  double fps_target;          // 60.0
  double frame_period;        // 1/60 s
  NPfloatRGBA background;     // clear colour
  int arg_next;               // next command-line argument to act on (1 before the first)
  bool args_done;             // every command-line argument has been acted on
  bool args_mistake;          // a command-line argument was wrong (a --shot is then not taken)
  double args_wait_since;     // when the command line began waiting for loads (0: not waiting)
  int exit_code;              // the program's exit code when the main loop ends (0; a shot sets it)
  int msg_filter_count;       // nodes already processed by a fanned-out command
  bool msg_filter_flag;       // raised right after the current node was processed
  char browser_url[4096];
  char issue_repo[4096];
};

// Start-up flags.
struct NPstartData {
  bool commands_accepted;     // the dispatcher ignores commands until the second phase finished
  bool display_ready;         // the window is shown; the log queues lines from now on
};

struct NPdata {
  NPnodeData node;
  NPmapData map;
  char help_line[kNPmaxPath + 32];  // "Help at: " and the user's guide beside the program
  NPrunData run;
  NPplatformData os;
  NPmsgQueue msg;
  NPkeyData key;
  NPmouseData mouse;
  NPwindowData win;
  NPconsoleData console;
  NPtagData tags;
  NPmediaData media;
  NPdeviceData devices;
  NPstereoData stereo;
  NPchannelData chan;
  NPdbData db;
  NPoscData osc;
  NPgenData gen;
  NPfileData file;
  NPtableData table;
  NPstartData start;
  NPtoolData tool;
  NPoscCmdSlots osc_cmd;
};

extern NPdata* gData;

// A null context means gData.
inline NPdata* npData(NPdata* data) { return data ? data : gData; }

// First start-up phase: options, banner, context, defaults and the default scene. Exits on -v/-h and
// on allocation failure.
NPdata* npContextNew(int argc, char** argv);
// The same once the version and help options have been handled (the banner is still printed).
NPdata* npContextNewChecked(int argc, char** argv);
// Second phase: platform set, paths and globals, device and network start-up.
void npContextStart(NPdata* data);
// Closes database connections and the stereo display.
void npContextClose(NPdata* data);
// Frees a context made by npContextNew (its heap arrays too); tests use it, the program exits instead.
void npContextFree(NPdata* data);

// Handles -v/-h: prints the version line when there are arguments; returns 1 when the program must
// exit with code 0 (version or help shown), else 0.
int npVersionHelp(int argc, char** argv);

// The scene lock guards the node graph; held by callers around a group of operations. Every section
// taken with npSceneLock counts as a possible change of the scene (node.scene_edits), which tells the
// frame loop that what it keeps between frames (the nodes that move, the selection list, the bounds
// of subtrees) must be looked at again; the frame loop's own sections, which only update and draw,
// take it with npSceneLockFrame. Code that changes nodes inside the frame loop's own sections (the
// service step: playback, remote control) calls npSceneTouch.
void npSceneLock(NPdata* data);
void npSceneLockFrame(NPdata* data);
void npSceneUnlock(NPdata* data);
void npSceneTouch(NPdata* data);
// Between two locked sections of a long job (a loader): when another thread is blocked on the scene
// lock, waits (at most a few milliseconds) until it got the lock, so that the frame loop is not
// starved by a thread that releases and takes the lock again at once.
void npSceneYield(NPdata* data);
struct NPsceneGuard {
  NPdata* d;
  // counted false: the frame loop's update and draw sections (see npSceneLockFrame).
  explicit NPsceneGuard(NPdata* data, bool counted = true) : d(npData(data)) {
    if (counted) npSceneLock(d);
    else npSceneLockFrame(d);
  }
  ~NPsceneGuard() { npSceneUnlock(d); }
  NPsceneGuard(const NPsceneGuard&) = delete;
  NPsceneGuard& operator=(const NPsceneGuard&) = delete;
};

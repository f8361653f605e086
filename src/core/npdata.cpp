// The application context: version and help options, the banner, allocation with the defaults and
// the default scene (phase one), the second start-up phase, shutdown, and the scene lock. As the
// start-up order it is the top layer: it hands the lower layers the functions of the upper ones.
#include "core/npdata.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>
#include "channel/npchannel.h"
#include "console/npcmdline.h"
#include "console/npconsole.h"
#include "console/npconsoleedit.h"
#include "data/npload.h"
#include "data/nppaths.h"
#include "db/npdb.h"
#include "device/npdevice.h"
#include "gen/npgen.h"
#include "interact/npcmd.h"
#include "interact/npcommand.h"
#include "gen/npgitviz.h"
#include "gen/nphttp.h"
#include "interact/npinput.h"
#include "interact/npkey.h"
#include "interact/npmouse.h"
#include "interact/npsmooth.h"
#include "media/npimage.h"
#include "media/npmedia.h"
#include "node/npnode.h"
#include "node/npnodeops.h"
#include "gen/npfileviz.h"
#include "osc/npdetect.h"
#include "osc/nposc.h"
#include "platform/npos.h"
#include "render/npframe.h"
#include "render/nptag.h"
#include "table/nptable.h"
#include "types/npmap.h"
#include "types/nptypes.h"

NPdata* gData = nullptr;

int npVersionHelp(int argc, char** argv) {
  if (argc < 2 || !argv || !argv[1]) return 0;
  npPrintF("%s v%d.%d.%d\n", kNPappName, kNPappVerMajor, kNPappVerMinor, kNPappVerFix);
  const char* a = argv[1];
  if (!strncmp(a, "-v", 2) || !strncmp(a, "--v", 3)) return 1;
  if (!strncmp(a, "-h", 2) || !strncmp(a, "--h", 3)) {
    npPrintF("\n usage: tavu [flags]   (read from left to right once the window is open)\n\n");
    npPrintF("%s", npCommandLineHelp().c_str());
    npPrintF("\n example: tavu -d \"usr/tavu0001/*.*\" 0 -c 4319\n");
    npPrintF(" a plain CSV of points (x,y,z or lon,lat columns): tavu -f points.csv --shot points.png\n");
    char app[kNPmaxPath + 1] = "";
    int length = 0;
    npGetAppPath(app, &length);
    npPrintF("\n user guide: %s%s\n", app, kNPguidePath);
    return 1;
  }
  return 0;
}

static void npInitRunState(NPdata* data, int argc, char** argv) {
  NPrunData& r = data->run;
  r.argc = argc;
  r.argv = argv;
  r.fps_target = 60.0;
  r.frame_period = 1.0 / 60.0;
  r.background = {0.0f, 0.0f, 0.0f, 1.0f};
  r.msg_filter_count = 0;
  r.msg_filter_flag = false;
}

static void npInitWindowDefaults(NPdata* data) {
  NPwindowData& w = data->win;
  w.window_size_x = 1280;
  w.window_size_y = 720;
  w.position_x = 64;
  w.position_y = 48;
  w.windowed_x = 64;
  w.windowed_y = 48;
  w.fullscreen = 0;
  w.alpha_mode = 1;
  w.subsample = 1;
  w.shade_model = 1;
  w.normalize = 2;
  snprintf(w.title, sizeof w.title, "%s  v%d.%d.%d", kNPappName, kNPappVerMajor, kNPappVerMinor, kNPappVerFix);
}

// The stylus's step into grid pick mode runs the grid-mode command.
static void npStylusGridMode(NPdata* data) { npCommandDispatch(kNPcmdGridMode, data); }

// What the lower layers call in the layers above them: the frame loop's input, console and tool-name
// steps, the stereo path's pick, mouse and pick-mode steps, the channel release of a deleted node,
// the loader's image and model import, the avatar textures of the issue feed, the command that OSC
// messages issue.
static void npNodeDeleted(NPnode* node, NPdata* data);

static void npInstallHooks(NPdata* data) {
  data->win.hooks = {
      .register_input = npInputRegister,
      .command_line = npCommandLineStep,
      .mouse_smooth = npMouseSmooth,
      .console_frame = npConsoleDraw,
      .tool_name = npToolName,
  };
  data->stereo.hooks = {
      .pick_read = npPickStereo,
      .pick_end = npPickStereoEnd,
      .mouse_button = npMouseButtonEvent,
      .mouse_motion = npMouseMotionEvent,
      .grid_mode = npStylusGridMode,
      .show_tool = npShowTool,
  };
  data->node.on_delete = npNodeDeleted;
  data->osc.command = npCommandDispatch;
  npMediaInit(data);
  data->gen.load_texture_file = npLoadTextureFile;   // the issue feed's avatars
}

// Everything that holds a node's id or pointer beyond the node itself lets go of it before the
// node is freed: ids of deleted nodes are given out again, and must never reach the wrong node.
static void npNodeDeleted(NPnode* node, NPdata* data) {
  npChUnsubscribeNode(node, data);
  npOscNodeDeleted(node, data);
  npDbNodeDeleted(node, data);
  npFileVizNodeDeleted(node, data);
  npMouseNodeDeleted(node, data);
  if (data->console.tag_node_id == node->id) data->console.tag_node_id = 0;
}

// Allocates one start-up array or ends the program: a missing array cannot be recovered from.
static NPnode** npStartupArray(int code) {
  auto** p = static_cast<NPnode**>(npCalloc(kNPnodeMax, sizeof(NPnode*), code));
  if (!p) exit(1);
  return p;
}

NPdata* npContextNew(int argc, char** argv) {
  if (npVersionHelp(argc, argv)) exit(0);
  return npContextNewChecked(argc, argv);
}

NPdata* npContextNewChecked(int argc, char** argv) {
  npPrintF("%s v%d.%d.%d\n\n", kNPappName, kNPappVerMajor, kNPappVerMinor, kNPappVerFix);
  npPrintF("Starting...\n\n");
  npPrintF("kNPnodeMax: %d\n\n", kNPnodeMax);

  auto* data = static_cast<NPdata*>(calloc(1, sizeof(NPdata)));
  if (!data) {
    npPrintF("err 9999 - out of memory\n");
    exit(1);
  }
  // The record is zero-filled; its few library objects are constructed in place.
  data->msg.lock = new std::mutex;
  data->node.scene_lock = new std::recursive_mutex;
  new (&data->node.loads_in_flight) std::atomic<int>(0);
  new (&data->node.lock_waiters) std::atomic<int>(0);
  new (&data->node.scene_edits) std::atomic<unsigned>(0);
  new (&data->os.thread_count) std::atomic<int32_t>(1);

  data->node.root = npStartupArray(4200);
  data->node.id = npStartupArray(4202);
  data->node.sel = npStartupArray(4204);
  data->node.id_held = static_cast<unsigned char*>(npCalloc(kNPnodeMax, 1, 4202));
  if (!data->node.id_held) exit(1);
  new (&data->node.id_free) std::atomic<int>(0);
  new (&data->node.id_reuse) std::atomic<int>(1);

  gData = data;
  npMapSetMainThread(data);  // the thread that makes the context runs the frame loop
  npInstallHooks(data);
  npMapTablesInit(data);
  data->msg.count = 0;
  data->msg.overflow = false;

  npDefaultScene(data);

  npInitRunState(data, argc, argv);
  npInitKeyboard(data);
  npInitWindowDefaults(data);
  npInitWindow(data);       // tag arrays and drawing arrays
  npInitConsole(data);      // the console record with its HUD items
  npInitDevices(data);
  npChannelInit(data);
  npdbInit(data);
  npOscInitDefaults(data);
  npInitMouse(data);        // tool record and its hidden region-selection box
  data->mouse.cam_mode = 0;
  data->mouse.pick_mode = 3;
  data->mouse.tool = 4;
  return data;
}

void npContextStart(NPdata* data) {
  data = npData(data);
  data->os.funcs = npOsFuncSetNew();
  data->os.thread_count = 1;
  npInitPaths(data);
  // The user's guide beside the program (the build copies docs/ next to it).
  snprintf(data->help_line, sizeof data->help_line, "Help at: %s%s", data->file.app_path, kNPguidePath);
  npdbStart(data);
  npChannelPlayDefaults(data);
  npMouseDefaults(data);
  npOscStartAll(data);
  npStereoInit(data);
  npPostMsg("init JANNSON", kNPmsgLoad, data);
  npPostMsg("init CURL", kNPmsgLib, data);
  npCurlInit(data);
  npPostMsg("init gitviz", kNPmsgLib, data);
  npGitvizInit(data);
  npPostMsg("init Assimp", kNPmsgLib, data);
  npPrintF("\n");
}

void npContextClose(NPdata* data) {
  data = npData(data);
  if (!data) return;
  npOscStopAll(data);
  npdbClose(data);
  npStereoClose(data);
  npChannelClose(data);
}

void npContextFree(NPdata* data) {
  if (!data) return;
  npOscFree(data);
  npStereoClose(data);  // a context freed without npContextClose (tests) still releases the runtime
  npChannelFree(data);  // ends the track loading thread before anything it reaches is freed
  npdbClose(data);
  npLoadGroupsFree(data);
  npTablesFree(data);
  npGenFree(data);
  npNodeFreeAll(data);
  npMapFree(data);
  npFontsFree(data);
  npMediaFree(data);
  npFreeWindow(data);
  free(data->node.root);
  free(data->node.id);
  free(data->node.sel);
  free(data->node.id_held);
  free(data->node.moving);
  free(data->node.moving_back);
  free(data->node.dense);
  free(data->os.funcs);
  delete data->msg.lock;
  delete data->node.scene_lock;
  if (gData == data) gData = nullptr;
  free(data);
}

void npSceneLockFrame(NPdata* data) {
  data = npData(data);
  if (!data || !data->node.scene_lock) return;
  if (data->node.scene_lock->try_lock()) return;
  data->node.lock_waiters++;
  data->node.scene_lock->lock();
  data->node.lock_waiters--;
}

void npSceneLock(NPdata* data) {
  data = npData(data);
  if (!data || !data->node.scene_lock) return;
  npSceneLockFrame(data);
  data->node.scene_edits.fetch_add(1, std::memory_order_relaxed);
}

void npSceneTouch(NPdata* data) {
  data = npData(data);
  if (data) data->node.scene_edits.fetch_add(1, std::memory_order_relaxed);
}

void npSceneYield(NPdata* data) {
  data = npData(data);
  if (!data) return;
  double until = npGetTime() + 0.005;
  while (data->node.lock_waiters.load() > 0 && npGetTime() < until) std::this_thread::yield();
}

void npSceneUnlock(NPdata* data) {
  data = npData(data);
  if (data && data->node.scene_lock) data->node.scene_lock->unlock();
}

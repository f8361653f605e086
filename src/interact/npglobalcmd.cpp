// Global, file and service commands.
// Sections: helpers, the global group, the file and service group, opening a link.
#include "interact/npglobalcmd.h"
#include <GL/freeglut.h>
#include <cstdio>
#include <cstring>
#include <ctime>
#include "channel/npchannel.h"
#include "console/npconsole.h"
#include "core/npdata.h"
#include "data/npload.h"
#include "data/nppaths.h"
#include "data/nppreset.h"
#include "data/npsave.h"
#include "db/npdb.h"
#include "gen/npfileviz.h"
#include "gen/npgitviz.h"
#include "interact/npcmd.h"
#include "node/npnode.h"
#include "node/nppalette.h"
#include "node/nptagrec.h"
#include "render/npframe.h"
#include "render/nphud.h"
#include "render/nptag.h"
#include "render/npwindow.h"


namespace {

// Runs the commands behind npGlobalCommand: its switch either steps a setting in place or calls
// one of the helpers above it. Many of them read Shift and Alt from d->key, so one command can do
// two jobs. Code that touches nodes holds an NPsceneGuard; opening a file or a link copies what it
// needs inside a short guarded block and does the slow part after it. Outcomes reach the user as
// posted messages.
void npInfo(const char* text, NPdata* d) { npPostMsg(text, kNPmsgInfo, d); }

// ---- Global group ------------------------------------------------------------------------------

const char* const kNPtagViewNames[] = {"Hide All", "Fixed Size", "Glyph Scale", "Distance Scale"};
// Indexed by alpha_mode, which the dispatcher wraps to 0..3 before the lookup; a new name needs
// that bound raised too.
const char* const kNPalphaNames[] = {"OFF", "Subtractive", "Additive", "Dark"};

// Alt picks the level, stepped by one within 1..28; without Alt the factor doubles or halves.
// Shift reverses the direction in both cases.
void npSubsampleCommand(NPdata* d) {
  NPwindowData& w = d->win;
  if (d->key.alt) {
    w.subsample_level += d->key.shift ? -1 : 1;
    if (w.subsample_level < 1) w.subsample_level = 1;
    if (w.subsample_level > 28) w.subsample_level = 28;
  } else {
    // From 1 the factor runs 2, 4, 8 up to 4096. Halving 1 gives 0 in integer division, and the
    // lower clamp lifts it back to 1; a 0 would stay 0 however often it was doubled.
    w.subsample = d->key.shift ? w.subsample / 2 : w.subsample * 2;
    if (w.subsample < 1) w.subsample = 1;
    if (w.subsample > 4096) w.subsample = 4096;
  }
  npPostMsgF(kNPmsgInfo, d, "subsample: %d  level: %d", w.subsample, w.subsample_level);
}

// ---- File and service group ------------------------------------------------------------------

// Shows the open-file dialog from the CSV folder (later: where the last one ended) and loads the
// chosen file under the current glyph (Alt) or the main grid. Full screen is left for the dialog.
void npOpenFileCommand(NPdata* d) {
  // The same call leaves full screen and returns to it, so the state is noted first and the second
  // call runs only if the first one did.
  bool was_full = d->win.fullscreen != 0;
  if (was_full) npWindowFullscreen(d);
  const char* start = d->file.dialog_dir[0] ? d->file.dialog_dir : d->file.csv_path;
  char path[kNPmaxPath + 1] = "";
  int chosen = npFileDialog(path, start, 2, d);
  if (was_full) npWindowFullscreen(d);
  // Zero means the user cancelled and gets a message; a negative result or an empty path ends here
  // without one.
  if (chosen <= 0 || !path[0]) {
    if (chosen == 0) npPostMsg("File Dialog Cancelled", kNPmsgInfo, d);
    return;
  }
  // Holds the whole file path until npPathParent cuts it to the folder in place. This happens
  // before the load, so the folder is remembered whatever the load does.
  snprintf(d->file.dialog_dir, sizeof d->file.dialog_dir, "%s", path);
  npPathParent(d->file.dialog_dir);
  {
    NPsceneGuard guard(d);
    NPnode* glyph = d->node.current_node;
    // Alt counts only when the current node is a glyph; with no current node or another type the
    // load falls back to the main grid.
    d->node.load_grid = d->key.alt && glyph && glyph->type == kNPnodeGlyph ? glyph : d->node.grid;
    d->node.load_grid_received = false;
  }
  npLoadFile(path, d);
}

// Save dialogs: the scene is saved as a dataset where the user chose.
void npSaveDialogCommand(int kind, NPdata* d) {
  char path[kNPmaxPath + 1] = "";
  // Cancelling and failing both end silently here, unlike the open-file command.
  if (npFileDialog(path, nullptr, kind, d) <= 0 || !path[0]) return;
  npSaveDatasetPath(path, d);
}

// Saves without asking: the dataset is named by npTimeStampName instead of a dialog.
void npSaveSceneCommand(NPdata* d) {
  char name[64];
  npTimeStampName(name);
  npSaveDataset(name, d);
}

// The preset number is the distance from kNPcmdPreset1 plus one, so that command gives "tavu0001"
// and a constant two higher gives "tavu0003". The preset constants must therefore stay
// consecutive. Shift saves, otherwise the preset is loaded.
void npPresetCommand(int command, NPdata* d) {
  char name[16];
  snprintf(name, sizeof name, "tavu%04d", command - kNPcmdPreset1 + 1);
  if (d->key.shift)
    npSavePreset(name, d);
  else
    npLoadPreset(name, d);
}

// Alt skips the dialog and uses usr/fileviz/ under the application path; otherwise the user picks
// the folder. No scene is built if the path can't be joined or the dialog yields nothing.
void npFileVizCommand(NPdata* d) {
  char folder[kNPmaxPath + 1] = "";
  if (d->key.alt) {
    if (!npPathJoin(folder, sizeof folder, d->file.app_path, "usr/", "fileviz/", 5440)) return;
  } else {
    int chosen = npFileDialog(folder, nullptr, 3, d);
    if (chosen <= 0 || !folder[0]) {
      if (chosen == 0) npPostMsg("FileViz Canceled", kNPmsgInfo, d);
      return;
    }
  }
  npInfo("FileViz...", d);
  int nodes = npFileVizBuild(folder, d);
  npInfo(folder, d);
  npPostMsgF(kNPmsgInfo, d, "%s: %d", "nodes:", nodes);
}

// Alt turns the palette command into the stress test, so the palette scene needs its own command
// without Alt. The guard is held for the whole build.
void npTestSceneCommand(int command, NPdata* d) {
  NPsceneGuard guard(d);
  if (command == kNPcmdStressTest || d->key.alt)
    npStressTestScene(d);
  else
    npPaletteTestScene(d);
}

}  // namespace

// ---- Opening a link ----------------------------------------------------------------------------

int npNodeURL(const NPnode* node, char* out, size_t size, NPdata* data) {
  NPdata* d = npData(data);
  if (!out || size == 0) return 5421;
  // Cleared before the node check, so a null node leaves an empty string. After 5422 the buffer
  // may be empty or hold a cut-off address, so callers must test the return value.
  out[0] = '\0';
  if (!node) return 5421;
  // A node without a tag gets an empty title, which matches no prefix below and so falls through
  // to the record id addresses.
  const char* title = node->tag ? node->tag->title : "";
  if (!strncmp(title, "<a href=\"", 9)) {
    const char* start = title + 9;
    const char* end = strchr(start, '"');
    // With www between the quotes n is 3, and size must be at least 4 to fit the terminator.
    // Without a closing quote the rest of the title is taken.
    size_t n = end ? static_cast<size_t>(end - start) : strlen(start);
    if (n >= size) return 5422;
    memcpy(out, start, n);
    out[n] = '\0';
  } else if (!strncmp(title, "www.", 4) || !strncmp(title, "http", 4)) {
    if (strlen(title) >= size) return 5422;
    snprintf(out, size, "%s", title);
  } else if (node->np_table_id < 42424242) {
    // snprintf returns the length it wanted to write, so n >= size means the address was cut. The
    // id follows the base directly, so the base must bring its own separator.
    int n = snprintf(out, size, "%s%lld", d->run.browser_url, static_cast<long long>(node->record_id));
    if (n < 0 || static_cast<size_t>(n) >= size) return 5422;
  } else {
    int n = snprintf(out, size, "%s%s/issues/%lld", kNPissueWebBase, d->run.issue_repo,
                     static_cast<long long>(node->record_id));
    if (n < 0 || static_cast<size_t>(n) >= size) return 5422;
  }
  return 0;
}

namespace {

void npOpenURLCommand(NPdata* d) {
  char url[4400];
  bool local = false;
  {
    // The guard covers every use of the node pointer; url and local carry the results out, so
    // posting and opening run after it is released.
    NPsceneGuard guard(d);
    NPnode* node = d->node.current_node;
    if (npNodeURL(node, url, sizeof url, d) != 0) {
      npPostErr(5422, "no address for the current node");
      return;
    }
    local = npFileVizMade(node, d);
  }
  npPostMsg(url, kNPmsgInfo, d);
  // Only http and https addresses open, and local files for the nodes of the directory-tree scene;
  // npOpenURL refuses anything else with a message.
  npOpenURL(url, local, d);
}

}  // namespace

// ---- Dispatch ----------------------------------------------------------------------------------

void npGlobalCommand(int command, NPdata* data) {
  NPdata* d = npData(data);
  if (!d) return;
  NPwindowData& w = d->win;
  switch (command) {
    // Global group.
    case kNPcmdConsole: npConsoleCmd(d); break;
    case kNPcmdHUDLevel:
      // Steps through 0, 1, 2, 3 and back to 0.
      if (++d->console.hud_level > 3) d->console.hud_level = 0;
      // The origin is the console position measured from the window centre: x 100 in a window 1000
      // wide gives -400.
      w.console_origin_x = w.console_pos_x - w.width * 0.5f;
      w.console_origin_y = w.console_pos_y - w.height * 0.5f;
      break;
    case kNPcmdTagViewMode: {
      NPsceneGuard guard(d);
      NPnode* cam = d->node.current_cam ? d->node.current_cam : d->node.camera;
      if (!cam) break;
      // The test covers both ends because the mode indexes the four names: 3 wraps to 0, and a
      // negative value is also reset to 0.
      if (++cam->tag_mode > 3 || cam->tag_mode < 0) cam->tag_mode = 0;
      npPostMsgF(kNPmsgInfo, d, "tag view mode: %s", kNPtagViewNames[cam->tag_mode]);
      break;
    }
    case kNPcmdDisplayFlag: break;  // toggles a flag nothing reads
    case kNPcmdBackground:
      // Only red decides, so a colour with red below 0.5 turns white and the rest turn black.
      // White has alpha 1, black alpha 0.
      if (d->run.background.r < 0.5f) {
        d->run.background = {1.0f, 1.0f, 1.0f, 1.0f};
        npInfo("Background White", d);
      } else {
        d->run.background = {0.0f, 0.0f, 0.0f, 0.0f};
        npInfo("Background Black", d);
      }
      break;
    case kNPcmdChannelPause:
    case kNPcmdChannelFaster:
    case kNPcmdChannelSlower:
      npChannelCommand(command, d);
      break;
    case kNPcmdNormalize:
      // Cycles 0, 1, 2: the values 1 and 2 post the same message, and only 0 disables.
      if (++w.normalize >= 3) {
        w.normalize = 0;
        npInfo("Disable Normalize: no rescaling", d);
      } else {
        npInfo("Enable Normalize: rescale normals", d);
      }
      break;
    case kNPcmdShadeModel:
      // Runs 1 to 3 and skips 0, so 3 wraps to 1.
      if (++w.shade_model > 3 || w.shade_model < 1) w.shade_model = 1;
      npPostMsgF(kNPmsgInfo, d, "shader mode: %d", w.shade_model);
      break;
    case kNPcmdAlphaMode:
      if (++w.alpha_mode > 3 || w.alpha_mode < 0) w.alpha_mode = 0;
      npPostMsgF(kNPmsgInfo, d, "alpha mode: %d Transparency %s", w.alpha_mode, kNPalphaNames[w.alpha_mode]);
      break;
    case kNPcmdFullscreen: npWindowFullscreen(d); break;
    case kNPcmdSubsample: npSubsampleCommand(d); break;

    // File and service group.
    case kNPcmdOpenDialog: npFileDialog(nullptr, d->file.csv_path, 2, d); break;
    case kNPcmdOpenFile: npOpenFileCommand(d); break;
    case kNPcmdSaveDialogA: npSaveDialogCommand(9, d); break;
    case kNPcmdSaveDialogB: npSaveDialogCommand(6, d); break;
    case kNPcmdSaveDialogC: npSaveDialogCommand(8, d); break;
    case kNPcmdSaveScene: npSaveSceneCommand(d); break;
    case kNPcmdCtrlL:
    case kNPcmdCtrlS: break;
    case kNPcmdChannelFile:
      if (d->key.shift) npSaveChMap(d);
      else npLoadChMap(d);
      npHudToolLineUpdate(d);
      break;
    case kNPcmdPreset1:
    case kNPcmdPreset2:
    case kNPcmdPreset3: npPresetCommand(command, d); break;
    // Only raises a request flag; no image is taken in this call.
    case kNPcmdScreenshot: w.screenshot = 1; break;
    case kNPcmdCoderViz: npInfo("CoderViz not yet implemented", d); break;
    case kNPcmdFileViz: npFileVizCommand(d); break;
    case kNPcmdGitViz:
      npInfo("Fetching GitViz Issues", d);
      npGitvizRequest(d);
      break;
    case kNPcmdWebViz: npInfo("WebViz not yet implemented", d); break;
    case kNPcmdOpenURL: npOpenURLCommand(d); break;
    case kNPcmdDBMenu: npdbMenuCommand(d->key.shift, d->key.alt, d); break;
    case kNPcmdDBUpdate: npdbUpdateCommand(d->key.shift, d); break;
    case kNPcmdPaletteTest:
    case kNPcmdStressTest: npTestSceneCommand(command, d); break;
    default: break;
  }
}

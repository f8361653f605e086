// The kept scene image under the X server: a still frame shows exactly what a fresh draw shows, after
// every kind of change; each kind of change makes the next frame draw the scene; a pick leaves the
// kept image alone; a reduced scene is drawn only while the view changes and the full one once it
// rests; the frame rate figure and the node update follow the frames really drawn; real keys and
// clicks that change only the overlay (console typing, HUD level, tool, HUD items) leave the kept
// image in use while the window shows them, and a key that changes the scene still draws it.
#include <gtest/gtest.h>
#include <GL/freeglut.h>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>
#include "common/npprogram.h"
#include "common/nptest.h"
#include "console/npconsole.h"
#include "core/npdata.h"
#include "interact/npcmd.h"
#include "interact/npcommand.h"
#include "node/npcamera.h"
#include "node/npnode.h"
#include "node/nptopo.h"
#include "render/npdetail.h"
#include "render/npframe.h"
#include "render/npgeometry.h"
#include "render/nphud.h"
#include "render/npkeep.h"
#include "render/nptag.h"

namespace {

constexpr int kW = 320, kH = 200;

using Image = std::vector<unsigned char>;

Image ReadBack() {
  Image px(static_cast<size_t>(kW) * kH * 3);
  glFinish();
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, kW, kH, GL_RGB, GL_UNSIGNED_BYTE, px.data());
  return px;
}

// One frame as the display call runs it (update, then the draw that may keep), read before the swap.
Image Shown(NPdata* d) {
  npFrameUpdate(d);
  NPsceneGuard guard(d, false);
  d->win.keep.enabled = true;
  npCameraView(d);
  d->win.keep.enabled = false;
  return ReadBack();
}

// A fresh full draw of the same frame (scene and HUD), not kept.
Image Fresh(NPdata* d) {
  NPsceneGuard guard(d, false);
  npCameraView(d);
  return ReadBack();
}

int Differing(const Image& a, const Image& b) {
  int n = 0;
  for (size_t i = 0; i < a.size(); i += 3)
    n += a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2];
  return n;
}

// About a thousand glyphs of several shapes over the view, small and large, and the camera looking
// down at them; the HUD drawn over them at its start-up level.
std::vector<NPnode*> Scene(NPdata* d) {
  const int shapes[] = {kNPgeoSphere, kNPgeoSphere, kNPgeoCube, kNPgeoTorus, kNPgeoCone, kNPgeoIcosa};
  std::vector<NPnode*> out;
  NPsceneGuard guard(d);
  uint32_t seed = 99;
  auto rnd = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) / 16777216.0f;
  };
  for (int i = 0; i < 1000; i++) {
    NPnode* g = npNodeNew(kNPnodeGlyph, d->node.grid, d);
    g->translate = {-170.0f + 340.0f * rnd(), -95.0f + 190.0f * rnd(), 20.0f * rnd()};
    g->np_geometry_id = shapes[i % 6];
    g->np_topo_id = kNPtopoSphere;
    float s = i % 50 == 0 ? 6.0f : 0.4f + 2.0f * rnd();
    g->scale = {s, s, s};
    g->color = {(uint8_t)(60 + 195 * rnd()), (uint8_t)(60 + 195 * rnd()), (uint8_t)(60 + 195 * rnd()), 255};
    out.push_back(g);
  }
  NPnode* cam = d->node.current_cam;
  cam->rotate_rate = {0, 0, 0};
  cam->rotate_vec = npCameraViewDir(cam->rotate);
  return out;
}

std::string InWindow(const std::function<std::string(NPdata*)>& body) {
  return npTestRunInWindow(kW, kH, "keep_xtest", [&](NPdata* d) {
    d->start.commands_accepted = true;
    d->win.keep.budget = 0.0;  // the full scene always, however slow the machine is today
    for (int i = 0; i < 6; i++) Shown(d);  // past the sixth frame's command line
    return body(d);
  });
}

struct Change {
  const char* name;
  std::function<void(NPdata*, std::vector<NPnode*>&)> apply;
};

TEST(KeptImage, EqualsAFreshDrawAfterEveryKindOfChange) {
  const Change changes[] = {
      {"a node edited under the scene lock",
       [](NPdata* d, std::vector<NPnode*>& g) {
         NPsceneGuard guard(d);
         g[0]->color = {255, 255, 255, 255};
         g[1]->translate.x += 40.0f;
       }},
      {"a node moved by its rate until its limit (the update alone)",
       [](NPdata* d, std::vector<NPnode*>& g) {
         {
           NPsceneGuard guard(d);
           g[50]->translate_rate = {6.0f, 0.0f, 0.0f};
           g[50]->trigger_hi.x = 1;
           g[50]->set_hi.x = g[50]->translate.x + 30.0f;
         }
         Shown(d);  // the edit is drawn; then only the update moves the node, for four more frames
       }},
      {"a change that only touches the scene (playback, remote control)",
       [](NPdata* d, std::vector<NPnode*>& g) {
         g[100]->scale = {8.0f, 8.0f, 8.0f};
         npSceneTouch(d);
       }},
      {"the camera moved",
       [](NPdata* d, std::vector<NPnode*>&) { d->node.current_cam->translate.z *= 0.8f; }},
      {"the camera turned",
       [](NPdata* d, std::vector<NPnode*>&) {
         NPnode* cam = d->node.current_cam;
         cam->rotate.x += 5.0f;
         cam->rotate_vec = npCameraViewDir(cam->rotate);
       }},
      {"the window resized", [](NPdata*, std::vector<NPnode*>&) { npFrameReshape(kW - 60, kH - 40); }},
      {"a global command (background colour)",
       [](NPdata* d, std::vector<NPnode*>&) { npCommandDispatch(kNPcmdBackground, d); }},
      {"a node command (the current node's colour)",
       [](NPdata* d, std::vector<NPnode*>& g) {
         {
           NPsceneGuard guard(d);
           npSelectNode(g[2], d);
         }
         Shown(d);
         npCommandDispatch(kNPcmdColorNext, d);
       }},
  };
  for (const Change& c : changes) {
    std::string r = InWindow([&](NPdata* d) -> std::string {
      std::vector<NPnode*> glyphs = Scene(d);
      Shown(d);
      Image before = Shown(d);
      if (d->win.keep.last != 0) return std::string("a still frame drew the scene again");
      c.apply(d, glyphs);
      for (int i = 0; i < 8 && (i == 0 || d->win.keep.last != 0); i++) {
        Shown(d);
        if (i == 0 && d->win.keep.last == 0) return std::string("the change kept the old image");
      }
      Image kept = Shown(d);
      if (d->win.keep.last != 0) return std::string("the scene never came to rest");
      Image fresh = Fresh(d);
      if (Differing(before, fresh) == 0) return std::string("the change shows nothing (the case proves nothing)");
      int off = Differing(kept, fresh);
      if (off) {
        std::string at;
        for (size_t i = 0; i < kept.size() && at.size() < 80; i += 3)
          if (kept[i] != fresh[i] || kept[i + 1] != fresh[i + 1] || kept[i + 2] != fresh[i + 2])
            at += " (" + std::to_string(i / 3 % kW) + "," + std::to_string(i / 3 / kW) + ")";
        return std::to_string(off) + " pixels of the kept frame differ from a fresh draw, at" + at;
      }
      return std::string();
    });
    EXPECT_EQ(r, "") << c.name;
  }
}

TEST(KeptImage, APickLeavesItAndFindsHudItemsFirst) {
  std::string r = InWindow([](NPdata* d) -> std::string {
    std::vector<NPnode*> glyphs = Scene(d);
    Shown(d);
    Shown(d);
    int id = 0;
    {
      NPsceneGuard guard(d, false);
      for (int i = 0; i < 40 && id == 0; i++) id = npPickRender(kW / 4 + (i % 8) * 20, kH / 3 + (i / 8) * 12, d);
    }
    Image kept = Shown(d);
    if (d->win.keep.last != 0) return std::string("the pick made the next frame draw the scene");
    if (int off = Differing(kept, Fresh(d))) return std::to_string(off) + " pixels differ after the pick";
    if (id == 0) return std::string("no pick found a glyph");
    // A HUD item: the frame-rate box at the top right answers the HUD pass alone.
    NPnode* fps = npHudItem(kNPhudFpsItem, d);
    if (!fps) return std::string("no frame-rate item");
    int hud = 0;
    {
      NPsceneGuard guard(d, false);
      d->win.detail.drawn[0] = 0;
      hud = npPickRender(kW - 30, kH - 12, d);
    }
    if (hud != fps->id) return "the pick over the frame rate read " + std::to_string(hud);
    if (d->win.detail.drawn[0] != 0) return std::string("a HUD pick passed over the scene");
    return std::string();
  });
  EXPECT_EQ(r, "");
}

TEST(KeptImage, ReducedSceneOnlyWhileTheViewChanges) {
  std::string r = InWindow([](NPdata* d) -> std::string {
    Scene(d);
    {
      // Tiny glyphs just below the camera: under a pixel each, so no reduced scene may count them
      // as large on the screen.
      NPsceneGuard guard(d);
      for (int i = 0; i < 600; i++) {
        NPnode* g = npNodeNew(kNPnodeGlyph, d->node.grid, d);
        g->np_geometry_id = kNPgeoSphere;
        g->np_topo_id = kNPtopoSphere;
        g->translate = {-6.0f + 0.5f * (i % 25), -4.0f + 0.35f * (i / 25), 296.0f};
        g->scale = {0.05f, 0.05f, 0.05f};
        g->color = {255, 255, 255, 255};
      }
    }
    for (int i = 0; i < kNPkeepRestFrames + 2; i++) Shown(d);  // the full scene, kept
    d->win.keep.budget = 1e-9;  // from now on every full scene is over the budget
    std::string err;
    std::vector<int> seen;
    int full_drawn = d->win.detail.drawn[0] + d->win.detail.drawn[1] + d->win.detail.drawn[2] +
                     d->win.detail.drawn[3] + d->win.detail.drawn[kNPdetailPoint];
    for (int i = 0; i < 4; i++) {
      d->node.current_cam->translate.x += 1.0f;
      Shown(d);
      seen.push_back(d->win.keep.last);
    }
    const NPdetailState& dt = d->win.detail;
    int reduced_drawn = dt.drawn[0] + dt.drawn[1] + dt.drawn[2] + dt.drawn[3] + dt.drawn[kNPdetailPoint];
    for (int i = 0; i < kNPkeepRestFrames + 2; i++) {
      Shown(d);
      seen.push_back(d->win.keep.last);
    }
    // Moving: reduced frames; at rest: the reduced image kept until the rest frames passed, then the
    // full scene once, then kept.
    std::vector<int> want = {2, 2, 2, 2};
    for (int i = 1; i < kNPkeepRestFrames; i++) want.push_back(0);
    want.insert(want.end(), {1, 0, 0});
    if (seen != want) {
      err += "frames drew:";
      for (int s : seen) err += " " + std::to_string(s);
      err += "; ";
    }
    if (!(reduced_drawn * 4 < full_drawn))
      err += "the reduced scene drew " + std::to_string(reduced_drawn) + " glyphs, the full one " +
             std::to_string(full_drawn) + "; ";
    if (int off = Differing(Shown(d), Fresh(d))) err += std::to_string(off) + " pixels differ at rest; ";
    return err;
  });
  EXPECT_EQ(r, "");
}

// A frame that takes longer than the hidden-window timer waits (here the frame period is 0.3 s) is
// still one frame: one update, one swap, and the frame rate reads the time between the swaps.
TEST(FrameRate, FollowsTheSwapsOfSlowFrames) {
  std::string r = npTestRunInWindow(kW, kH, "keep_xtest", [](NPdata* d) -> std::string {
    npRegisterCallbacks(d);
    d->start.commands_accepted = true;
    NPnode* g = nullptr;
    {
      NPsceneGuard guard(d);
      g = npNodeNew(kNPnodeGlyph, d->node.grid, d);
      g->translate_rate = {1.0f, 0.0f, 0.0f};
    }
    npFrameTimerStart(d);
    glutPostRedisplay();
    double until = npGetTime() + 20.0;
    while (d->win.frame_count < 8 && npGetTime() < until) glutMainLoopEvent();
    d->run.frame_period = 0.3;
    auto displays = [d] { return d->win.keep.frames[0] + d->win.keep.frames[1] + d->win.keep.frames[2]; };
    long shown = displays();
    float x = g->translate.x;
    int updates = d->win.frame_count;
    while (displays() - shown < 4 && npGetTime() < until) glutMainLoopEvent();
    std::string err;
    long frames = displays() - shown;
    if (frames < 4) return std::string("the frames did not come");
    if (d->win.frame_count - updates != frames)
      err += std::to_string(d->win.frame_count - updates) + " updates in " + std::to_string(frames) + " frames; ";
    float moved = g->translate.x - x;
    if (moved < frames - 0.5f || moved > frames + 0.5f) err += "the node moved " + std::to_string(moved) + "; ";
    double fps = d->run.time_delta > 0.0 ? 1.0 / d->run.time_delta : 0.0;
    if (fps < 2.0 || fps > 3.5) err += "the frame rate reads " + std::to_string(fps) + "; ";
    return err;
  });
  EXPECT_EQ(r, "");
}

// Real X input through the program's own callbacks and frame loop: each step is sent with xdotool,
// then the loop runs for a while; the step must draw the scene (a full frame) or must not, and after
// it the kept frame shows exactly what a fresh draw of the same state shows.
struct InputStep {
  const char* name;
  std::function<void(NPdata*)> setup;  // state the step starts from (then the scene comes to rest)
  std::string xdo;                     // xdotool arguments; "hud" clicks on the heading item
  bool draws;                          // the scene is drawn again
  std::function<std::string(NPdata*)> check;  // what the step did ("" when right)
  bool shows = true;                   // the window shows something new after it
};

// Runs the real frame loop for about ms milliseconds.
void Pump(int ms) {
  double until = npGetTime() + ms / 1000.0;
  while (npGetTime() < until) glutMainLoopEvent();
}

long SceneDraws(NPdata* d) { return d->win.keep.frames[1] + d->win.keep.frames[2]; }

// Window pixel (from the top left) of the HUD item, found by the pick; false when none answers.
bool HudItemPixel(NPdata* d, int item, int* x, int* y) {
  NPnode* want = npHudItem(item, d);
  if (!want) return false;
  NPsceneGuard guard(d, false);
  for (int wy = 2; wy < kH; wy += 4)
    for (int wx = 2; wx < kW; wx += 4)
      if (npPickRender(wx, wy, d) == want->id) {
        *x = wx;
        *y = kH - wy;
        return true;
      }
  return false;
}

TEST(KeptImage, OverlayInputKeepsItAndSceneKeysDrawIt) {
  auto tool = [](int t) {
    return [t](NPdata* d) {
      d->mouse.tool = t;
      npSceneTouch(d);
    };
  };
  auto console_line = [](const char* want) {
    return [want](NPdata* d) -> std::string {
      return std::string(d->console.input) == want ? "" : "the input line reads '" + std::string(d->console.input) + "'";
    };
  };
  auto console_mode = [](int want) {
    return [want](NPdata* d) -> std::string {
      return d->console.mode == want ? "" : "the console mode is " + std::to_string(d->console.mode);
    };
  };
  int hud_level = 0;
  bool heading = false;
  const InputStep steps[] = {
      {"Enter opens the command console", tool(kNPtoolCombo), "key Return", false, console_mode(kNPconsoleCommand)},
      {"typing in the console", nullptr, "type tavu", false, console_line("tavu")},
      {"Backspace in the console", nullptr, "key BackSpace", false, console_line("tav")},
      {"Left moves the console cursor", nullptr, "key Left", false,
       [](NPdata* d) { return d->console.cursor == 2 ? "" : "the cursor is at " + std::to_string(d->console.cursor); },
       false},
      {"Escape leaves the console", nullptr, "key Escape", false, console_mode(kNPconsoleOff)},
      {"the HUD level key",
       [&hud_level](NPdata* d) { hud_level = d->console.hud_level; }, "key m", false,
       [&hud_level](NPdata* d) {
         return d->console.hud_level == (hud_level + 1) % 4 ? "" : "the HUD level did not step";
       }},
      {"the wheel steps the tool", tool(kNPtoolCombo), "click 5", false,
       [](NPdata* d) { return d->mouse.tool == kNPtoolCombo + 1 ? "" : "the tool is " + std::to_string(d->mouse.tool); }},
      {"a click on a HUD item", [&heading](NPdata* d) { heading = d->console.hud_heading_flag; }, "hud", false,
       [&heading](NPdata* d) { return d->console.hud_heading_flag != heading ? "" : std::string("the item did not toggle"); }},
      {"the wheel steps onto the Select tool, which shows every tag", tool(kNPtoolCreate), "click 4", true,
       [](NPdata* d) { return d->mouse.tool == kNPtoolSelect ? "" : "the tool is " + std::to_string(d->mouse.tool); }},
      {"the help box", tool(kNPtoolCombo), "key Return; type help; key Return", false,
       [](NPdata* d) { return d->console.hud_level == 3 ? "" : std::string("no help box"); }},
      // Every glyph selected: all are drag targets, listed by the update, yet none moves.
      {"a console command that selects every glyph", nullptr, "type 'sel all'; key Return", true, nullptr},
      {"Escape after the help box", nullptr, "key Escape", false, console_mode(kNPconsoleOff)},
      {"the background key", nullptr, "key b", true, nullptr},
      {"a colour step of the current glyph", nullptr, "key equal", true, nullptr},
      {"Enter starts a text tag edit with the Tag tool", tool(kNPtoolTag), "key Return", false,
       console_mode(kNPconsoleTagEdit)},
      {"the tag edit cursor", nullptr, "key Left", false, nullptr, false},
      {"typing into the tag", nullptr, "type x", true, nullptr},
      {"leaving the tag edit", nullptr, "key Escape", false, console_mode(kNPconsoleOff)},
  };
  std::string r = npTestRunInWindow(kW, kH, "keep_input_xtest", [&](NPdata* d) -> std::string {
    npRegisterCallbacks(d);
    npFontsCreate(d);  // the console, the HUD and the tags show their text
    d->start.commands_accepted = true;
    d->win.keep.budget = 0.0;
    std::vector<NPnode*> glyphs = Scene(d);
    {
      // The first glyph current and tagged, with the camera held where it is (no glide to it).
      NPsceneGuard guard(d);
      npSelectNode(glyphs[0], d);
      d->win.cam.orbit_smooth = false;
      npTagSetText(glyphs[0]->tag, "first", d);
      glyphs[0]->tag_mode = 1;
    }
    npFrameTimerStart(d);
    glutPostRedisplay();
    Pump(1500);
    std::string win = npTestXdo("search --sync --onlyvisible --name keep_input_xtest");
    win = win.substr(0, win.find_first_of("\n "));
    if (win.empty()) return std::string("no window for xdotool");
    npTestXdo("windowfocus --sync " + win);
    int hx = 0, hy = 0;
    if (!HudItemPixel(d, kNPhudHeading, &hx, &hy)) return std::string("the heading item answers no pick");
    std::string err;
    for (const InputStep& s : steps) {
      if (s.setup) s.setup(d);
      Pump(400);
      Image before = Shown(d);
      long drawn = SceneDraws(d);
      std::string args = s.xdo;
      if (args == "hud") args = "mousemove --window " + win + " " + std::to_string(hx) + " " + std::to_string(hy) + " click 1";
      else if (args.rfind("click", 0) == 0) args = "mousemove --window " + win + " " + std::to_string(kW / 2) + " " + std::to_string(kH / 2) + " " + args;
      for (size_t at = 0; at < args.size();) {  // "; " separates xdotool runs
        size_t end = args.find("; ", at);
        if (end == std::string::npos) end = args.size();
        npTestXdo(args.substr(at, end - at));
        Pump(100);
        at = end + 2;
      }
      Pump(400);
      long draws = SceneDraws(d) - drawn;
      std::string what = s.check ? s.check(d) : "";
      if (!what.empty()) err += std::string(s.name) + ": " + what + "; ";
      if (s.draws && draws == 0) err += std::string(s.name) + ": the scene was not drawn again; ";
      if (!s.draws && draws != 0) err += std::string(s.name) + ": the scene was drawn " + std::to_string(draws) + " times; ";
      Image kept = Shown(d);
      if (d->win.keep.last != 0) {
        err += std::string(s.name) + ": the scene is still drawn every frame; ";
        continue;
      }
      if (int off = Differing(kept, Fresh(d))) err += std::string(s.name) + ": " + std::to_string(off) + " pixels differ from a fresh draw; ";
      if (s.shows && Differing(kept, before) == 0) err += std::string(s.name) + ": the window shows nothing new; ";
    }
    return err;
  });
  EXPECT_EQ(r, "");
}

}  // namespace

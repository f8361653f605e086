// The frame loop with a real window that is not drawn: while the window is unmapped (as when it is
// minimised) no display call comes, and the timer step keeps the frames going, so the command line
// still runs; display frames of a still scene count no change of the scene. Runs in a child process
// that owns the window.
#include <gtest/gtest.h>
#include <GL/freeglut.h>
#include <unistd.h>
#include <string>
#include "common/nptest.h"
#include "core/npdata.h"
#include "node/npnode.h"
#include "render/npframe.h"

namespace {

TEST(HiddenWindow, FramesAndTheCommandLineGoOnWithoutDisplayCalls) {
  std::string r = npTestRunInWindow(320, 200, "frame_xtest", [](NPdata* d) -> std::string {
    npRegisterCallbacks(d);
    d->start.commands_accepted = true;
    // freeglut stops display calls once it has handled the unmap; a loaded X server may take a
    // while to send it, so wait for freeglut to report the window hidden first.
    static bool hidden = false;
    glutWindowStatusFunc([](int state) { hidden = state == GLUT_HIDDEN; });
    glutHideWindow();
    double quiet = npGetTime() + 10.0;
    while (!hidden && npGetTime() < quiet) {
      glutMainLoopEvent();
      usleep(10000);
    }
    if (!hidden) return std::string("the window was never reported hidden");
    // Let any display call already queued go by: no display call for 0.3 s.
    while (npGetTime() - d->win.last_display < 0.3 && npGetTime() < quiet) {
      glutMainLoopEvent();
      usleep(10000);
    }
    static char a0[] = "tavu", a1[] = "-c", a2[] = "4319";
    static char* argv[] = {a0, a1, a2, nullptr};
    d->run.argc = 3;
    d->run.argv = argv;
    d->run.background = {0.0f, 0.0f, 0.0f, 1.0f};
    npFrameTimerStart(d);
    double shown = d->win.last_display;
    int frames = d->win.frame_count;
    double until = npGetTime() + 20.0;
    while (!d->run.args_done && npGetTime() < until) {
      glutMainLoopEvent();
      usleep(2000);
    }
    if (!d->run.args_done) return "the command line never ran; frames: " + std::to_string(d->win.frame_count - frames);
    if (d->win.last_display != shown) return std::string("a display call came while the window was unmapped");
    if (d->run.background.r < 0.99f) return std::string("the -c command did not run");
    // The command line runs from the sixth frame on, counting a display frame that may have come
    // before the window was hidden.
    if (d->win.frame_count < 6 || d->win.frame_count == frames)
      return "frames: " + std::to_string(frames) + " before, " + std::to_string(d->win.frame_count - frames) + " after";
    return std::string();
  });
  EXPECT_EQ(r, "");
}

// Display frames of a scene nobody changes count no change of the scene: what the frame keeps
// between frames (the nodes that move, the selection list, the bounds of trees) stays kept.
TEST(DisplayFrames, AStillSceneCountsNoEdits) {
  std::string r = npTestRunInWindow(320, 200, "frame_xtest", [](NPdata* d) -> std::string {
    {
      NPsceneGuard guard(d);
      for (int i = 0; i < 8; i++) npNodeNew(kNPnodeGlyph, d->node.grid, d);
    }
    for (int i = 0; i < 8; i++) npFrameDisplay();  // past the sixth frame's command line
    unsigned edits = d->node.scene_edits.load();
    for (int i = 0; i < 4; i++) npFrameDisplay();
    unsigned now = d->node.scene_edits.load();
    if (now != edits) return "scene edits moved by " + std::to_string(now - edits) + " in 4 still frames";
    if (d->node.update_edits != edits) return std::string("the update passed over every node again");
    return std::string();
  });
  EXPECT_EQ(r, "");
}

}  // namespace

// The console as the HUD draws it, under the X server: each case runs in a child process with a GLUT
// window and the console font, types through the console's key entry point and reads the frame back.
// An open console shows at HUD level 0; the blinking cursor sits after the character before it, on
// the ring line of its row; a selected title is highlighted over its whole width.
#include <gtest/gtest.h>
#include <FTGL/ftgl.h>
#include <GL/freeglut.h>
#include <GL/glu.h>
#include <cstdio>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include "common/nptest.h"
#include "console/npconsole.h"
#include "console/npconsolekey.h"
#include "core/npdata.h"
#include "node/npnode.h"
#include "node/npnodeops.h"
#include "node/npnodetag.h"
#include "render/nphud.h"
#include "render/nptag.h"
#include "node/nptagrec.h"

namespace {

constexpr int kW = 640, kH = 720;  // tall enough that the console stays at the left edge

// Console units to window pixels (x from the left, y from the bottom): the console sits at (5, 5),
// scaled 0.405 by 0.45, its text moved (5, 17) and its lines 39.6 apart.
float PixelX(float units) { return 5.0f + 0.405f * (5.0f + units); }
float PixelY(int row) { return 5.0f + 0.45f * (17.0f + 39.6f * static_cast<float>(row)); }

struct Box {
  int x0 = kW, y0 = kH, x1 = -1, y1 = -1, count = 0;  // y from the bottom
  void Add(int x, int y) {
    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    count++;
  }
};

class ConsoleDraw {
 public:
  explicit ConsoleDraw(NPdata* d) : d_(d) {
    d->start.commands_accepted = true;
    d->start.display_ready = true;
    glMatrixMode(GL_MODELVIEW);
    npFontsInit(d);
    for (auto& line : d->console.lines) line[0] = '\0';
  }
  // One HUD frame over black, bottom-up RGB rows.
  std::vector<unsigned char> Frame(bool blink) {
    npMsgTransfer(d_);
    d_->win.blink = blink;
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(0, 0, 100, 0, 1e-8, 99, 0, 0, 1);  // the frame loop's HUD overlay view
    npHudDraw(d_);
    glFinish();
    std::vector<unsigned char> px(kW * kH * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, kW, kH, GL_RGB, GL_UNSIGNED_BYTE, px.data());
    return px;
  }
  // Pixels that differ by more than 60 in a channel, inside the console's corner.
  static Box Diff(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    Box box;
    for (int y = 0; y < 200; y++)
      for (int x = 0; x < kW; x++) {
        const unsigned char *p = &a[(y * kW + x) * 3], *q = &b[(y * kW + x) * 3];
        if (std::abs(p[0] - q[0]) > 60 || std::abs(p[1] - q[1]) > 60 || std::abs(p[2] - q[2]) > 60) box.Add(x, y);
      }
    return box;
  }
  static int Lit(const std::vector<unsigned char>& f) {
    int n = 0;
    for (int y = 0; y < 200; y++)
      for (int x = 0; x < kW; x++) n += f[(y * kW + x) * 3] > 100;
    return n;
  }
  void Type(const std::string& keys) {
    for (char ch : keys) npConsoleKey(static_cast<unsigned char>(ch), kNPconsoleKeyChar, d_);
  }
  void Left(int n) {
    for (int i = 0; i < n; i++) npConsoleKey(kNPconsoleKeyLeft, kNPconsoleKeyEdit, d_);
  }
  // The advance of text in the console font, in console units.
  float Advance(const std::string& text) {
    return ftglGetFontAdvance(static_cast<FTGL::FTGLfont*>(npFontHandle(0, d_)), text.c_str());
  }

 private:
  NPdata* d_;
};

// Runs body in the window; "passed" when it found nothing wrong (a child that never ran says otherwise).
std::string InWindow(const std::function<std::string(NPdata*)>& body) {
  return npTestRunInWindow(kW, kH, "console_draw_xtest", [&](NPdata* d) {
    std::string r = body(d);
    return r.empty() ? std::string("passed") : r;
  });
}

std::string Near(const char* what, float got, float want, float slack) {
  if (std::abs(got - want) <= slack) return "";
  char text[160];
  snprintf(text, sizeof text, "%s at %.1f, expected %.1f; ", what, got, want);
  return text;
}

TEST(ConsoleDraw, AnOpenConsoleShowsAtHudLevelZero) {
  std::string r = InWindow([](NPdata* d) {
    ConsoleDraw v(d);
    d->console.hud_level = 0;
    npPostMsg("WWWWWWWWWWWW", kNPmsgInfo, d);
    int closed = ConsoleDraw::Lit(v.Frame(false));
    npConsoleCmd(d);
    v.Type("WWWWWWWW");
    int open = ConsoleDraw::Lit(v.Frame(false));
    fprintf(stderr, "console at level 0: closed %d open %d\n", closed, open);
    std::string out;
    if (closed != 0) out += "a closed console is drawn at level 0; ";
    if (open < 100) out += "the open console is not drawn; ";
    return out;
  });
  EXPECT_EQ(r, "passed");
}

TEST(ConsoleDraw, TheCursorSitsAfterTheCharacterBeforeItOnItsRow) {
  std::string r = InWindow([](NPdata* d) {
    ConsoleDraw v(d);
    d->console.hud_level = 0;
    npConsoleCmd(d);
    std::string out;
    // One line: the cursor at the end of ">WWWWWWWW", then four characters back.
    v.Type("WWWWWWWW");
    Box end = ConsoleDraw::Diff(v.Frame(true), v.Frame(false));
    out += Near("cursor at the end", end.x0, PixelX(v.Advance(">WWWWWWWW")), 3);
    out += Near("cursor row", (end.y0 + end.y1) * 0.5f, PixelY(0), 9);
    v.Left(4);
    Box back = ConsoleDraw::Diff(v.Frame(true), v.Frame(false));
    out += Near("cursor four back", back.x0, PixelX(v.Advance(">WWWW")), 3);
    // Two lines: the cursor at character 10 is on the first of them, one row up.
    v.Type(std::string(81, 'W'));
    v.Left(81);
    v.Type("i");
    Box up = ConsoleDraw::Diff(v.Frame(true), v.Frame(false));
    fprintf(stderr, "cursor boxes: end %d-%d/%d-%d back %d-%d up %d-%d/%d-%d (%d)\n", end.x0, end.x1, end.y0,
            end.y1, back.x0, back.x1, up.x0, up.x1, up.y0, up.y1, up.count);
    if (d->console.cursor_row != 1) out += "cursor_row " + std::to_string(d->console.cursor_row) + "; ";
    out += Near("cursor on the upper row", (up.y0 + up.y1) * 0.5f, PixelY(1), 9);
    out += Near("cursor after 'WWWWi'", up.x0, PixelX(v.Advance(">WWWWi")), 3);
    if (end.count == 0 || back.count == 0 || up.count == 0) out += "no cursor drawn; ";
    return out;
  });
  EXPECT_EQ(r, "passed");
}

TEST(ConsoleDraw, ASelectedTitleIsHighlightedOverItsWidth) {
  std::string r = InWindow([](NPdata* d) {
    ConsoleDraw v(d);
    d->console.hud_level = 0;
    NPnode* g = npNodeNew(kNPnodeGlyph, d->node.grid, d);
    npNodeTagSetTitle(g->tag, "Highlighted");
    npSelectNode(g, d);
    d->mouse.tool = 13;
    npConsoleCmd(d);  // text tag edit: the title is loaded selected
    std::vector<unsigned char> selected = v.Frame(false);
    d->console.selected = 0;
    Box span = ConsoleDraw::Diff(selected, v.Frame(false));
    fprintf(stderr, "highlight %d-%d/%d-%d (%d)\n", span.x0, span.x1, span.y0, span.y1, span.count);
    std::string out;
    out += Near("highlight start", span.x0, PixelX(v.Advance(">")), 3);
    out += Near("highlight end", span.x1, PixelX(v.Advance(">Highlighted")), 3);
    out += Near("highlight row", (span.y0 + span.y1) * 0.5f, PixelY(0), 9);
    if (span.count < 200) out += "highlight too small; ";
    return out;
  });
  EXPECT_EQ(r, "passed");
}

}  // namespace

// Drawing under the X server: each case runs in its own child process with its own GLUT window and
// the real default scene, renders a fixed number of frames through the camera view and probes pixels
// at positions projected with GL's own matrices (gluProject), or reads the pick pass back. The last
// case runs the program itself and reads its window.
#include <gtest/gtest.h>
#include <GL/freeglut.h>
#include <GL/glu.h>
#include <unistd.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include "common/nppixel.h"
#include "common/nptest.h"
#include "core/npdata.h"
#include "node/npnode.h"
#include "render/npdraw.h"
#include "render/npframe.h"
#include "render/npgeometry.h"

namespace {

constexpr int kW = 320, kH = 240;

// Runs body in a child process that owns a window of kW x kH with the default scene; returns what
// body returned ("" = passed), or a description of how the child died.
std::string RunInWindow(const std::function<std::string(NPdata*)>& body) {
  return npTestRunInWindow(kW, kH, "draw_xtest", [&](NPdata* data) {
    npTestLookDown(data, 300);
    return body(data);
  });
}

// Renders `frames` normal frames through the camera view (as the display callback does).
void Render(NPdata* data, int frames = 2) {
  for (int i = 0; i < frames; i++) {
    NPsceneGuard guard(data);
    npCameraView(data);
    glFinish();
  }
}

// Window position of a world point through the camera look-at and the projection GL holds.
void Project(NPfloatXYZ w, int* x, int* y) { npTestProject(w, x, y); }

// A solid cube glyph on the main grid (8 units unless told otherwise).
NPnode* Cube(NPdata* data, NPfloatXYZ at, NPubyteRGBA color, float scale = 8) {
  return npTestCube(data, at, color, scale);
}

TEST(Draw, GlyphShowsItsColourWhereItProjects) {
  std::string r = RunInWindow([](NPdata* data) {
    std::string err;
    data->mouse.pick_mode = 1;  // no current-glyph highlight over the glyphs
    NPnode* red = Cube(data, {45, -15, 0}, {255, 0, 0, 255});
    NPnode* green = Cube(data, {-45, 15, 0}, {0, 255, 0, 255});
    Render(data);
    int x, y;
    Project({red->translate.x, red->translate.y, 5.6f}, &x, &y);
    NPpx p = npTestReadPixel(x, y);
    if (!(p.r > 120 && p.g < 60 && p.b < 60)) err += npTestPxLine("red glyph", p, x, y);
    Project({green->translate.x, green->translate.y, 5.6f}, &x, &y);
    p = npTestReadPixel(x, y);
    if (!(p.g > 120 && p.r < 60 && p.b < 60)) err += npTestPxLine("green glyph", p, x, y);
    Project({-75, -45, 0}, &x, &y);  // inside a grid cell, away from both glyphs
    p = npTestReadPixel(x, y);
    if (p.r + p.g + p.b > 30) err += npTestPxLine("background", p, x, y);
    return err;
  });
  EXPECT_EQ(r, "");
}

TEST(Draw, PickPassReadsTheIdUnderThePixel) {
  std::string r = RunInWindow([](NPdata* data) {
    std::string err;
    data->node.id_counter = 70000;  // ids above 65535 use all three colour bytes
    NPnode* nodes[12];
    for (int i = 0; i < 12; i++)
      nodes[i] = Cube(data, {-75.0f + 30.0f * (i % 6), -30.0f + 45.0f * (i / 6), 0}, {50, 101, 101, 255}, 6);
    Render(data, 1);
    for (NPnode* n : nodes) {
      int x, y;
      Project({n->translate.x, n->translate.y, 4.2f}, &x, &y);
      NPsceneGuard guard(data);
      int id = npPickRender(x, y, data);
      if (id != n->id) err += "pick at node " + std::to_string(n->id) + " read " + std::to_string(id) + "; ";
      if (data->win.pick_pass != 0) err += "pick pass flag left set; ";
    }
    int x, y;
    Project({-90, 80, 0}, &x, &y);
    NPsceneGuard guard(data);
    int id = npPickRender(x, y, data);
    if (id != 0) err += "background picked " + std::to_string(id) + "; ";
    return err;
  });
  EXPECT_EQ(r, "");
}

TEST(Draw, HiddenNodeIsNotDrawn) {
  std::string r = RunInWindow([](NPdata* data) {
    std::string err;
    data->mouse.pick_mode = 1;
    NPnode* shown = Cube(data, {45, -15, 0}, {255, 255, 255, 255});
    NPnode* hidden = Cube(data, {-45, 15, 0}, {255, 255, 255, 255});
    hidden->hide = true;
    Render(data);
    int x, y;
    Project({hidden->translate.x, hidden->translate.y, 5.6f}, &x, &y);
    NPpx p = npTestReadPixel(x, y);
    if (p.r + p.g + p.b > 30) err += npTestPxLine("hidden glyph", p, x, y);
    NPsceneGuard guard(data);
    if (npPickRender(x, y, data) != 0) err += "hidden glyph picked; ";
    Project({shown->translate.x, shown->translate.y, 5.6f}, &x, &y);
    if (npPickRender(x, y, data) != shown->id) err += "shown glyph not picked; ";
    return err;
  });
  EXPECT_EQ(r, "");
}

TEST(Draw, LinkBetweenTwoGlyphsIsDrawn) {
  std::string r = RunInWindow([](NPdata* data) {
    std::string err;
    data->mouse.pick_mode = 1;
    NPnode* a = Cube(data, {-60, -45, 0}, {255, 255, 255, 255}, 4);
    NPnode* b = Cube(data, {60, -45, 0}, {255, 255, 255, 255}, 4);
    NPnode* link = npNodeLink(nullptr, a, b, data);
    if (!link) return std::string("no link");
    link->ratio = 3;
    link->color = {255, 0, 255, 255};
    Render(data);
    NPfloatXYZ mid = {(a->world.x + b->world.x) / 2, (a->world.y + b->world.y) / 2, (a->world.z + b->world.z) / 2};
    int x, y;
    Project(mid, &x, &y);
    NPpx p = npTestReadPixel(x, y);
    if (!(p.r > 100 && p.b > 100 && p.g < 60)) err += npTestPxLine("link colour", p, x, y);
    NPsceneGuard guard(data);
    int id = npPickRender(x, y, data);
    if (id != link->id) err += "link pick read " + std::to_string(id) + "; ";
    // A link with a hidden end is not drawn.
    b->hide = true;
    id = npPickRender(x, y, data);
    if (id != 0) err += "link to a hidden end picked " + std::to_string(id) + "; ";
    if (link->link_queued) err += "link left queued; ";
    return err;
  });
  EXPECT_EQ(r, "");
}

TEST(Draw, LinkMetUnderOneEndOnlyIsNotDrawn) {
  // With every second root skipped by subsampling, a link from root 4 to root 5 is met once (under
  // root 4) and is not drawn that frame; a link from root 4 to root 6 is met twice and is drawn.
  std::string r = RunInWindow([](NPdata* data) {
    std::string err;
    data->mouse.pick_mode = 1;
    NPnode* a = Cube(data, {-60, 30, 0}, {255, 255, 255, 255}, 4);
    NPnode* b = Cube(data, {60, 30, 0}, {255, 255, 255, 255}, 4);
    NPnode* c = Cube(data, {60, -45, 0}, {255, 255, 255, 255}, 4);
    if (data->node.root[4] != a || data->node.root[6] != c) return std::string("roots not in order");
    NPnode* ab = npNodeLink(nullptr, a, b, data);
    NPnode* ac = npNodeLink(nullptr, a, c, data);
    if (!ab || !ac) return std::string("no link");
    ab->ratio = ac->ratio = 3;
    Render(data, 1);  // every root drawn once: both links get their ends' world positions
    auto mid = [](NPnode* p, NPnode* q) {
      return NPfloatXYZ{(p->world.x + q->world.x) / 2, (p->world.y + q->world.y) / 2, (p->world.z + q->world.z) / 2};
    };
    int abx, aby, acx, acy;
    Project(mid(a, b), &abx, &aby);
    Project(mid(a, c), &acx, &acy);
    NPsceneGuard guard(data);
    if (npPickRender(abx, aby, data) != ab->id) err += "link to root 5 not drawn without subsampling; ";
    data->win.subsample = 2;
    data->win.subsample_level = 1;
    int id = npPickRender(abx, aby, data);
    if (id != 0) err += "link met once picked " + std::to_string(id) + "; ";
    id = npPickRender(acx, acy, data);
    if (id != ac->id) err += "link met twice picked " + std::to_string(id) + "; ";
    if (ab->link_queued || ac->link_queued) err += "link left queued; ";
    return err;
  });
  EXPECT_EQ(r, "");
}

// Runs of lit pixels along a row (dy = 0) or a column (dx = 0) of the back buffer.
int LitRuns(int x, int y, int dx, int dy, int steps) {
  int runs = 0;
  bool in_run = false;
  for (int i = 0; i < steps; i++, x += dx, y += dy) {
    NPpx p = npTestReadPixel(x, y);
    bool lit = p.r + p.g + p.b > 90;
    if (lit && !in_run) runs++;
    in_run = lit;
  }
  return runs;
}

TEST(Draw, MainGridIs360By180With13By7Lines) {
  std::string r = RunInWindow([](NPdata* data) {
    std::string err;
    data->node.current_cam->translate = {0, 0, 600};  // the whole grid in view
    data->console.hud_level = 0;                       // nothing but the scene
    Render(data);
    int x0, y0, x1, y1;
    // Along world y = 15 (inside a row of cells) from x = -200 to 200: the 13 vertical lines.
    Project({-200, 15, 0}, &x0, &y0);
    Project({200, 15, 0}, &x1, &y1);
    int vertical = LitRuns(x0, y0, 1, 0, x1 - x0 + 1);
    // Along world x = 15 from y = -110 to 110: the 7 horizontal lines.
    Project({15, -110, 0}, &x0, &y0);
    Project({15, 110, 0}, &x1, &y1);
    int horizontal = LitRuns(x0, y0, 0, 1, y1 - y0 + 1);
    if (vertical != 13) err += "vertical lines " + std::to_string(vertical) + "; ";
    if (horizontal != 7) err += "horizontal lines " + std::to_string(horizontal) + "; ";
    // The grid is centred on its node: its edges lie at x = +-180 and y = +-90.
    for (NPfloatXYZ w : {NPfloatXYZ{180, 15, 0}, NPfloatXYZ{-180, 15, 0}, NPfloatXYZ{15, 90, 0}, NPfloatXYZ{15, -90, 0}}) {
      int x, y;
      Project(w, &x, &y);
      bool found = false;
      for (int d = -1; d <= 1 && !found; d++) {
        NPpx p = w.y == 15 ? npTestReadPixel(x + d, y) : npTestReadPixel(x, y + d);
        found = p.r + p.g + p.b > 90;
      }
      if (!found) err += npTestPxLine("no grid edge", npTestReadPixel(x, y), x, y);
    }
    return err;
  });
  EXPECT_EQ(r, "");
}

TEST(Draw, MainGridLinesAreVisible) {
  std::string r = RunInWindow([](NPdata* data) {
    std::string err;
    Render(data);
    // Lines every 30 units from the centred 360 x 180 grid; blue (palette 0, colour 3).
    const NPfloatXYZ on_lines[] = {{30, 10, 0}, {-60, 40, 0}, {10, 60, 0}, {-50, -30, 0}};
    for (NPfloatXYZ w : on_lines) {
      int x, y;
      Project(w, &x, &y);
      bool found = false;
      for (int dy = -1; dy <= 1 && !found; dy++)
        for (int dx = -1; dx <= 1 && !found; dx++) {
          NPpx p = npTestReadPixel(x + dx, y + dy);
          found = p.b > 150 && p.r < 80 && p.g < 80;
        }
      if (!found) err += npTestPxLine("no grid line", npTestReadPixel(x, y), x, y);
    }
    int x, y;
    Project({15, 15, 0}, &x, &y);
    NPpx p = npTestReadPixel(x, y);
    if (p.r + p.g + p.b > 30) err += npTestPxLine("cell centre", p, x, y);
    return err;
  });
  EXPECT_EQ(r, "");
}

TEST(Draw, LineWidthsBelowOneDrawAsOneWithoutAGLError) {
  std::string r = RunInWindow([](NPdata* data) {
    std::string err;
    Render(data);
    while (glGetError() != GL_NO_ERROR) {
    }
    for (float width : {0.0f, -3.0f, NAN, 0.5f}) {
      // A grid and a wire glyph with that width, drawn as the scene draws them.
      data->node.grid->line_width = width;
      NPnode* wire = Cube(data, {40, 0, 0}, {255, 255, 255, 255});
      wire->np_geometry_id = 0;
      wire->line_width = width;
      {
        NPsceneGuard guard(data);
        npDrawScene(data);
      }
      GLenum e = glGetError();
      GLfloat set = 0;
      glGetFloatv(GL_LINE_WIDTH, &set);
      if (e != GL_NO_ERROR) err += "width " + std::to_string(width) + ": GL error " + std::to_string(e) + "; ";
      if (set < 1.0f) err += "width " + std::to_string(width) + " set as " + std::to_string(set) + "; ";
    }
    return err;
  });
  EXPECT_EQ(r, "");
}

TEST(Draw, GridsDrawAtMostTheHeldSegmentsAndLayers) {
  // A file may hold any segment count; a grid draws the lines of its held counts (npGridSegments),
  // counted through GL's feedback mode (lines outside the view would not be counted: the spacing
  // keeps every line inside it).
  std::string r = RunInWindow([](NPdata* data) {
    std::string err;
    struct Case {
      NPintXYZ segments;
      int lines;  // (x + 1) + (y + 1) lines per layer, layers 0..z
    } cases[] = {
        {{5, 3, 2}, 3 * (6 + 4)},
        {{200000, 3, 0}, kNPsegmentsMax + 1 + 4},
        {{4, 4, 1000}, (kNPgridLayersMax + 1) * 10},
        {{-3, 2, -1}, 1 + 3},
    };
    Render(data, 1);
    for (const Case& c : cases) {
      NPnode* grid = npNodeNew(kNPnodeGrid, data->node.grid, data);
      grid->segments = c.segments;
      grid->aux_a = {0.01f, 0.01f, 0.01f};
      std::vector<GLfloat> buffer(7 * 8000);
      glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D, buffer.data());
      glRenderMode(GL_FEEDBACK);
      npDrawGrid(grid, data);
      GLint used = glRenderMode(GL_RENDER);
      int lines = 0;
      for (GLint i = 0; i < used;) {
        GLint token = static_cast<GLint>(buffer[i]);
        if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
          lines++;
          i += 7;
        } else if (token == GL_POLYGON_TOKEN) {
          i += 2 + 3 * static_cast<GLint>(buffer[i + 1]);
        } else if (token == GL_POINT_TOKEN) {
          i += 4;
        } else {
          i += 1;
        }
      }
      if (used < 0 || lines != c.lines)
        err += std::to_string(c.segments.x) + "x" + std::to_string(c.segments.y) + "x" + std::to_string(c.segments.z) +
               ": " + (used < 0 ? std::string("feedback overflow") : std::to_string(lines) + " lines") + "; ";
    }
    return err;
  });
  EXPECT_EQ(r, "");
}

TEST(Draw, SubsampleDrawsEveryThirdRoot) {
  std::string r = RunInWindow([](NPdata* data) {
    std::string err;
    data->win.subsample = 3;
    data->win.subsample_level = 1;
    NPnode* roots[6];
    for (int i = 0; i < 6; i++) roots[i] = Cube(data, {-75.0f + 30.0f * i, 15, 0}, {200, 200, 200, 255}, 6);
    if (data->node.root[4] != roots[0]) return std::string("first data root is not root 4");
    Render(data, 1);
    for (int i = 0; i < 6; i++) {
      int x, y;
      Project({roots[i]->translate.x, roots[i]->translate.y, 4.2f}, &x, &y);
      NPsceneGuard guard(data);
      int id = npPickRender(x, y, data);
      int want = (i % 3 == 0) ? roots[i]->id : 0;  // roots 4 and 7
      if (id != want) err += "root " + std::to_string(4 + i) + " picked " + std::to_string(id) + "; ";
    }
    return err;
  });
  EXPECT_EQ(r, "");
}

TEST(Draw, ScreenPositionOfARootIsItsProjection) {
  std::string r = RunInWindow([](NPdata* data) {
    data->mouse.tool = 1;  // the Select tool keeps screen positions up to date
    NPnode* n = Cube(data, {60, 30, 0}, {255, 255, 255, 255});
    Render(data, 1);
    int x, y;
    Project(n->translate, &x, &y);
    if ((int)n->screen.x != x || (int)n->screen.y != y || n->screen.z <= 0 || n->screen.z >= 1)
      return "screen " + std::to_string(n->screen.x) + "," + std::to_string(n->screen.y) + " expected " +
             std::to_string(x) + "," + std::to_string(y);
    return std::string();
  });
  EXPECT_EQ(r, "");
}

TEST(Draw, PickPassIgnoresBackgroundAndBlendMode) {
  std::string r = RunInWindow([](NPdata* data) {
    std::string err;
    data->mouse.pick_mode = 1;
    data->run.background = {0.8f, 0.8f, 0.8f, 1.0f};
    NPnode* n = Cube(data, {45, -15, 0}, {255, 0, 0, 128});
    int gx, gy, bx, by;
    Render(data, 1);
    Project({n->translate.x, n->translate.y, 5.6f}, &gx, &gy);
    Project({-75, -45, 0}, &bx, &by);
    NPpx back = npTestReadPixel(bx, by);
    if (back.r < 190 || back.r > 215 || back.g != back.r) err += npTestPxLine("grey background", back, bx, by);
    NPpx by_mode[4];
    for (int mode : {1, 7, 2}) {
      data->win.alpha_mode = mode;
      Render(data, 1);
      by_mode[mode == 7 ? 0 : mode] = npTestReadPixel(gx, gy);
    }
    NPpx m1 = by_mode[1], m7 = by_mode[0], m2 = by_mode[2];
    if (m7.r != m1.r || m7.g != m1.g || m7.b != m1.b) err += npTestPxLine("mode 7 differs from mode 1", m7, gx, gy);
    if (m2.r == m1.r && m2.g == m1.g && m2.b == m1.b) err += npTestPxLine("mode 2 blends like mode 1", m2, gx, gy);
    NPsceneGuard guard(data);
    if (npPickRender(bx, by, data) != 0) err += "background did not pick as 0; ";
    if (npPickRender(gx, gy, data) != n->id) err += "translucent glyph not picked exactly; ";
    return err;
  });
  EXPECT_EQ(r, "");
}

TEST(Draw, WireShapesPickByTheirWholeArea) {
  std::string r = RunInWindow([](NPdata* data) {
    std::string err;
    data->mouse.pick_mode = 1;
    NPnode* n = Cube(data, {45, -15, 0}, {255, 255, 255, 255}, 10);
    n->np_geometry_id = 0;  // wire cube
    Render(data, 1);
    int x, y;
    Project({n->translate.x, n->translate.y, 0}, &x, &y);
    NPpx p = npTestReadPixel(x, y);
    if (p.r + p.g + p.b > 30) err += npTestPxLine("inside of the wire cube", p, x, y);
    NPsceneGuard guard(data);
    if (npPickRender(x, y, data) != n->id) err += "wire cube not picked by its inside; ";
    return err;
  });
  EXPECT_EQ(r, "");
}

TEST(Draw, TorusRatioSetsTheTubeThickness) {
  std::string r = RunInWindow([](NPdata* data) {
    std::string err;
    data->mouse.pick_mode = 1;
    NPnode* n = Cube(data, {0, 30, 0}, {255, 255, 255, 255}, 10);
    n->np_topo_id = 3;
    n->np_geometry_id = 7;
    for (float ratio : {0.1f, 0.5f}) {
      n->ratio = ratio;
      Render(data, 1);
      int x, y;
      Project({n->translate.x + 19.5f, n->translate.y, 0}, &x, &y);  // ring radius 15, beyond a thin tube
      NPsceneGuard guard(data);
      int id = npPickRender(x, y, data);
      int want = ratio == 0.5f ? n->id : 0;  // inner radius 0.75 reaches 22.5 units out
      if (id != want) err += "ratio " + std::to_string(ratio) + " picked " + std::to_string(id) + "; ";
    }
    return err;
  });
  EXPECT_EQ(r, "");
}

TEST(Draw, ChildOnACubeFacetIsDrawnAtItsWorldPosition) {
  std::string r = RunInWindow([](NPdata* data) {
    std::string err;
    data->mouse.pick_mode = 1;
    NPnode* root = Cube(data, {45, 15, 0}, {80, 80, 80, 255}, 10);
    NPnode* k = npNodeNew(kNPnodeGlyph, root, data);
    k->np_topo_id = 1;
    k->np_geometry_id = 1;
    k->subspace = 5;  // top facet
    k->translate = {90, 90, 0};
    k->color = {255, 255, 0, 255};
    Render(data, 1);
    // Half-way to the facet's corner, lifted by the child's own half-size.
    const float want[3] = {45 + 3.5355f, 15 + 3.5355f, 10.6066f};
    if (fabsf(k->world.x - want[0]) > 0.01f || fabsf(k->world.y - want[1]) > 0.01f ||
        fabsf(k->world.z - want[2]) > 0.01f)
      err += "world " + std::to_string(k->world.x) + "," + std::to_string(k->world.y) + "," +
             std::to_string(k->world.z) + "; ";
    int x, y;
    Project(k->world, &x, &y);
    NPsceneGuard guard(data);
    if (npPickRender(x, y, data) != k->id) err += "child not under its projected position; ";
    return err;
  });
  EXPECT_EQ(r, "");
}

TEST(Frame, ResizeTo1000x500SetsTheAspectRatio) {
  std::string r = RunInWindow([](NPdata* data) {
    glutReshapeFunc(npFrameReshape);
    glutReshapeWindow(1000, 500);
    for (int i = 0; i < 200 && data->win.width != 1000; i++) {
      glutMainLoopEvent();
      usleep(10000);
    }
    std::string err;
    auto* cam = static_cast<NPcamera*>(data->node.current_cam->data);
    if (data->win.width != 1000 || data->win.height != 500)
      err += "size " + std::to_string(data->win.width) + "x" + std::to_string(data->win.height) + "; ";
    if (cam->aspect_ratio != 2.0f) err += "aspect " + std::to_string(cam->aspect_ratio) + "; ";
    if (data->win.window_size_x != 1000) err += "windowed size not kept; ";
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    if (vp[2] != 1000 || vp[3] != 500) err += "viewport not set; ";
    return err;
  });
  EXPECT_EQ(r, "");
}

TEST(Frame, ReshapeInFullScreenKeepsTheWindowedSize) {
  std::string r = RunInWindow([](NPdata* data) {
    std::string err;
    auto* cam = static_cast<NPcamera*>(data->node.current_cam->data);
    npFrameReshape(400, 200);
    if (data->win.window_size_x != 400 || data->win.window_size_y != 200) err += "windowed size not kept; ";
    data->win.fullscreen = 1;
    npFrameReshape(1280, 720);
    if (data->win.width != 1280 || data->win.height != 720) err += "current size not stored; ";
    if (data->win.window_size_x != 400 || data->win.window_size_y != 200) err += "full screen changed the windowed size; ";
    if (fabsf(cam->aspect_ratio - 1280.0f / 720.0f) > 1e-6f) err += "aspect not set in full screen; ";
    npFrameReshape(1280, 0);  // a zero-height window keeps the aspect ratio
    if (fabsf(cam->aspect_ratio - 1280.0f / 720.0f) > 1e-6f) err += "zero height changed the aspect; ";
    return err;
  });
  EXPECT_EQ(r, "");
}

// ---- The real program ----------------------------------------------------------------------------

// What a frame of the program's window shows, by colour.
struct SceneColours {
  int grid = 0;      // blue grid-line pixels
  int glyphs = 0;    // green and magenta pixels (demo glyphs)
};

// Starts the program in its folder with args, moves its window to 640 x 360 at the screen corner and
// reads its pixels until `done` holds (or about ten seconds pass). Returns the last frame's colours.
SceneColours WatchWindow(const std::vector<std::string>& args, const std::function<bool(const SceneColours&)>& done) {
  constexpr int kPW = 640, kPH = 360;
  SceneColours last;
  npTestWatchProgram(args, kPW, kPH, [&](const std::vector<unsigned char>& f) {
    SceneColours c;
    for (int y = 0; y < kPH; y++)
      for (int x = 220; x < kPW; x++) {  // right of the HUD column
        const unsigned char* p = &f[(y * kPW + x) * 3];
        int r = p[0], g = p[1], b = p[2];
        if (b > 150 && r < 80 && g < 80) c.grid++;
        if ((g > 120 && r < 100 && b < 100) || (r > 120 && b > 120 && g < 80)) c.glyphs++;
      }
    last = c;
    return done(c);
  });
  fprintf(stderr, "program grid %d glyphs %d\n", last.grid, last.glyphs);
  return last;
}

TEST(Program, ShowsTheMainGridAndTheDemoDataset) {
  SceneColours plain = WatchWindow({}, [](const SceneColours& c) { return c.grid > 1000; });
  EXPECT_GT(plain.grid, 1000);   // the main grid's blue lines
  EXPECT_LT(plain.glyphs, 50);   // and nothing else of the scene
  SceneColours demo = WatchWindow({"-d", "usr/demo/*.*", "0"},
                                  [](const SceneColours& c) { return c.grid > 500 && c.glyphs > 60; });
  EXPECT_GT(demo.grid, 500);
  EXPECT_GT(demo.glyphs, 60);   // the demo trees appear on the grid (their labels are light text now)
}

}  // namespace

// The legend and axes of a plain table under the X server, at 1280 x 720: each case runs in its own
// child process with a window and the real frame path (camera view, scene, HUD overlay), loads a
// small table of its own through the loader and probes pixels: the colour bar's length and its run
// from dark to light with nothing across it, the glyphs of the lowest and highest value, category
// swatches, the axis line and its tick labels, and both gone when switched off; glyph labels keep
// clear of the axes' names; roots of a tree laid out on the grid get no axes.
#include <gtest/gtest.h>
#include <GL/freeglut.h>
#include <GL/glu.h>
#include <cmath>
#include <string>
#include <vector>
#include "common/nppixel.h"
#include "common/nptest.h"
#include "core/npdata.h"
#include "data/npload.h"
#include "node/npnode.h"
#include "node/npnodeops.h"
#include "render/npaxes.h"
#include "render/npframe.h"
#include "render/nplabel.h"
#include "render/nplegend.h"
#include "render/nptag.h"
#include "table/npscale.h"
#include "table/nptable.h"
#include "table/nptablemap.h"
#include "table/nptreescene.h"

namespace {

constexpr int kW = 1280, kH = 720;

float npLightOf(NPpx p) {
  uint8_t c[3] = {static_cast<uint8_t>(p.r), static_cast<uint8_t>(p.g), static_cast<uint8_t>(p.b)};
  return npScaleLightness(c);
}
bool npColoured(NPpx p) { return std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b}) > 40; }

// Loads text as a table in a scratch folder, frames it and draws `frames` frames.
std::string LoadAndDraw(NPdata* d, const std::string& name, const std::string& text, int frames = 3) {
  std::string path = npWriteFile(npTestTempDir(name.c_str()) + "/" + name, text);
  npFontsInit(d);
  if (npLoadFile(path.c_str(), d) != 0 || npLoadWait(60.0, d) != 0) return "load failed; ";
  d->console.hud_level = 0;   // the HUD's column would cover the axes' left end
  npTestLookDown(d, 26);      // the tables here lie around the origin, about 10 wide
  for (int i = 0; i < frames; i++) {
    NPsceneGuard guard(d);
    npCameraView(d);
    glFinish();
  }
  return "";
}

void Redraw(NPdata* d) {
  NPsceneGuard guard(d);
  npCameraView(d);
  glFinish();
}

// Window position of a root glyph's top through the camera look-at GL holds after a frame.
void Project(NPdata* d, const NPnode* n, int* x, int* y) {
  NPfloatXYZ s = d->node.grid->scale;
  npTestProject({s.x * n->translate.x, s.y * n->translate.y, s.z * n->translate.z + n->scale.z}, x, y);
}

// The longest run of coloured pixels in window column x, bottom-up.
std::vector<NPpx> BarRun(int x) {
  std::vector<NPpx> best, run;
  for (int y = 0; y < kH; y++) {
    NPpx p = npTestReadPixel(x, y);
    if (npColoured(p)) {
      run.push_back(p);
      continue;
    }
    if (run.size() > best.size()) best = run;
    run.clear();
  }
  return run.size() > best.size() ? run : best;
}

// A ramp of 110 values over an 11 x 10 grid of points around the origin.
std::string Ramp() {
  std::string t = "x,y,value\n";
  for (int i = 0; i < 110; i++)
    t += std::to_string(i % 11 - 5) + "," + std::to_string(i / 11 - 4.5) + "," + std::to_string(i) + "\n";
  return t;
}

constexpr int kBarX = kW - 10 - 200 + 10 + 9;   // the middle of the colour bar

TEST(Legend, ColourBarRunsDarkToLightAndTheGlyphsFollowIt) {
  std::string r = npTestRunInWindow(kW, kH, "legend_xtest", [](NPdata* d) {
    std::string err = LoadAndDraw(d, "ramp.csv", Ramp());
    if (!err.empty()) return err;
    if (npLegendWidth(d) < 200) err += "legend width " + std::to_string(npLegendWidth(d)) + "; ";
    std::vector<NPpx> bar = BarRun(kBarX);
    if (bar.size() < 100) return err + "colour bar " + std::to_string(bar.size()) + " pixels long; ";
    // Bottom (minimum) to top (maximum): lightness rises all the way, nothing drawn across the bar.
    float prev = -1.0f;
    int falls = 0;
    for (NPpx p : bar) {
      float l = npLightOf(p);
      if (l + 0.01f < prev) falls++;
      prev = std::max(prev, l);
    }
    if (falls) err += std::to_string(falls) + " steps of the bar get darker; ";
    if (npLightOf(bar.back()) - npLightOf(bar.front()) < 0.4f) err += "bar ends too alike; ";
    // The glyphs of the lowest and the highest value: different colours, the highest lighter.
    NPsceneGuard hold(d);
    NPtable* t = npTableActive(d);
    if (!t) return err + "no table; ";
    NPnode** nodes = npTableRowNodes(t, d);
    if (!nodes) return err + "no glyphs; ";
    int x, y;
    Project(d, nodes[0], &x, &y);
    NPpx lo = npTestBrightest(x, y, 1);
    Project(d, nodes[109], &x, &y);
    NPpx hi = npTestBrightest(x, y, 1);
    free(nodes);
    if (!npColoured(lo) || !npColoured(hi)) err += npTestPxLine("lowest glyph", lo, 0, 0) + npTestPxLine("highest", hi, 0, 0);
    if (npLightOf(hi) <= npLightOf(lo) + 0.2f) err += npTestPxLine("lowest", lo, 0, 0) + npTestPxLine("highest not lighter", hi, 0, 0);
    return err;
  });
  EXPECT_EQ(r, "");
}

TEST(Legend, SwitchedOffLeavesNoBarAndNoWidth) {
  std::string r = npTestRunInWindow(kW, kH, "legend_xtest", [](NPdata* d) {
    std::string err = LoadAndDraw(d, "ramp.csv", Ramp());
    d->node.current_node = d->node.grid;   // no picked row either
    d->table.legend_hidden = true;
    Redraw(d);
    if (BarRun(kBarX).size() > 20) err += "a bar while the legend is off; ";
    if (npLegendWidth(d) != 0) err += "legend width while off; ";
    d->table.legend_hidden = false;
    Redraw(d);
    if (BarRun(kBarX).size() < 100) err += "no bar once on again; ";
    return err;
  });
  EXPECT_EQ(r, "");
}

// Light text pixels in the part of the legend's panel below the colour bar, where a picked row shows.
int RowPanelPixels() {
  int lit = 0;
  for (int y = 150; y < 390; y++)
    for (int x = kW - 200; x < kW - 20; x++) {
      NPpx p = npTestReadPixel(x, y);
      lit += p.r > 150 && p.g > 150 && p.b > 150;
    }
  return lit;
}

TEST(Legend, APickedGlyphShowsItsRowBelowTheLegend) {
  std::string r = npTestRunInWindow(kW, kH, "legend_xtest", [](NPdata* d) {
    std::string err = LoadAndDraw(d, "ramp.csv", Ramp());
    // The glyph the load made current is no pick: no row yet.
    int before = RowPanelPixels();
    if (before > 20) err += "a row shown before any pick (" + std::to_string(before) + " lit); ";
    {
      NPsceneGuard hold(d);
      NPtable* t = npTableActive(d);
      if (!t) return err + "no table; ";
      d->node.current_node = npNodeById(t->node_of_row[57], d);
    }
    Redraw(d);
    int after = RowPanelPixels();
    if (after < 100) err += "no row lines after a pick (" + std::to_string(after) + " lit); ";
    return err;
  });
  EXPECT_EQ(r, "");
}

TEST(Legend, CategoriesShowTheirSwatchesMostFrequentFirst) {
  std::string r = npTestRunInWindow(kW, kH, "legend_xtest", [](NPdata* d) {
    std::string t = "x,y,kind\n";
    for (int i = 0; i < 30; i++) t += std::to_string(i % 6 - 3) + "," + std::to_string(i / 6 - 2) + "," + (i % 3 ? "oak" : "pine") + "\n";
    d->table.request[kNProleColor] = NPmapRequest{"kind", kNPscaleLinear, false, 0, 0};
    std::string err = LoadAndDraw(d, "trees.csv", t);
    // The first swatch (oak, 20 rows) under the title at the panel's top left.
    int x = kW - 10 - 200 + 10 + 6, y = kH - 34 - 20 - 14 - 8 + 5;
    NPpx p = npTestReadPixel(x, y);
    uint8_t want[3];
    npScaleCategory(0, want);
    if (std::abs(p.r - want[0]) > 8 || std::abs(p.g - want[1]) > 8 || std::abs(p.b - want[2]) > 8)
      err += npTestPxLine("first swatch", p, x, y);
    npScaleCategory(1, want);
    p = npTestReadPixel(x, y - 17);
    if (std::abs(p.r - want[0]) > 8 || std::abs(p.g - want[1]) > 8 || std::abs(p.b - want[2]) > 8)
      err += npTestPxLine("second swatch", p, x, y - 17);
    return err;
  });
  EXPECT_EQ(r, "");
}

TEST(Axes, LineAndTickLabelsAlongTheDataAndGoneWhenOff) {
  std::string r = npTestRunInWindow(kW, kH, "legend_xtest", [](NPdata* d) {
    std::string err = LoadAndDraw(d, "ramp.csv", Ramp());
    d->table.legend_hidden = true;
    d->node.current_node = d->node.grid;
    Redraw(d);
    // The x axis runs along y = -4.5 from x = -5 to 5: probe it between two glyphs, and the label of
    // the tick at 2 below it.
    NPnode probe{};
    probe.translate = {1.5f, -4.5f, 0};
    int x, y;
    Project(d, &probe, &x, &y);
    NPpx line = npTestBrightest(x, y, 2);
    if (!(line.r > 150 && line.g > 150 && line.b > 150)) err += npTestPxLine("x axis", line, x, y);
    NPpx empty = npTestReadPixel(x, y + 30);   // above the axis, between the rows: no label
    if (empty.r > 150 && empty.g > 150 && empty.b > 150) err += npTestPxLine("between rows", empty, x, y + 30);
    int lineY = y;
    int lineX = x;
    probe.translate = {2.0f, -4.5f, 0};
    Project(d, &probe, &x, &y);
    int lit = 0;
    for (int yy = y - 28; yy < y - 6; yy++)
      for (int xx = x - 10; xx <= x + 10; xx++) {
        NPpx p = npTestReadPixel(xx, yy);
        lit += p.r > 150 && p.g > 150 && p.b > 150;
      }
    if (lit < 8) err += "no tick label under the x axis (" + std::to_string(lit) + " lit); ";
    d->table.axes_hidden = true;
    Redraw(d);
    NPpx off = npTestBrightest(lineX, lineY, 2);
    if (off.r > 150 && off.g > 150 && off.b > 150) err += npTestPxLine("x axis while off", off, lineX, lineY);
    return err;
  });
  EXPECT_EQ(r, "");
}

TEST(Axes, GlyphLabelsKeepClearOfTheAxesNames) {
  std::string r = npTestRunInWindow(kW, kH, "legend_xtest", [](NPdata* d) {
    // Long names on a grid whose corner glyphs sit at the axes' ends, where the names are drawn.
    std::string t = "Longitude,Latitude,name\n";
    for (int i = 0; i < 35; i++)
      t += std::to_string(i % 7 - 3) + "," + std::to_string(i / 7 - 2) + ",Weather station " + std::to_string(i) + "\n";
    std::string err = LoadAndDraw(d, "names.csv", t);
    d->table.legend_hidden = true;
    Redraw(d);
    int shown = 0;
    {
      NPsceneGuard guard(d);
      npTagsLayout(d);
      int n = 0;
      const NPlabelItem* items = npTagsLaidOut(&n);
      if (d->win.axes_name_count < 2) err += "axes names drawn: " + std::to_string(d->win.axes_name_count) + "; ";
      for (int i = 0; i < n; i++) {
        const NPlabelItem& it = items[i];
        if (!it.shown) continue;
        shown++;
        float x0 = it.x + it.dx + it.x0, x1 = it.x + it.dx + it.x1, y0 = it.y + it.dy + it.y0, y1 = it.y + it.dy + it.y1;
        for (int k = 0; k < d->win.axes_name_count; k++) {
          const float* b = d->win.axes_names[k];
          if (x0 < b[2] && b[0] < x1 && y0 < b[3] && b[1] < y1)
            err += "label " + std::to_string(i) + " over axis name " + std::to_string(k) + "; ";
        }
      }
    }
    if (shown < 5) err += "labels shown: " + std::to_string(shown) + "; ";
    return err;
  });
  EXPECT_EQ(r, "");
}

TEST(Axes, NoneForTreeRootsLaidOutOnTheGrid) {
  std::string r = npTestRunInWindow(kW, kH, "legend_xtest", [](NPdata* d) {
    // Two kinds at every place of one patch: their centroids meet, so the roots go in a square.
    std::string t = "Longitude,Latitude,kind\n";
    for (int i = 0; i < 40; i++)
      for (const char* kind : {"oak", "elm"})
        t += std::to_string(i % 8 - 4) + "," + std::to_string(i / 8 - 2) + "," + kind + "\n";
    std::string err = LoadAndDraw(d, "trees.csv", t);
    if (d->win.axes_name_count < 2) err += "flat: axes names " + std::to_string(d->win.axes_name_count) + "; ";
    NPtable* table = npTableActive(d);
    if (!table || npTreeSet(table, "kind", d) != 0) return err + "no tree; ";
    Redraw(d);
    {
      NPsceneGuard guard(d);
      if (!table->tree || table->tree->centroids) err += "roots not in a square; ";
    }
    if (d->win.axes_name_count != 0) err += "grouped: axes names " + std::to_string(d->win.axes_name_count) + "; ";
    npTreeOff(table, d);
    Redraw(d);
    if (d->win.axes_name_count < 2) err += "flat again: axes names " + std::to_string(d->win.axes_name_count) + "; ";
    return err;
  });
  EXPECT_EQ(r, "");
}

}  // namespace

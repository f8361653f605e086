// Model import under the X server, each case in a child process with its own GLUT window: geometry
// ids and lists, the normalised and turned shape as drawn, where material textures are found (a FIFO
// of the name passed over), bad files, a full list block, Alt+open and requests from another thread.
#include <gtest/gtest.h>
#include <GL/gl.h>
#include <sys/stat.h>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include "common/nptest.h"
#include "core/npdata.h"
#include "data/npload.h"
#include "media/media_fixture.h"
#include "media/npimage.h"
#include "media/npmedia.h"
#include "media/npmodel.h"
#include "node/npnode.h"
#include "render/npgeometry.h"

namespace {

// The body runs in a child process, so what it finds comes back as text, "" meaning passed, and
// each test compares that text with "". The 100x100 window size matters to the shape test below,
// which works out its expected pixels from it.
std::string RunInWindow(const std::function<std::string(NPdata*)>& body) {
  return npTestRunInWindow(100, 100, "model_xtest", body);
}

// The first pixel of the texture as R, G, B.
std::string TextureColour(int texture) {
  // Room for 16x16 RGBA texels. glGetTexImage writes the whole level without knowing the buffer's
  // size, so the texture must not be larger than that; the images made in these tests are 4x4. The
  // texture stays bound afterwards.
  unsigned char px[4 * 16 * 16] = {};
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
  return std::to_string(px[0]) + " " + std::to_string(px[1]) + " " + std::to_string(px[2]);
}

// The same file is imported twice: each import must get a geometry of its own, while the texture
// is loaded once and shared.
TEST(Models, ImportsTakeTheNextGeometryIdsAndShareTheirTexture) {
  std::string dir = npTestTempDir("models-ids");
  std::string r = RunInWindow([&](NPdata* d) -> std::string {
    npMediaGLReady(d);
    npWriteFile(dir + "/cube.obj", npCubeOBJ("cube.mtl"));
    npWriteFile(dir + "/cube.mtl", npSkinMTL("map_Kd skin.png\n"));
    if (!npMakeImage(dir + "/skin.png", "-size 4x4 xc:red")) return "convert failed";
    std::string path = dir + "/cube.obj";
    NPmodel* a = nullptr;
    NPmodel* b = nullptr;
    std::string out = npPrinted([&] {
      a = npImportModel(path.c_str(), d);
      b = npImportModel(path.c_str(), d);
    });
    if (!a || !b) return "not imported\n" + out;
    // The first import takes id 22 and the second 23, so the count, which is also the next free
    // id, ends at 24.
    if (npModelGeometry(a) != 22 || npModelGeometry(b) != 23 || d->win.geometry_count != 24)
      return "geometry ids " + std::to_string(npModelGeometry(a)) + " " + std::to_string(npModelGeometry(b));
    // A geometry's display list is named geometry_base plus its id.
    if (!glIsList(d->win.geometry_base + 22) || !glIsList(d->win.geometry_base + 23)) return "no lists";
    if (npModelTexture(a) <= 0 || npModelTexture(a) != npModelTexture(b) || d->media.texture_count != 1)
      return "texture not shared\n" + out;
    // The cube is 10 units long from 0 to 10 on each axis, so its centre is 5 and the scale that
    // makes it two units long is 2 / 10 = 0.2. The -90 degrees about x turn the model's y axis up
    // to the world's z.
    if (a->scale.x != 0.2f || a->center.x != 5.0f || a->center.y != 5.0f || a->center.z != 5.0f || a->rotate.x != -90.0f)
      return "normalisation\n" + out;
    // The log numbers imported geometries from 10000, so ids 22 and 23 print as 10000 and 10001.
    // The 24 vertices are four for each of the six faces.
    for (const char* line : {"Import: ", " geometry_id: 10000\n", " geometry_id: 10001\n", " vertices: 24\n",
                             " size XYZ:   10.000000 10.000000 10.000000\n", " vertex total: 24\n",
                             " center XYZ:   5.000000 5.000000 5.000000\n", " scale:    0.200000\n",
                             " texture: skin.png"})
      if (out.find(line) == std::string::npos) return std::string("missing line ") + line + "\n" + out;
    return "";
  });
  EXPECT_EQ(r, "");
}

TEST(Models, DrawnTwoUnitsLongAlongTheirLongestSideAndTurnedToZUp) {
  std::string dir = npTestTempDir("models-shape");
  std::string r = RunInWindow([&](NPdata* d) -> std::string {
    npMediaGLReady(d);
    // 10 wide (x), 20 high (y, the model's up) and 40 deep (z) on the positive side of each axis.
    std::string s;
    // The bits of i choose the corner: bit 0 gives x, bit 1 y and bit 2 z. For example i = 5 gives
    // "v 10 0 40".
    for (int i = 0; i < 8; i++)
      s += "v " + std::to_string(i & 1 ? 10 : 0) + " " + std::to_string(i & 2 ? 20 : 0) + " " +
           std::to_string(i & 4 ? 40 : 0) + "\n";
    // OBJ counts vertices from 1, so index n is the corner made with i = n - 1. The first face, 1
    // 3 4 2, is the side at z = 0.
    s += "f 1 3 4 2\nf 5 6 8 7\nf 1 2 6 5\nf 3 7 8 4\nf 1 5 7 3\nf 2 4 8 6\n";
    npWriteFile(dir + "/box.obj", s);
    NPmodel* m = nullptr;
    npPrinted([&] { m = npImportModel((dir + "/box.obj").c_str(), d); });
    if (!m) return "not imported";
    // Looking down the world's Z axis, 25 pixels per unit: after the turn the model's depth (z)
    // lies along world y and its height along world z.
    glDisable(GL_LIGHTING);
    // With culling off the winding of the faces above has no effect on which pixels are drawn.
    glDisable(GL_CULL_FACE);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Four units across 100 pixels give the 25 pixels per unit used in the check below.
    glOrtho(-2, 2, -2, 2, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glColor3ub(255, 255, 255);
    npGeometryCall(npModelGeometry(m), d);
    glFinish();
    // One byte per pixel is enough because the box is drawn white on black. A row of 100 bytes is
    // a multiple of 4, so GL's default pack alignment adds no padding.
    std::vector<unsigned char> px(100 * 100);
    glReadPixels(0, 0, 100, 100, GL_RED, GL_UNSIGNED_BYTE, px.data());
    // The bounds start inside out so that the first lit pixel sets all four. If nothing is drawn,
    // the width comes out as -1 - 100 + 1 = -100 and the size check fails.
    int x0 = 100, x1 = -1, y0 = 100, y1 = -1;
    for (int y = 0; y < 100; y++)
      for (int x = 0; x < 100; x++)
        if (px[y * 100 + x] > 128) {
          x0 = std::min(x0, x), x1 = std::max(x1, x);
          y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
    // The longest side is 40, so the scale is 2 / 40 = 0.05. The width of 10 becomes 0.5 units or
    // 12.5 pixels, and the depth of 40 becomes 2 units or 50 pixels. Without the turn the height
    // of 20 would show instead, only 25 pixels tall. Two pixels of slack cover rasterising and
    // rounding.
    int w = x1 - x0 + 1, h = y1 - y0 + 1;
    // 0.5 units wide and 2 units deep, centred on the origin.
    if (std::abs(w - 12) > 2 || std::abs(h - 50) > 2 || std::abs((x0 + x1) / 2 - 50) > 2 || std::abs((y0 + y1) / 2 - 50) > 2)
      return "drawn " + std::to_string(w) + "x" + std::to_string(h) + " at " + std::to_string(x0) + "," +
             std::to_string(y0);
    return "";
  });
  EXPECT_EQ(r, "");
}

TEST(Models, MaterialTexturesAreLookedForBesideTheModelThenInTheImagesFolder) {
  std::string dir = npTestTempDir("models-textures");
  std::string r = RunInWindow([&](NPdata* d) -> std::string {
    npMediaGLReady(d);
    std::string models = dir + "/models/", images = dir + "/images/";
    std::filesystem::create_directories(models);
    std::filesystem::create_directories(images);
    // Each case has its own texture name, because a texture already loaded is shared and images
    // from earlier cases stay on disk. In "both" the two files differ in colour, so red proves
    // that the one beside the model wins.
    const struct {
      const char* model;
      const char* texture;
      const char* beside;  // colour of the texture beside the model, or null when there is none
      const char* folder;  // colour of the one in images/, or null
      const char* expect;  // colour the model's texture has, or null for none
      bool fifo_beside;    // a FIFO of the texture's name stands beside the model (never opened)
    } cases[] = {
        {"both", "tboth.png", "#FF0000", "#0000FF", "255 0 0", false},
        {"folder", "tfolder.png", nullptr, "#0000FF", "0 0 255", false},
        {"nowhere", "tnowhere.png", nullptr, nullptr, nullptr, false},
        {"fifo", "tfifo.png", nullptr, "#0000FF", "0 0 255", true},
    };
    for (const auto& c : cases) {
      std::string name = c.model;
      npWriteFile(models + name + ".obj", npCubeOBJ(name + ".mtl"));
      npWriteFile(models + name + ".mtl", npSkinMTL(std::string("map_Kd ") + c.texture + "\n"));
      // Opening a FIFO for reading blocks until a writer comes, and none does here, so a lookup
      // that opened it would hang the case instead of going on to the images folder.
      if (c.fifo_beside && mkfifo((models + c.texture).c_str(), 0600) != 0) return "mkfifo";
      if (c.beside && !npMakeImage(models + c.texture, std::string("-size 4x4 xc:") + c.beside)) return "convert";
      if (c.folder && !npMakeImage(images + c.texture, std::string("-size 4x4 xc:") + c.folder)) return "convert";
      NPmodel* m = nullptr;
      std::string out = npPrinted([&] { m = npImportModel((models + name + ".obj").c_str(), d); });
      if (!m) return name + " not imported\n" + out;
      // A missing texture does not fail the import: the model is still returned, with texture 0
      // and a line in the log that names the file.
      if (!c.expect) {
        if (npModelTexture(m) != 0) return name + " has a texture";
        if (out.find(std::string(" missing texture: ") + c.texture) == std::string::npos) return out;
        continue;
      }
      if (npModelTexture(m) <= 0) return name + " has no texture\n" + out;
      if (TextureColour(npModelTexture(m)) != c.expect) return name + ": " + TextureColour(npModelTexture(m));
    }
    return "";
  });
  EXPECT_EQ(r, "");
}

TEST(Models, BadFilesAndAFullBlockUseNoGeometryAndTheProgramGoesOn) {
  std::string dir = npTestTempDir("models-bad");
  std::string r = RunInWindow([&](NPdata* d) -> std::string {
    npMediaGLReady(d);
    npWriteFile(dir + "/text.obj", "just some words in a text file\n");
    npWriteFile(dir + "/zero.obj", "");
    npWriteFile(dir + "/cube.obj", npCubeOBJ(""));
    // The posted text is matched as a part of the output. For the empty and the missing file only
    // the start of the message is fixed.
    const struct {
      const char* file;
      const char* posted;
    } cases[] = {
        {"text.obj", "err 4088 - aiErr:  Validation failed"},
        {"zero.obj", "err 4088 - aiErr:  "},
        {"missing.obj", "err 4088 - aiErr:  "},
    };
    for (const auto& c : cases) {
      std::string out = npPrinted([&] {
        if (npImportModel((dir + "/" + c.file).c_str(), d)) printf("imported\n");
      });
      // A failed import must leave the count at the built-in geometries, so that no id is used up.
      if (out.find(c.posted) == std::string::npos || d->win.geometry_count != kNPgeometryBuiltIn) return out;
    }
    // The last list of the block is still taken; beyond it the import is refused.
    d->win.geometry_count = kNPgeometryListBlock - 1;
    NPmodel* last = nullptr;
    npPrinted([&] { last = npImportModel((dir + "/cube.obj").c_str(), d); });
    // With the count set to one below the block size, the import takes that last id and the count
    // reaches the block size.
    if (!last || npModelGeometry(last) != kNPgeometryListBlock - 1) return "last list not used";
    // The next id would now lie past the reserved display lists, so the import must be refused and
    // the count must stay where it is.
    std::string out = npPrinted([&] {
      if (npImportModel((dir + "/cube.obj").c_str(), d)) printf("imported\n");
    });
    if (out.find("err 4083 - no free geometry list for model: ") == std::string::npos) return out;
    if (d->win.geometry_count != kNPgeometryListBlock) return "count " + std::to_string(d->win.geometry_count);
    return "";
  });
  EXPECT_EQ(r, "");
}

TEST(Models, AltOpenGivesTheCurrentGlyphTheModelAndItsTexture) {
  std::string dir = npTestTempDir("models-alt");
  std::string r = RunInWindow([&](NPdata* d) -> std::string {
    npMediaGLReady(d);
    npWriteFile(dir + "/cube.obj", npCubeOBJ("cube.mtl"));
    npWriteFile(dir + "/cube.mtl", npSkinMTL("map_Kd skin.png\n"));
    if (!npMakeImage(dir + "/skin.png", "-size 4x4 xc:red")) return "convert failed";
    // The model is given to the current node, so a glyph is made under the grid and selected
    // before the file is opened.
    NPnode* glyph = npNodeNew(kNPnodeGlyph, d->node.grid, d);
    d->node.current_node = glyph;
    // Alt is read from the key state during the load, so it is held only around the call.
    d->key.alt = true;
    std::string out = npPrinted([&] { npLoadFile((dir + "/cube.obj").c_str(), d); });
    d->key.alt = false;
    // The glyph holds the internal id 22, the first one after the built-in geometries, while the
    // log line checked next shows it as 10000.
    if (glyph->np_geometry_id != 22 || glyph->np_texture_id <= 0) return "not given\n" + out;
    if (out.find(" geo: 10000 tex: " + std::to_string(glyph->np_texture_id)) == std::string::npos) return out;
    return "";
  });
  EXPECT_EQ(r, "");
}

TEST(Models, AnotherThreadsImportIsCompiledByTheFrameLoop) {
  std::string dir = npTestTempDir("models-thread");
  std::string r = RunInWindow([&](NPdata* d) -> std::string {
    npMediaGLReady(d);
    npWriteFile(dir + "/cube.obj", npCubeOBJ(""));
    // Starts as a non-null marker that is never dereferenced, so a null afterwards can only have
    // come from the import's return value.
    NPmodel* off = reinterpret_cast<NPmodel*>(1);
    // The thread is joined inside the capture, so its output is collected and the counts can be
    // read below without a race.
    npPrinted([&] { std::thread([&] { off = npImportModel((dir + "/cube.obj").c_str(), d); }).join(); });
    if (off || d->win.geometry_count != kNPgeometryBuiltIn) return "compiled off the GL thread";
    // Called on the thread that owns the GL context, this takes up the waiting request, after
    // which there is one more geometry and one model.
    npPrinted([&] { npMediaServe(d); });
    if (d->win.geometry_count != kNPgeometryBuiltIn + 1 || d->media.model_count != 1) return "not served";
    return "";
  });
  EXPECT_EQ(r, "");
}

}  // namespace

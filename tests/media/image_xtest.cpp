// Textures under the X server, each case in a child process with its own GLUT window: the upload of
// every kind of image, the start-up pass over the two image folders, sharing by file name, the full
// table, requests from another thread, Alt+open, and textured drawing of the shapes.
#include <gtest/gtest.h>
#include <GL/gl.h>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>
#include "common/nptest.h"
#include "core/npdata.h"
#include "data/npload.h"
#include "media/media_fixture.h"
#include "media/npimage.h"
#include "media/npmedia.h"
#include "media/nptexture.h"
#include "node/npnode.h"
#include "render/npgeometry.h"

namespace {

// Runs body in a child process with a 64 x 64 window and hands back the text it returned. An empty
// text means the case passed and any other says what went wrong. Bodies return their findings
// instead of using EXPECT, because a gtest failure recorded in the child would not reach the
// parent's results.
std::string RunInWindow(const std::function<std::string(NPdata*)>& body) {
  return npTestRunInWindow(64, 64, "image_xtest", body);
}

// Points the context's program folder at dir (with its usr/images/ and usr/global/images/).
void UseProgramFolder(NPdata* d, const std::string& dir) {
  // Both paths end in a slash, so that a file name can be appended directly.
  snprintf(d->file.app_path, sizeof d->file.app_path, "%s/", dir.c_str());
  snprintf(d->file.image_path, sizeof d->file.image_path, "%s/usr/images/", dir.c_str());
  // Parent folders are made as well, and folders that already exist are no error. Call this before
  // putting images into the tree, since convert does not create folders.
  std::filesystem::create_directories(dir + "/usr/images");
  std::filesystem::create_directories(dir + "/usr/global/images");
}

TEST(Textures, EveryImageKindIsUploadedWithItsFormatAndColours) {
  std::string dir = npTestTempDir("textures-kinds");
  std::string r = RunInWindow([&](NPdata* d) -> std::string {
    // Cases that skip the start-up pass call this before their first npLoadTexture; the others run
    // npLoadTextures instead.
    npMediaGLReady(d);
    const struct {
      const char* name;
      const char* args;
      const char* format;
      // Follows the decoded depth: 24-bit images are expected as GL_RGB, while greys and the
      // 16-bit BMP are widened to 32 bits and so arrive as GL_RGBA.
      GLint internal;
      unsigned char rgba[4];  // first pixel, read back
    } cases[] = {
        {"rgb.png", "-size 6x2 xc:#FF0000", "PNG24:", GL_RGB, {255, 0, 0, 255}},
        {"rgba.png", "-size 6x2 xc:#00FF0080", "PNG32:", GL_RGBA, {0, 255, 0, 128}},
        {"photo.jpg", "-size 6x2 xc:#0000FF -quality 100", "", GL_RGB, {0, 0, 254, 255}},
        {"grey8.png", "-size 6x2 xc:gray50 -type Grayscale -depth 8", "PNG8:", GL_RGBA, {127, 127, 127, 255}},
        {"grey16.png", "-size 6x2 xc:gray50 -depth 16 -define png:bit-depth=16 -define png:color-type=0", "", GL_RGBA,
         {127, 127, 127, 255}},
        {"bits16.bmp", "-size 6x2 xc:#FF0000 -define bmp:subtype=RGB555", "BMP3:", GL_RGBA, {255, 0, 0, 255}},
        {"noextension", "-size 6x2 xc:#FF0000", "PNG24:", GL_RGB, {255, 0, 0, 255}},
    };
    for (const auto& c : cases) {
      std::string path = dir + "/" + c.name;
      // The prefix goes inside the output name, as in PNG24:/dir/noextension, and makes convert
      // write that encoding whatever the extension says. This is how a PNG without an extension
      // comes about.
      if (!npMakeImage(c.format + path, c.args)) return std::string("convert failed: ") + c.name;
      int t = npLoadTexture(path.c_str(), d);
      if (t <= 0 || !npTextureLoaded(t, d)) return std::string("no texture: ") + c.name;
      glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(t));
      GLint internal = 0, w = 0, h = 0;
      glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internal);
      glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
      glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
      // Six by two pixels of four bytes make 48 bytes. A row is 24 bytes, a multiple of GL's
      // default pack alignment of 4, so the read-back adds no padding that would overrun the
      // buffer.
      std::vector<unsigned char> px(6 * 2 * 4);
      glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
      if (internal != c.internal) return std::string("internal format of ") + c.name + ": " + std::to_string(internal);
      if (w != 6 || h != 2) return std::string("size of ") + c.name;
      // Only the first pixel is compared, which is enough for an image of one colour. The margin
      // of 2 allows for JPEG loss and rounding. GL_RGB textures store no alpha, so GL reads it
      // back as 255.
      for (int k = 0; k < 4; k++)
        if (std::abs(px[k] - c.rgba[k]) > 2)
          return std::string("colour of ") + c.name + " channel " + std::to_string(k) + ": " + std::to_string(px[k]);
    }
    // The seven bare names all differ, so each image takes a slot of its own; two equal names
    // would share one.
    if (d->media.texture_count != 7) return "count " + std::to_string(d->media.texture_count);
    return "";
  });
  EXPECT_EQ(r, "");
}

TEST(Textures, StartUpPassLoadsMapJPEGsFirstThenTheRestThenTheGlobalFolder) {
  std::string dir = npTestTempDir("textures-startup");
  std::string r = RunInWindow([&](NPdata* d) -> std::string {
    UseProgramFolder(d, dir);
    std::string img = dir + "/usr/images/", global = dir + "/usr/global/images/";
    // The names are made out of alphabetical order, so the expected order cannot come from the
    // order of creation. The name mapx.png starts like a map but is no JPEG, and map3.JPEG checks
    // that the case of the extension does not matter.
    for (const char* name : {"b.png", "map2.jpg", "map1.jpg", "mapx.png", "map3.JPEG"})
      if (!npMakeImage(img + name, "-size 2x2 xc:red")) return "convert failed";
    if (!npMakeImage("PNG:" + img + "noext", "-size 2x2 xc:red")) return "convert failed";
    npWriteFile(img + "notes.txt", "not an image\n");
    // A folder named like an image must not take a slot.
    std::filesystem::create_directories(img + "sub.png");
    if (!npMakeImage(global + "g.png", "-size 2x2 xc:red") || !npMakeImage(global + "b.png", "-size 2x2 xc:blue"))
      return "convert failed";
    npWriteFile(global + "model.obj", "v 0 0 0\n");
    std::string out = npPrinted([&] { npLoadTextures(d); });
    // Map JPEGs (by name), then the other entries of usr/images/ by name (a file without extension
    // is tried as an image, other kinds are not), then usr/global/images/ whose b.png shares the
    // texture of the first b.png.
    const char* order[] = {"map1.jpg", "map2.jpg", "map3.JPEG", "b.png", "mapx.png", "noext", "g.png"};
    const int n = sizeof order / sizeof order[0];
    if (d->media.texture_count != n) return "count " + std::to_string(d->media.texture_count) + "\n" + out;
    for (int i = 0; i < n; i++) {
      // Slots are filled from 1, so order[0] is expected in slot 1; slot 0 must stay empty, as
      // checked below.
      const NPtexture& slot = d->media.textures[i + 1];
      if (std::string(slot.file) != order[i] || slot.loaded != 1 || slot.np_texture_id <= 0)
        return "slot " + std::to_string(i + 1) + ": " + slot.file + "\n" + out;
    }
    if (d->media.textures[0].loaded || d->media.textures[0].file[0]) return "slot 0 used";
    if (out.find("\nTexture Max: ") == std::string::npos) return "no maximum size line\n" + out;
    if (out.find("Loading: ../usr/images/\n") == std::string::npos) return "no loading line\n" + out;
    if (out.find("TEST npLoadTextures path: " + global + "g.png\n") == std::string::npos) return out;
    if (out.find("\nTexture count: 7\n\n") == std::string::npos) return "no count line\n" + out;
    // A registered bare name is answered from the table, without reading the file again.
    std::filesystem::remove(img + "b.png");
    int b = npLoadTexture((dir + "/elsewhere/b.png").c_str(), d);
    // b.png is order[3] and therefore sits in slot 4. No file exists at the requested path and the
    // original is deleted, so this name can only come from the table.
    if (b != d->media.textures[4].np_texture_id) return "b.png not shared";
    return "";
  });
  EXPECT_EQ(r, "");
}

// The first pass finds both folders but no images and says so. The second lacks the global folder
// and must print neither the message nor a count.
TEST(Textures, StartUpWithoutImagesSaysSoAndAMissingGlobalFolderEndsQuietly) {
  std::string dir = npTestTempDir("textures-none");
  std::string r = RunInWindow([&](NPdata* d) -> std::string {
    UseProgramFolder(d, dir);
    std::string out = npPrinted([&] { npLoadTextures(d); });
    if (out.find("\nNo Textures Found!\n\n") == std::string::npos) return out;
    std::filesystem::remove_all(dir + "/usr/global/images");
    out = npPrinted([&] { npLoadTextures(d); });
    if (out.find("No Textures Found!") != std::string::npos || out.find("Texture count") != std::string::npos)
      return out;
    return "";
  });
  EXPECT_EQ(r, "");
}

TEST(Textures, TooLargeForGLIsStillUploadedAndTheErrorPosted) {
  std::string dir = npTestTempDir("textures-large");
  std::string r = RunInWindow([&](NPdata* d) -> std::string {
    UseProgramFolder(d, dir);
    // The folders are empty, so this pass registers nothing, and the size limit is read from the
    // context after it. The wide image is thus the only one counted below.
    npPrinted([&] { npLoadTextures(d); });
    int max = d->media.max_texture_size;
    std::string path = dir + "/wide.bmp";
    if (max <= 0) return "no maximum size";
    // One pixel over the limit in width only, which keeps the file small: with a limit of 16384,
    // the single row is 16385 * 3 = 49155 bytes, padded to 49156.
    npWriteBMP(path, max + 1, 1, 255, 0, 0);
    int t = 0;
    std::string out = npPrinted([&] { t = npLoadTexture(path.c_str(), d); });
    if (t <= 0 || d->media.texture_count != 1) return "not registered\n" + out;
    // 1281 is GL_INVALID_VALUE, which glTexImage2D raises for a width above the limit. The texture
    // name is registered all the same.
    if (out.find("err 4494 - GL err: 1281  image file: " + path) == std::string::npos) return out;
    return "";
  });
  EXPECT_EQ(r, "");
}

TEST(Textures, AFullTableStillGivesTexturesButRegistersNoMore) {
  std::string dir = npTestTempDir("textures-full");
  std::string r = RunInWindow([&](NPdata* d) -> std::string {
    npMediaGLReady(d);
    if (!npMakeImage(dir + "/0.png", "-size 1x1 xc:red")) return "convert failed";
    // Every copy needs its own name, because a repeated bare name would be answered from the table
    // and fill no slot.
    for (int i = 1; i <= kNPtextureSlots; i++)
      std::filesystem::copy_file(dir + "/0.png", dir + "/" + std::to_string(i) + ".png");
    int extra = 0;
    std::string out = npPrinted([&] {
      for (int i = 1; i < kNPtextureSlots; i++) npLoadTexture((dir + "/" + std::to_string(i) + ".png").c_str(), d);
      // The fixed name relies on kNPtextureSlots being 100. Slot 0 is unused, so 1.png to 99.png
      // fill the table and 100.png is the first left over. With more slots it would already be
      // registered, and with fewer the file would not exist.
      extra = npLoadTexture((dir + "/100.png").c_str(), d);
    });
    if (d->media.texture_count != kNPtextureSlots - 1) return "count " + std::to_string(d->media.texture_count);
    if (extra <= 0 || !npTextureLoaded(extra, d)) return "no texture beyond the table";
    if (out.find("warn 4306 - texture table full, not registered: 100.png") == std::string::npos) return out;
    return "";
  });
  EXPECT_EQ(r, "");
}

TEST(Textures, AnotherThreadsRequestIsLoadedByTheFrameLoop) {
  std::string dir = npTestTempDir("textures-thread");
  std::string r = RunInWindow([&](NPdata* d) -> std::string {
    npMediaGLReady(d);
    std::string path = dir + "/late.png";
    if (!npMakeImage(path, "-size 2x2 xc:red")) return "convert failed";
    int off = -1;
    // Joining at once means the request is complete before off and the count are read. Off the GL
    // thread the call returns 0 and leaves the loading to npMediaServe below.
    std::thread([&] { off = npLoadTexture(path.c_str(), d); }).join();
    if (off != 0 || d->media.texture_count != 0) return "loaded off the GL thread";
    npMediaServe(d);
    if (d->media.texture_count != 1 || std::string(d->media.textures[1].file) != "late.png") return "not served";
    return "";
  });
  EXPECT_EQ(r, "");
}

TEST(Textures, AltOpenGivesTheImageToTheCurrentNode) {
  std::string dir = npTestTempDir("textures-alt");
  std::string r = RunInWindow([&](NPdata* d) -> std::string {
    npMediaGLReady(d);
    // Upper-case extensions are images too.
    std::string photo = dir + "/photo.PNG", other = dir + "/other.png";
    if (!npMakeImage(photo, "-size 2x2 xc:red") || !npMakeImage(other, "-size 2x2 xc:red")) return "convert failed";
    NPnode* glyph = npNodeNew(kNPnodeGlyph, d->node.grid, d);
    d->node.current_node = glyph;
    d->key.alt = false;
    std::string out = npPrinted([&] {
      // Opened without Alt, this image takes slot 1 and must not reach the glyph. The one opened
      // with Alt takes slot 2, so the glyph's texture tells the two apart.
      npLoadFile(other.c_str(), d);
      d->key.alt = true;
      npLoadFile(photo.c_str(), d);
    });
    d->key.alt = false;
    if (d->media.texture_count != 2) return "count " + std::to_string(d->media.texture_count) + "\n" + out;
    if (glyph->np_texture_id != d->media.textures[2].np_texture_id) return "not given\n" + out;
    if (out.find(" texID: 0 " + std::to_string(glyph->np_texture_id)) == std::string::npos) return out;
    return "";
  });
  EXPECT_EQ(r, "");
}

TEST(Textures, ShapesWithTextureCoordinatesAndGeneratedOnesShowTheTexture) {
  std::string dir = npTestTempDir("textures-shapes");
  std::string r = RunInWindow([&](NPdata* d) -> std::string {
    npMediaGLReady(d);
    if (!npMakeImage(dir + "/green.png", "-size 4x4 xc:#00C800")) return "convert failed";
    int t = npLoadTexture((dir + "/green.png").c_str(), d);
    NPnode* n = npNodeNew(kNPnodeGlyph, d->node.grid, d);
    n->np_texture_id = t;
    n->line_width = 1;
    // Without lighting, the pixel read back depends only on the white colour and the texture;
    // without culling, it does not matter which way a face is wound.
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Six units across 64 pixels are about 0.094 units each, so the centre of pixel (32, 32) lies
    // about 0.047 from the origin on both axes, where a shape drawn at the origin covers it.
    glOrtho(-3, 3, -3, 3, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    for (int g : {kNPgeoCube, kNPgeoSphere, kNPgeoCylinder, kNPgeoPlane, kNPgeoTorus, kNPgeoOcta, kNPgeoCone}) {
      // The plain pass comes first, so from the second shape on it follows a textured one, and a
      // texture left bound would show up as green instead of white.
      for (int textured = 0; textured < 2; textured++) {
        n->np_geometry_id = g;
        n->np_texture_id = textured ? t : 0;
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glLoadIdentity();
        glColor4ub(255, 255, 255, 255);
        if (g == kNPgeoTorus) glTranslatef(1.5f, 0, 0);  // a point on the ring, not its hole
        npDrawNodeGeometry(n, d);
        glFinish();
        unsigned char px[4] = {0, 0, 0, 0};
        glReadPixels(32, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
        // White times the texture's 00C800 gives about (0, 200, 0). The black background fails
        // both tests, so a shape that was not drawn is caught too.
        bool green = px[1] > 150 && px[0] < 60 && px[2] < 60;
        bool white = px[0] > 200 && px[1] > 200 && px[2] > 200;
        if (textured ? !green : !white)
          return "geometry " + std::to_string(g) + (textured ? " textured" : " plain") + ": " +
                 std::to_string(px[0]) + " " + std::to_string(px[1]) + " " + std::to_string(px[2]);
      }
    }
    // A texture id the loader did not make draws the plain shape.
    n->np_geometry_id = kNPgeoCube;
    n->np_texture_id = t + 1000;
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    npDrawNodeGeometry(n, d);
    unsigned char px[4] = {0, 0, 0, 0};
    glReadPixels(32, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    // Red alone decides: a white cube reads near 255, while the green texture and the black
    // background both read near 0.
    if (px[0] < 200) return "foreign texture name was bound";
    return "";
  });
  EXPECT_EQ(r, "");
}

}  // namespace

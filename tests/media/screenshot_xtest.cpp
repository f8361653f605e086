// Screenshots under the X server: each case runs in its own child process with a GLUT window and
// the real default scene. The saved image is compared with the frame read back from GL, so a wrong
// row pitch (skew) or format shows as a large difference.
#include <gtest/gtest.h>
#include <FreeImage.h>
#include <GL/gl.h>
#include <malloc.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>
#include "common/nptest.h"
#include "core/npdata.h"
#include "media/npscreenshot.h"
#include "render/npframe.h"
#include "render/npgeometry.h"

namespace {

// Runs body in a child that owns a width x height window; returns its text ("" = passed).
std::string RunInWindow(int width, int height, const std::function<std::string(NPdata*)>& body) {
  return npTestRunInWindow(width, height, "screenshot_xtest", body);
}

// The only file in dir with the extension, or "".
std::string FileWith(const std::string& dir, const std::string& ext) {
  // The grab makes up the file name itself, so the tests find the image by its extension.
  // Directory order is unspecified, so the result is only definite when the folder holds a single
  // match, as each test's own folder does.
  for (auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().extension() == ext) return e.path().string();
  return "";
}

// Mean absolute difference between the image file and the frame now in the back buffer (RGB).
std::string CompareWithFrame(const std::string& path, int width, int height, int bpp_expected, double* diff) {
  // The format is detected from the file's content, so the same code reads the JPEG and the TIFF.
  FREE_IMAGE_FORMAT fif = FreeImage_GetFileType(path.c_str(), 0);
  FIBITMAP* img = FreeImage_Load(fif, path.c_str(), 0);
  if (!img) return "cannot load " + path;
  std::string r;
  // Size and depth are checked first, because the loop below indexes both images with the expected
  // width and height. On a mismatch *diff is left untouched.
  if (static_cast<int>(FreeImage_GetWidth(img)) != width || static_cast<int>(FreeImage_GetHeight(img)) != height)
    r = "size " + std::to_string(FreeImage_GetWidth(img)) + "x" + std::to_string(FreeImage_GetHeight(img));
  else if (static_cast<int>(FreeImage_GetBPP(img)) != bpp_expected)
    r = "bpp " + std::to_string(FreeImage_GetBPP(img));
  if (r.empty()) {
    std::vector<unsigned char> frame(static_cast<size_t>(width) * height * 3);
    // Rows are packed without padding to match the vector. At width 1001 a row is 3003 bytes, and
    // the default alignment of 4 would make it 3004, shifting each row and running past the end of
    // the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, frame.data());
    // Bytes per pixel, 3 for the JPEG and 4 for the TIFF, whose alpha is not compared.
    int step = FreeImage_GetBPP(img) / 8;
    double sum = 0;
    for (int y = 0; y < height; y++) {
      const BYTE* row = FreeImage_GetScanLine(img, y);  // bottom-up, as GL
      for (int x = 0; x < width; x++) {
        const unsigned char* f = &frame[(static_cast<size_t>(y) * width + x) * 3];
        // FreeImage's channel order depends on the platform, so the FI_RGBA offsets pick the
        // channels, while GL wrote plain R, G, B.
        sum += std::abs(row[x * step + FI_RGBA_RED] - f[0]) + std::abs(row[x * step + FI_RGBA_GREEN] - f[1]) +
               std::abs(row[x * step + FI_RGBA_BLUE] - f[2]);
      }
    }
    *diff = sum / (3.0 * width * height);
  }
  FreeImage_Unload(img);
  return r;
}

// Puts something with detail on screen: a white background and the default scene's grid.
void Scene(NPdata* d) { d->run.background = {0.9f, 0.4f, 0.1f, 1.0f}; }

// The width is odd on purpose: 1001 * 3 = 3003 bytes is not a multiple of 4, so packed rows and
// FreeImage's 4-byte aligned rows differ by one byte, and mixing them up would skew the picture.
TEST(Screenshot, OddWidthJpegIsUnskewed) {
  std::string dir = npTestTempDir("shot-jpeg");
  std::string r = RunInWindow(1001, 301, [&](NPdata* d) {
    Scene(d);
    // The file name is appended directly to the folder, so the trailing slash is needed.
    snprintf(d->file.dataset_dir, sizeof d->file.dataset_dir, "%s/", dir.c_str());
    // Request 1 saves a full-size screenshot into dataset_dir; request 2, used further down, saves
    // a thumbnail at snapshot_path. The grab resets the field to 0.
    d->win.screenshot = 1;
    npScreenGrab(d);
    if (d->win.screenshot != 0) return std::string("request not cleared");
    std::string file = FileWith(dir, ".jpg");
    if (file.empty()) return std::string("no jpg");
    double diff = 0;
    std::string e = CompareWithFrame(file, 1001, 301, 24, &diff);
    if (!e.empty()) return e;
    // JPEG is lossy, so a mean of up to 6 levels out of 255 is accepted. The TIFF case below
    // allows only 0.5.
    if (diff > 6.0) return "mean difference " + std::to_string(diff);
    return std::string();
  });
  EXPECT_EQ(r, "");
}

TEST(Screenshot, ShiftWritesA32BitTiff) {
  std::string dir = npTestTempDir("shot-tiff");
  std::string r = RunInWindow(1001, 301, [&](NPdata* d) {
    Scene(d);
    snprintf(d->file.dataset_dir, sizeof d->file.dataset_dir, "%s/", dir.c_str());
    // Shift held during the grab selects the TIFF instead of the JPEG.
    d->key.shift = true;
    d->win.screenshot = 1;
    npScreenGrab(d);
    std::string file = FileWith(dir, ".tiff");
    if (file.empty()) return std::string("no tiff");
    double diff = 0;
    std::string e = CompareWithFrame(file, 1001, 301, 32, &diff);
    if (!e.empty()) return e;
    if (diff > 0.5) return "mean difference " + std::to_string(diff);
    return std::string();
  });
  EXPECT_EQ(r, "");
}

TEST(Screenshot, ThumbnailIs480x270WithoutHudAndTheViewComesBack) {
  std::string dir = npTestTempDir("shot-thumb");
  std::string r = RunInWindow(640, 400, [&](NPdata* d) {
    Scene(d);
    // A HUD level other than 0, so that the check after the grab can tell a restored level from
    // one left switched off.
    d->console.hud_level = 3;
    // The path carries no extension; the grab adds ".tiff".
    snprintf(d->file.snapshot_path, sizeof d->file.snapshot_path, "%s/tavu0001", dir.c_str());
    d->win.screenshot = 2;
    npScreenGrab(d);
    std::string file = dir + "/tavu0001.tiff";
    FIBITMAP* img = FreeImage_Load(FIF_TIFF, file.c_str(), 0);
    if (!img) return std::string("no thumbnail");
    std::string e;
    if (FreeImage_GetWidth(img) != 480 || FreeImage_GetHeight(img) != 270) e = "thumbnail size";
    FreeImage_Unload(img);
    if (!e.empty()) return e;
    // The viewport is read from GL as well as from the window fields, because either could be left
    // at the thumbnail's 480x270 while the other is restored.
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    if (d->console.hud_level != 3) return std::string("hud level not restored");
    if (d->win.width != 640 || d->win.height != 400 || vp[2] != 640 || vp[3] != 400)
      return "view not restored: " + std::to_string(vp[2]) + "x" + std::to_string(vp[3]);
    if (d->win.screenshot != 0) return std::string("request not cleared");
    return std::string();
  });
  EXPECT_EQ(r, "");
}

// GL leaves pixels read from outside the window undefined. Here the 480x270 thumbnail is larger
// than the 320x200 window, so the part with no source must have been cleared beforehand.
TEST(Screenshot, ThumbnailFromASmallerWindowReadsWhatTheWindowHasAndIsBlackElsewhere) {
  std::string dir = npTestTempDir("shot-small");
  std::string r = RunInWindow(320, 200, [&](NPdata* d) {
    // Fresh memory is not zero in this process, so nothing unread can pass for black.
    mallopt(M_PERTURB, 0x55);
    Scene(d);
    snprintf(d->file.snapshot_path, sizeof d->file.snapshot_path, "%s/small", dir.c_str());
    d->win.screenshot = 2;
    npScreenGrab(d);
    FIBITMAP* img = FreeImage_Load(FIF_TIFF, (dir + "/small.tiff").c_str(), 0);
    if (!img) return std::string("no thumbnail");
    std::string e;
    if (FreeImage_GetWidth(img) != 480 || FreeImage_GetHeight(img) != 270) e = "thumbnail size";
    long lit_inside = 0, lit_outside = 0;
    // A wrong size skips the loop, since the scan lines and offsets used in it assume 480x270.
    for (int y = 0; e.empty() && y < 270; y++) {
      const BYTE* row = FreeImage_GetScanLine(img, y);  // bottom-up, as GL
      for (int x = 0; x < 480; x++) {
        const BYTE* p = row + 4 * x;
        int sum = p[FI_RGBA_RED] + p[FI_RGBA_GREEN] + p[FI_RGBA_BLUE];
        // Rows run from the bottom, so the window covers the lower left 320x200 pixels. The
        // background alone sums to about 230 + 102 + 26 = 358, well over 100, while outside a
        // single non-zero channel counts as lit.
        if (x < 320 && y < 200) lit_inside += sum > 100;
        else lit_outside += sum != 0;
      }
    }
    FreeImage_Unload(img);
    if (!e.empty()) return e;
    if (lit_outside) return "pixels outside the window not black: " + std::to_string(lit_outside);
    // Half of the 64000 window pixels is enough, which leaves room for dark parts of the scene.
    if (lit_inside < 320 * 200 / 2) return "scene missing inside the window: " + std::to_string(lit_inside);
    return std::string();
  });
  EXPECT_EQ(r, "");
}

TEST(Screenshot, UnwritableFolderPostsTheFailure) {
  std::string r = RunInWindow(200, 100, [&](NPdata* d) {
    snprintf(d->file.dataset_dir, sizeof d->file.dataset_dir, "/nonexistent-folder/");
    d->win.screenshot = 1;
    // The capture is made inside the child, because that is the process whose stdout receives the
    // messages.
    testing::internal::CaptureStdout();
    npScreenGrab(d);
    std::string out = testing::internal::GetCapturedStdout();
    // The status line names the target even though the save fails, and the error follows with the
    // same path. Only the start of the generated file name is matched.
    if (out.find("Save Screenshot: /nonexistent-folder/tavu") == std::string::npos) return "no status: " + out;
    if (out.find("err 4334 - screenshot failed /nonexistent-folder/tavu") == std::string::npos)
      return "no error: " + out;
    return std::string();
  });
  EXPECT_EQ(r, "");
}

}  // namespace

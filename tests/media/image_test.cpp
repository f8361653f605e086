// Image decoding without a GL context: what each kind of file turns into before the upload, which
// files are refused and how, and what the loader does when there is no GL context to upload to.
#include <gtest/gtest.h>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "common/npfixture.h"
#include "media/media_fixture.h"
#include "media/npimage.h"

namespace {

class ImageTest : public NPcontextTest {
 protected:
  std::string dir;
  void SetUp() override {
    NPcontextTest::SetUp();
    dir = npTestTempDir("image_test");
  }
  std::vector<unsigned char> Bytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  }
  // Decodes the file's bytes; what was posted goes to *posted.
  int Decode(const std::string& path, NPimage* out, std::string* posted, int64_t pixel_max = kNPimagePixelMax) {
    std::vector<unsigned char> b = Bytes(path);
    int r = 0;
    *posted = Log([&] { r = npImageDecode(b.data(), b.size(), pixel_max, path.c_str(), out); });
    return r;
  }
};

TEST_F(ImageTest, EveryDepthDecodesToBGROrBGRAWithTheImagesColour) {
  // The first pixel (bottom left) of each image is pure red, or mid grey for the grey images.
  const struct {
    const char* name;
    const char* args;
    const char* format;  // ImageMagick's output format prefix, when the extension does not say it
    int bpp;
    int b, g, r;  // expected bytes of the first pixel, in memory order
  } cases[] = {
      {"rgb24.png", "-size 5x3 xc:red", "PNG24:", 24, 0, 0, 255},
      {"rgba32.png", "-size 5x3 xc:#FF000080", "PNG32:", 32, 0, 0, 255},
      {"photo.jpg", "-size 5x3 xc:red -quality 100", "", 24, 0, 0, 254},
      {"grey8.png", "-size 5x3 xc:gray50 -type Grayscale -depth 8", "PNG8:", 32, 127, 127, 127},
      {"grey16.png", "-size 5x3 xc:gray50 -depth 16 -define png:bit-depth=16 -define png:color-type=0", "", 32, 127, 127, 127},
      {"rgb48.png", "-size 5x3 xc:red -depth 16", "PNG48:", 32, 0, 0, 255},
      {"rgb16.bmp", "-size 5x3 xc:red -define bmp:subtype=RGB555", "BMP3:", 32, 0, 0, 255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir + "/" + c.name;
    ASSERT_TRUE(npMakeImage(c.format + path, c.args));
    NPimage img;
    std::string posted;
    ASSERT_EQ(Decode(path, &img, &posted), 0) << posted;
    EXPECT_EQ(img.bpp, c.bpp);
    EXPECT_EQ(img.width, 5);
    EXPECT_EQ(img.height, 3);
    EXPECT_EQ(img.pitch % 4, 0);
    EXPECT_GE(img.pitch, img.width * img.bpp / 8);
    EXPECT_NEAR(img.bits[0], c.b, 2);
    EXPECT_NEAR(img.bits[1], c.g, 2);
    EXPECT_NEAR(img.bits[2], c.r, 2);
    if (strstr(c.name, "rgba")) {
      EXPECT_NEAR(img.bits[3], 128, 2);
    }
    npImageFree(&img);
  }
}

TEST_F(ImageTest, BrokenAndForeignBytesAreToldApart) {
  ASSERT_TRUE(npMakeImage(dir + "/whole.png", "-size 40x30 xc:red"));
  std::vector<unsigned char> whole = Bytes(dir + "/whole.png");
  npWriteFile(dir + "/truncated.png", std::string(whole.begin(), whole.begin() + 60));
  npWriteFile(dir + "/text.png", "this is a text file, not an image\n");
  npWriteFile(dir + "/empty.png", "");
  NPimage img;
  std::string posted;
  // A known format that does not decode is an error naming the file, with the library's reason.
  EXPECT_EQ(Decode(dir + "/truncated.png", &img, &posted), 4303);
  EXPECT_NE(posted.find("err 4303 - could not decode image: " + dir + "/truncated.png"), std::string::npos) << posted;
  EXPECT_NE(posted.find("warn 4307 - image library:"), std::string::npos) << posted;
  EXPECT_EQ(img.bitmap, nullptr);
  // Bytes of no image format are not an error of the decoder: the caller decides what they mean.
  for (const char* name : {"text.png", "empty.png"}) {
    EXPECT_EQ(Decode(dir + "/" + name, &img, &posted), kNPimageUnknown) << name;
    EXPECT_EQ(posted, "") << name;
  }
  // An image with more pixels than allowed is refused before its pixels are made.
  EXPECT_EQ(Decode(dir + "/whole.png", &img, &posted, 40 * 30 - 1), 4304);
  EXPECT_NE(posted.find("err 4304 - image too large: " + dir + "/whole.png"), std::string::npos) << posted;
  EXPECT_EQ(Decode(dir + "/whole.png", &img, &posted, 40 * 30), 0);
  npImageFree(&img);
}

TEST_F(ImageTest, WithoutAGLContextNothingIsRegistered) {
  ASSERT_TRUE(npMakeImage(dir + "/fine.png", "-size 4x4 xc:red"));
  npWriteFile(dir + "/table.csv", "a,b\n");
  npWriteFile(dir + "/model.obj", "v 0 0 0\n");
  std::string out = Log([&] { EXPECT_EQ(npLoadTexture((dir + "/fine.png").c_str(), d), 0); });
  EXPECT_NE(out.find("err 4309 - no GL context, image not uploaded: " + dir + "/fine.png"), std::string::npos) << out;
  EXPECT_NE(out.find("warn 4301 - could not load image: " + dir + "/fine.png"), std::string::npos) << out;
  EXPECT_EQ(d->media.texture_count, 0);
  // Tables and models are no images: nothing is read and nothing is said.
  for (const char* name : {"table.csv", "model.obj"}) {
    out = Log([&] { EXPECT_EQ(npLoadTexture((dir + "/" + name).c_str(), d), 0); });
    EXPECT_EQ(out, "") << name;
  }
  out = Log([&] { EXPECT_EQ(npLoadTexture((dir + "/").c_str(), d), 0); });
  EXPECT_NE(out.find("err 4302 - missing fileName: " + dir + "/"), std::string::npos) << out;
}

}  // namespace

// --shot end to end: the real program under the X server loads what the command line names, writes
// one frame to the file and ends with the exit code that says how it went. The images are read back
// and looked at: the demo fills its first view, a plain CSV of points shows at a globals window
// size after a -c command; broken tables, missing files and unwritable files write nothing.
#include <gtest/gtest.h>
#include <FreeImage.h>
#include <filesystem>
#include <string>
#include <vector>
#include "common/npimagefile.h"
#include "common/nptest.h"

namespace {

class Shot : public ::testing::Test {
 protected:
  std::string dir;
  void SetUp() override { dir = npTestTempDir(::testing::UnitTest::GetInstance()->current_test_info()->name()); }
  NPtestRun Tavu(const std::vector<std::string>& args) { return npTestRunProgram(args, TAVU_APP_DIR, "", 0, 90); }
};

TEST_F(Shot, TheDemoFillsItsFirstView) {
  std::string out = dir + "/demo.png";
  NPtestRun r = Tavu({"-d", "usr/demo/*.*", "0", "--shot", out});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("Save Shot: " + out), std::string::npos) << r.out;
  EXPECT_LT(r.out.find("Tag Sync Done!"), r.out.find("Save Shot: "));
  NPtestImage img;
  ASSERT_TRUE(npTestReadImage(out, &img));
  ASSERT_EQ(img.width, 1280);
  ASSERT_EQ(img.height, 720);
  // Glyphs and tags: pixels right of the HUD's tool panel that are neither the black background nor
  // the blue lines of the grid. They must make a fair share of the picture and spread over it.
  int lit = 0, x0 = img.width, x1 = 0, y0 = img.height, y1 = 0;
  for (int y = 0; y < img.height; y++)
    for (int x = 150; x < img.width; x++) {
      const unsigned char* p = img.At(x, y);
      bool background = p[0] + p[1] + p[2] < 60;
      bool grid = p[2] > 120 && p[0] < 70 && p[1] < 70;
      if (background || grid) continue;
      lit++;
      x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
  double share = static_cast<double>(lit) / ((img.width - 150.0) * img.height);
  EXPECT_GT(share, 0.03) << "glyph and tag pixels";
  EXPECT_GT(x1 - x0, img.width * 0.7);
  EXPECT_GT(y1 - y0, img.height * 0.5);
}

TEST_F(Shot, APointsTableAtAGlobalsWindowSizeAfterACommand) {
  std::string globals = npWriteFile(dir + "/small.csv",
                                    "np_globals_id,map_path,item_id,element,type,permisions,name,desc,value\n"
                                    "1,\"np_gl\",1,\"window_size_xy\",\"ii\",0,\"\",\"\",\"640,360\"\n");
  std::string points = "x,y,z,r,g,b\n";
  for (int i = 0; i < 200; i++)
    points += std::to_string(i % 20) + "," + std::to_string(i / 20) + "," + std::to_string(i % 7) + ",255," +
              std::to_string(i) + ",0\n";
  std::string table = npWriteFile(dir + "/points.csv", points);
  std::string out = dir + "/points.tif";
  NPtestRun r = Tavu({"-f", globals, "-f", table, "-c", "4319", "--shot", out});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_LT(r.out.find("node total: 200"), r.out.find("Background White")) << r.out;
  NPtestImage img;
  ASSERT_TRUE(npTestReadImage(out, &img));
  EXPECT_EQ(img.width, 640);
  EXPECT_EQ(img.height, 360);
  int white = 0, points_seen = 0;
  for (int y = 0; y < img.height; y++)
    for (int x = 150; x < img.width; x++) {
      const unsigned char* p = img.At(x, y);
      if (p[0] > 230 && p[1] > 230 && p[2] > 230) white++;
      if (p[0] > 120 && p[2] < 60) points_seen++;   // lit red to yellow spheres
    }
  double area = (img.width - 150.0) * img.height;
  EXPECT_GT(white / area, 0.3) << "the -c command's white background";
  EXPECT_GT(points_seen / area, 0.05) << "the points fill the view";
}

TEST_F(Shot, FailuresEndWithTheirExitCodeAndNoImage) {
  std::string broken = npWriteFile(dir + "/broken.csv", "this is,no table,that tavu knows of\nx,y,z\nu,v,w\n");
  // Numbers without coordinate columns: refused with the flags that would map them.
  std::string unmapped = npWriteFile(dir + "/unmapped.csv", "this is,no table,that tavu knows of\n1,2,3\n4,5,6\n");
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::vector<std::string> log;
  } cases[] = {
      {{"-f", broken}, 2, {"err 4977 - unknown table", "err 4337 - shot not written, loads that failed: 1"}},
      {{"-f", unmapped}, 2, {"err 6941 - no coordinate columns", "e.g. --x \"this is\" --y \"no table\"",
                             "err 4337 - shot not written, loads that failed: 1"}},
      {{"-f", dir + "/absent.csv"}, 2, {"err 5194 - file not found: " + dir + "/absent.csv"}},
      {{"-d", dir + "/absent/*.*"}, 2, {"err 5195 - folder not found: " + dir + "/absent/csv/"}},
      // Command-line mistakes: "-d --shot FILE" must not load "--shot" and wait for ever.
      {{"-d"}, 1, {"err 6100 - flag '-d' missing path"}},
      {{"-c", "abc"}, 1, {"err 6101 - not a command number: abc", "err 6103 - command line mistake"}},
  };
  int k = 0;
  for (const Case& c : cases) {
    std::string out = dir + "/fail" + std::to_string(k++) + ".jpg";
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--shot", out});
    NPtestRun r = Tavu(args);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.out;
    for (const std::string& line : c.log) EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    EXPECT_FALSE(std::filesystem::exists(out)) << out;
  }
  // An image that cannot be written; a table with one bad row still gives its picture.
  NPtestRun r = Tavu({"--shot", "/nonexistent-folder/x.png"});
  EXPECT_EQ(r.exit_code, 3) << r.out;
  EXPECT_NE(r.out.find("err 4336 - shot failed /nonexistent-folder/x.png"), std::string::npos) << r.out;
  std::string rows = npWriteFile(dir + "/rows.csv", "x,y\n1,2\nabc,3\n4,5\n");
  std::string out = dir + "/rows.jpeg";
  r = Tavu({"-f", rows, "--shot", out});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("err 4710 - point row 2: coordinate is not a number"), std::string::npos) << r.out;
  NPtestImage img;
  EXPECT_TRUE(npTestReadImage(out, &img));
}

}  // namespace

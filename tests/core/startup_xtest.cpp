// The real program: version and help output, a start under the X server that ends through the
// orderly shutdown when the window is closed or SIGTERM arrives, and the window settings of globals
// files (at start-up and from a dataset loaded later) reaching the window within the screen.
#include <gtest/gtest.h>
#include <unistd.h>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include "common/nptest.h"

namespace {

const char* kVersion = "TAVu+Xr v0.233.5\n";

TEST(Startup, VersionOptionsPrintOneLineAndExit) {
  for (const char* opt : {"-v", "--version", "-vx"}) {
    NPtestRun r = npTestRunProgram({opt}, "", "", 0, 20);
    EXPECT_EQ(r.exit_code, 0) << opt;
    EXPECT_EQ(r.out, kVersion) << opt;
  }
}

TEST(Startup, HelpPrintsTheFlagsAndPointsToTheGuide) {
  NPtestRun r = npTestRunProgram({"-h"}, "", "", 0, 20);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, std::string(kVersion) +
                       " -f  file(path) to load ex: -f tavu0001.csv\n"
                       " -d  load dataset path and filter ex: -d usr/data/*.*\n"
                       " -c  command constant, kNPcmdNew ex: -c 4245\n"
                       " -n  native mapItem: \"np_cmd,fullscreen,1\"\n"
                       " --shot FILE  when everything before has loaded, write one frame to FILE (.jpg, .png or\n"
                       "              .tif) and quit; exit code 0 written, 2 a load failed, 3 the write failed\n"
                       "\n multi-flag ex: tavu -d \"usr/tavu0001/*.*\" -c 4259\n"
                       " a plain CSV of points (x,y,z or lon,lat columns): tavu -f points.csv --shot points.png\n"
                       "\n user guide: docs/user-guide.md\n"
                       " docs: https://tavu.example.org/docs/console \n");
}

TEST(Startup, StartsUnderXAndStopsOnSigterm) {
  NPtestRun r = npTestRunProgram({}, TAVU_APP_DIR, "Help at:", SIGTERM, 60);
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(r.out.find("TAVu+Xr v0.233.5\n\nStarting...\n\nkNPnodeMax: 6064000\n\n"), 0u) << r.out;
  EXPECT_NE(r.out.find("Stereo 3D: NO\n"), std::string::npos);
  EXPECT_NE(r.out.find("freeglut: "), std::string::npos);
  EXPECT_LT(r.out.find("init Assimp"), r.out.find("Stereo 3D: NO"));
  EXPECT_NE(r.out.find("Shutting down..."), std::string::npos);
}

TEST(Startup, ClosingTheWindowEndsTheProgram) {
  NPtestRun r = npTestRunProgram({"-x"}, TAVU_APP_DIR, "Help at:", 0, 60);
  EXPECT_EQ(r.exit_code, 0) << r.out;
  // An unknown first option falls through to a normal start, so the version line comes twice.
  EXPECT_EQ(r.out.find("TAVu+Xr v0.233.5\nTAVu+Xr v0.233.5\n\nStarting..."), 0u) << r.out;
  EXPECT_NE(r.out.find("Shutting down..."), std::string::npos);
}

}  // namespace

namespace {

const char* kGlobalsHeader = "np_globals_id,map_path,item_id,element,type,permisions,name,desc,value\n";

std::string GlobalsRow(int id, const char* element, const char* type, const std::string& value) {
  return std::to_string(id) + ",\"np_gl\",1,\"" + element + "\",\"" + type + "\",0,\"\",\"\",\"" + value + "\"\n";
}

void WriteText(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

TEST(Startup, AnOversizedOffScreenWindowFromTheGlobalsFileIsBroughtOnScreen) {
  // Its own copy of the program, so that its globals file is the one under the copy's usr/ folder.
  std::string exe = npTestProgramCopy("startup.window");
  std::string app = std::filesystem::path(exe).parent_path().string();
  WriteText(app + "/usr/csv/tavuglobals.csv", std::string(kGlobalsHeader) +
                                                  GlobalsRow(4, "window_size_xy", "ii", "100000,100000") +
                                                  GlobalsRow(5, "position_xy", "ii", "-100000,-100000"));
  int x = -1, y = -1, w = 0, h = 0;
  bool found = false;
  NPtestRun r = npTestRunProgramAt(exe, {}, app, "Help at:", SIGTERM, 60,
                                   [&] { found = npTestWindowGeometry("TAVu+Xr", &x, &y, &w, &h); });
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("err 8488 - window_size > 8K"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("err 8490 - window position off the screen: -100000,-100000 moved to 0,0"), std::string::npos)
      << r.out;
  ASSERT_TRUE(found);
  EXPECT_EQ(w, 1280);
  EXPECT_EQ(h, 720);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
}

TEST(Startup, ADatasetsWindowPositionReachesTheWindow) {
  // A globals table loaded after start-up (its loading thread stores the settings; the frame loop
  // applies them): the window moves and takes the size.
  std::string exe = npTestProgramCopy("dataset.window");
  std::string app = std::filesystem::path(exe).parent_path().string();
  std::string globals = app + "/usr/set/csv/setglobals.csv";
  WriteText(globals, std::string(kGlobalsHeader) + GlobalsRow(4, "window_size_xy", "ii", "640,400") +
                         GlobalsRow(5, "position_xy", "ii", "300,200"));
  int x = -1, y = -1, w = 0, h = 0;
  NPtestRun r = npTestRunProgramAt(exe, {"-f", globals}, app, "Help at:", SIGTERM, 60, [&] {
    for (int i = 0; i < 400; i++, usleep(25000))
      if (npTestWindowGeometry("TAVu+Xr", &x, &y, &w, &h) && x == 300 && y == 200 && w == 640 && h == 400) break;
  });
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("Globals Updated!"), std::string::npos) << r.out;
  EXPECT_EQ(x, 300);
  EXPECT_EQ(y, 200);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 400);
}

}  // namespace

// The real program: version and help output, a start under the X server that ends through the
// orderly shutdown when the window is closed or SIGTERM arrives, and the window settings of globals
// files (at start-up and from a dataset loaded later) reaching the window within the screen.
#include <gtest/gtest.h>
#include <unistd.h>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <algorithm>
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

// The flags the user's guide's flag table names (each `-x ...` cell of its first column).
std::vector<std::string> GuideFlags() {
  std::ifstream in(std::string(TAVU_SOURCE_DIR) + "/docs/user-guide.md");
  std::string line;
  bool table = false;
  std::vector<std::string> flags;
  while (std::getline(in, line)) {
    if (line.rfind("## ", 0) == 0) table = line == "## Command-line flags";
    if (!table || line.rfind("| `-", 0) != 0) continue;
    std::string cell = line.substr(0, line.find(" |", 2));
    for (size_t p = cell.find('`'); p != std::string::npos; p = cell.find('`', p + 1)) {
      size_t e = cell.find('`', p + 1);
      std::string flag = cell.substr(p + 1, e - p - 1);
      flags.push_back(flag.substr(0, flag.find(' ')));
      p = e;
    }
  }
  return flags;
}

TEST(Startup, HelpListsEveryFlagOfTheGuideAndPointsToTheGuideBesideTheProgram) {
  NPtestRun r = npTestRunProgram({"-h"}, "", "", 0, 20);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out.find(kVersion), 0u) << r.out;
  std::vector<std::string> flags = GuideFlags();
  ASSERT_GE(flags.size(), 7u);  // -f -d -c --shot --full-detail -n -h -v
  for (const std::string& f : flags) {
    bool listed = r.out.find(" " + f + " ") != std::string::npos || r.out.find(" " + f + ",") != std::string::npos;
    EXPECT_TRUE(listed) << f << " missing from -h";
  }
  // Every long flag -h lists is in the guide's table too.
  for (size_t p = r.out.find("\n  --"); p != std::string::npos; p = r.out.find("\n  --", p + 1)) {
    std::string flag = r.out.substr(p + 3, r.out.find_first_of(" \n", p + 3) - p - 3);
    EXPECT_NE(std::find(flags.begin(), flags.end(), flag), flags.end()) << flag << " missing from the guide";
  }
  std::string guide = std::string(TAVU_APP_DIR) + "/docs/user-guide.md";
  EXPECT_NE(r.out.find(" user guide: " + guide + "\n"), std::string::npos) << r.out;
  EXPECT_TRUE(std::filesystem::is_regular_file(guide));
  EXPECT_EQ(r.out.find("example.org"), std::string::npos) << r.out;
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

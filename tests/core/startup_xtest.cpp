// The real program: version and help output, and a start under the X server that ends through the
// orderly shutdown when the window is closed or SIGTERM arrives.
#include <gtest/gtest.h>
#include <csignal>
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

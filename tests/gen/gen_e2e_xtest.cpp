// End to end: the real program under the X server. The issue feed started from the command line
// against the fixture issue service (its address from TAVU_ISSUE_API), the same without libcurl (the
// program reports it and goes on), a window that answers keys and closes while a page is still on its
// way, and the directory-tree scene started with Alt+5 (a real key event)
// on the program's own usr/fileviz/ folder.
#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include "common/nphttpserver.h"
#include "common/npprogram.h"
#include "common/nptest.h"

namespace {

namespace fs = std::filesystem;

// The parent folders are made first because an ofstream does not create them. The stream is a
// temporary, so the file is flushed and closed before the function returns and the program can
// read all of it.
void Write(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Each test works in two folders named after it: app holds a copy of the program and what it
// writes there, site holds what the fixture server hands out.
class GenE2E : public ::testing::Test {
 protected:
  NPtestProgram tavu;
  NPtestHttpServer server;
  std::string app, site;
  void SetUp() override {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    app = npTestTempDir((name + "-app").c_str());
    site = npTestTempDir((name + "-site").c_str());
    // copy_file fails when the target exists, so app must not already hold a file named tavu.
    fs::copy_file(TAVU_EXE, app + "/tavu");
  }
  void TearDown() override {
    // The program is stopped before the server it may still be asking. The two variables belong to
    // the test process and would otherwise carry over into the next test.
    tavu.Stop();
    server.Stop();
    unsetenv("TAVU_ISSUE_API");
    unsetenv("TAVU_CURL_LIB");
  }
};

TEST_F(GenE2E, TheIssueFeedBuildsItsTreesInTheRunningProgram) {
  ASSERT_TRUE(server.StartIssues(site));
  std::string avatar = server.Base() + "/avatars/ann.png";
  // The default repository setting of a fresh globals file.
  Write(site + "/tavu-project/tavu/page1.json",
        "[{\"number\": 3, \"title\": \"Crash on start\", \"state\": \"open\", \"created_at\": \"2020-01-01T00:00:00Z\","
        " \"closed_at\": null, \"user\": {\"login\": \"ann\", \"avatar_url\": \"" + avatar + "\"},"
        " \"assignee\": null, \"labels\": [{\"name\": \"bug\"}]},"
        " {\"number\": 2, \"title\": \"Old\", \"state\": \"closed\", \"created_at\": \"2020-01-01T00:00:00Z\","
        " \"closed_at\": \"2020-01-02T00:00:00Z\", \"user\": {\"login\": \"ann\"}, \"assignee\": null, \"labels\": []}]");
  Write(site + "/avatars/ann.png", "not really an image");
  // Must be set before StartWindow, because a child process gets its environment when it starts.
  setenv("TAVU_ISSUE_API", server.Base().c_str(), 1);
  ASSERT_FALSE(tavu.StartWindow({"-c", "1015"}, app, app + "/tavu").empty()) << tavu.Out();
  // Waiting for the closing line first lets the searches below work on the output of the whole
  // run.
  ASSERT_NE(tavu.WaitFor("GitViz Done!\n"), std::string::npos) << tavu.Out();
  std::string out = tavu.Out();
  EXPECT_NE(out.find("Fetching GitViz Issues"), std::string::npos);
  EXPECT_NE(out.find("repo issues: 2"), std::string::npos) << out;
  EXPECT_NE(out.find("getting issues... 0"), std::string::npos) << out;
  EXPECT_NE(out.find(" 2\nGitViz Done!\n"), std::string::npos) << out;
  std::ifstream saved(app + "/usr/gitviz/images/ann.png", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
  // The saved file is compared byte for byte, so the fixture avatar does not have to be a real
  // picture.
  EXPECT_EQ(bytes, "not really an image");
  // The program keeps running: the next command is still answered.
  size_t from = tavu.Size();
  npTestXdo("key --delay 60 b");
  // The search starts at the output size taken before the key press, so an earlier match cannot
  // satisfy the wait.
  EXPECT_NE(tavu.WaitFor("Background White", from, 20), std::string::npos) << tavu.Out().substr(from);
}

TEST_F(GenE2E, TheWindowAnswersAndQuitsWhileAPageIsOnItsWay) {
  ASSERT_TRUE(server.StartIssues(site));
  Write(site + "/tavu-project/tavu/page1.stall", "");
  setenv("TAVU_ISSUE_API", server.Base().c_str(), 1);
  ASSERT_FALSE(tavu.StartWindow({"-c", "1015"}, app, app + "/tavu").empty()) << tavu.Out();
  ASSERT_NE(tavu.WaitFor("repo: " + server.Base() + "/tavu-project/tavu\n"), std::string::npos) << tavu.Out();
  size_t from = tavu.Size();
  npTestXdo("key --delay 60 b");
  EXPECT_NE(tavu.WaitFor("Background White", from, 20), std::string::npos) << tavu.Out().substr(from);
  // Closing the window ends the fetch: the program exits by itself instead of being killed.
  EXPECT_EQ(tavu.Stop(), 0) << tavu.Out();
}

TEST_F(GenE2E, WithoutLibcurlTheProgramSaysSoAndRunsOn) {
  setenv("TAVU_CURL_LIB", (site + "/no-such-libcurl.so.4").c_str(), 1);
  NPtestRun run = npTestRunProgram({"-c", "1015"}, app, "err 7617 - curl_handle", 0, 60);
  EXPECT_NE(run.out.find("err 9001 - failed to load " + site + "/no-such-libcurl.so.4"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("err 7617 - curl_handle kNP_ERR_TYPE: 0"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("GitViz Done!"), std::string::npos) << run.out;
  // Signal and exit code are checked apart: a crash shows in the first, an orderly exit with an
  // error in the second.
  EXPECT_EQ(run.signal, 0) << run.out;
  EXPECT_EQ(run.exit_code, 0) << run.out;
}

TEST_F(GenE2E, AltAndTheFileVizKeyWalkTheProgramsFolder) {
  Write(app + "/usr/fileviz/code/main.c", "int main() { return 0; }\n");
  Write(app + "/usr/fileviz/code/util.h", "");
  Write(app + "/usr/fileviz/notes.txt", "notes");
  ASSERT_FALSE(tavu.StartWindow({}, app, app + "/tavu").empty()) << tavu.Out();
  size_t from = tavu.Size();
  npTestXdo("key --delay 60 alt+5");
  // The four nodes are the folder code, main.c and util.h inside it, and notes.txt; the walked
  // folder itself is not counted. The newline in the pattern keeps a count such as 40 from
  // matching.
  ASSERT_NE(tavu.WaitFor("nodes:: 4\n", from, 20), std::string::npos) << tavu.Out().substr(from);
  std::string out = tavu.Out().substr(from);
  EXPECT_NE(out.find("FileViz...\n"), std::string::npos) << out;
  EXPECT_NE(out.find(app + "/usr/fileviz/\n"), std::string::npos) << out;
}

}  // namespace

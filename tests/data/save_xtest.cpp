// The real program in a program folder of its own (a copy of the executable in a scratch folder):
// a first start writes the default globals file; the save-scene command (the K key's command, here
// given with -c) writes a dataset folder with its thumbnail and launchers; started from that folder
// with the launcher's flags it loads the dataset back. A save given after a table of points keeps
// the view framed on it.
#include <gtest/gtest.h>
#include <FreeImage.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include "common/nptest.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Runs exe in dir with args until its output holds stop (then SIGTERM), at most timeout_s seconds.
// When the output first holds `when`, action runs once (with the program still running).
std::string RunProgram(const std::string& exe, const std::string& dir, std::vector<std::string> args, const std::string& stop,
                const std::string& when = "", const std::function<void()>& action = nullptr, double timeout_s = 60) {
  std::string log = dir + "/run.log";
  std::vector<char*> argv{const_cast<char*>(exe.c_str())};
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&fa, STDOUT_FILENO, STDERR_FILENO);
  posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
  pid_t pid = 0;
  if (posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv.data(), environ) != 0) return "spawn failed";
  posix_spawn_file_actions_destroy(&fa);
  auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
  int status = 0;
  bool stopped = false;
  bool acted = !action;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (!acted && npReadFile(log).find(when) != std::string::npos) {
      acted = true;
      action();
    }
    if (!stopped && (npReadFile(log).find(stop) != std::string::npos || std::chrono::steady_clock::now() > until)) {
      kill(pid, SIGTERM);
      stopped = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return npReadFile(log);
}

TEST(SaveProgram, FirstStartSaveSceneAndLauncherRoundTrip) {
  std::string app = npTestTempDir("save-program");
  std::string exe = app + "/tavu";
  fs::copy_file(TAVU_EXE, exe);
  fs::permissions(exe, fs::perms::owner_all);

  // First start: no globals file anywhere.
  std::string out = RunProgram(exe, app, {}, "Help at:");
  std::string globals = app + "/usr/global/csv/tavuglobals.csv";
  EXPECT_NE(out.find("Save: " + globals), std::string::npos) << out;
  EXPECT_NE(out.find("Bytes Written: "), std::string::npos) << out;
  EXPECT_EQ(npReadFile(globals).find("np_globals_id,map_path,item_id,element,type,permisions,name,desc,value\n"), 0u);

  // The K key saves the scene; the next frame takes the thumbnail.
  out = RunProgram(exe, app, {"-c", "4253"}, "Save Snapshot: ", "new glyph", [] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    int r = system("xdotool search --name '^TAVu' key --window %1 K >/dev/null 2>&1");
    (void)r;
  });
  EXPECT_NE(out.find("Load: " + globals), std::string::npos) << out;
  std::string folder;
  for (auto& e : fs::directory_iterator(app + "/usr"))
    if (e.path().filename().string().rfind("tavu", 0) == 0) folder = e.path().string();
  ASSERT_FALSE(folder.empty()) << out;
  std::string name = fs::path(folder).filename().string();
  EXPECT_EQ(name.size(), 16u);
  for (std::string f : {"/csv/" + name + "globals.csv", "/csv/" + name + "node.csv", "/csv/" + name + "tag.csv",
                        "/" + name + ".bat", "/" + name + ".sh"})
    EXPECT_TRUE(fs::exists(folder + f)) << f;
  EXPECT_EQ(fs::file_size(folder + "/" + name + ".bat"), 41u);
  FIBITMAP* thumb = FreeImage_Load(FIF_TIFF, (folder + "/" + name + ".tiff").c_str(), 0);
  ASSERT_NE(thumb, nullptr) << out;
  EXPECT_EQ(FreeImage_GetWidth(thumb), 480u);
  EXPECT_EQ(FreeImage_GetHeight(thumb), 270u);
  // No HUD: the corner where the HUD draws its tool list (grey, red and green boxes) shows only the
  // black background and the blue grid lines.
  int lit = 0;
  if (FreeImage_GetBPP(thumb) == 32 && FreeImage_GetHeight(thumb) == 270u)
    for (unsigned y = 270 - 120; y < 270; y++) {
      const BYTE* row = FreeImage_GetScanLine(thumb, static_cast<int>(y));  // bottom-up
      for (int x = 0; x < 60; x++)
        lit += row[x * 4 + FI_RGBA_RED] > 60 || row[x * 4 + FI_RGBA_GREEN] > 60;
    }
  EXPECT_EQ(FreeImage_GetBPP(thumb), 32u);
  EXPECT_LT(lit, 30) << "HUD pixels in the thumbnail";
  FreeImage_Unload(thumb);

  // The launcher's command: from the dataset folder, the program two folders up with "-d *.* 0".
  out = RunProgram(fs::path(folder + "/../../tavu").lexically_normal().string(), folder, {"-d", "*.*", "0"},
            "node total: ");  // the saved tag table holds no tags, so no tag sync follows
  EXPECT_EQ(out.find("err 5188"), std::string::npos) << out;
  EXPECT_NE(out.find("Load dataset: " + folder + "/csv/"), std::string::npos) << out;
  EXPECT_NE(out.find("node total: "), std::string::npos) << out;
  EXPECT_NE(out.find("Shutting down..."), std::string::npos) << out;
}

// The cells of the first row of a CSV table whose column `key` holds `value`, by column name.
std::map<std::string, std::string> RowWhere(const std::string& table, const std::string& key, const std::string& value) {
  std::istringstream in(table);
  std::string line;
  std::vector<std::string> names;
  auto cells = [](const std::string& l) {
    std::vector<std::string> out;
    std::stringstream ss(l);
    std::string c;
    while (std::getline(ss, c, ',')) out.push_back(c);
    return out;
  };
  if (std::getline(in, line)) names = cells(line);
  while (std::getline(in, line)) {
    std::vector<std::string> c = cells(line);
    std::map<std::string, std::string> row;
    for (size_t i = 0; i < names.size() && i < c.size(); i++) row[names[i]] = c[i];
    if (row[key] == value) return row;
  }
  return {};
}

TEST(SaveProgram, AStartUpSaveAfterATableOfPointsKeepsTheFramedView) {
  std::string app = npTestTempDir("save-framed");
  std::string exe = app + "/tavu";
  fs::copy_file(TAVU_EXE, exe, fs::copy_options::overwrite_existing);
  fs::permissions(exe, fs::perms::owner_all);
  std::string points = "x,y,speed\n";
  for (int i = 0; i < 200; i++)
    points += std::to_string(100 + i % 20) + "," + std::to_string(40 + i / 20) + "," + std::to_string(i) + "\n";
  npWriteFile(app + "/points.csv", points);
  std::string out = RunProgram(exe, app, {"-f", "points.csv", "-c", "1003", "--shot", "shot.png"}, "Save Shot: ");
  // "View all: X, Y, Z  distance: D" names the framed data's centre and the camera's distance to it.
  size_t at = out.find("View all: ");
  ASSERT_NE(at, std::string::npos) << out;
  double cx = 0, cy = 0, cz = 0, distance = 0;
  ASSERT_EQ(sscanf(out.c_str() + at, "View all: %lf, %lf, %lf  distance: %lf", &cx, &cy, &cz, &distance), 4) << out;
  std::string folder;
  for (auto& e : fs::directory_iterator(app + "/usr"))
    if (e.path().filename().string().rfind("tavu", 0) == 0) folder = e.path().string();
  ASSERT_FALSE(folder.empty()) << out;
  std::string name = fs::path(folder).filename().string();
  auto cam = RowWhere(npReadFile(folder + "/csv/" + name + "node.csv"), "type", "1");   // the main camera
  ASSERT_FALSE(cam.empty()) << out;
  // Saved where the framing put it: above the data (flat, so straight down) at the framed distance,
  // not at the start-up camera's place 316 units up.
  EXPECT_NEAR(std::stod(cam["proximity_x"]), distance, distance * 0.01) << out;
  EXPECT_NEAR(std::stod(cam["translate_z"]), cz + distance, distance * 0.01) << out;
  EXPECT_NEAR(std::stod(cam["translate_y"]), cy, 1.0) << out;

  // Reopened and saved again at once, the dataset keeps that view: the camera does not drift
  // towards the current glyph before the saved view is held.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));   // the next save's folder is named by the second
  out = RunProgram(exe, app, {"-d", folder + "/*.*", "-c", "1003", "--shot", "shot2.png"}, "Save Shot: ");
  std::string again;
  for (auto& e : fs::directory_iterator(app + "/usr"))
    if (e.path().filename().string().rfind("tavu", 0) == 0 && e.path().string() != folder) again = e.path().string();
  ASSERT_FALSE(again.empty()) << out;
  std::string againName = fs::path(again).filename().string();
  auto cam2 = RowWhere(npReadFile(again + "/csv/" + againName + "node.csv"), "type", "1");
  ASSERT_FALSE(cam2.empty()) << out;
  for (const char* k : {"translate_x", "translate_y", "translate_z", "proximity_x"})
    EXPECT_NEAR(std::stod(cam2[k]), std::stod(cam[k]), distance * 0.005) << k << "\n" << out;
}

}  // namespace

// End to end: the real program under the X server, its console driven by real key events (xdotool).
// Typed commands create and select nodes, which the program's own save then shows; with the Tag tool
// a typed title replaces a glyph's tag, which the program's screenshot then shows.
#include <gtest/gtest.h>
#include <FreeImage.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include "common/npprogram.h"
#include "common/nptest.h"

namespace {

namespace fs = std::filesystem;

class ConsoleE2E : public ::testing::Test {
 protected:
  NPtestProgram tavu;
  std::string app;  // the program's own folder: a scratch copy, so that saves land in it

  // Starts a copy of the program in a scratch folder with a scene of balls, once the load is in.
  void Launch(const std::vector<NPtestBall>& balls) {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    app = npTestTempDir((name + "-app").c_str());
    fs::copy_file(TAVU_EXE, app + "/tavu");
    std::string scene = npTestBallScene(name, balls);
    ASSERT_FALSE(tavu.StartWindow({"-f", scene}, app, app + "/tavu").empty()) << tavu.Out();
    ASSERT_NE(tavu.WaitFor("command line flag: -f"), std::string::npos) << tavu.Out();
    ASSERT_NE(tavu.WaitFor("node total: "), std::string::npos) << tavu.Out();
  }
  // Sends key names (xdotool key) and waits for text to be posted after them.
  void Key(const std::string& keys, const std::string& text) {
    size_t from = tavu.Size();
    npTestXdo("key --delay 60 " + keys);
    ASSERT_NE(tavu.WaitFor(text, from, 20), std::string::npos) << "after " << keys << ":\n" << tavu.Out().substr(from);
  }
  // Types text into the console and presses Enter; waits for its echo and then for text.
  void Line(const std::string& line, const std::string& text) {
    size_t from = tavu.Size();
    npTestXdo("type --delay 60 '" + line + "'");
    npTestXdo("key Return");
    ASSERT_NE(tavu.WaitFor(">" + line + "\n", from, 20), std::string::npos) << tavu.Out().substr(from);
    ASSERT_NE(tavu.WaitFor(text, from, 20), std::string::npos) << tavu.Out().substr(from);
  }
  void TearDown() override { tavu.Stop(); }
};

// The rows of a saved node table: id, type and selected (its first, second and fourth columns).
struct Row {
  int id, type, selected;
};
std::vector<Row> NodeRows(const std::string& text) {
  std::vector<Row> rows;
  std::stringstream in(text);
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    Row r{};
    if (sscanf(line.c_str(), "%d,%d,%*d,%d", &r.id, &r.type, &r.selected) == 3) rows.push_back(r);
  }
  return rows;
}

TEST_F(ConsoleE2E, TypedCommandsCreateAndSelectWhatTheSaveThenShows) {
  Launch({{0, 0}, {30, 0}, {60, 0}});
  // The three balls take the ids after the default scene's 1..38.
  Key("Return", "COMMAND CONSOLE");
  Line("new glyph", "new glyph level: 1 id: 42");
  Line("sel 39:41", ">");
  Key("Escape", "Keyboard: Game Mode");
  // Game mode again: the colour key is a command, and it fans out over the three selected glyphs.
  size_t from = tavu.Size();
  Key("equal", "palette_id:");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::string out = tavu.Out().substr(from);
  int colour_lines = 0;
  for (size_t p = out.find("palette_id:"); p != std::string::npos; p = out.find("palette_id:", p + 1)) colour_lines++;
  EXPECT_EQ(colour_lines, 3) << out;
  // The save writes the scene with the new glyph and its child, and the selection.
  Key("k", "Save Snapshot: ");
  std::string folder;
  for (auto& e : fs::directory_iterator(app + "/usr"))
    if (e.is_directory() && e.path().filename().string().rfind("tavu", 0) == 0) folder = e.path().string();
  ASSERT_FALSE(folder.empty()) << tavu.Out();
  std::string name = fs::path(folder).filename().string();
  std::vector<Row> rows = NodeRows(npReadFile(folder + "/csv/" + name + "node.csv"));
  std::vector<int> glyphs, selected;
  for (const Row& r : rows) {
    if (r.type != 5) continue;
    glyphs.push_back(r.id);
    if (r.selected) selected.push_back(r.id);
  }
  EXPECT_EQ(glyphs, (std::vector<int>{39, 40, 41, 42, 43})) << npReadFile(folder + "/csv/" + name + "node.csv");
  EXPECT_EQ(selected, (std::vector<int>{39, 40, 41}));
}

// Grey pixels (text: red and green lit alike, unlike the blue grid, the teal sphere and its red
// wire frame) of an image file in the band right of the window centre, where the tag of the glyph at
// the centre runs.
int TagPixels(const std::string& path) {
  FIBITMAP* img = FreeImage_Load(FreeImage_GetFileType(path.c_str(), 0), path.c_str(), 0);
  if (!img) return -1;
  int n = 0, w = static_cast<int>(FreeImage_GetWidth(img)), h = static_cast<int>(FreeImage_GetHeight(img));
  int step = static_cast<int>(FreeImage_GetBPP(img)) / 8;
  for (int y = h / 2 - 40; y < h / 2 + 40; y++) {
    const BYTE* row = FreeImage_GetScanLine(img, y);
    for (int x = w / 2 + 40; x < w; x++) {
      const BYTE* p = row + x * step;
      int r = p[FI_RGBA_RED], g = p[FI_RGBA_GREEN];
      n += r > 50 && g > 50 && std::abs(r - g) < 40;
    }
  }
  FreeImage_Unload(img);
  return n;
}

TEST_F(ConsoleE2E, TagToolTitleTypedInTheConsoleShowsInAScreenshot) {
  Launch({{0, 0}});
  Key("t", "tool: Tag Style");
  Key("F4", "Save Screenshot: ");
  // Screenshots are named by the second: keep this one before the next can replace it.
  std::string before = app + "/before.jpg";
  fs::copy_file(tavu.LineAfter("Save Screenshot: "), before);
  Key("Return", "TEXT TAG EDIT");
  npTestXdo("type --delay 60 'MMMMMMMMMMMMMMMMMMMMMMMM'");  // the loaded title is selected: typing replaces it
  Key("Return", "mode: Tag Style");
  size_t from = tavu.Size();
  Key("F4", "Save Screenshot: ");
  std::string after = tavu.LineAfter("Save Screenshot: ", from);
  int a = TagPixels(before), b = TagPixels(after);
  fprintf(stderr, "tag pixels before %d after %d\n", a, b);
  EXPECT_GE(a, 0) << before;
  EXPECT_GT(b, a + 60) << after;  // the title runs far right of the glyph now
}

// A plain table's colour changed by typed console words: the log names the column, and the program's
// own save keeps the new mapping beside the table's every column.
TEST_F(ConsoleE2E, TypedMapWordsRecolourTheTableAndTheSaveKeepsThem) {
  std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  app = npTestTempDir((name + "-app").c_str());
  fs::copy_file(TAVU_EXE, app + "/tavu");
  std::string table = "station,lon,lat,speed,direction\n";
  for (int i = 0; i < 30; i++)
    table += "S" + std::to_string(i) + "," + std::to_string(i % 6) + "," + std::to_string(i / 6) + "," +
             std::to_string(i * 0.5) + "," + std::to_string((i * 37) % 360) + "\n";
  std::string file = npWriteFile(app + "/stations.csv", table);
  ASSERT_FALSE(tavu.StartWindow({"-f", file}, app, app + "/tavu").empty()) << tavu.Out();
  ASSERT_NE(tavu.WaitFor("color: speed (linear, sequential, 0 to 14.5)"), std::string::npos) << tavu.Out();
  Key("Return", "COMMAND CONSOLE");
  Line("map color direction", "color: direction (linear, sequential, 0 to 353)");
  Line("map colour windspeed", "err 6920 - no column \"windspeed\" in stations.csv; columns: station, lon, lat, speed, direction");
  Line("legend off", "legend off");
  Key("Escape", "Keyboard: Game Mode");
  Key("k", "Save Snapshot: ");
  std::string folder;
  for (auto& e : fs::directory_iterator(app + "/usr"))
    if (e.is_directory() && e.path().filename().string().rfind("tavu", 0) == 0) folder = e.path().string();
  ASSERT_FALSE(folder.empty()) << tavu.Out();
  std::string kept = npReadFile(folder + "/csv/tavutable0001.csv");
  EXPECT_NE(kept.find(",color,direction,0,0,0,0,0,353,"), std::string::npos) << kept;
  EXPECT_NE(kept.find("np_table_row,station,lon,lat,speed,direction\n1,S0,0,0,0.000000,0\n"), std::string::npos) << kept;
}

}  // namespace

namespace {

// Light pixels (console text) in the left part of the window above the newest console lines, read
// from the program's window (moved to the screen's corner so it can be read whole).
int ConsoleBoxPixels(const std::string& win) {
  std::vector<unsigned char> f;
  for (int i = 0; i < 50 && f.empty(); i++) {
    npTestXdo("windowmove " + win + " 0 0");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    f = npTestGrabWindow(win, 1280, 720);
  }
  if (f.empty()) return -1;
  int n = 0;
  for (int y = 100; y < 560; y++)
    for (int x = 160; x < 600; x++) {
      const unsigned char* p = &f[(static_cast<size_t>(y) * 1280 + x) * 3];
      if (p[0] > 150 && p[1] > 150 && p[2] > 150) n++;
    }
  return n;
}

TEST_F(ConsoleE2E, EscapeClearsTheHelpBoxAndQuitClosesTheProgram) {
  Launch({{150, 0}});  // the one glyph far right, away from the console's text
  std::string win = npTestXdo("search --sync --onlyvisible --name TAVu");
  win = win.substr(0, win.find('\n'));
  ASSERT_FALSE(win.empty());
  Key("Return", "COMMAND CONSOLE");
  Line("help", "| quit ");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  int shown = ConsoleBoxPixels(win);
  Key("Escape", "Keyboard: Game Mode");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  int after = ConsoleBoxPixels(win);
  EXPECT_GT(shown, 2000) << "the help box over the data";
  EXPECT_GE(after, 0);
  EXPECT_LT(after, shown / 20) << "the help box is gone after Escape";
  // quit in the command console ends the program as closing its window does.
  Key("Return", "COMMAND CONSOLE");
  Line("quit", "Shutting down...");
  EXPECT_EQ(tavu.Stop(), 0) << tavu.Out();
}

}  // namespace

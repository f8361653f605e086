// Two real programs sharing one scene through the server: both connect at start-up and load the
// same database (settings of their globals files, the password from TAVU_DB_PASSWORD); the first
// changes a node's colour (the = key) and pushes the scene (Shift+;), the second asks for a load
// update (;) and shows the change. Each then saves its scene as a dataset (K) to be compared.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <signal.h>
#include "common/npprogram.h"
#include "db/db_fixture.h"
#include "types/nptypes.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> Windows() {
  std::vector<std::string> ids;
  std::stringstream s(npTestXdo("search --onlyvisible --name '^TAVu'"));
  std::string id;
  while (s >> id) ids.push_back(id);
  return ids;
}

// A program folder of its own: a copy of the program and a globals file that connects at start-up
// and loads the database (none when empty).
std::string ProgramFolder(const std::string& name, const std::string& database) {
  std::string dir = npTestTempDir(name.c_str());
  fs::copy_file(TAVU_EXE, dir + "/tavu");
  fs::permissions(dir + "/tavu", fs::perms::owner_all);
  fs::create_directories(dir + "/usr/csv");
  std::ofstream g(dir + "/usr/csv/tavuglobals.csv", std::ios::binary);
  g << "np_globals_id,map_path,item_id,element,type,permisions,name,desc,value\n"
    << "1,\"np_db\",1,\"host_ip\",\"s\",0,\"\",\"\",\"127.0.0.1:" << npEnv("TAVU_DB_PORT") << "\"\n"
    << "2,\"np_db\",1,\"user\",\"s\",0,\"\",\"\",\"" << npEnv("TAVU_DB_USER") << "\"\n"
    << "3,\"np_db\",1,\"connect\",\"i\",0,\"\",\"\",\"1\"\n"
    << "4,\"np_db\",1,\"database\",\"s\",0,\"\",\"\",\"" << database << "\"\n"
    << "5,\"np_db\",1,\"timeout\",\"i\",0,\"\",\"\",\"10\"\n";
  return dir;
}

// The node row of record_id rec in the node table the program saved into its folder.
std::vector<std::string> SavedRow(const std::string& dir, const std::string& rec) {
  for (auto& e : fs::recursive_directory_iterator(dir + "/usr")) {
    std::string p = e.path().string();
    if (p.size() < 8 || p.compare(p.size() - 8, 8, "node.csv")) continue;
    for (const std::vector<std::string>& cols : npRows(npReadFile(p)))
      if (cols.size() == static_cast<size_t>(kNPnodeColumnCount) && cols[92] == rec) return cols;
  }
  return {};
}

class DbPrograms : public DbTest {};

TEST_F(DbPrograms, APushFromOneProgramShowsInTheOthersLoadUpdate) {
  if (npEnv("DISPLAY").empty()) GTEST_SKIP() << "no X server";
  {
    NPsceneGuard hold(d);
    for (int k = 0; k < 3; k++) {
      NPnode* g = npNodeNew(kNPnodeGlyph, d->node.grid, d);
      g->translate = {20.0f * k, 0.0f, 0.0f};
      g->scale = {5, 5, 5};
      g->record_id = 100 + k;
      g->np_color_id = 2;
      g->color = {40, 50, 60, 255};
    }
  }
  std::string name = Name("programs");
  ASSERT_NE(Save(d, name), nullptr);
  std::string loaded = "Done Loading DB: " + name;

  NPtestProgram first, second;
  std::string dir1 = ProgramFolder("dbprogram-first", name), dir2 = ProgramFolder("dbprogram-second", name);
  ASSERT_TRUE(first.Start({}, dir1, dir1 + "/tavu"));
  ASSERT_NE(first.WaitFor(loaded), std::string::npos) << first.Out();
  std::vector<std::string> before = Windows();
  ASSERT_EQ(before.size(), 1u);
  std::string w1 = before[0];
  ASSERT_TRUE(second.Start({}, dir2, dir2 + "/tavu"));
  ASSERT_NE(second.WaitFor(loaded), std::string::npos) << second.Out();
  std::string w2;
  for (int i = 0; i < 100 && w2.empty(); i++) {
    for (const std::string& w : Windows())
      if (w != w1) w2 = w;
    if (w2.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_FALSE(w2.empty());
  EXPECT_EQ(first.Out().find(npEnv("TAVU_DB_PASSWORD")), std::string::npos);

  // The first program: next colour on its current node (the first glyph), then push.
  size_t at = first.Size();
  npTestXdo("windowfocus --sync " + w1 + " key equal");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  npTestXdo("windowfocus --sync " + w1 + " key shift+semicolon");
  ASSERT_NE(first.WaitFor("Done Saving DB Update: " + name, at), std::string::npos) << first.Out().substr(at);
  // The second program: load update.
  at = second.Size();
  npTestXdo("windowfocus --sync " + w2 + " key semicolon");
  ASSERT_NE(second.WaitFor("Done Updating DB: " + name, at), std::string::npos) << second.Out().substr(at);

  for (auto* p : {&first, &second}) {
    size_t from = p->Size();
    npTestXdo("windowfocus --sync " + (p == &first ? w1 : w2) + " key K");
    // The tables are written at the key; the thumbnail waits for a frame of a window that may be covered.
    EXPECT_NE(p->WaitFor(".sh\n", from), std::string::npos) << p->Out().substr(from);
  }
  // Both windows have the same title: each program is asked to end by its own pid.
  for (auto* p : {&first, &second}) kill(p->pid(), SIGTERM);
  first.Stop();
  second.Stop();
  std::vector<std::string> a = SavedRow(dir1, "100"), b = SavedRow(dir2, "100");
  ASSERT_EQ(a.size(), static_cast<size_t>(kNPnodeColumnCount));
  ASSERT_EQ(b.size(), static_cast<size_t>(kNPnodeColumnCount));
  EXPECT_NE(a[54], "2") << "the colour command did not reach the first program";
  for (int c : {54, 55, 56, 57, 58}) EXPECT_EQ(a[c], b[c]) << "column " << c;
  EXPECT_EQ(sql.One("SELECT np_color_id FROM " + npQuoted(name) + ".node_tbl WHERE record_id=100"), a[54]);
}

TEST_F(DbPrograms, TheDatabaseConsoleLoadsATypedItemNumber) {
  if (npEnv("DISPLAY").empty()) GTEST_SKIP() << "no X server";
  {
    NPsceneGuard hold(d);
    for (int k = 0; k < 4; k++) npNodeNew(kNPnodeGlyph, d->node.grid, d)->record_id = 200 + k;
  }
  std::string name = Name("console_e2e");
  ASSERT_NE(Save(d, name), nullptr);
  NPtestProgram tavu;
  std::string dir = ProgramFolder("dbprogram-console", "");
  std::string win = tavu.StartWindow({}, dir, dir + "/tavu");
  ASSERT_FALSE(win.empty()) << tavu.Out();
  ASSERT_NE(tavu.WaitFor("connected to host: 127.0.0.1"), std::string::npos) << tavu.Out();
  // "/" opens the database console with the list of the server's databases.
  size_t at = tavu.Size();
  npTestXdo("windowfocus --sync " + win + " key slash");
  ASSERT_NE(tavu.WaitFor("...Enter item # or command", at), std::string::npos) << tavu.Out().substr(at);
  std::string list = tavu.Out().substr(at);
  size_t line = list.find("| " + name + " ");
  ASSERT_NE(line, std::string::npos) << list;
  size_t bar = list.rfind('|', line - 2);
  int item = atoi(list.substr(bar + 1, line - bar - 1).c_str());
  ASSERT_GT(item, 0) << list;
  if (item > 20) GTEST_SKIP() << "the database is not on the first page";
  // Typing its number and Enter loads it and closes the console.
  at = tavu.Size();
  npTestXdo("windowfocus --sync " + win + " type " + std::to_string(item));
  npTestXdo("windowfocus --sync " + win + " key Return");
  ASSERT_NE(tavu.WaitFor("Done Loading DB: " + name, at), std::string::npos) << tavu.Out().substr(at);
  EXPECT_NE(tavu.WaitFor("Exit Console - Keyboard: Game Mode", at), std::string::npos) << tavu.Out().substr(at);
  // The default node, the main camera with its three, the main grid and the four glyphs.
  EXPECT_NE(tavu.Out().find("DB loaded: 10 of 10 rows", at), std::string::npos) << tavu.Out().substr(at);
  tavu.Stop();
}

}  // namespace

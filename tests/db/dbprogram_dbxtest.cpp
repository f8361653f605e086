// Two real programs sharing one scene through the server: both connect at start-up and load the
// same database (settings of their globals files, the password from TAVU_DB_PASSWORD); the first
// changes a node's colour (the = key) and pushes the scene (Shift+;), the second asks for a load
// update (;) and shows the change. Each then saves its scene as a dataset (K) to be compared.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include "db/db_fixture.h"
#include "types/nptypes.h"

namespace {

namespace fs = std::filesystem;

std::string Xdo(const std::string& args) {
  std::string cmd = "xdotool " + args + " 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return "";
  std::string out;
  char buf[256];
  while (fgets(buf, sizeof buf, p)) out += buf;
  pclose(p);
  return out;
}

std::vector<std::string> Windows() {
  std::vector<std::string> ids;
  std::stringstream s(Xdo("search --onlyvisible --name '^TAVu'"));
  std::string id;
  while (s >> id) ids.push_back(id);
  return ids;
}

// A program folder of its own: a copy of the program and a globals file that connects at start-up
// and loads the database.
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
    std::ifstream f(p);
    std::string line;
    while (std::getline(f, line)) {
      std::vector<std::string> cols;
      std::stringstream cs(line);
      std::string c;
      while (std::getline(cs, c, ',')) cols.push_back(c);
      if (cols.size() == static_cast<size_t>(kNPnodeColumnCount) && cols[92] == rec) return cols;
    }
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
  ASSERT_TRUE(first.Start(dir1 + "/tavu", dir1, {}));
  ASSERT_NE(first.WaitFor(loaded), std::string::npos) << first.Out();
  std::vector<std::string> before = Windows();
  ASSERT_EQ(before.size(), 1u);
  std::string w1 = before[0];
  ASSERT_TRUE(second.Start(dir2 + "/tavu", dir2, {}));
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
  Xdo("windowfocus --sync " + w1 + " key equal");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Xdo("windowfocus --sync " + w1 + " key shift+semicolon");
  ASSERT_NE(first.WaitFor("Done Saving DB Update: " + name, at), std::string::npos) << first.Out().substr(at);
  // The second program: load update.
  at = second.Size();
  Xdo("windowfocus --sync " + w2 + " key semicolon");
  ASSERT_NE(second.WaitFor("Done Updating DB: " + name, at), std::string::npos) << second.Out().substr(at);

  for (auto* p : {&first, &second}) {
    size_t from = p->Size();
    Xdo("windowfocus --sync " + (p == &first ? w1 : w2) + " key K");
    // The tables are written at the key; the thumbnail waits for a frame of a window that may be covered.
    EXPECT_NE(p->WaitFor(".sh\n", from), std::string::npos) << p->Out().substr(from);
  }
  first.Stop();
  second.Stop();
  std::vector<std::string> a = SavedRow(dir1, "100"), b = SavedRow(dir2, "100");
  ASSERT_EQ(a.size(), static_cast<size_t>(kNPnodeColumnCount));
  ASSERT_EQ(b.size(), static_cast<size_t>(kNPnodeColumnCount));
  EXPECT_NE(a[54], "2") << "the colour command did not reach the first program";
  for (int c : {54, 55, 56, 57, 58}) EXPECT_EQ(a[c], b[c]) << "column " << c;
  EXPECT_EQ(sql.One("SELECT np_color_id FROM " + npQuoted(name) + ".node_tbl WHERE record_id=100"), a[54]);
}

}  // namespace

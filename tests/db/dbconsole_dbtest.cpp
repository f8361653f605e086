// The database console against the real server: opening it lists the databases, every command word
// with its replies, refusals of protected databases and bad item numbers, export, drop and loading
// by number. Lines are typed key by key through the console's line editor, and the console's own
// steps run as they do in the program, counted on the way.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include "common/nptest.h"
#include "console/npconsole.h"
#include "console/npconsolekey.h"
#include "data/npload.h"
#include "db/db_fixture.h"

namespace {

namespace fs = std::filesystem;

// Counts of the console steps the tests replace. They add up from SetUp until something resets
// them, so a test that wants the steps of one command alone has to clear them first.
struct Steps {
  int exits = 0, echoes = 0, new_lines = 0;
};
// File-level because the recorders are plain functions that receive just the console and the
// context, with no place for a test's own counter.
Steps gSteps;

void RecExit(NPconsoleData* c, NPdata* d) {
  gSteps.exits++;
  npConsoleExit(c, d);
}
void RecEcho(NPconsoleData* c, NPdata* d) {
  gSteps.echoes++;
  npConsoleEcho(c, d);
}
void RecNewLine(NPconsoleData* c, NPdata* d) {
  gSteps.new_lines++;
  npConsoleNewLine(c, d);
}

// Matches whole lines, not parts: an expected text must be the complete posted line, including
// padding and box borders.
bool Has(const std::vector<std::string>& lines, const std::string& text) {
  for (const auto& l : lines)
    if (l == text) return true;
  return false;
}
std::string Joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\n";
  return s;
}

class DbConsole : public DbTest {
 protected:
  std::string dir;
  void SetUp() override {
    DbTest::SetUp();
    if (IsSkipped()) return;
    gSteps = Steps{};
    d->console.ops = {RecExit, RecEcho, RecNewLine};
    d->start.display_ready = true;  // posted lines are queued for the console
    dir = npTestTempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    snprintf(d->file.app_path, sizeof d->file.app_path, "%s/", dir.c_str());
  }
  // Opens the console as the database command does; returns the lines it posted.
  std::vector<std::string> Open() {
    npTestPosted(d);
    npDbQuiet([&] { npdbMenuCommand(false, false, d); });
    return npTestPosted(d);
  }
  // Types line key by key into the console as it stands and presses Enter; returns the lines posted.
  std::vector<std::string> Type(const std::string& line) {
    npTestPosted(d);
    npDbQuiet([&] {
      for (char ch : line) npConsoleKey(static_cast<unsigned char>(ch), kNPconsoleKeyChar, d);
      npConsoleKey(13, kNPconsoleKeyChar, d);
    });
    return npTestPosted(d);
  }
  // After a handled line the next key starts a fresh input, whatever the line did.
  void ExpectFreshInput(const std::string& after) {
    if (d->console.mode != kNPconsoleDatabase) return;
    npConsoleKey('z', kNPconsoleKeyChar, d);
    EXPECT_STREQ(d->console.input, "z") << "after " << after;
    npConsoleKey(8, kNPconsoleKeyChar, d);
  }
  // Pages down as the Down key does until the page that shows item n; returns the lines of that page.
  std::vector<std::string> PageTo(int n) {
    std::vector<std::string> out;
    npTestPosted(d);
    for (int p = 0; p < (n - 1) / kNPdbMenuPage; p++) {
      npDbQuiet([&] { npConsoleKey(kNPconsoleKeyDown, kNPconsoleKeyEdit, d); });
      out = npTestPosted(d);
    }
    return out;
  }
  // The menu item number of a database, or 0.
  int Item(const std::string& name) {
    NPconsoleMenu* m = d->console.menu;
    for (int i = 1; i <= m->count; i++)
      if (d->db.dbList[i] && name == d->db.dbList[i]->name) return i;
    return 0;
  }
};

TEST_F(DbConsole, OpeningListsTheDatabasesInTheBox) {
  // More databases than one page shows, so that the item may be listed on a later page.
  for (int i = 0; i < kNPdbMenuPage; i++) ASSERT_TRUE(sql.Exec("CREATE DATABASE " + npQuoted(Name("page" + std::to_string(i)))));
  std::string name = Name("zlisted");  // listed by name, after the others
  ASSERT_TRUE(sql.Exec("CREATE DATABASE " + npQuoted(name)));
  std::vector<std::string> out = Open();
  EXPECT_EQ(d->console.mode, 5);
  EXPECT_EQ(d->console.page, 0);
  EXPECT_EQ(d->console.menu_fn, &npdbLoadMenuItem);
  // The list is rebuilt first, then the box follows.
  ASSERT_GT(out.size(), 20u);
  EXPECT_EQ(out[0], "Updated DB Menu List!");
  EXPECT_EQ(out[1], "'Esc' to exit console");
  EXPECT_EQ(out[3], "|                         Database Command Console                            |");
  EXPECT_TRUE(Has(out, "|   # | Database                         | Location               |   Nodes   |")) << Joined(out);
  EXPECT_EQ(out.back(), ">");
  int n = Item(name);
  ASSERT_GT(n, 0);
  char line[256];
  std::string address = d->db.hosts[1]->address;
  snprintf(line, sizeof line, "|%4d.| %-33s| %-23s|%10d |", n, name.c_str(), address.c_str(), 0);
  int count = d->console.menu->count;
  EXPECT_GT(n, kNPdbMenuPage);
  // On a server with more databases than one page holds, the item is on a later page.
  if (n > kNPdbMenuPage) {
    out = PageTo(n);
    EXPECT_EQ(d->console.page, (n - 1) / kNPdbMenuPage);
  }
  EXPECT_TRUE(Has(out, line)) << Joined(out);
  int first = d->console.page * kNPdbMenuPage + 1;
  int last = std::min(first + kNPdbMenuPage - 1, count);
  snprintf(line, sizeof line, "| items %3d to %-3d (of %-3d) | %-47s |", first, last, count,
           "No Active DB - load, save or use to make ACTIVE");
  EXPECT_TRUE(Has(out, line)) << Joined(out);
  EXPECT_EQ(d->console.selected, 1);
  EXPECT_EQ(d->console.visible, 1);
}

TEST_F(DbConsole, RefusalsAndUnknownWordsKeepTheConsoleOpen) {
  Open();
  int count = d->console.menu->count;
  std::string range = "unknown command or item # (range 1 to " + std::to_string(count) + ")";
  struct Case {
    std::string input;
    std::vector<std::string> replies;
    int echoes, new_lines;
  } cases[] = {
      {"frobnicate", {range}, 1, 0},
      {"csv 0", {range}, 0, 1},
      {"csv " + std::to_string(count + 1), {range}, 0, 1},
      {"csv mysql", {"Command Blocked : Protected DB"}, 0, 1},
      {"CSV information_schema", {"Command Blocked : Protected DB"}, 0, 1},
      {"gitviz", {}, 0, 1},
      {"DROP mysql", {"DROP mysql COMMAND BLOCKED - protected server DB"}, 1, 0},
      {"Drop performance_schema", {"DROP performance_schema COMMAND BLOCKED - protected server DB"}, 1, 0},
      {"drop MySQL", {"Database Not Found: MySQL", "cannot drop, no dbName"}, 1, 0},
      {"drop 4x", {"unknown menu item # or database name", "cannot drop, no dbName"}, 1, 0},
      {"drop 0", {"item# 0 not in range: 1 - " + std::to_string(count), "cannot drop, no dbName"}, 1, 0},
      {"use nosuchdb", {"database item name not found"}, 1, 0},
      {std::to_string(count + 1), {range}, 1, 0},
      // The server's own schemas are neither dropped nor saved into (a save would make one active).
      {"drop sys", {"DROP sys COMMAND BLOCKED - protected server DB"}, 1, 0},
      {"save mysql", {"SAVE mysql COMMAND BLOCKED - protected server DB"}, 0, 1},
      {"save sys", {"SAVE sys COMMAND BLOCKED - protected server DB"}, 0, 1},
      {"save information_schema", {"SAVE information_schema COMMAND BLOCKED - protected server DB"}, 0, 1},
  };
  for (const Case& c : cases) {
    gSteps = Steps{};
    std::vector<std::string> out = Type(c.input);
    for (const std::string& r : c.replies) EXPECT_TRUE(Has(out, r)) << c.input << "\n" << Joined(out);
    EXPECT_EQ(gSteps.echoes, c.echoes) << c.input;
    EXPECT_EQ(gSteps.new_lines, c.new_lines) << c.input;
    EXPECT_EQ(d->console.mode, 5) << c.input;
    ExpectFreshInput(c.input);
  }
  // The line after a refusal runs as typed, not glued onto the refused one.
  Type("csv mysql");
  std::vector<std::string> out = Type("use nosuchdb");
  EXPECT_TRUE(Has(out, ">use nosuchdb") && Has(out, "database item name not found")) << Joined(out);
  EXPECT_TRUE(sql.HasDatabase("mysql"));
  EXPECT_TRUE(sql.HasDatabase("performance_schema"));
  EXPECT_TRUE(sql.HasDatabase("sys"));
  EXPECT_FALSE(npdbHasActive(&d->db)) << d->db.active_name;
  EXPECT_EQ(sql.One("SHOW TABLES FROM mysql LIKE 'node_tbl'"), "");
  EXPECT_EQ(sql.One("SHOW TABLES FROM sys LIKE 'node_tbl'"), "");
  Type("EXIT");
  EXPECT_EQ(gSteps.exits, 1);
  EXPECT_EQ(d->console.mode, 0);
}

TEST_F(DbConsole, SaveUseSetSelectAndPush) {
  std::vector<NPnode*> g = BuildScene(d, {"a", "b", "c"});
  std::string name = Name("console save");
  Open();
  std::vector<std::string> out = Type("SAVE " + name);
  EXPECT_TRUE(Has(out, "Saving New Database " + name)) << Joined(out);
  EXPECT_TRUE(Has(out, "Done Saving!")) << Joined(out);
  EXPECT_TRUE(sql.HasDatabase(name));
  EXPECT_EQ(std::string(d->db.active_name), name);
  std::string q = npQuoted(name);

  // The text after "set" becomes the SET clause with its condition. BuildScene numbers its glyphs
  // from record 100, so 101 is g[1] and 102 is g[2].
  out = Type("set hide=1 WHERE record_id=101");
  EXPECT_TRUE(Has(out, "UPDATE node_tbl") && Has(out, "SET hide=1 WHERE record_id=101")) << Joined(out);
  EXPECT_EQ(sql.One("SELECT hide FROM " + q + ".node_tbl WHERE record_id=101"), "1");
  out = Type("Select record_id=102");
  EXPECT_TRUE(Has(out, "SET selected=1") && Has(out, "WHERE record_id=102")) << Joined(out);
  // Counted since SetUp, not for the last command alone.
  EXPECT_EQ(gSteps.new_lines, 3);
  // Both commands asked for a load update: the scene follows at the next frame.
  EXPECT_TRUE(d->db.update_pending);
  FrameUpdate(d);
  EXPECT_TRUE(g[1]->hide);
  EXPECT_EQ(g[2]->selected, 1);

  // The server refuses the unknown column, and the console must report that as a numbered error.
  out = Type("set no_such_column=1");
  EXPECT_TRUE(Has(out, "err 5576 - UPDATE failed")) << Joined(out);

  // "save" alone pushes the scene into the active database.
  {
    // The inner block ends the guard before "save" is typed, so the push sees the finished scene.
    NPsceneGuard hold(d);
    npNodeNew(kNPnodeGlyph, d->node.grid, d);
  }
  Type("save");
  std::string scene = npTestSceneText(d);
  // One line of the scene text is not a node row: 12 newlines stand for 11 rows.
  int rows = static_cast<int>(std::count(scene.begin(), scene.end(), '\n')) - 1;
  EXPECT_EQ(sql.One("SELECT COUNT(*) FROM " + q + ".node_tbl"), std::to_string(rows));
  EXPECT_EQ(sql.One("SELECT COUNT(*) FROM " + q + ".node_tbl WHERE type=5"), "7");

  // use switches the active database.
  std::string other = Name("console other");
  ASSERT_TRUE(sql.Exec("CREATE DATABASE " + npQuoted(other)));
  // The database was created over the test's own connection; reopening rebuilds the list so that
  // "use" can find it.
  Open();
  out = Type("use " + other);
  EXPECT_TRUE(Has(out, "Active DB: " + other)) << Joined(out);
  EXPECT_EQ(std::string(d->db.active_name), other);
}

TEST_F(DbConsole, ExportWritesANodeTableThatLoadsBack) {
  BuildScene(d, {"x"});
  std::string name = Name("export");
  std::string empty = Name("export_empty");
  ASSERT_NE(Save(d, name), nullptr);
  ASSERT_NE(Save(d, empty), nullptr);
  ASSERT_TRUE(sql.Exec("TRUNCATE " + npQuoted(empty) + ".node_tbl"));
  ASSERT_TRUE(sql.Exec("USE " + npQuoted(name)));  // the test's connection only
  Open();
  // The second save made the emptied database active, so exporting the other one would show up
  // here if the export switched databases.
  std::string active = d->db.active_name;
  std::vector<std::string> out = Type("csv " + std::to_string(Item(name)));
  EXPECT_TRUE(Has(out, "Saving CSV file : " + name + ".csv")) << Joined(out);
  std::string path = dir + "/" + name + ".csv";
  ASSERT_TRUE(fs::exists(path)) << Joined(out);
  EXPECT_EQ(std::string(d->db.active_name), active);  // the export leaves the active database
  // The file is a node table: loaded into another scene it gives the saved one.
  NPdata* b = Other();
  npDbQuiet([&] {
    NPloadState* load = npLoadStateNew(path.c_str(), b);
    load->file = fopen(path.c_str(), "rb");
    npLoadCSVRun(load);
  });
  // SceneDiff fills this with the matching node ids of the two scenes; an empty result means no
  // difference.
  std::map<std::string, std::string> ids;
  EXPECT_EQ(SceneDiff(SceneRows(d), SceneRows(b), &ids), "");

  // A database whose node table holds no rows writes no file.
  out = Type("csv " + empty);
  EXPECT_TRUE(Has(out, "Saving CSV file " + empty + ".csv failed")) << Joined(out);
  EXPECT_FALSE(fs::exists(dir + "/" + empty + ".csv"));
  // A database name that would leave the program folder is not a file name.
  std::string sneaky = Name("../sneaky");
  ASSERT_TRUE(sql.Exec("CREATE DATABASE " + npQuoted(sneaky)));
  // Puts the new name in the list, so the failure comes from writing the file and not from an
  // unknown database.
  Open();
  out = Type("csv " + sneaky);
  EXPECT_TRUE(Has(out, "Saving CSV file " + sneaky + ".csv failed")) << Joined(out);
  EXPECT_FALSE(fs::exists(dir + "/" + sneaky + ".csv"));
}

TEST_F(DbConsole, DropByNumberRebuildsTheMenuAndTheActiveOneLeavesNone) {
  BuildScene(d, {});
  std::string name = Name("dropme");
  ASSERT_NE(Save(d, name), nullptr);
  Open();
  ASSERT_TRUE(npdbHasActive(&d->db));
  // The exact count afterwards holds only while nobody else creates or drops databases on this
  // server.
  int before = d->console.menu->count;
  std::vector<std::string> out = Type("drop " + std::to_string(Item(name)));
  EXPECT_TRUE(Has(out, "DROP " + name) && Has(out, "Database Destroyed!")) << Joined(out);
  EXPECT_TRUE(Has(out, "'Esc' to exit console")) << Joined(out);
  EXPECT_FALSE(sql.HasDatabase(name));
  EXPECT_FALSE(npdbHasActive(&d->db));
  EXPECT_EQ(d->console.menu->count, before - 1);
  EXPECT_EQ(Item(name), 0);
}

TEST_F(DbConsole, TypingANumberLoadsThatDatabaseAndClosesTheConsole) {
  std::vector<NPnode*> g = BuildScene(d, {"loaded title"});
  std::string name = Name("bynumber");
  ASSERT_NE(Save(d, name), nullptr);
  NPdata* b = Other();
  // SetUp prepared d alone, so the second context needs its own recorders and queue. Open, Type
  // and Item also work on d, which is why their steps are written out here.
  b->console.ops = {RecExit, RecEcho, RecNewLine};
  b->start.display_ready = true;
  npDbQuiet([&] { npdbMenuCommand(false, false, b); });
  int n = 0;
  for (int i = 1; i <= b->console.menu->count; i++)
    if (b->db.dbList[i] && name == b->db.dbList[i]->name) n = i;
  ASSERT_GT(n, 0);
  // Copied before the command runs, so the comparison does not depend on what loading does to the
  // menu.
  std::string line = b->console.menu->line[n];
  npTestPosted(b);
  snprintf(b->console.input, sizeof b->console.input, "%d", n);
  npDbQuiet([&] { npdbConsoleInput(&b->console, b); });
  std::vector<std::string> out = npTestPosted(b);
  EXPECT_TRUE(Has(out, "item " + line)) << Joined(out);
  EXPECT_TRUE(Has(out, "Exit Console - Keyboard: Game Mode")) << Joined(out);
  EXPECT_EQ(b->console.mode, 0);
  EXPECT_EQ(b->console.visible, 0);
  EXPECT_EQ(std::string(b->db.active_name), name);
  EXPECT_EQ(b->node.root_count, d->node.root_count);
  // Node ids can differ between the scenes, so the glyph is found by its record id, 100 for the
  // first one.
  bool titled = false;
  for (int id = 1; id <= b->node.max_id; id++)
    if (b->node.id[id] && b->node.id[id]->record_id == 100) titled = !strcmp(b->node.id[id]->tag->title, "loaded title");
  EXPECT_TRUE(titled);
}

}  // namespace

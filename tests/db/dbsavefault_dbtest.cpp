// Saves that go wrong on a real server and connections that went away: values an int column cannot
// hold, a save the server refuses half-way, a save cut off by a lost connection, the save key
// without a connection, and the database console after the server dropped the connection.
#include "db/db_fixture.h"
#include "db/npdbmysql.h"

namespace {

class DbSaveFault : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    if (IsSkipped()) return;
    d->start.display_ready = true;   // posted lines are queued for the window's console
  }
  void TearDown() override {
    sql.Exec("SET GLOBAL max_allowed_packet = 16777216");
    sql.Exec("SET GLOBAL net_buffer_length = 16384");
    DbTest::TearDown();
  }
  std::string Posted() {
    std::string all;
    for (const std::string& line : npTestPosted(d)) all += line + "\n";
    return all;
  }
  std::string PostedBy(NPdata* c) {
    std::string all;
    for (const std::string& line : npTestPosted(c)) all += line + "\n";
    return all;
  }
};

TEST_F(DbSaveFault, ValuesBeyondAnIntColumnAreStoredHeldToItsRange) {
  std::vector<NPnode*> g = BuildScene(d, {});
  // A directory-tree scene keeps file sizes in aux_b z: 3 GB and more do not fit the int(10) column.
  struct Case {
    int glyph;
    float size;
    int64_t record;
    const char* stored_size;
    const char* stored_record;
  } cases[] = {
      {0, 3.0e9f, 100, "2147483647", "100"},
      {1, -5.0e9f, 101, "-2147483648", "101"},
      {2, 2147483520.0f, 102, "2147483520", "102"},   // the largest float below the limit stays itself
  };
  for (const Case& c : cases) {
    g[c.glyph]->aux_b.z = c.size;
    g[c.glyph]->record_id = c.record;
  }
  std::string name = Name("bigfile");
  ASSERT_NE(Save(d, name), nullptr);
  std::string q = npQuoted(name);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.glyph);
    Rows rows = sql.Rows("SELECT aux_b_z, record_id FROM " + q + ".node_tbl WHERE np_node_id = " +
                         std::to_string(g[c.glyph]->id));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], c.stored_size);
    EXPECT_EQ(rows[0][1], c.stored_record);
  }
  // The same scene saves again under its name (a push) and loads in another program.
  int rc = -1;
  npDbQuiet([&] { rc = npdbPushScene(d->db.active, d); });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(Load(Other(), name), 0);
}

TEST_F(DbSaveFault, ARecordIdBeyondTheIdColumnRefusesTheSaveAndLeavesNothing) {
  // A held record id would make two nodes share it when loaded back, so the save is refused as a
  // whole instead: a new database is never made, a pushed one keeps its rows.
  std::vector<NPnode*> g = BuildScene(d, {"tagged"});
  std::string kept = Name("kept");
  ASSERT_NE(Save(d, kept), nullptr);
  std::string q = npQuoted(kept);
  std::string stored = sql.One("SELECT COUNT(*) FROM " + q + ".node_tbl");
  struct Case {
    int glyph;   // glyph 0 has a tag, glyph 3 has none
    int64_t record;
  } cases[] = {{3, 5000000000LL}, {0, 2147483648LL}, {3, -2147483649LL}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    int64_t before = g[c.glyph]->record_id;
    g[c.glyph]->record_id = c.record;
    npTestPosted(d);
    std::string name = Name("bigid");
    EXPECT_EQ(Save(d, name), nullptr);
    EXPECT_FALSE(sql.HasDatabase(name));
    EXPECT_EQ(npdbGetByName(name.c_str(), d), nullptr);
    EXPECT_STREQ(d->db.active_name, kept.c_str());
    int rc = 0;
    npDbQuiet([&] { rc = npdbPushScene(d->db.active, d); });
    EXPECT_NE(rc, 0);
    EXPECT_EQ(sql.One("SELECT COUNT(*) FROM " + q + ".node_tbl"), stored);
    EXPECT_EQ(sql.One("SELECT COUNT(*) FROM " + q + ".node_tbl WHERE record_id = 2147483647 OR record_id = -2147483648"),
              "0");
    std::string posted = Posted();
    EXPECT_NE(posted.find("err 7600 - record id beyond the id column's range, save refused: node " +
                          std::to_string(g[c.glyph]->id) + " record_id " + std::to_string(c.record)),
              std::string::npos)
        << posted;
    g[c.glyph]->record_id = before;
  }
  // With the id back in range the scene saves again.
  EXPECT_NE(Save(d, Name("bigid")), nullptr);
}

// The insert builder of the real driver, with the rows sent to a table the server does not have:
// the server refuses them, on a connection that stays alive.
char* RefusedInsert(const char*, const char* rows) {
  return npdbStrdup(std::string("INSERT INTO `no_such_table` VALUES ") + rows);
}

TEST_F(DbSaveFault, ASaveTheServerRefusesHalfWayLeavesNoDatabase) {
  std::string kept = Name("kept");
  ASSERT_TRUE(sql.Exec("CREATE DATABASE " + npQuoted(kept)));
  BuildScene(d, {"a tag"});
  npDbQuiet([&] {
    npdbRefreshDatabaseList(&d->db);
    ASSERT_EQ(npdbUse(npdbGetByName(kept.c_str(), d), d), 0);
  });
  NPdbFuncSet* real = Host(d)->funcs;
  NPdbFuncSet refusing = *real;
  refusing.insert = RefusedInsert;
  Host(d)->funcs = &refusing;
  npTestPosted(d);
  std::string name = Name("refused");
  EXPECT_EQ(Save(d, name), nullptr);
  Host(d)->funcs = real;
  EXPECT_FALSE(sql.HasDatabase(name));
  EXPECT_EQ(npdbGetByName(name.c_str(), d), nullptr);
  EXPECT_STREQ(d->db.active_name, kept.c_str());
  ASSERT_NE(d->db.active, nullptr);
  EXPECT_STREQ(d->db.active->name, kept.c_str());
  std::string posted = Posted();
  EXPECT_NE(posted.find("err 6310 - save failed, its new database was removed: " + name), std::string::npos) << posted;
  // A database that was there before the save keeps what it held, and the next save goes through.
  EXPECT_TRUE(sql.HasDatabase(kept));
  EXPECT_NE(Save(d, name), nullptr);
  EXPECT_STREQ(d->db.active_name, name.c_str());
}

TEST_F(DbSaveFault, ASaveCutOffByALostConnectionIsRemovedOnTheNextConnect) {
  // Sessions opened now take statements of at most 1 KiB: the server ends the connection at the
  // first longer one (the node table's CREATE), after the save has created its database.
  ASSERT_TRUE(sql.Exec("SET GLOBAL max_allowed_packet = 1024; SET GLOBAL net_buffer_length = 1024"));
  NPdata* c = Other();
  ASSERT_TRUE(sql.Exec("SET GLOBAL max_allowed_packet = 16777216; SET GLOBAL net_buffer_length = 16384"));
  c->start.display_ready = true;
  BuildScene(c, {"a tag"});
  npTestPosted(c);
  std::string name = Name("cut");
  EXPECT_EQ(Save(c, name), nullptr);
  EXPECT_FALSE(npdbHasActive(&c->db)) << c->db.active_name;
  EXPECT_EQ(Host(c)->conn, nullptr);
  std::string posted = PostedBy(c);
  EXPECT_NE(posted.find("err 6310 - save failed, its new database is removed when the host connects again: " + name),
            std::string::npos)
      << posted;
  // The next connect (opening the console, say) removes it; it is never listed as a database.
  npDbQuiet([&] {
    npdbConnectAll(c);
    npdbRefreshDatabaseList(&c->db);
  });
  ASSERT_NE(Host(c)->conn, nullptr);
  EXPECT_FALSE(sql.HasDatabase(name));
  EXPECT_EQ(npdbGetByName(name.c_str(), c), nullptr);
  EXPECT_NE(PostedBy(c).find("removed database of a failed save: " + name), std::string::npos);
  // The name can be saved under again.
  EXPECT_NE(Save(c, name), nullptr);
  EXPECT_TRUE(sql.HasDatabase(name));
}

TEST_F(DbSaveFault, TheSaveKeyWithoutAConnectionSaysSoWhereTheUserSees) {
  BuildScene(d, {"kept"});
  std::string name = Name("dropped");
  ASSERT_NE(Save(d, name), nullptr);
  npdbDisconnect(Host(d));   // the connection was found lost earlier
  npTestPosted(d);
  npDbQuiet([&] { npdbUpdateCommand(true, d); });
  std::string posted = Posted();
  EXPECT_NE(posted.find("err 5583 - not connected to host: " + std::string(Host(d)->address)), std::string::npos)
      << posted;
}

TEST_F(DbSaveFault, TheConsoleAfterTheServerEndedTheConnectionListsTheDatabases) {
  std::string name = Name("relisted");
  ASSERT_TRUE(sql.Exec("CREATE DATABASE " + npQuoted(name)));
  npDbQuiet([&] { npdbRefreshDatabaseList(&d->db); });
  // The server ends the session (as a restart does); the program still holds the handle.
  auto id = mysql_thread_id(static_cast<MYSQL*>(Host(d)->conn));
  ASSERT_TRUE(sql.Exec("KILL " + std::to_string(id)));
  d->start.display_ready = true;
  npTestPosted(d);
  npDbQuiet([&] { npdbMenuCommand(false, false, d); });
  EXPECT_EQ(d->console.mode, 5);
  ASSERT_NE(Host(d)->conn, nullptr);
  ASSERT_NE(d->console.menu, nullptr);
  bool listed = false;
  for (int i = 1; i <= d->console.menu->count; i++)
    if (d->db.dbList[i] && name == d->db.dbList[i]->name) listed = true;
  EXPECT_TRUE(listed) << "menu items: " << d->console.menu->count;
}

}  // namespace

// Scenes through the real server: save as a database and load it into an empty scene (every field
// of every node, every tag title), saving under an existing name, load updates (after a save, after
// a load, and between two workstations), names that try to change a statement.
#include "channel/npchannel.h"
#include "common/nptest.h"
#include "db/db_fixture.h"
#include "node/npnodeops.h"

namespace {

NPnode* Node(NPdata* c, const std::string& id) { return c->node.id[atoi(id.c_str())]; }

class DbScene : public DbTest {};

TEST_F(DbScene, SaveThenLoadIntoAnEmptySceneKeepsEveryFieldAndTitle) {
  std::vector<std::string> titles = TrickyTitles();
  BuildScene(d, titles);
  ASSERT_NE(d->chan.set, nullptr);
  d->chan.set->map.push_back({3, 1, "rotate_y"});
  d->chan.set->map.push_back({4, 0, "it's"});
  std::string name = Name("roundtrip");
  ASSERT_NE(Save(d, name), nullptr);
  EXPECT_EQ(std::string(d->db.active_name), name);
  EXPECT_EQ(sql.Rows("SELECT id, channel_id, track_id, attribute, track_table_id, record_id FROM " + npQuoted(name) +
                     ".chMap_tbl ORDER BY id"),
            (Rows{{"1", "3", "1", "rotate_y", "0", "1"}, {"2", "4", "0", "it's", "0", "2"}}));

  NPdata* b = Other();
  ASSERT_EQ(Load(b, name), 0);
  Rows ra = SceneRows(d), rb = SceneRows(b);
  std::map<std::string, std::string> ids;
  EXPECT_EQ(SceneDiff(ra, rb, &ids), "");
  // Every node with a record id carries its title over, byte for byte.
  int titled = 0;
  for (const auto& row : ra) {
    if (row.size() < 93 || row[92] == "0") continue;
    NPnode* na = Node(d, row[0]);
    NPnode* nb = Node(b, ids[row[0]]);
    ASSERT_TRUE(na && nb && na->tag && nb->tag);
    EXPECT_STREQ(nb->tag->title, na->tag->title) << "record " << row[92];
    titled++;
  }
  EXPECT_EQ(titled, static_cast<int>(titles.size()));
  // A glyph without topology gets 5 as a root, else 3 under a parent placed by 0, 3 or 5.
  for (const auto& row : ra) {
    if (row[1] != "5" || row[kTopoColumn] != "0") continue;
    NPnode* nb = Node(b, ids[row[0]]);
    EXPECT_EQ(nb->np_topo_id, nb->branch_level == 1 ? 5 : 3) << row[0];
  }
  // The loaded scene selects the first data root.
  EXPECT_EQ(b->node.current_node, b->node.root[4]);
}

TEST_F(DbScene, TitlesAreCutToTheColumnAndGeneratedTitlesStayOut) {
  std::string long_title(300, 'x');
  long_title.replace(240, 12, "éééééééééééé");  // multi-byte characters across the cut
  std::vector<NPnode*> g = BuildScene(d, {"id: 17", long_title});
  std::string name = Name("titles");
  ASSERT_NE(Save(d, name), nullptr);
  Rows tags = sql.Rows("SELECT record_id, CHAR_LENGTH(title) FROM " + npQuoted(name) + ".tag_tbl ORDER BY record_id");
  // Record 100's "id: 17" is a generated title, as are the "id: N" of the glyphs without titles.
  ASSERT_EQ(tags.size(), 1u);
  EXPECT_EQ(tags[0][0], "101");
  EXPECT_EQ(tags[0][1], std::to_string(kNPdbTagTitleMax));

  NPdata* b = Other();
  ASSERT_EQ(Load(b, name), 0);
  std::map<std::string, std::string> ids;
  ASSERT_EQ(SceneDiff(SceneRows(d), SceneRows(b), &ids), "");
  NPnode* first = Node(b, ids[std::to_string(g[0]->id)]);
  NPnode* second = Node(b, ids[std::to_string(g[1]->id)]);
  EXPECT_STREQ(first->tag->title, "record: 100");
  EXPECT_EQ(std::string(second->tag->title), long_title.substr(0, 240) + "éééééééééé");
}

TEST_F(DbScene, SavingUnderAnExistingNameReplacesNodesAndKeepsTags) {
  std::vector<NPnode*> g = BuildScene(d, {"first title"});
  std::string name = Name("existing");
  ASSERT_NE(Save(d, name), nullptr);
  std::string q = npQuoted(name);
  std::string nodes_before = sql.One("SELECT COUNT(*) FROM " + q + ".node_tbl");
  {
    NPsceneGuard hold(d);
    npNodeRemove(g[5], d);
    g[0]->translate.x = 77.5f;
    npNodeSetTagTitle(g[0], "second title", 12, d);
  }
  // A second context lists the database first, so the save finds it by name; the first one saves
  // again without listing (the server tells it the database exists).
  std::string rows_after_push;
  for (NPdata* c : {d, Other()}) {
    if (c != d) {
      std::vector<NPnode*> other = BuildScene(c, {"other"});
      npNodeNew(kNPnodeGlyph, other[0], c);
      npNodeNew(kNPnodeGlyph, other[0], c);
      npDbQuiet([&] { npdbRefreshDatabaseList(&c->db); });
    }
    ASSERT_NE(Save(c, name), nullptr);
    EXPECT_EQ(std::string(c->db.active_name), name);
    std::string rows = sql.One("SELECT COUNT(*) FROM " + q + ".node_tbl");
    EXPECT_EQ(rows, std::to_string(SceneRows(c).size()));
    EXPECT_NE(rows, rows_after_push);
    rows_after_push = rows;
    EXPECT_EQ(sql.One("SELECT title FROM " + q + ".tag_tbl WHERE record_id=100"), "first title");
    EXPECT_EQ(sql.One("SELECT COUNT(*) FROM " + q + ".tag_tbl"), "1");
  }
  EXPECT_NE(rows_after_push, nodes_before);
  EXPECT_EQ(sql.One("SHOW TABLES FROM " + q + " LIKE 'chMap_tbl'"), "chMap_tbl");
}

TEST_F(DbScene, APushWhoseRowsAreRefusedKeepsTheStoredRows) {
  std::vector<NPnode*> g = BuildScene(d, {"kept"});
  std::string name = Name("refused");
  ASSERT_NE(Save(d, name), nullptr);
  std::string q = npQuoted(name);
  std::string stored = sql.One("SELECT COUNT(*) FROM " + q + ".node_tbl");
  std::string x = sql.One("SELECT translate_x FROM " + q + ".node_tbl WHERE record_id=100");
  ASSERT_GT(atoi(stored.c_str()), 4);
  ASSERT_NE(x, "");
  // The server refuses this row (a trigger of the test's own), so the push fails...
  ASSERT_TRUE(sql.Exec("CREATE TRIGGER " + q + ".refuse BEFORE INSERT ON " + q +
                       ".node_tbl FOR EACH ROW IF NEW.translate_x = 99 THEN "
                       "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'; END IF"));
  g[1]->translate.x = 99.0f;
  int rc = 0;
  npDbQuiet([&] { rc = npdbPushScene(d->db.active, d); });
  EXPECT_NE(rc, 0);
  // ... and the node table still holds what the last good save wrote.
  EXPECT_EQ(sql.One("SELECT COUNT(*) FROM " + q + ".node_tbl"), stored);
  EXPECT_EQ(sql.One("SELECT translate_x FROM " + q + ".node_tbl WHERE record_id=100"), x);
}

TEST_F(DbScene, LoadUpdateAppliesStoredChangesToTheScene) {
  std::vector<NPnode*> g = BuildScene(d, {});
  std::string name = Name("update");
  ASSERT_NE(Save(d, name), nullptr);
  std::string q = npQuoted(name);
  // The stored rows change; the scene follows at the next frame after a request.
  ASSERT_TRUE(sql.Exec("UPDATE " + q + ".node_tbl SET translate_x=-8.25, color_r=7, np_palette_id=9 WHERE np_node_id=" +
                       std::to_string(g[3]->id)));
  int palette = g[3]->np_palette_id;
  EXPECT_EQ(npdbRequestUpdate(d), 0);
  npTestPosted(d);
  std::string out = FrameUpdate(d);
  EXPECT_FLOAT_EQ(g[3]->translate.x, -8.25f);
  EXPECT_EQ(g[3]->color.r, 7);
  EXPECT_EQ(g[3]->np_palette_id, palette);  // the palette stays
  EXPECT_NE(out.find("Done Updating DB: " + name), std::string::npos) << out;
  EXPECT_EQ(FrameUpdate(d), "");  // the request was used up

  // A scene loaded from the database follows its rows too.
  NPdata* b = Other();
  ASSERT_EQ(Load(b, name), 0);
  ASSERT_TRUE(sql.Exec("UPDATE " + q + ".node_tbl SET scale_y=3.5 WHERE np_node_id=" + std::to_string(g[3]->id)));
  EXPECT_EQ(npdbRequestUpdate(b), 0);
  FrameUpdate(b);
  std::map<std::string, std::string> ids;
  SceneDiff(SceneRows(d), SceneRows(b), &ids);
  NPnode* nb = Node(b, ids[std::to_string(g[3]->id)]);
  ASSERT_NE(nb, nullptr);
  EXPECT_FLOAT_EQ(nb->scale.y, 3.5f);
  EXPECT_FLOAT_EQ(nb->translate.x, -8.25f);
}

TEST_F(DbScene, APushFromOneWorkstationReachesTheOthersLoadUpdate) {
  std::vector<NPnode*> g = BuildScene(d, {});
  std::string name = Name("shared");
  ASSERT_NE(Save(d, name), nullptr);
  // Two workstations load the shared scene; their node ids differ from the saver's and each other's.
  NPdata* a = Other();
  {
    NPsceneGuard hold(a);
    for (int k = 0; k < 3; k++) npNodeNew(kNPnodeGlyph, a->node.grid, a);  // shifts a's ids
  }
  ASSERT_EQ(Load(a, name), 0);
  NPdata* b = Other();
  ASSERT_EQ(Load(b, name), 0);
  std::map<std::string, std::string> to_a, to_b;
  SceneDiff(SceneRows(d), SceneRows(b), &to_b);
  NPnode* in_b = Node(b, to_b[std::to_string(g[4]->id)]);
  ASSERT_NE(in_b, nullptr);
  // a edits the node it loaded and pushes the scene.
  NPnode* in_a = nullptr;
  for (int id = 1; id <= a->node.max_id && !in_a; id++)
    if (a->node.id[id] && a->node.id[id]->record_id == 104) in_a = a->node.id[id];
  ASSERT_NE(in_a, nullptr);
  ASSERT_NE(in_a->id, in_b->id);
  in_a->translate.z = 55.5f;
  in_a->np_topo_id = 4;
  int rc = -1;
  npDbQuiet([&] { rc = npdbPushScene(a->db.active, a); });
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(npdbRequestUpdate(b), 0);
  FrameUpdate(b);
  EXPECT_FLOAT_EQ(in_b->translate.z, 55.5f);
  EXPECT_EQ(in_b->np_topo_id, 4);
  // a's own load update after its push finds its nodes again.
  ASSERT_TRUE(sql.Exec("UPDATE " + npQuoted(name) + ".node_tbl SET rotate_x=12.5 WHERE record_id=104"));
  EXPECT_EQ(npdbRequestUpdate(a), 0);
  FrameUpdate(a);
  EXPECT_FLOAT_EQ(in_a->rotate.x, 12.5f);
}

TEST_F(DbScene, NamesWithQuotesAndBackticksStayNames) {
  BuildScene(d, {"t"});
  std::string victim = Name("victim");
  ASSERT_TRUE(sql.Exec("CREATE DATABASE " + npQuoted(victim)));
  for (std::string base : std::vector<std::string>{"we`ird'na\"me", "x`; DROP DATABASE " + victim + "; --", "q'); DROP DATABASE " + victim}) {
    std::string name = Name(base).substr(0, 63);
    created.back() = name;
    NPdbItem* item = Save(d, name);
    ASSERT_NE(item, nullptr) << name;
    EXPECT_TRUE(sql.HasDatabase(name)) << name;
    EXPECT_TRUE(sql.HasDatabase(victim)) << name;
    NPdata* b = Other();
    EXPECT_EQ(Load(b, name), 0) << name;
    EXPECT_GT(b->node.root_count, 4) << name;
  }
}

TEST_F(DbScene, ServerSqlTypedInTheConsoleCannotCarryASecondStatement) {
  BuildScene(d, {});
  std::string name = Name("multi");
  std::string victim = Name("victim2");
  ASSERT_TRUE(sql.Exec("CREATE DATABASE " + npQuoted(victim)));
  ASSERT_NE(Save(d, name), nullptr);
  int rc = 0;
  npDbQuiet([&] { rc = npdbUpdateNodes(("freeze=1; DROP DATABASE " + npQuoted(victim)).c_str(), d); });
  EXPECT_NE(rc, 0);
  EXPECT_TRUE(sql.HasDatabase(victim));
  EXPECT_EQ(sql.One("SELECT COUNT(*) FROM " + npQuoted(name) + ".node_tbl WHERE freeze=1"), "0");
  npDbQuiet([&] { rc = npdbSelectNodes("type=5", d); });
  EXPECT_EQ(rc, 0);
  EXPECT_NE(sql.One("SELECT COUNT(*) FROM " + npQuoted(name) + ".node_tbl WHERE selected=1"), "0");
}

}  // namespace

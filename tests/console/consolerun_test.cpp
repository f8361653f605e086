// The command console's language: each command word's effect on a small scene and its replies, the
// range reader, deleting every tree, the help box, and a line that becomes a tag title.
#include <algorithm>
#include <map>
#include <string>
#include <vector>
#include "console/console_fixture.h"
#include "channel/npchannel.h"
#include "console/npconsolerun.h"
#include "gen/npgitviz.h"
#include "interact/npcmd.h"
#include "data/npload.h"
#include "table/nptable.h"
#include "table/nptablemap.h"

namespace {

// The scene of every case, on the main grid:
//   A (level 1) - B (2)          E (level 1, a leaf)
//               - C (2) - D (3)  F (level 1, no children, branch flag set)
class ConsoleRun : public ConsoleTest {
 protected:
  std::map<char, NPnode*> node;  // the scene's nodes, looked up through id only once one may be gone
  std::map<char, int> id;
  void SetUp() override {
    ConsoleTest::SetUp();
    node['A'] = Glyph(d->node.grid);
    node['B'] = Glyph(node['A']);
    node['C'] = Glyph(node['A']);
    node['D'] = Glyph(node['C']);
    node['E'] = Glyph(d->node.grid);
    node['F'] = Glyph(d->node.grid);
    node['F']->aux_b.x = 1.0f;
    for (auto& [letter, n] : node) id[letter] = n->id;
    npSelectNode(node['E'], d);
    c->mode = kNPconsoleCommand;
    c->visible = 1;
  }
  // A fresh context and scene for the next case of a table.
  void Fresh() {
    TearDown();
    SetUp();
  }
  // text with {A}..{F} replaced by those nodes' ids and {N} by the next id to be given out.
  std::string Ids(std::string text) {
    for (auto& [letter, i] : id) {
      std::string key = std::string("{") + letter + "}";
      for (size_t p; (p = text.find(key)) != std::string::npos;) text.replace(p, key.size(), std::to_string(i));
    }
    for (size_t p; (p = text.find("{N}")) != std::string::npos;)
      text.replace(p, 3, std::to_string(d->node.max_id + 1));
    return text;
  }
  // Runs line; returns what was printed, and the posted lines after the echo without the prompt.
  std::string Run(const std::string& line, std::vector<std::string>* replies) {
    Posted();
    snprintf(c->input, sizeof c->input, "%s", line.c_str());
    c->cursor = static_cast<int>(line.size());
    std::string out = Log([&] { npConsoleRun(c, d); });
    std::vector<std::string> posted = Posted();
    EXPECT_FALSE(posted.empty());
    if (!posted.empty()) {
      EXPECT_EQ(posted.front(), ">" + line.substr(0, 253));
      EXPECT_EQ(posted.back(), ">");
      posted.erase(posted.begin());
      posted.pop_back();
    }
    *replies = posted;
    return out;
  }
  std::string Selected() {
    std::string s;
    for (auto& [letter, i] : id) {
      NPnode* n = npNodeById(i, d);
      if (n && n->selected) s += letter;
    }
    return s;
  }
  char Current() {
    for (auto& [letter, i] : id)
      if (d->node.current_node && d->node.current_node == npNodeById(i, d)) return letter;
    return d->node.current_node == d->node.grid ? 'G' : '?';
  }
};

struct RunCase {
  const char* line;                  // {A}..{F} stand for the ids of those nodes
  const char* selected_before;       // letters selected before the line runs
  char current_before;               // current node before ('E' unless said)
  std::vector<std::string> replies;  // posted after the echo, before the prompt ({N}: the next id)
  const char* selected;              // letters selected afterwards
  char current;                      // current node afterwards ('G' the main grid)
  const char* printed;               // printed (not posted) text, "" for none expected
};

TEST_F(ConsoleRun, CommandWordsTheirEffectsAndReplies) {
  const RunCase cases[] = {
      // Id ranges: glyphs in the range are selected; the last becomes current when the current one is not.
      {"sel {A}:{C}", "", 'E', {}, "ABC", 'C', ""},
      {"sel {A}-{B}", "", 'E', {}, "AB", 'B', ""},
      {"sel {B}", "E", 'E', {}, "BE", 'E', ""},
      {"sel  {B}", "", 'E', {}, "B", 'B', ""},
      {"sel {B} :{D}", "", 'E', {}, "B", 'B', ""},
      {"sel {D}:{B}", "", 'E', {}, "", 'E', ""},
      {"sel {C}:{B}", "", 'E', {"Unknown Range: sel {C}:{B}"}, "", 'E', ""},
      {"sel {B}:-1", "", 'E', {"Unknown Range: sel {B}:-1"}, "", 'E', ""},
      {"sel 4294967336", "", 'E', {"Unknown Range: sel 4294967336"}, "", 'E', ""},
      {"sel 6064000:9000000", "", 'E', {}, "", 'E', ""},
      {"sel   {B}", "", 'E', {"Unknown Select Command: sel   {B}"}, "", 'E', ""},
      {"sel next", "", 'E', {"Unknown Select Command: sel next"}, "", 'E', ""},
      // Whole-scene words and moves.
      {"sel all", "", 'E', {"Select All"}, "ABCDEF", 'E', ""},
      {"sel *", "", 'E', {"Select All"}, "ABCDEF", 'E', ""},
      {"sel none", "AB", 'E', {"Select None"}, "", 'E', ""},
      {"sel first", "", 'E', {}, "", 'A', ""},
      {"select first", "", 'E', {}, "", 'A', ""},
      {"sel last", "", 'A', {}, "", 'F', ""},
      {"sel parent", "", 'D', {}, "", 'C', ""},
      {"sel child", "", 'C', {}, "", 'D', ""},
      {"sel or x", "", 'E', {"parsing under construction: or !"}, "", 'E', ""},
      {"sel !x", "", 'E', {"parsing under construction: or !"}, "", 'E', ""},
      // Levels, branches and leaves.
      {"sel level 2:3", "", 'E', {}, "BCD", 'D', "range: 2-3\n"},
      {"sel level=3", "", 'E', {}, "D", 'D', "range: 3-3\n"},
      {"sel level", "", 'E', {"Unknown Range: sel level"}, "", 'E', ""},
      {"sel branch=1", "", 'E', {}, "A", 'A', "range: 1-1\n"},
      {"sel branch 1:2", "", 'E', {}, "AC", 'C', "range: 1-2\n"},
      {"sel branch", "", 'E', {"unknown command"}, "", 'E', ""},
      {"sel branch x", "", 'E', {"unknown command"}, "", 'E', ""},
      {"sel branch all", "", 'E', {"Select Branch ALL"}, "ACF", 'F', ""},
      {"sel branch tips", "", 'E', {"Select Branch Tips"}, "F", 'F', ""},
      {"sel branch none", "ABCDEF", 'E', {"Select Branch NONE"}, "BDE", 'E', ""},
      {"sel leaf 2:3", "", 'E', {}, "BD", 'D', "range: 2-3\n"},
      {"sel leaf all", "", 'A', {"Select Leaf ALL"}, "BDE", 'E', ""},
      {"sel leaf tips", "", 'E', {"err 3041 - unknown branchCat", "Select Leaf Tips"}, "", 'E', ""},
      {"sel leaf none", "ABCDEF", 'E', {"Select Leaf NONE"}, "ACF", 'E', ""},
      {"sel leaf x", "", 'E', {"Unknown Select Command"}, "", 'E', ""},
      // Picking a node by id leaves the selection alone. A failed pick makes the main grid current,
      // so a "del" after it cannot delete the glyph that was current before.
      {"pick {B}", "E", 'E', {}, "E", 'B', ""},
      {"pick x", "", 'E', {"Unknown: pick x"}, "", 'G', ""},
      {"pick 6064000", "", 'E', {"Nothing picked: 6064000"}, "", 'G', ""},
      {"pick 4294967337", "", 'E', {"Nothing picked: 4294967337"}, "", 'G', ""},
      {"pick 2000000", "", 'E', {"Nothing picked: 2000000"}, "", 'G', ""},
      {"pick 1", "E", 'E', {"Nothing picked: 1"}, "E", 'G', ""},
      // Deleting the current item; the rest.
      {"del", "", 'B', {"Delete id: {B}"}, "", 'C', ""},
      {"delete", "", 'F', {"Delete id: {F}"}, "", 'E', ""},
      {"new thing", "", 'E', {"Unknown Parameter: new thing"}, "", 'E', ""},
      {"csv tavu_world", "", 'E', {}, "", 'E', "\n-----CSV-----\n"},
      {"gitviz", "", 'E', {}, "", 'E', ""},
      {"set rotate_rate_z=1.7", "", 'E', {"Unknown Command: set rotate_rate_z=1.7"}, "", 'E', ""},
      {"", "", 'E', {"Unknown Command: "}, "", 'E', ""},
      {"x123456789y123456789x123456789y123456789x123456789y123456789", "", 'E',
       {"Unknown Command: x123456789y123456789x123456789y123456789x123456789"}, "", 'E', ""},
  };
  for (const RunCase& k : cases) {
    Fresh();
    std::string line = Ids(k.line);
    SCOPED_TRACE(line);
    for (const char* p = k.selected_before; *p; p++) node[*p]->selected = 1;
    npSelectNode(node[k.current_before], d);
    std::vector<std::string> want;
    for (const std::string& r : k.replies) want.push_back(Ids(r));
    std::vector<std::string> replies;
    std::string printed = Run(line, &replies);
    EXPECT_EQ(replies, want);
    EXPECT_EQ(Selected(), k.selected);
    EXPECT_EQ(Current(), k.current);
    if (k.printed[0]) {
      EXPECT_NE(printed.find(k.printed), std::string::npos) << printed;
    }
    EXPECT_EQ(std::string(c->input), "");
  }
}

TEST_F(ConsoleRun, RangesReadLikeRowNumbersAndRefuseWhatNamesNothing) {
  struct Case {
    const char* text;
    bool ok;
    int first, last;
  } cases[] = {
      {"3", true, 3, 3},          {"3:7", true, 3, 7},        {"3-7", true, 3, 7},
      {"7:3", true, 7, 3},        {"3:2", false, 3, 2},       {"3 :7", true, 3, 3},
      {"3x:7", true, 3, 3},       {" 3: 7 cc 8:25", true, 3, 7}, {"3:", true, 3, 0},
      {"1:", false, 1, 0},        {"0", true, 0, 0},          {"-3", false, 0, 0},
      {"3:-1", false, 3, 0},      {"2147483647", true, 2147483647, 2147483647},
      {"2147483648", false, 0, 0}, {"4294967336", false, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    int first = -99, last = -99;
    EXPECT_EQ(npConsoleRange(k.text, &first, &last), k.ok);
    if (k.ok || std::string(k.text) == "3:2" || std::string(k.text) == "1:") {
      EXPECT_EQ(first, k.first);
      EXPECT_EQ(last, k.last);
    }
  }
}

TEST_F(ConsoleRun, NewWantsThePickModeOfItsKindFirst) {
  struct Case {
    const char* line;
    int pick_before;
    std::vector<std::string> replies;
    int pick_after, type;  // pick mode afterwards, type of the node made current
  } cases[] = {
      {"new", 3, {"new glyph level: 1 id: {N}"}, 3, kNPnodeGlyph},
      {"new glyph", 2, {"mode: Glyph", "new glyph level: 1 id: {N}"}, 3, kNPnodeGlyph},
      {"new grid", 2, {"new grid level: 0 id: {N}"}, 2, kNPnodeGrid},
      {"new grid", 3, {"mode: Grid", "new grid level: 0 id: {N}"}, 2, kNPnodeGrid},
      {"new camera", 3, {"mode: Cam", "new camera level: 1 id: {N}"}, 1, kNPnodeCamera},
  };
  for (const Case& k : cases) {
    Fresh();
    SCOPED_TRACE(k.line);
    d->mouse.pick_mode = k.pick_before;
    if (k.pick_before == 2) npSelectNode(d->node.grid, d);
    std::vector<std::string> want;
    for (const std::string& r : k.replies) want.push_back(Ids(r));
    int live = LiveNodes();
    std::vector<std::string> replies;
    Run(k.line, &replies);
    std::vector<std::string> seen;
    for (const std::string& r : replies)
      if (r.rfind("mode: ", 0) == 0 || r.rfind("new ", 0) == 0) seen.push_back(r);
    EXPECT_EQ(seen, want);
    EXPECT_EQ(d->mouse.pick_mode, k.pick_after);
    ASSERT_NE(d->node.current_node, nullptr);
    EXPECT_EQ(d->node.current_node->type, k.type);
    EXPECT_GT(LiveNodes(), live);
  }
}

TEST_F(ConsoleRun, DelAllRemovesEveryTreeWhicheverWayItIsSpelt) {
  for (const char* line : {"del all", "delete all", "del *", "delete *"}) {
    Fresh();
    SCOPED_TRACE(line);
    node['B']->selected = 1;
    npSelectNode(node['D'], d);
    std::vector<std::string> replies;
    std::string printed = Run(line, &replies);
    EXPECT_EQ(d->node.root_count, kNPfixedRoots);
    EXPECT_EQ(d->node.current_node, d->node.grid);
    EXPECT_EQ(d->node.previous_node, d->node.grid);
    EXPECT_EQ(d->node.sel_count, 0);
    EXPECT_TRUE(replies.empty());
    EXPECT_NE(printed.find("s\n"), std::string::npos) << printed;  // the time taken
  }
  Fresh();
  // "delete" followed by something else deletes the current item only.
  std::vector<std::string> want{Ids("Delete id: {E}")};
  std::vector<std::string> replies;
  Run("deleteall", &replies);
  EXPECT_EQ(replies, want);
  EXPECT_EQ(d->node.root_count, kNPfixedRoots + 2);
}

TEST_F(ConsoleRun, ADelAfterAFailedPickDeletesNoGlyph) {
  for (std::string pick : {"pick 1", "pick 2000000", "pick x", "pick 6064000"}) {
    Fresh();
    SCOPED_TRACE(pick);
    std::vector<std::string> replies;
    Run(pick, &replies);
    Run("del", &replies);
    for (auto& [letter, i] : id) EXPECT_NE(npNodeById(i, d), nullptr) << letter;
    EXPECT_EQ(d->node.root_count, kNPfixedRoots + 3);
  }
}

TEST_F(ConsoleRun, ChannelsSaveWritesTheMapAndChannelsLoadReadsTheSet) {
  std::string dir = npTestTempDir("console-channels") + "/";
  snprintf(d->file.csv_path, sizeof d->file.csv_path, "%s", dir.c_str());
  std::vector<NPchMapEntry> rows = {{5, 1, "translate_x"}, {5, 2, "color_r"}};
  npChMapAppend(rows, d);
  std::vector<std::string> replies;
  Run("channels save", &replies);
  ASSERT_FALSE(replies.empty());
  EXPECT_EQ(replies.back(), "Channel map saved: 2 rows");
  EXPECT_EQ(npReadFile(dir + "tavuchmap0001.csv"),
            "id,channel_id,track,attribute,track_table_id,ch_map_table_id,record_id\n"
            "1,5,1,translate_x,0,0,1\n2,5,2,color_r,0,0,2\n");
  Run("channels load", &replies);  // the set's rows are added to the map, as the file command does
  EXPECT_EQ(npChMapCount(d), 4);
  Run("channels x", &replies);
  EXPECT_EQ(replies, std::vector<std::string>{"Unknown Parameter: channels x"});
  snprintf(d->file.csv_path, sizeof d->file.csv_path, "%s", (dir + "missing/").c_str());
  Run("channels save", &replies);
  EXPECT_EQ(replies.back(), "Channel map not saved");
}

TEST_F(ConsoleRun, HelpShowsTheBoxAtFullHudLevel) {
  for (const char* line : {"help", "?"}) {
    c->hud_level = 1;
    std::vector<std::string> replies;
    Run(line, &replies);
    ASSERT_EQ(replies.size(), 35u) << line;
    EXPECT_EQ(replies.front(), "+-------------------- GUI Command Console Help ---------------------+");
    EXPECT_EQ(replies[5], "| new           - create default glyph node                           |");
    EXPECT_EQ(replies[30], "| gitviz          - viz online issues from github                   |");
    EXPECT_EQ(replies[32], "| quit            - close tavu (as closing the window)              |");
    EXPECT_EQ(replies.back(), "+-------------------------------------------------------------------+");
    EXPECT_EQ(c->hud_level, 3);
    // Leaving the console (Escape) goes back to the HUD level of before, once.
    int mode = c->mode;
    npConsoleLeave(c, d);
    EXPECT_EQ(c->hud_level, 1) << line;
    c->hud_level = 2;
    npConsoleLeave(c, d);
    EXPECT_EQ(c->hud_level, 2) << line;
    c->mode = mode;
  }
}

TEST_F(ConsoleRun, GitvizAsksTheNextFrameForTheIssueFeed) {
  if (!d->gen.gitviz) npGitvizInit(d);
  ASSERT_NE(d->gen.gitviz, nullptr);
  ASSERT_EQ(d->gen.gitviz->trigger, 0);
  int roots = d->node.root_count;
  std::vector<std::string> replies;
  Run("gitviz", &replies);
  EXPECT_TRUE(replies.empty());
  // The feed is started by the frame step, not inside the console line: nothing is fetched or built yet.
  EXPECT_EQ(d->gen.gitviz->trigger, 1);
  EXPECT_FALSE(npGitvizBusy(d));
  EXPECT_EQ(d->node.root_count, roots);
  EXPECT_EQ(std::string(c->input), "");
}

TEST_F(ConsoleRun, QuitEndsTheProgramAndOtherWordsDoNot) {
  const struct {
    const char* line;
    bool quits;
  } cases[] = {{"quit", true}, {"  QUIT ", true}, {"quit now", false}, {"quitter", false}, {"exit", false}};
  for (const auto& k : cases) {
    d->win.quit_requested = false;
    std::vector<std::string> replies;
    Run(k.line, &replies);
    EXPECT_EQ(d->win.quit_requested, k.quits) << k.line;
  }
  d->win.quit_requested = false;
}

TEST_F(ConsoleRun, WithTheTagToolAnyLineBecomesTheTitle) {
  NPnode* e = node['E'];
  e->tag_mode = 0;
  e->record_id = 0;
  d->mouse.tool = kNPtoolTag;
  c->hud_level = 2;
  std::vector<std::string> replies;
  Run("help", &replies);
  EXPECT_TRUE(replies.empty());
  EXPECT_STREQ(e->tag->title, "help");
  EXPECT_EQ(e->tag_mode, 1);
  EXPECT_GT(e->record_id, 0);
  EXPECT_EQ(e->tag->record_id, e->record_id);
  EXPECT_EQ(c->hud_level, 2);
}

}  // namespace

namespace {

// The table words: map changes the loaded glyphs, legend and axes switch and count as scene changes,
// row lists the current glyph's cells; unknown arguments answer with their usage.
class ConsoleTableWords : public ConsoleRun {};

TEST_F(ConsoleTableWords, MapLegendAxesAndRow) {
  std::vector<std::string> replies;
  Run("map color speed", &replies);   // no table yet
  std::string all;
  for (auto& r : replies) all += r + "\n";
  EXPECT_NE(all.find("err 6929 - map: no table loaded"), std::string::npos) << all;

  std::string path = npWriteFile(npTestTempDir("tablewords") + "/t.csv", "x,y,speed,kind\n0,0,1,a\n1,1,9,b\n");
  Log([&] {
    ASSERT_EQ(npLoadFile(path.c_str(), d), 0);
    npLoadWait(60.0, d);
  });
  Run("map colour kind", &replies);
  all.clear();
  for (auto& r : replies) all += r + "\n";
  EXPECT_NE(all.find("color: kind (categories)"), std::string::npos) << all;
  struct Switch {
    const char* line;
    bool legend_hidden, axes_hidden;
    const char* reply;
  } switches[] = {{"legend off", true, false, "legend off"},
                  {"axes off", true, true, "axes off"},
                  {"legend on", false, true, "legend on"},
                  {"axes on", false, false, "axes on"},
                  {"legend maybe", false, false, "usage: legend on|off"}};
  for (const Switch& s : switches) {
    unsigned edits = d->node.scene_edits.load();
    Run(s.line, &replies);
    EXPECT_EQ(d->table.legend_hidden, s.legend_hidden) << s.line;
    EXPECT_EQ(d->table.axes_hidden, s.axes_hidden) << s.line;
    ASSERT_FALSE(replies.empty()) << s.line;
    EXPECT_EQ(replies.back(), s.reply);
    EXPECT_NE(d->node.scene_edits.load(), edits) << s.line;
  }
  Run("map speed", &replies);
  ASSERT_FALSE(replies.empty());
  EXPECT_EQ(replies.back().rfind("usage: map", 0), 0u) << replies.back();
  // The current glyph's row, column by column.
  {
    NPsceneGuard hold(d);
    NPtable* t = npTableActive(d);
    ASSERT_NE(t, nullptr);
    d->node.current_node = npNodeById(t->node_of_row[1], d);
  }
  Run("row", &replies);
  EXPECT_EQ(replies, (std::vector<std::string>{"t.csv row 2", "x: 1", "y: 1", "speed: 9", "kind: b"}));
}

}  // namespace

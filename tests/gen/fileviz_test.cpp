// The directory-tree scene on a fixture tree made here: nested folders, files of several sizes and
// kinds, a hidden file, a symlink loop and a link to a folder outside, a folder 30 levels deep, a name
// with spaces and UTF-8, over-long and quoted names. Checks the glyphs, their tags and the counts, the
// FileViz command with Alt, and which links may open local files.
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <filesystem>
#include <map>
#include <string>
#include "data/data_fixture.h"
#include "gen/npfileviz.h"
#include "interact/npcmd.h"
#include "interact/npglobalcmd.h"
#include "node/npnodetag.h"
#include "node/nppalette.h"
#include "platform/npos.h"

namespace {

namespace fs = std::filesystem;

// The label of a node's tag: the text between the anchor's "\">" and "</a>", or the whole title.
std::string Label(const NPnode* n) {
  std::string t = n->tag ? n->tag->title : "";
  size_t a = t.find("\">");
  size_t b = t.rfind("</a>");
  if (t.rfind("<a href=\"", 0) == 0 && a != std::string::npos && b != std::string::npos) return t.substr(a + 2, b - a - 2);
  return t;
}

class FileViz : public DataAppTest {
 protected:
  std::string root, outside;
  std::string longname = std::string(200, 'L') + ".txt";

  void SetUp() override {
    DataAppTest::SetUp();
    d->start.display_ready = true;   // posted lines are queued, as once the window is up
    root = dir + "/tree";
    outside = dir + "/outside";
    fs::create_directories(outside);
    File("outside/secret.txt", "not to be read");
    fs::create_directories(root + "/src/inner1");
    fs::create_directories(root + "/src/inner2");
    fs::create_directories(root + "/img/a");
    fs::create_directories(root + "/only");
    File("tree/src/a.c", std::string(200000, 'c'));
    File("tree/src/b.c", std::string(50000, 'c'));
    File("tree/src/x.h", "h");
    File("tree/src/y.cpp", "cpp");
    File("tree/src/z.py", "py");
    File("tree/src/inner1/note.txt", "n");
    File("tree/img/a/small.png", "png");
    File("tree/img/a/big.jpg", "");
    fs::resize_file(root + "/img/a/big.jpg", 2 * 1048576);
    File("tree/img/top.png", "png");
    File("tree/data.csv", "1,2\n");
    File("tree/run.bat", "echo");
    File("tree/.hidden", "h");
    File("tree/name with spaces \xc3\xbc.txt", "utf-8");
    File("tree/only/Picasa.ini", "[Picasa]");
    File("tree/" + longname, "long");
    File("tree/quote\"name.txt", "q");
    File("tree/unknown.xyz", "?");
    fs::create_directory_symlink(root, root + "/loop");
    fs::create_directory_symlink(outside, root + "/outside-link");
    std::string deep = root;
    for (int i = 1; i <= 30; i++) {
      deep += "/d" + std::to_string(i);
      fs::create_directory(deep);
    }
    File(deep.substr(dir.size() + 1) + "/bottom.txt", "deepest");
  }

  // Runs the walk under the main grid; returns the number of nodes made and keeps what it printed.
  int Build(std::string* printed = nullptr) {
    int made = 0;
    std::string out = Log([&] { made = npFileVizBuild(root.c_str(), d); });
    if (printed) *printed = out;
    return made;
  }
  // The nodes made by the walk by their label (names are unique in the fixture but for the d chain).
  std::map<std::string, NPnode*> ByName() {
    std::map<std::string, NPnode*> out;
    for (int i = 0; i <= d->node.max_id; i++)
      if (d->node.id[i] && npFileVizMade(d->node.id[i], d)) out[Label(d->node.id[i])] = d->node.id[i];
    return out;
  }
};

TEST_F(FileViz, TheTreeBecomesNestedGlyphsAndNothingOutsideIsRead) {
  std::string printed;
  int made = Build(&printed);
  auto n = ByName();
  // Level 1: src img only loop outside-link d1 data.csv run.bat .hidden spaces long quote unknown (13);
  // src: a.c b.c x.h y.cpp z.py inner1 inner2, inner1: note.txt (8); img: a top.png, a: 2 (4);
  // only: nothing (Picasa.ini is skipped); d1 .. d28 (27 more; d28 is made but not entered).
  EXPECT_EQ(made, 13 + 8 + 4 + 27);
  for (const char* absent : {"Picasa.ini", "secret.txt", "d29", "d30", "bottom.txt"})
    EXPECT_EQ(n.count(absent), 0u) << absent;
  // Links are glyphs of their own, never entered.
  ASSERT_TRUE(n.count("loop") && n.count("outside-link"));
  EXPECT_EQ(n["loop"]->child_count, 0);
  EXPECT_EQ(n["outside-link"]->child_count, 0);
  EXPECT_EQ(n["only"]->child_count, 0);
  EXPECT_EQ(n["d28"]->branch_level, 28);
  EXPECT_EQ(n["d28"]->child_count, 0);
  EXPECT_EQ(n["d27"]->child_count, 1);
  // Nesting follows the folders.
  EXPECT_EQ(n["a.c"]->parent, n["src"]);
  EXPECT_EQ(n["note.txt"]->parent, n["inner1"]);
  EXPECT_EQ(n["big.jpg"]->branch_level, 3);
  EXPECT_EQ(n["src"]->parent, d->node.grid);
  EXPECT_EQ(n[".hidden"]->branch_level, 1);
  // The first five entries are listed with their id, level and name; later ones only as dots.
  size_t lines = 0;
  for (size_t at = printed.find("id: "); at != std::string::npos; at = printed.find("id: ", at + 1)) lines++;
  EXPECT_EQ(lines, 5u) << printed;
  EXPECT_NE(printed.find(" level:  1 name: "), std::string::npos) << printed;
  // The loading count is back down once the walk ended.
  EXPECT_EQ(d->node.loads_in_flight.load(), 0);
}

TEST_F(FileViz, GlyphsTakeTheirShapeFromTheirKindAndSize) {
  Build();
  auto n = ByName();
  struct Case {
    std::string name;
    int geometry, color_id, topo;
    float sx, sz, spin;   // spin: |rotate_rate.z|
  } cases[] = {
      {"a.c", 9, 1, 3, 2.3f, -2.3f, 0},
      {"b.c", 9, 1, 3, 0.8f, 0.8f, 0},
      {"x.h", 12, 2, 3, 1, 1, 0},
      {"y.cpp", 11, 1, 3, 1, 1, 0},
      {"z.py", 10, 3, 3, 1, 1, 0},
      {"note.txt", 1, 0, 3, 0.5f, 0.5f, 0},
      {"run.bat", 1, 0, 5, 0.5f, 0.5f, 0},
      {"data.csv", 3, 1, 5, 1, 1, 0},
      {"top.png", 19, 2, 4, 0.5f, 0.5f, 0.125f},  // from level 2 small images shrink and spin
      {"small.png", 19, 3, 4, 0.5f, 0.5f, 0.125f},
      {"big.jpg", 19, 3, 4, 1, 1, 0.125f},        // 2 MB keeps its scale, still spins
      {"unknown.xyz", 16, 1, 5, 1, 1, 0},          // unknown kinds keep the glyph's defaults
      {".hidden", 16, 1, 5, 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(n.count(c.name));
    NPnode* g = n[c.name];
    EXPECT_EQ(g->np_geometry_id, c.geometry);
    EXPECT_EQ(g->np_color_id, c.color_id);
    EXPECT_EQ(g->np_topo_id, c.topo);
    EXPECT_NEAR(g->scale.x, c.sx, 1e-5);
    EXPECT_NEAR(g->scale.z, c.sz, 1e-5);
    EXPECT_FLOAT_EQ(std::abs(g->rotate_rate.z), c.spin);
    if (c.spin != 0) {
      EXPECT_EQ(g->rotate_rate.z < 0, g->id % 2 == 1);
    }
    EXPECT_EQ(g->color.a, 180);
    uint8_t rgb[3];
    npPaletteColor(rgb, g->np_palette_id, g->np_color_id);
    EXPECT_EQ(g->color.r, rgb[0]);
    EXPECT_EQ(g->color.b, rgb[2]);
    char path[4400];
    ASSERT_EQ(npNodeURL(g, path, sizeof path, d), 0);
    EXPECT_FLOAT_EQ(g->aux_b.z, static_cast<float>(fs::file_size(path)));
  }
  // Folders: rods, tags shown at levels 1 and 2, fanned out when siblings share a parent.
  NPnode* src = n["src"];
  EXPECT_EQ(src->np_topo_id, 6);
  EXPECT_EQ(src->np_geometry_id, 19);
  EXPECT_FLOAT_EQ(src->ratio, 0.05f);
  EXPECT_FLOAT_EQ(src->aux_b.x, 1.0f);
  EXPECT_EQ(src->np_color_id, 1);
  EXPECT_EQ(src->tag_mode, 1);
  EXPECT_EQ(src->tag->box_mode, 2);
  NPnode* inner2 = n["inner2"];
  EXPECT_EQ(inner2->tag_mode, 1);
  int index = npNodeChildIndex(inner2, d);   // its place among src's entries, in listing order
  EXPECT_FLOAT_EQ(inner2->rotate.x, index > 0 ? 35.0f : 0.0f);
  EXPECT_FLOAT_EQ(inner2->rotate.y, index > 0 ? 140.0f * static_cast<float>(index + 1) : 0.0f);
  EXPECT_EQ(n["d3"]->tag_mode, 0);
  EXPECT_EQ(n["d3"]->np_color_id, 3);
}

TEST_F(FileViz, TagsLinkToTheEntriesWithTheirIds) {
  Build();
  auto n = ByName();
  NPnode* a = n["a.c"];
  EXPECT_EQ(std::string(a->tag->title), "<a href=\"" + root + "/src/a.c\">a.c</a>");
  EXPECT_EQ(a->record_id, a->id);
  EXPECT_EQ(a->np_table_id, 0);
  EXPECT_EQ(a->tag->record_id, a->id);
  std::string spaces = "name with spaces \xc3\xbc.txt";
  ASSERT_TRUE(n.count(spaces));
  EXPECT_EQ(std::string(n[spaces]->tag->title), "<a href=\"" + root + "/" + spaces + "\">" + spaces + "</a>");
  // Too long for a link, or a quote that would end the address: the bare name, with a warning.
  ASSERT_TRUE(n.count(longname));
  EXPECT_EQ(std::string(n[longname]->tag->title), longname);
  ASSERT_TRUE(n.count("quote\"name.txt"));
  EXPECT_EQ(std::string(n["quote\"name.txt"]->tag->title), "quote\"name.txt");
  std::string warnings;
  for (const std::string& line : npTestPosted(d)) warnings += line + "\n";
  EXPECT_NE(warnings.find("warn 7502 - file tag > kNPtagTitleMax"), std::string::npos) << warnings;
  EXPECT_NE(warnings.find("warn 7503"), std::string::npos) << warnings;
}

TEST_F(FileViz, OnlyTheWalksOwnNodesMayOpenLocalFiles) {
  Build();
  NPnode* made = ByName()["a.c"];
  char url[4400];
  ASSERT_EQ(npNodeURL(made, url, sizeof url, d), 0);
  EXPECT_EQ(std::string(url), root + "/src/a.c");
  char checked[4400];
  EXPECT_EQ(npURLCheck(url, npFileVizMade(made, d), checked, sizeof checked), 0);
  // The same anchor on a node from elsewhere (a loaded table) is refused by the link command.
  NPnode* other = Glyph(d->node.grid);
  EXPECT_FALSE(npFileVizMade(other, d));
  npNodeTagSetTitle(other->tag, made->tag->title);
  {
    NPsceneGuard hold(d);
    npSelectNode(other, d);
  }
  npTestPosted(d);
  Log([&] { npGlobalCommand(kNPcmdOpenURL, d); });
  bool refused = false;
  for (const std::string& line : npTestPosted(d)) refused |= line.find("refused to open address") != std::string::npos;
  EXPECT_TRUE(refused);
}

TEST_F(FileViz, AnUnlistableFolderMakesNothing) {
  int counter = 0;
  EXPECT_EQ(Log([&] { EXPECT_EQ(npFileVizWalk((dir + "/missing").c_str(), d->node.grid, &counter, d), 0); }), "");
  EXPECT_EQ(counter, 0);
  EXPECT_EQ(npFileVizBuild((dir + "/missing").c_str(), d), 0);
  fs::create_directories(dir + "/empty");
  EXPECT_EQ(npFileVizWalk((dir + "/empty").c_str(), d->node.grid, &counter, d), 1);
}

// Turns off, for this thread, the capabilities that let root read any folder, so that a folder
// without permissions cannot be listed here either; puts them back when it ends.
struct NPnoReadOverride {
  __user_cap_header_struct head{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved[2]{};
  NPnoReadOverride() {
    syscall(SYS_capget, &head, saved);
    __user_cap_data_struct less[2] = {saved[0], saved[1]};
    less[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    syscall(SYS_capset, &head, less);
  }
  ~NPnoReadOverride() { syscall(SYS_capset, &head, saved); }
};

// A sub-folder that cannot be read is named in the log instead of silently missing from the scene.
TEST_F(FileViz, AnUnreadableSubFolderIsNamed) {
  fs::permissions(root + "/src/inner2", fs::perms::none);
  std::string printed;
  int made = 0;
  {
    NPnoReadOverride no_override;
    made = Build(&printed);
  }
  fs::permissions(root + "/src/inner2", fs::perms::owner_all);
  EXPECT_EQ(made, 13 + 8 + 4 + 27);  // the folder's own glyph is there, empty
  EXPECT_NE(printed.find("err 6502 - folder cannot be read, left out of the scene: " + root + "/src/inner2"),
            std::string::npos)
      << printed;
  EXPECT_EQ(printed.find("err 6502", printed.find("err 6502") + 1), std::string::npos) << printed;  // once
}

TEST_F(FileViz, TheCommandWithAltWalksTheProgramsFilevizFolder) {
  fs::create_directories(app + "usr/fileviz/sub");
  npWriteFile(app + "usr/fileviz/one.c", "int x;");
  npWriteFile(app + "usr/fileviz/sub/two.h", "");
  npTestPosted(d);
  d->key.alt = true;
  Log([&] { npGlobalCommand(kNPcmdFileViz, d); });
  d->key.alt = false;
  std::vector<std::string> posted = npTestPosted(d);
  ASSERT_GE(posted.size(), 3u);
  EXPECT_EQ(posted[0], "FileViz...");
  EXPECT_EQ(posted[posted.size() - 2], app + "usr/fileviz/");
  EXPECT_EQ(posted.back(), "nodes:: 3");
}

}  // namespace

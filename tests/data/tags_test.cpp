// Tag rows, the tag table and matching tags to nodes, including the node/tag handshake of a
// dataset folder in either order.
#include <filesystem>
#include "data_fixture.h"

namespace {

const char* kTagHeader = "np_tag_id,record_id,table_id,title,description\n";

NPtag* npTagRow(const std::string& row, NPtagTable* table, size_t* used = nullptr) {
  size_t u = 0;
  NPtag* t = npTagFromCSVRow(row.c_str(), row.size(), &u, table, nullptr);
  if (used) *used = u;
  return t;
}

}  // namespace

TEST_F(DataTest, TagRows) {
  NPtagTable* table = npTagTableNew(d);
  const struct {
    std::string row;
    int id;
    int64_t record;
    int table_id;
    std::string title;
  } cases[] = {
      {"7,1234567890123,3,\"Hello, world\",\"\"\n", 7, 1234567890123LL, 3, "Hello, world"},
      {"8,5,2,plain title,desc\n", 8, 5, 2, "plain title"},
      {"9,6,2,\"two\nlines\",\"\"\n", 9, 6, 2, "two\rlines"},
      {"10,7,2,\"say \"\"hi\"\"\",\"\"\n", 10, 7, 2, "say \"hi\""},
      {"11,8,2,\"\",\"\"\n", 11, 8, 2, ""},
      {"12,9,2,\n", 12, 9, 2, ""},
      {"13,10,2,\"ends at the line\"\n", 13, 10, 2, "ends at the line"},
      {"14,11,2,a \"quote\" inside,x\n", 14, 11, 2, "a \"quote\" inside"},
  };
  for (auto& c : cases) {
    NPtag* t = npTagRow(c.row, table);
    ASSERT_NE(t, nullptr) << c.row;
    EXPECT_EQ(t->np_tag_id, c.id);
    EXPECT_EQ(t->record_id, c.record);
    EXPECT_EQ(t->table_id, c.table_id);
    EXPECT_EQ(std::string(t->title), c.title) << c.row;
    EXPECT_EQ(t->title_length, static_cast<int>(c.title.size()));
  }
  EXPECT_EQ(table->count, static_cast<int>(std::size(cases)));
  // An over-long title is kept cut at 332 characters and reported.
  std::string longTitle(400, 'x');
  std::string log = Log([&] {
    NPtag* t = npTagRow("1,2,3,\"" + longTitle + "\",\"\"\n", table);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->title_length, 332);
  });
  EXPECT_NE(log.find("err 3238 - npCSVstrncpy string length exceeds max size"), std::string::npos);
  npTagTableFree(table);
}

TEST_F(DataTest, TagBlockKeepsRowsAfterAQuotedMultiLineTitle) {
  NPtagTable* table = npTagTableNew(d);
  std::string block = "\n1,10,1,\"first\nsecond\",\"\"\r\n2,20,1,b,\r3,30,1,\"" + std::string(500, 'y') +
                      "\nstill title\",\"\"\n4,40,1,d,\n";
  int n = 0;
  Log([&] { n = npLoadTagBlock(block.c_str(), block.size(), table, d); });
  EXPECT_EQ(n, 4);
  ASSERT_EQ(table->count, 4);
  EXPECT_STREQ(table->tags[0]->title, "first\rsecond");
  EXPECT_STREQ(table->tags[1]->title, "b");
  EXPECT_EQ(table->tags[2]->title_length, 332);
  EXPECT_EQ(table->tags[3]->record_id, 40);
  npTagTableFree(table);
}

TEST_F(DataTest, TableRefusesTagsAtTheLimit) {
  NPtagTable table{};
  table.count = kNPtagMax;
  NPtag tag{};
  std::string log = Log([&] { EXPECT_EQ(npTagTableAdd(&table, &tag), 4848); });
  EXPECT_NE(log.find("err 4848 - kNPtagMax"), std::string::npos);
}

TEST_F(DataTest, SyncMatchesRecordAndTable) {
  std::vector<NPnode*> nodes;
  for (int i = 1; i <= 10; i++) {
    NPnode* n = Glyph(d->node.grid);
    n->record_id = i;
    n->np_table_id = i == 5 ? 2 : 1;
    nodes.push_back(n);
  }
  NPtagTable* table = npTagTableNew(d);
  // Written out of node order so that the search falls back to the start of the table.
  for (std::string row : {"1,5,3,wrong table,\n", "2,5,2,five,\n", "3,9,1,nine,\n", "4,2,1,two,\n", "5,1,1,one,\n",
                          "6,77,1,nobody,\n"})
    npTagRow(row, table);
  int matched = -1;
  std::string log = Log([&] { matched = npSyncTags(table, nullptr, 0, d); });
  EXPECT_EQ(matched, 4);
  EXPECT_NE(log.find("Sync Tags..."), std::string::npos);
  EXPECT_NE(log.find("matched tags: 4"), std::string::npos);
  EXPECT_NE(log.find("unmatched tags: 6"), std::string::npos);
  EXPECT_NE(log.find("Tag Sync Done!"), std::string::npos);
  EXPECT_STREQ(nodes[4]->tag->title, "five");
  EXPECT_STREQ(nodes[8]->tag->title, "nine");
  EXPECT_STREQ(nodes[0]->tag->title, "one");
  EXPECT_STREQ(nodes[2]->tag->title, "record: 3");
  EXPECT_EQ(table->count, 0);
  npTagTableFree(table);
}

TEST_F(DataTest, TagsBeforeOrAfterNodesInADatasetFolder) {
  // The tag table of folder A is loaded before its node table; folder B the other way round.
  std::string a = dir + "/a/", b = dir + "/b/";
  std::filesystem::create_directories(a);
  std::filesystem::create_directories(b);
  std::string nodes = Header() + Row(40, 5, 0, 1, {{92, "3"}}) + Row(41, 5, 40, 2, {{92, "3"}}) +
                      Row(42, 5, 0, 3, {{92, "3"}});
  std::string tagsA = std::string(kTagHeader) + "1,1,3,\"Hello, world\",\"\"\n2,2,3,A two,\"\"\n";
  std::string tagsB = std::string(kTagHeader) + "1,1,3,B one,\"\"\n";
  std::string log = Load(npWriteFile(a + "tags.csv", tagsA));
  EXPECT_NE(log.find("Tags READY (awaiting nodes)..."), std::string::npos);
  EXPECT_NE(log.find("tag count: 2"), std::string::npos);
  log = Load(npWriteFile(a + "nodes.csv", nodes));
  EXPECT_NE(log.find("matched tags: 2"), std::string::npos) << log;
  EXPECT_NE(log.find("unmatched tags: 1"), std::string::npos);
  log = Load(npWriteFile(b + "nodes.csv", nodes));
  EXPECT_EQ(log.find("Sync Tags..."), std::string::npos);
  log = Load(npWriteFile(b + "tags.csv", tagsB));
  EXPECT_NE(log.find("matched tags: 1"), std::string::npos) << log;
  // Each folder's nodes carry their own folder's titles; B's sync left A's titles alone.
  auto ones = ByRecord(1);
  ASSERT_EQ(ones.size(), 2u);
  std::string t0 = ones[0]->tag->title, t1 = ones[1]->tag->title;
  EXPECT_TRUE((t0 == "Hello, world" && t1 == "B one") || (t1 == "Hello, world" && t0 == "B one")) << t0 << " / " << t1;
  for (NPnode* n : ByRecord(2)) EXPECT_TRUE(std::string(n->tag->title) == "A two" || std::string(n->tag->title) == "record: 2");
}

TEST_F(DataTest, QuotedTitlesAcrossBlockBoundariesStayWhole) {
  // Tag files over 8 MiB in which a quoted title with line ends is cut by the block boundary: at a
  // line end inside the title, and right after its closing quote.
  const struct {
    const char* title;     // as written, quoted
    const char* stored;    // as read
    const char* cut;       // the block's last byte is the last character of this text in the row
  } cases[] = {
      {"\"first\nsecond\nthird\"", "first\rsecond\rthird", "first\n"},
      {"\"say \"\"hi\"\"\r\nagain\"", "say \"hi\"\r\ragain", "hi\"\"\r"},
      {"\"Hello, world\"", "Hello, world", "world\""},
  };
  int k = 0;
  for (auto& c : cases) {
    std::string folder = dir + "/set" + std::to_string(k++) + "/";
    std::filesystem::create_directories(folder);
    std::string special = "900,900,1," + std::string(c.title) + ",\"\"\n";
    size_t at = special.find(c.cut) + strlen(c.cut) - 1;
    size_t start = kNPloadBlock - 1 - at;   // where the special row must begin
    std::string t = kTagHeader;
    int rows = 0;
    while (t.size() + 40 < start) {
      rows++;
      t += std::to_string(rows) + ",77,1,filler title " + std::to_string(rows) + ",\n";
    }
    std::string pad = "0,78,1,";
    pad += std::string(start - t.size() - pad.size() - 2, 'p') + ",\n";
    t += pad;
    ASSERT_EQ(t.size(), start);
    t += special;
    t += "901,901,1,after,\n";
    for (int i = 0; i < 1000; i++) t += "5,77,1,more,\n";
    std::string nodes = Header() + Row(40, 5, 0, 900, {{92, "1"}}) + Row(41, 5, 0, 901, {{92, "1"}});
    std::string log = Load(npWriteFile(folder + "tags.csv", t));
    EXPECT_NE(log.find("tag count: " + std::to_string(rows + 1003)), std::string::npos) << c.stored;
    EXPECT_EQ(log.find("err "), std::string::npos) << c.stored;
    log = Load(npWriteFile(folder + "nodes.csv", nodes));
    auto special_nodes = ByRecord(900);
    ASSERT_FALSE(special_nodes.empty());
    EXPECT_EQ(std::string(special_nodes.back()->tag->title), c.stored);
    EXPECT_EQ(std::string(ByRecord(901).back()->tag->title), "after");
  }
}

TEST_F(DataTest, ALinksTagTitleIsMatchedLikeAnyNodes) {
  std::string nodes = Header() + Row(10, 5, 0, 1) + Row(20, 5, 0, 2) + Row(30, 7, 10, 3, {{7, "20"}});
  std::string tags = std::string(kTagHeader) + "1,1,0,glyph a,\"\"\n2,3,0,\"the link\",\"\"\n";
  Load({File("nodes.csv", nodes), File("tags.csv", tags)});
  std::vector<NPnode*> links = ByRecord(3);
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0]->type, kNPnodeLink);
  EXPECT_STREQ(links[0]->tag->title, "the link");
  EXPECT_STREQ(ByRecord(1)[0]->tag->title, "glyph a");
}

TEST_F(DataTest, TagsMatchNodesOfTheSameFolderHoweverSpelledOrOfAnotherFolderWithoutNodes) {
  std::filesystem::create_directories(dir + "/a");
  std::filesystem::create_directories(dir + "/x");
  std::filesystem::create_directories(dir + "/y");
  std::filesystem::create_directory_symlink(dir + "/a", dir + "/link-to-a");
  std::string nodes = Header() + Row(10, 5, 0, 1) + Row(11, 5, 0, 2);
  std::string tags = std::string(kTagHeader) + "1,1,0,one,\"\"\n2,2,0,two,\"\"\n";
  struct Case {
    std::string nodes, tags;  // where each table lies, as given to the loader
  } cases[] = {
      {dir + "/a/n.csv", dir + "/./a/t.csv"},     // one folder spelled two ways
      {dir + "/a/n.csv", dir + "/link-to-a/t.csv"},
      {dir + "/x/nodes.csv", dir + "/y/tags.csv"},  // a tag table without node tables of its own
  };
  for (const Case& c : cases) {
    for (bool tags_first : {false, true}) {
      FreshContext();
      npWriteFile(c.nodes, nodes);
      npWriteFile(c.tags, tags);
      std::string log = tags_first ? Load(c.tags) + Load(c.nodes) : Load(c.nodes) + Load(c.tags);
      ASSERT_EQ(ByRecord(1).size(), 1u) << log;
      EXPECT_STREQ(ByRecord(1)[0]->tag->title, "one") << c.nodes << " " << c.tags << " tags first " << tags_first;
      EXPECT_STREQ(ByRecord(2)[0]->tag->title, "two") << c.nodes << " " << c.tags << " tags first " << tags_first;
      EXPECT_EQ(d->file.load_groups, nullptr) << "nothing left waiting";
    }
  }
}

TEST_F(DataTest, AQuotedTitleLongerThanABlockReadsAsInOneBlock) {
  // Blocks far smaller than the title: the row waits for the blocks its open title runs into.
  // (The first block holds at least the table's first kNPloadKindBytes: the title starts after it.)
  std::string title = "first line";
  for (int i = 0; i < 12; i++) title += "\nline " + std::to_string(i) + " of a long title";
  std::string tags = std::string(kTagHeader);
  for (int r = 3; r < 40; r++) tags += std::to_string(r) + "," + std::to_string(r) + ",0,filler,\n";
  tags += "1,1,0,\"" + title + "\",\"\"\r\n2,2,0,after,\r\n";
  std::string nodes = Header() + Row(10, 5, 0, 1) + Row(11, 5, 0, 2);
  std::string np = File("nodes.csv", nodes), tp = File("tags.csv", tags);
  auto titles = [&](size_t block) {
    FreshContext();
    LoadInBlocks({np, tp}, block);
    return std::string(ByRecord(1)[0]->tag->title) + "|" + ByRecord(2)[0]->tag->title;
  };
  std::string want = titles(0);
  EXPECT_EQ(want.substr(want.size() - 6), "|after");
  for (size_t block : {1, 7, 41, 100}) EXPECT_EQ(titles(block), want) << block;
}

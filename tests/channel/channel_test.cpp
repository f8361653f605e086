// Channels without threads: the line reader, track values, the channel map reader and writer,
// binding attributes by name, the playhead's speed rules, pause, the bounds on rows and tracks, the
// channel tool, unsubscription, work queued by loader threads and the time slider's seek.
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include "channel_fixture.h"
#include "common/nptest.h"
#include "interact/npcmd.h"
#include "interact/npcommand.h"
#include "node/npnodeops.h"
#include "node/npupdate.h"
#include "types/nptypes.h"

namespace {

// Every line the reader gives, fields joined by "|".
std::vector<std::string> Lines(const std::string& text) {
  NPtestFile f = npTestTextFile(text);
  NPchLineReader r;
  std::vector<std::string> out;
  int n;
  // The same reader object serves the whole file, so each line's fields are copied into strings
  // before the next call. A count of zero or less ends the loop.
  while ((n = npChReadFields(f.get(), &r)) > 0) {
    std::string line;
    for (int i = 0; i < n; i++) line += (i ? "|" : "") + std::string(r.fields[i]);
    out.push_back(line);
  }
  return out;
}

// Whole lists are compared, so a line that should be skipped fails its case if it comes back. In
// the fourth case both lines of quotes vanish, while the lone comma survives as two empty fields,
// which join to "|".
TEST(ChannelLines, QuotesLineEndsAndEmptyLines) {
  struct {
    const char* text;
    std::vector<std::string> lines;
  } cases[] = {
      {"a,b\nc\n", {"a|b", "c"}},
      {"a\r\n\r\n\n\rb", {"a", "b"}},             // CR, LF and CRLF; empty lines skipped; last line kept
      {"\"1.5\",'x'\n", {"1.5|x"}},             // quotes dropped wherever they are
      {"\"\"\n''\n,\n", {"|"}},                 // a line of quotes only is empty
      {"id,\"a,b\",c\n", {"id|a|b|c"}},         // commas split inside quotes too
      {"a,,b,\n", {"a||b|"}},
      {"", {}},
      {"\n\r\n", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Lines(c.text), c.lines) << c.text;
}

// The ten characters past the limit have to be consumed with their line. If they stayed in the
// stream, the second read would return "xxxxxxxxxx" instead of "next".
TEST(ChannelLines, AnOverlongLineIsCutAndTheNextLineStillRead) {
  std::string text(kNPchLineMax + 10, 'x');
  text += "\nnext\n";
  NPtestFile f = npTestTextFile(text);
  NPchLineReader r;
  ASSERT_EQ(npChReadFields(f.get(), &r), 1);
  EXPECT_EQ(r.line.size(), static_cast<size_t>(kNPchLineMax));
  ASSERT_EQ(npChReadFields(f.get(), &r), 1);
  EXPECT_STREQ(r.fields[0], "next");
}

// The three forms are not derived from one another by plain conversion. The int is read from the
// text as decimal digits and stops at the first other character, so "2.9e1" is 29 as a float but 2
// as an int, and "0x10" is 16 and 0. The int saturates at its limits, and the byte is its low
// eight bits: 300 - 256 = 44, -7 gives 249, and INT_MAX gives 255.
TEST(ChannelValues, EachValueIsKeptAsFloatIntAndByte) {
  struct {
    const char* text;
    float f;
    int i;
    int b;
  } cases[] = {
      {"1.5", 1.5f, 1, 1},       {"300", 300.0f, 300, 44},     {"-1", -1.0f, -1, 255},
      {" 7x", 7.0f, 7, 7},       {"abc", 0.0f, 0, 0},          {"2.9e1", 29.0f, 2, 2},
      {"", 0.0f, 0, 0},          {"99999999999", 1e11f, INT_MAX, 255}, {"-99999999999", -1e11f, INT_MIN, 0},
      {"0x10", 16.0f, 0, 0},     {"-0x10", -16.0f, 0, 0},      {"+3", 3.0f, 3, 3},
      {"5.", 5.0f, 5, 5},        {".25", 0.25f, 0, 0},         {"-7.75", -7.75f, -7, 249},
      {"1e-60", 0.0f, 1, 1},     {"12 ", 12.0f, 12, 12},
  };
  for (const auto& c : cases) {
    NPchValue v = npChTrackValue(c.text);
    EXPECT_FLOAT_EQ(v.f, c.f) << c.text;
    EXPECT_EQ(v.i, c.i) << c.text;
    EXPECT_EQ(v.b, c.b) << c.text;
  }
}

// ---- Channel map ------------------------------------------------------------------------------------

class ChannelMapTest : public ChannelTest {
 protected:
  // The log is the return value; the reader's own result and its rows come back through the
  // pointers.
  std::string Read(const std::string& text, std::vector<NPchMapEntry>* rows, int* result) {
    NPtestFile f = npTestTextFile(text);
    return Log([&] { *result = npChMapRead(f.get(), rows, d); });
  }
};

// A header with a column too few or too many rejects the whole file with 4588, even if the rows
// below it are complete. A row that stops before its attribute costs only itself: 4589 is posted,
// the next row is still read and the result stays 0. Field contents are not judged here: "x"
// becomes channel 0, and a negative track or an empty attribute is kept.
TEST_F(ChannelMapTest, HeaderAndRowsAsTheReaderTakesThem) {
  const std::string header = std::string(kNPchMapHeader) + "\n";
  struct {
    std::string text;
    int result;
    std::vector<std::string> rows;  // "channel track attribute"
    const char* posted;             // in the log, or empty
  } cases[] = {
      {header + "1,5,2,translate_x,0,0,1\n2,5,3,color_r,0,0,2\n", 0, {"5 2 translate_x", "5 3 color_r"}, ""},
      {"id,channel_id,track,attribute,track_table_id,ch_map_table_id\n1,5,2,translate_x,0,0\n", 4588, {},
       "err 4588 - invalid TAVuChMap"},
      {"id,channel_id,track,attribute,a,b,c,d\n1,5,2,translate_x\n", 4588, {}, "err 4588 - invalid TAVuChMap"},
      {"", 4588, {}, "err 4588 - invalid TAVuChMap"},
      {header + "1,5,2\n2,6,1,scale_z\n", 0, {"6 1 scale_z"}, "err 4589 - invalid TAVuChMap row: 1"},
      {header + "\"1\",\"7\",\"0\",\"color_g\",\"0\",\"0\",\"1\"\r\n", 0, {"7 0 color_g"}, ""},
      {header + "1,8,4,hide\n", 0, {"8 4 hide"}, ""},                 // columns 5..7 are not needed
      {header + "1,x,-2,,0,0,1\n", 0, {"0 -2 "}, ""},
  };
  for (const auto& c : cases) {
    std::vector<NPchMapEntry> rows;
    // Starts at a value that no case expects, so a reader that left the result unset would fail.
    int result = -1;
    std::string log = Read(c.text, &rows, &result);
    EXPECT_EQ(result, c.result) << c.text;
    std::vector<std::string> got;
    for (const NPchMapEntry& e : rows)
      got.push_back(std::to_string(e.channel_id) + " " + std::to_string(e.track) + " " + e.attribute);
    EXPECT_EQ(got, c.rows) << c.text;
    // An empty posted text is a demand of its own: the log must then hold no "err" at all.
    if (*c.posted) EXPECT_NE(log.find(c.posted), std::string::npos) << log;
    else EXPECT_EQ(log.find("err"), std::string::npos) << log;
  }
}

// Two fields are too few for a row, so all ten fail. Rows 1 to 3 are posted one by one, and the
// closing count is the full ten, not the seven that went unposted.
TEST_F(ChannelMapTest, ManyMalformedRowsPostThreeAndACount) {
  std::string text = std::string(kNPchMapHeader) + "\n";
  for (int i = 0; i < 10; i++) text += "1,2\n";
  std::vector<NPchMapEntry> rows;
  int result = -1;
  std::string log = Read(text, &rows, &result);
  EXPECT_NE(log.find("err 4589 - invalid TAVuChMap row: 3"), std::string::npos) << log;
  EXPECT_EQ(log.find("err 4589 - invalid TAVuChMap row: 4"), std::string::npos) << log;
  EXPECT_NE(log.find("err 4589 - invalid TAVuChMap rows skipped: 10"), std::string::npos) << log;
}

class ChannelSetTest : public ChannelFolderTest {
 protected:
  std::string Load() {
    return Log([&] { npLoadChMap(d); });
  }
};

// The written id and record_id both count from 1 in map order, and the two table id columns are 0.
// The negative channel and the name that matches no attribute must survive the trip as well, since
// saving and loading do not check names; only binding does.
TEST_F(ChannelSetTest, SavedMapReadsBackTheSame) {
  Map({{3, 1, "translate_x"}, {3, 2, "color_r"}, {-4, 7, "unknown name"}});
  std::string log = Log([&] { EXPECT_EQ(npSaveChMap(d), 1); });
  EXPECT_NE(log.find("Save: " + dir + "tavuchmap0001.csv"), std::string::npos) << log;
  EXPECT_EQ(npReadFile(dir + "tavuchmap0001.csv"),
            "id,channel_id,track,attribute,track_table_id,ch_map_table_id,record_id\n"
            "1,3,1,translate_x,0,0,1\n2,3,2,color_r,0,0,2\n3,-4,7,unknown name,0,0,3\n");
  EXPECT_FALSE(std::filesystem::exists(dir + "tavuchmap0001.csv.tmp"));

  // A second context with an empty map reads the same folder, so the rows compared below can only
  // have come from the file.
  NPdata* other = npTestContext();
  snprintf(other->file.csv_path, sizeof other->file.csv_path, "%s", dir.c_str());
  npQuiet([&] { npLoadChMap(other); });
  ASSERT_EQ(npChMapCount(other), 3);
  for (int i = 0; i < 3; i++) {
    const NPchMapEntry* a = npChMapEntryAt(i, d);
    const NPchMapEntry* b = npChMapEntryAt(i, other);
    EXPECT_EQ(a->channel_id, b->channel_id);
    EXPECT_EQ(a->track, b->track);
    EXPECT_EQ(a->attribute, b->attribute);
  }
  // Valid indexes run from 0 to count - 1; the count itself already gives null.
  EXPECT_EQ(npChMapEntryAt(3, other), nullptr);
  // The fixture holds only d, so this extra context has to be freed here.
  npTestContextFree(other);
}

// A load appends to the map instead of replacing it. One row loaded twice becomes two rows, and
// the glyph gets one more float entry with each load. Both entries write the same track value, so
// the field ends at 4, not 8.
TEST_F(ChannelSetTest, LoadingTheSetTwiceDoublesItsRowsAndTheirValues) {
  Write("tavuchmap0001.csv", std::string(kNPchMapHeader) + "\n1,9,1,translate_y,0,0,1\n");
  NPnode* n = Glyph(9);
  std::string log = Load();
  // No track file: it is optional, so it is named on standard output, not posted as an error, and
  // no loader starts.
  EXPECT_NE(log.find("no channel file: " + dir + "tavuch0001.csv"), std::string::npos) << log;
  EXPECT_EQ(log.find("err "), std::string::npos) << log;
  EXPECT_NE(log.find("npLoadChMap " + dir + "tavuchmap0001.csv"), std::string::npos) << log;
  // A joinable thread object would mean that a loader had been started.
  EXPECT_FALSE(S()->loader.joinable());
  EXPECT_EQ(S()->source_kind, 2);
  EXPECT_EQ(npChSubCount(kNPchFloat, d), 1);
  Load();
  EXPECT_EQ(npChMapCount(d), 2);
  EXPECT_EQ(npChSubCount(kNPchFloat, d), 2);  // the node takes the value twice in the same frame
  FeedRows(10);
  // Playback starts at speed 0, which holds the playhead still, so a single tick after a seek
  // shows the sought row itself. Tests that set no speed rely on this for their expected values.
  npChSeek(4, d);
  Tick();
  EXPECT_FLOAT_EQ(n->translate.y, 4.0f);
}

TEST_F(ChannelSetTest, AbsentChannelFilesAreNoErrorButUnreadableOnesAre) {
  std::string log = Load();  // neither the track file nor the map
  EXPECT_EQ(log.find("err "), std::string::npos) << log;
  EXPECT_EQ(npChMapCount(d), 0);
  // Something that is there under the name but is no file is still reported.
  std::filesystem::create_directory(dir + "tavuchmap0001.csv");
  log = Load();
  EXPECT_NE(log.find("err 5416"), std::string::npos) << log;
  std::filesystem::remove(dir + "tavuchmap0001.csv");
}

// The header decides before any row is looked at. The row here is complete and the glyph listens
// on its channel, yet the map stays empty and nothing is bound.
TEST_F(ChannelSetTest, ASixColumnMapSubscribesNothingNew) {
  Write("tavuchmap0001.csv", "id,channel_id,track,attribute,track_table_id,ch_map_table_id\n1,9,1,translate_y,0,0\n");
  Glyph(9);
  std::string log = Load();
  EXPECT_NE(log.find("err 4588 - invalid TAVuChMap"), std::string::npos) << log;
  EXPECT_EQ(npChMapCount(d), 0);
  EXPECT_EQ(npChSubCount(kNPchFloat, d), 0);
}

// The save writes to a temporary name first, and the real file is replaced only when that has
// worked. With the temporary name taken by a directory the save returns 0, and the file under the
// real name keeps its old text.
TEST_F(ChannelSetTest, AFailedSaveKeepsTheEarlierMap) {
  Write("tavuchmap0001.csv", "earlier\n");
  std::filesystem::create_directory(dir + "tavuchmap0001.csv.tmp");  // the temporary cannot be written
  Map({{1, 1, "translate_x"}});
  // Starts at the value of a successful save, so the 0 expected below has to come from the call.
  int result = 1;
  std::string log = Log([&] { result = npSaveChMap(d); });
  EXPECT_EQ(result, 0);
  EXPECT_NE(log.find("err 4215 - file write failed"), std::string::npos) << log;
  EXPECT_EQ(npReadFile(dir + "tavuchmap0001.csv"), "earlier\n");
}

// ---- Binding by name ------------------------------------------------------------------------------

TEST_F(ChannelTest, EveryAttributeNameBindsItsField) {
  // Track 1 holds 200 in every row: 200.0 for float fields, 200 for int and byte fields, true for hide.
  Feed("track_id,v\n0,200\n");
  // Each getter widens its field to double, so float, int and byte fields share one expected
  // value. A bool cannot hold 200, so hide is mapped to 200 when true.
  struct {
    const char* name;
    double (*get)(const NPnode*);
  } cases[] = {
#define NP_F(name, expr) {name, [](const NPnode* n) -> double { return (double)(expr); }}
      NP_F("translate_x", n->translate.x),   NP_F("translate_y", n->translate.y),
      NP_F("translate_z", n->translate.z),   NP_F("rotate_x", n->rotate.x),
      NP_F("rotate_y", n->rotate.y),         NP_F("rotate_z", n->rotate.z),
      NP_F("scale_x", n->scale.x),           NP_F("scale_y", n->scale.y),
      NP_F("scale_z", n->scale.z),           NP_F("geometry", n->np_geometry_id),
      NP_F("ratio", n->ratio),               NP_F("topo", n->np_topo_id),
      NP_F("facet", n->subspace),            NP_F("np_palette_id", n->np_palette_id),
      NP_F("color_id", n->np_color_id),      NP_F("color_r", n->color.r),
      NP_F("color_g", n->color.g),           NP_F("color_b", n->color.b),
      NP_F("color_a", n->color.a),           NP_F("texture_alpha", n->color_alpha_alt),
      NP_F("texture_id", n->np_texture_id),  NP_F("hide", n->hide ? 200 : 0),
      NP_F("tag_mode", n->tag_mode),         NP_F("tag_offset_x", n->tag_offset.x),
      NP_F("tag_offset_y", n->tag_offset.y), NP_F("tag_offset_z", n->tag_offset.z),
      NP_F("translate_rate_x", n->translate_rate.x), NP_F("translate_rate_y", n->translate_rate.y),
      NP_F("translate_rate_z", n->translate_rate.z), NP_F("rotate_rate_x", n->rotate_rate.x),
      NP_F("rotate_rate_y", n->rotate_rate.y), NP_F("rotate_rate_z", n->rotate_rate.z),
      NP_F("scale_rate_x", n->scale_rate.x), NP_F("scale_rate_y", n->scale_rate.y),
      NP_F("scale_rate_z", n->scale_rate.z), NP_F("selected", n->selected),
      NP_F("shader", n->np_material_id),     NP_F("alt_palette_id", n->np_palette_id_alt),
      NP_F("alt_color_id", n->np_color_id_alt), NP_F("lineWidth", n->line_width),
      NP_F("pointSize", n->point_size),
#undef NP_F
  };
  int channel = 0;
  std::vector<std::pair<NPnode*, int>> nodes;
  // Each name gets a channel of its own and one glyph listening on it. A glyph therefore has a
  // single bound row, and a name tied to the wrong field shows up as that glyph's own field
  // missing its 200. The case index is stored with the node because the checks run in a later
  // loop.
  for (const auto& c : cases) {
    Map({{++channel, 1, c.name}});
    NPnode* n = Glyph(channel);
    nodes.push_back({n, static_cast<int>(&c - cases)});
  }
  // Binding comes after the last map row and the last glyph, since it works from the rows and
  // nodes that exist when it is called.
  SubscribeAll();
  npChSeek(0, d);
  Tick();
  for (auto [n, i] : nodes) EXPECT_DOUBLE_EQ(cases[i].get(n), 200.0) << cases[i].name;
}

// Names must match exactly: a capital letter or a trailing space is enough to make one unknown.
// Two glyphs share the channel, so each unknown name is met twice but printed once, while the
// valid third row still binds for both.
TEST_F(ChannelTest, UnknownNamesArePrintedOnceAndBindNothing) {
  Map({{1, 1, "Translate_X"}, {1, 1, "translate_x "}, {1, 2, "scale_y"}});
  Glyph(1);
  Glyph(1);
  std::string log = Log([&] { npChSubscribeAll(d); });
  EXPECT_NE(log.find("unknown property 'Translate_X'\n"), std::string::npos) << log;
  EXPECT_NE(log.find("unknown property 'translate_x '\n"), std::string::npos) << log;
  // The first and the last occurrence being at the same place proves that the name appears once.
  EXPECT_EQ(log.find("Translate_X"), log.rfind("Translate_X")) << log;
  EXPECT_EQ(npChSubCount(kNPchFloat, d), 2);  // scale_y of each node
}

// A map of many unknown names prints the first few and one count, not a line per name.
TEST_F(ChannelTest, ManyUnknownNamesPrintThreeAndACount) {
  std::vector<NPchMapEntry> rows;
  for (int i = 0; i < 5000; i++) rows.push_back({1, 1, "nosuch" + std::to_string(i)});
  // The valid row comes last, so the test also shows that binding goes on after the printing has
  // stopped. The figures add up as 3 names shown + 4997 counted = 5000.
  rows.push_back({1, 1, "translate_x"});
  Map(rows);
  Glyph(1);
  std::string log = Log([&] { npChSubscribeAll(d); });
  size_t lines = 0;
  for (size_t at = log.find("unknown property '"); at != std::string::npos; at = log.find("unknown property '", at + 1))
    lines++;
  EXPECT_EQ(lines, 3u) << log.substr(0, 400);
  EXPECT_NE(log.find("unknown properties not shown: 4997\n"), std::string::npos) << log.substr(0, 400);
  EXPECT_EQ(npChSubCount(kNPchFloat, d), 1);
}

// At row 3, track 1 holds 3 and track 2 holds 103. Node a takes channel 2's rows in map order, so
// translate_x gets 3 and then 103. That makes two float entries and one byte entry, all belonging
// to a; the frozen node and the node on channel 0 add none.
TEST_F(ChannelTest, AChannelBindsItsRowsInMapOrderAndFrozenOrChannelZeroNodesNothing) {
  Map({{2, 1, "translate_x"}, {1, 1, "rotate_x"}, {2, 2, "translate_x"}, {2, 2, "color_r"}});
  FeedRows(5);
  NPnode* a = Glyph(2);
  NPnode* frozen = Glyph(2);
  frozen->freeze = true;
  NPnode* none = Glyph(0);
  // The starting values are taken before anything is bound, so the checks do not depend on where a
  // new glyph is placed.
  const float frozen_x = frozen->translate.x, none_x = none->translate.x, a_rx = a->rotate.x;
  SubscribeAll();
  EXPECT_EQ(npChSubCount(kNPchFloat, d), 2);
  EXPECT_EQ(npChSubCount(kNPchByte, d), 1);
  npChSeek(3, d);
  Tick();
  EXPECT_FLOAT_EQ(a->translate.x, 103.0f);  // the later row of the same field is copied last
  EXPECT_EQ(a->color.r, 103);
  EXPECT_FLOAT_EQ(a->rotate.x, a_rx);       // channel 1's row is not this node's
  EXPECT_FLOAT_EQ(frozen->translate.x, frozen_x);
  EXPECT_FLOAT_EQ(none->translate.x, none_x);
}

// ---- Playhead ------------------------------------------------------------------------------------

TEST(ChannelStep, SpeedsMoveThePlayheadAsTheScaleSays) {
  // A magnitude below 10 moves one row every 11 - magnitude ticks: 6 ticks at speed 5, 2 at speed
  // 9. From 10 up, each tick moves magnitude / 10 rows, rounded down. Going back past the start
  // lands at the row count minus the step, not minus the overshoot: at -20, row 1 goes to 98. At
  // -1280 the step of 128 leaves 28 over 100 rows, so both 5 and 72 land on 72.
  struct {
    int speed, from;
    std::vector<int> frames;  // after each tick, 100 rows loaded
  } cases[] = {
      {5, 10, {10, 10, 10, 10, 10, 11, 11, 11, 11, 11, 11, 12}},  // one row every 6 ticks
      {1, 10, {10, 10, 10, 10, 10, 10, 10, 10, 10, 11}},
      {9, 10, {10, 11, 11, 12}},                              // one row every 2 ticks
      {20, 10, {12, 14, 16}},
      {10, 98, {99, 0, 1}},                                   // 100 rows at speed 10 cycle 0..99
      {19, 98, {99, 0}},                                      // integer division: one row a tick
      {-15, 3, {2, 1, 99, 98}},                               // row 0 skipped going back a row a tick
      {-10, 2, {1, 99, 98}},                                  // from row 1 straight to the last row
      {-20, 5, {3, 1, 98}},
      {-5, 1, {1, 1, 1, 1, 1, 0, 99}},                        // -9..-1 pass through row 0
      {-9, 1, {1, 0, 99}},
      {0, 5, {5, 5}},
      {0, 0, {0, 0}},
      {10, 150, {51}},                                        // a playhead past the rows comes back
      {3, 150, {51}},
      {-1280, 5, {72, 72}},                                   // steps longer than the rows still wrap
      {2550, 95, {50, 5}},
  };
  for (const auto& c : cases) {
    // The two counters hold the ticks a slow speed has waited so far, so they must live across the
    // calls of one case and start at zero for the next.
    int frame = c.from, fwd = 0, rev = 0;
    std::vector<int> got;
    // Each result is fed back in as the start of the next tick.
    for (size_t i = 0; i < c.frames.size(); i++) got.push_back(frame = npChStepRow(frame, c.speed, 100, &fwd, &rev));
    EXPECT_EQ(got, c.frames) << "speed " << c.speed << " from " << c.from;
  }
}

TEST_F(ChannelTest, EachTickCopiesThePlayheadRowIntoTheBoundFields) {
  Map({{1, 1, "translate_x"}, {1, 2, "color_r"}});
  NPnode* n = Glyph(1);
  FeedRows(100);
  SubscribeAll();
  npChSeek(10, d);
  S()->speed = 20;
  // The body of Tick is written out here because Tick runs under npQuiet, while this test needs
  // the frame lines that playback prints.
  std::string log = Log([&] {
    for (int i = 0; i < 3; i++) {
      // Each step moves next_tick past the current time, so without this reset the second call at
      // time 1 would not count as a tick.
      S()->next_tick = 0;
      npChPlayAt(1, d);
    }
  });
  EXPECT_EQ(Frame(), 16);
  EXPECT_FLOAT_EQ(n->translate.x, 16.0f);
  EXPECT_EQ(n->color.r, 116);
  EXPECT_NE(log.find("frame:    12\nframe:    14\nframe:    16\n"), std::string::npos) << log;
  EXPECT_EQ(d->console.hud_track_frame, 16);
  EXPECT_EQ(d->console.hud_track_frames, 100);
}

// A tick is due only once the time is greater than next_tick, and next_tick then advances in whole
// steps of 60. After 1061 it is 1120, so at 1400 five ticks are due (1120, 1180, 1240, 1300, 1360)
// and the playhead goes from 2 to 7.
TEST_F(ChannelTest, TicksComeOnceTheTickTimeHasPassed) {
  FeedRows(100);
  Glyph(1);
  S()->speed = 10;
  npChSeek(0, d);
  S()->next_tick = 1000;
  // One row for every tick time passed since the last step, at most kNPchTicksMax rows; what a stall
  // skipped is not made up on the steps after it.
  struct {
    int64_t now;
    int frame;
  } steps[] = {{999, 0},  {1000, 0}, {1001, 1},  {1060, 1},   {1061, 2},   {1400, 7},  {1400, 7},
               {1420, 7}, {1421, 8}, {90000, 58}, {90000, 58}, {90040, 58}, {90041, 59}};
  // The jump to 90000 is capped at 50 rows, from 8 to 58, but next_tick still skips all the missed
  // time and lands on 90040. That is why 90040 gives nothing and 90041 gives one row.
  for (const auto& s : steps) {
    npQuiet([&] { npChPlayAt(s.now, d); });
    EXPECT_EQ(Frame(), s.frame) << s.now;
  }
  // The slow speeds count every tick that passed: speed 5 moves one row every 6 ticks.
  S()->speed = 5;
  // Clears the ticks already waited, so that the twelve below divide evenly into two moves.
  S()->slow_forward = 0;
  int64_t t = S()->next_tick;
  // The ticks at t, t + 60 and so on up to t + 660 have passed, which makes twelve; the one at t +
  // 720 is not yet over. Twelve ticks at six a row take the playhead from 59 to 61.
  npQuiet([&] { npChPlayAt(t + 12 * 60, d); });
  EXPECT_EQ(Frame(), 61);
}

// Pausing leaves the speed at 10, so playback later goes on from the sought row at one row a tick.
// The seek is handled apart from the tick, which is why it still reaches the glyph while paused.
TEST_F(ChannelTest, PauseStopsThePlayheadAndTheCopies) {
  Map({{1, 1, "translate_x"}});
  NPnode* n = Glyph(1);
  FeedRows(100);
  SubscribeAll();
  S()->speed = 10;
  npChSeek(5, d);
  Tick();
  EXPECT_EQ(Frame(), 6);
  std::string log = Log([&] { npChannelCommand(kNPchCmdPause, d); });
  EXPECT_NE(log.find("pause"), std::string::npos) << log;
  // The command restarts the tick time from the real clock, unlike the small times that Tick
  // passes in. The wide margin allows for a slow machine.
  EXPECT_NEAR(static_cast<double>(S()->next_tick), static_cast<double>(npChNowMs()), 1000.0);
  // A value that no row holds, so any copy made while paused would show.
  n->translate.x = -1.0f;
  Tick(5);  // paused: no tick, no copy
  EXPECT_EQ(Frame(), 6);
  EXPECT_FLOAT_EQ(n->translate.x, -1.0f);
  npChSeek(40, d);  // a seek while paused shows its row at once, and the playhead stays there
  Tick(5);
  EXPECT_EQ(Frame(), 40);
  EXPECT_FLOAT_EQ(n->translate.x, 40.0f);
  log = Log([&] { npChannelCommand(kNPchCmdPause, d); });
  EXPECT_NE(log.find("play: 1 X"), std::string::npos) << log;
  // A time equal to next_tick is not yet past it, so this step runs playback without moving the
  // playhead. Later tests use the same call to show a sought row alone.
  npQuiet([&] { npChPlayAt(S()->next_tick, d); });  // not yet a tick
  EXPECT_EQ(Frame(), 40);
  Tick();
  EXPECT_EQ(Frame(), 41);
  EXPECT_FLOAT_EQ(n->translate.x, 41.0f);
}

// Up to a magnitude of 10 the speed changes by 1, and beyond it by 10, so 10 goes up to 20 but
// down to 9. Crossing from 1 to -1 or back leaves out 0. Speeds off the tens keep their remainder:
// 11 goes to 21 or to 1.
TEST(ChannelSpeed, FasterAndSlowerSkipZero) {
  struct {
    int from, faster, slower;
  } cases[] = {
      {-1, 1, -2}, {1, 2, -1}, {0, 1, -1},   {9, 10, 8},    {10, 20, 9},  {11, 21, 1},
      {-9, -8, -10}, {-10, -9, -20}, {-11, -1, -21}, {20, 30, 10}, {-20, -10, -30},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(npChSpeedFaster(c.from), c.faster) << c.from;
    EXPECT_EQ(npChSpeedSlower(c.from), c.slower) << c.from;
  }
}

// The steps form a chain: each starts from the speed the one before it left, and the first starts
// from 0.
TEST_F(ChannelTest, SpeedCommandsPostTheStatus) {
  struct {
    int command;
    int speed;
    const char* status;
  } steps[] = {
      {kNPchCmdSlower, -1, "play: -1/10 X"}, {kNPchCmdFaster, 1, "play: 1/10 X"},
      {kNPchCmdFaster, 2, "play: 1/9 X"},    {kNPchCmdSlower, 1, "play: 1/10 X"},
  };
  for (const auto& s : steps) {
    std::string log = Log([&] { npChannelCommand(s.command, d); });
    EXPECT_EQ(S()->speed, s.speed);
    EXPECT_NE(log.find(s.status), std::string::npos) << log;
  }
  // Below a magnitude of 10 the text is 1/(11 - magnitude), so 5 reads 1/6, and 0 reads 1/11 with
  // a minus sign. From 10 up it is speed / 10 in whole numbers, so -15 reads -1. Being paused
  // replaces the text whatever the speed is.
  struct {
    int speed;
    bool paused;
    const char* text;
  } status[] = {{0, false, "play: -1/11 X"}, {5, false, "play: 1/6 X"}, {-5, false, "play: -1/6 X"},
                {20, false, "play: 2 X"},    {-15, false, "play: -1 X"}, {10, true, "pause"}};
  for (const auto& s : status) EXPECT_EQ(npChPlayStatusText(s.speed, s.paused), s.text) << s.speed;
}

// ---- Bounds ----------------------------------------------------------------------------------------

TEST_F(ChannelTest, WithoutRowsPlaybackDoesNothing) {
  Map({{1, 1, "translate_x"}});
  NPnode* n = Glyph(1);
  n->translate.x = 7.0f;
  SubscribeAll();
  for (int speed : {0, 5, -5, 10, -10}) {
    S()->speed = speed;
    // Twelve ticks are enough for speeds 5 and -5, which wait six ticks for a row, to have moved
    // twice if there were rows.
    Tick(12);
  }
  // With no rows loaded, every row number is out of range for a seek.
  EXPECT_FALSE(npChSeek(3, d));
  EXPECT_FLOAT_EQ(n->translate.x, 7.0f);
  EXPECT_EQ(d->console.hud_track_frames, 0);
  EXPECT_EQ(d->console.hud_track_frame, 0);
  // A header without rows: tracks, but still no rows.
  Feed("track_id,x\n");
  Tick(3);
  EXPECT_FLOAT_EQ(n->translate.x, 7.0f);
  EXPECT_EQ(S()->track_count.load(), 2);
}

TEST_F(ChannelTest, TrackIndexesOutsideTheFileAndShortRowsLeaveFieldsAlone) {
  // The header gives three tracks, so only indexes 0 to 2 are valid. Tracks -1, 99 and 3 therefore
  // copy nothing, and the fields they name keep their starting values. A short row is different:
  // its tracks exist, so their stored zeros are copied.
  Map({{1, 2, "translate_x"}, {1, -1, "translate_y"}, {1, 99, "translate_z"}, {1, 1, "scale_x"},
       {1, 3, "rotate_x"}});
  NPnode* n = Glyph(1);
  n->translate = {1.0f, 2.0f, 3.0f};
  n->rotate.x = 5.0f;
  // Three tracks; the second row has a value for track 0 only; the third has more values than tracks.
  Feed("track_id,a,b\n0,10,20\n1\n2,30,40,50,60\n");
  SubscribeAll();
  npChSeek(0, d);
  Tick();
  EXPECT_FLOAT_EQ(n->translate.x, 20.0f);
  EXPECT_FLOAT_EQ(n->translate.y, 2.0f);
  EXPECT_FLOAT_EQ(n->translate.z, 3.0f);
  EXPECT_FLOAT_EQ(n->rotate.x, 5.0f);
  npChSeek(1, d);
  Tick();
  EXPECT_FLOAT_EQ(n->translate.x, 0.0f);   // a first fill leaves a missing value at 0
  EXPECT_FLOAT_EQ(n->scale.x, 0.0f);
  npChSeek(2, d);
  Tick();
  EXPECT_FLOAT_EQ(n->translate.x, 40.0f);
  EXPECT_FLOAT_EQ(n->scale.x, 30.0f);
}

TEST_F(ChannelTest, TracksBeyondTheRingSpaceAreReadPast) {
  // Set before the read, because the reader compares the header's track count with it. Tracks 0
  // and 1 get space, so the row for track 2 has nothing to copy and translate.y keeps its -3.
  S()->track_max = 2;
  Map({{1, 1, "translate_x"}, {1, 2, "translate_y"}});
  NPnode* n = Glyph(1);
  n->translate.y = -3.0f;
  std::string log = Log([&] {
    NPtestFile f = npTestTextFile("a,b,c,d\n1,2,3,4\n");
    npChTrackReadFile(f.get(), d);
  });
  EXPECT_NE(log.find("track count: 4"), std::string::npos) << log;
  EXPECT_NE(log.find("err 2948 - tracks without ring space: 2"), std::string::npos) << log;
  SubscribeAll();
  npChSeek(0, d);
  Tick();
  EXPECT_FLOAT_EQ(n->translate.x, 2.0f);
  EXPECT_FLOAT_EQ(n->translate.y, -3.0f);
}

// A header of very many columns keeps the names of the tracks with ring space only.
TEST_F(ChannelTest, AHugeHeaderKeepsOnlyTheNamesOfTracksWithRingSpace) {
  S()->track_max = 4;
  std::string text = "track_id";
  for (int k = 1; k < 300000; k++) text += ",c";
  text += "\n1,2,3,4\n";
  std::string log = Log([&] {
    NPtestFile f = npTestTextFile(text);
    npChTrackReadFile(f.get(), d);
  });
  // The track count still reports the file's full width, although only four names are kept; 300000
  // - 4 gives the 299996 in the message.
  EXPECT_EQ(S()->track_count.load(), 300000);
  EXPECT_EQ(S()->header.size(), 4u);
  EXPECT_NE(log.find("err 2948 - tracks without ring space: 299996"), std::string::npos) << log.substr(0, 400);
}

// Line n of the file lands in ring row n modulo 7200. The 10000 lines fill the ring once and then
// overwrite rows 0 to 2799, which leaves the write position at 2800. The row count stops at the
// ring's size.
TEST_F(ChannelTest, TheRingKeepsTheLast7200RowsOfALongFile) {
  Map({{1, 1, "translate_x"}});
  NPnode* n = Glyph(1);
  EXPECT_EQ(FeedRows(10000), 10000);
  EXPECT_EQ(S()->rows_loaded.load(), kNPchFrames);
  EXPECT_EQ(npChRingWrite(S()->ring.load()), 10000 - kNPchFrames);
  SubscribeAll();
  npChSeek(5, d);
  Tick();
  EXPECT_FLOAT_EQ(n->translate.x, 7205.0f);  // row 5 was written again by line 7205
}

// ---- Channel tool ---------------------------------------------------------------------------------

TEST_F(ChannelTest, ChannelToolStepsThroughTheMapsChannels) {
  // The rows are out of order and channel 7 appears twice, so stepping has to go by channel value
  // and visit 7 once. Channel 0 sits between the highest and the lowest: 12 steps on to 0, and 3
  // steps back to 0. A channel the map lacks moves to its nearest neighbour in that direction,
  // such as 5 to 7 or to 3.
  Map({{7, 1, "translate_x"}, {3, 1, "translate_x"}, {12, 1, "translate_x"}, {7, 2, "color_r"}});
  struct {
    int from, command, to;
  } cases[] = {
      {0, kNPchCmdChannelNext, 3},  {3, kNPchCmdChannelNext, 7},  {7, kNPchCmdChannelNext, 12},
      {12, kNPchCmdChannelNext, 0}, {0, kNPchCmdChannelPrev, 12}, {7, kNPchCmdChannelPrev, 3},
      {3, kNPchCmdChannelPrev, 0},  {5, kNPchCmdChannelNext, 7},  {5, kNPchCmdChannelPrev, 3},
      {-2, kNPchCmdChannelNext, 3}, {99, kNPchCmdChannelPrev, 12},
  };
  for (const auto& c : cases) {
    NPnode* n = Glyph(c.from);
    std::string log = Log([&] { npChSetNodeChannel(c.command, n, d); });
    EXPECT_EQ(n->np_ch_in_id, c.to) << c.from << " " << c.command;
    EXPECT_NE(log.find("channel: " + std::to_string(c.to)), std::string::npos) << log;
  }
}

TEST_F(ChannelTest, AnEmptyMapGivesChannelZero) {
  NPnode* n = Glyph(4);
  // The first call leaves channel 4, which the map does not have; the second shows that 0 then
  // stays 0.
  npQuiet([&] { npChSetNodeChannel(kNPchCmdChannelPrev, n, d); });
  EXPECT_EQ(n->np_ch_in_id, 0);
  npQuiet([&] { npChSetNodeChannel(kNPchCmdChannelPrev, n, d); });
  EXPECT_EQ(n->np_ch_in_id, 0);
}

TEST_F(ChannelTest, AFrozenNodeKeepsItsChannelAndStopsReceivingValues) {
  Map({{1, 1, "translate_x"}, {2, 1, "translate_y"}});
  FeedRows(100);
  NPnode* n = Glyph(1);
  SubscribeAll();
  npChSeek(10, d);
  Tick();
  EXPECT_FLOAT_EQ(n->translate.x, 10.0f);
  n->freeze = true;
  // The map has a channel 2, so a node that was not frozen would move there.
  npQuiet([&] { npChSetNodeChannel(kNPchCmdChannelNext, n, d); });
  EXPECT_EQ(n->np_ch_in_id, 1);
  npChSeek(20, d);
  Tick();
  EXPECT_FLOAT_EQ(n->translate.x, 10.0f);
  EXPECT_EQ(npChSubCount(kNPchFloat, d), 0);
  // Unfrozen through the freeze command, it is bound again.
  n->freeze = false;
  // The old entries are removed before binding, because binding adds entries and would otherwise
  // double any that were left.
  npQuiet([&] {
    npChUnsubscribeNode(n, d);
    npChSubscribeNode(n, d);
  });
  npChSeek(30, d);
  Tick();
  EXPECT_FLOAT_EQ(n->translate.x, 30.0f);
}

TEST_F(ChannelTest, CommandsReachPlaybackAndTheCurrentNode) {
  Map({{2, 1, "translate_x"}, {6, 1, "translate_y"}});
  FeedRows(100);
  NPnode* n = Glyph(2);
  SubscribeAll();
  {
    // The guard covers the selection only and is released at the end of this block, before the
    // commands are dispatched.
    NPsceneGuard hold(d);
    npSelectNode(n, d);
  }
  std::string log = Log([&] {
    // From speed 0, ten steps reach 10 and one step back gives 9, shown as 1/2 because 11 - 9 = 2.
    // Next moves the selected node from channel 2 to 6 and binds it anew, so it now follows
    // translate_y.
    for (int i = 0; i < 10; i++) npCommandDispatch(kNPcmdChannelFaster, d);
    npCommandDispatch(kNPcmdChannelSlower, d);
    npCommandDispatch(kNPcmdChannelNext, d);
  });
  EXPECT_EQ(S()->speed, 9);
  EXPECT_EQ(log.find("not available"), std::string::npos) << log;
  EXPECT_NE(log.find("play: 1/2 X"), std::string::npos) << log;
  EXPECT_EQ(n->np_ch_in_id, 6);
  EXPECT_NE(log.find("channel: 6"), std::string::npos) << log;
  // Speed 9 moves only on every second tick, so this first tick still shows row 30.
  npChSeek(30, d);
  Tick();
  EXPECT_FLOAT_EQ(n->translate.y, 30.0f);
  // Frozen, the node keeps its channel and takes no values; unfrozen, it is bound again.
  npQuiet([&] { npCommandDispatch(kNPcmdFreeze, d); });
  ASSERT_TRUE(n->freeze);
  npChSeek(40, d);
  Tick();
  EXPECT_FLOAT_EQ(n->translate.y, 30.0f);
  EXPECT_EQ(n->np_ch_in_id, 6);
  npQuiet([&] { npCommandDispatch(kNPcmdFreeze, d); });
  npChSeek(50, d);
  Tick();
  EXPECT_FLOAT_EQ(n->translate.y, 50.0f);
  log = Log([&] { npCommandDispatch(kNPcmdChannelPause, d); });
  EXPECT_TRUE(S()->paused);
  EXPECT_NE(log.find("pause"), std::string::npos) << log;
}

// ---- Unsubscription -------------------------------------------------------------------------------

TEST_F(ChannelTest, DeletedNodesLeaveTheListsBeforeTheNextCopy) {
  // The four attributes cover the four kinds of entry, float, byte, bool and int, so removal is
  // checked in each list.
  Map({{1, 1, "translate_x"}, {1, 2, "color_g"}, {1, 2, "hide"}, {1, 1, "geometry"}});
  FeedRows(100);
  std::vector<NPnode*> nodes;
  for (int i = 0; i < 50; i++) nodes.push_back(Glyph(1));
  SubscribeAll();
  EXPECT_EQ(npChSubCount(kNPchFloat, d), 50);
  {
    NPsceneGuard hold(d);
    // Every other node goes, so entries to drop and entries to keep alternate in creation order.
    // The checks on the odd nodes catch a removal that takes a neighbour's entry with it.
    for (int i = 0; i < 50; i += 2) npNodeRemove(nodes[i], d);
  }
  npChSeek(8, d);
  Tick();  // ASan reports a write into a deleted node here if an entry was left behind
  EXPECT_EQ(npChSubCount(kNPchFloat, d), 25);
  EXPECT_EQ(npChSubCount(kNPchByte, d), 25);
  EXPECT_EQ(npChSubCount(kNPchBool, d), 25);
  EXPECT_EQ(npChSubCount(kNPchInt, d), 25);
  for (int i = 1; i < 50; i += 2) {
    EXPECT_FLOAT_EQ(nodes[i]->translate.x, 8.0f);
    EXPECT_EQ(nodes[i]->color.g, 108);
    EXPECT_TRUE(nodes[i]->hide);
    EXPECT_EQ(nodes[i]->np_geometry_id, 8);
  }
}

// Node a was bound to track 1 and moves to channel 2, which reads track 2, so row 7 must give 107;
// 7 would mean that its old entry was still in use. Node b stays unbound, which leaves one entry
// in all.
TEST_F(ChannelTest, ANodeUnsubscribedAndBoundAgainKeepsOnlyItsNewEntries) {
  Map({{1, 1, "translate_x"}, {2, 2, "translate_x"}});
  FeedRows(100);
  NPnode* a = Glyph(1);
  NPnode* b = Glyph(1);
  const float b_x = b->translate.x;
  SubscribeAll();
  npChUnsubscribeNode(a, d);
  a->np_ch_in_id = 2;
  npQuiet([&] { npChSubscribeNode(a, d); });
  npChUnsubscribeNode(b, d);
  npChUnsubscribeNode(b, d);  // twice: harmless
  EXPECT_EQ(npChSubCount(kNPchFloat, d), 1);
  npChSeek(7, d);
  Tick();
  EXPECT_FLOAT_EQ(a->translate.x, 107.0f);
  EXPECT_FLOAT_EQ(b->translate.x, b_x);
}

// ---- Queued work and the slider ---------------------------------------------------------------

TEST_F(ChannelTest, TablesFromTheDatasetLoaderApplyOnThePlaybackStep) {
  std::string dir = npTestTempDir("channel-queued") + "/";
  std::ofstream(dir + "map.csv") << kNPchMapHeader << "\n1,4,1,rotate_z,0,0,1\n";
  NPnode* n = Glyph(4);
  npQuiet([&] {
    npChFileLoad((dir + "map.csv").c_str(), kNPmapChannel, d);
    npChSyncNodes(d);
  });
  EXPECT_EQ(npChMapCount(d), 0);  // nothing changes off the frame loop
  EXPECT_EQ(npChSubCount(kNPchFloat, d), 0);
  FeedRows(100);
  npChSeek(9, d);
  // This step takes over the queued map and binds the glyph. The value itself is checked on the
  // next seek, once the entry exists.
  Tick();
  EXPECT_EQ(npChMapCount(d), 1);
  EXPECT_EQ(npChSubCount(kNPchFloat, d), 1);
  npChSeek(12, d);
  Tick();
  EXPECT_FLOAT_EQ(n->rotate.z, 12.0f);
}

TEST_F(ChannelTest, DraggingTheSliderMovesThePlayheadWithinTheLoadedRows) {
  Map({{1, 1, "translate_x"}});
  NPnode* n = Glyph(1);
  FeedRows(100);
  SubscribeAll();
  Tick();  // publishes the track length for the slider
  NPnode* slider = d->console.hud_item[5];
  ASSERT_NE(slider, nullptr);
  d->win.width = 800;
  // The row is mouse_x * rows / width, rounded down and kept within the loaded rows: 200 * 100 /
  // 800 = 25, and 799 gives 99. The slider node itself is not held back: it follows the mouse from
  // the window's centre, so at 2000 it stands at 1600 while the playhead stays at 99.
  struct {
    int mouse_x, frame;
  } cases[] = {{200, 25}, {0, 0}, {799, 99}, {2000, 99}, {-300, 0}, {400, 50}};
  // Playing or paused, the glyphs show the row the slider sought.
  for (bool paused : {false, true}) {
    S()->paused = paused;
    for (const auto& c : cases) {
      d->mouse.x = c.mouse_x;
      npNodeDrag(slider, d);
      EXPECT_FLOAT_EQ(slider->translate.x, c.mouse_x - 400.0f);
      npQuiet([&] { npChPlayAt(S()->next_tick, d); });  // no tick: only the seek
      EXPECT_EQ(Frame(), c.frame) << c.mouse_x << " paused " << paused;
      EXPECT_FLOAT_EQ(n->translate.x, static_cast<float>(c.frame)) << c.mouse_x << " paused " << paused;
      EXPECT_EQ(d->console.hud_track_frame, c.frame);
    }
  }
}

TEST_F(ChannelTest, ValuesThatAreNotFiniteNeverReachTheNode) {
  Map({{1, 1, "translate_x"}, {1, 2, "scale_y"}, {1, 1, "rotate_rate_z"}});
  NPnode* n = Glyph(1);
  SubscribeAll();
  // Seeking and then calling at exactly next_tick copies the sought row without a playhead step.
  auto show = [&](int row) {
    npChSeek(row, d);
    npQuiet([&] { npChPlayAt(S()->next_tick, d); });  // no tick: the sought row is copied
  };
  // The list holds spelled-out values and also plain numbers such as 1e39, which is beyond the
  // largest float (about 3.4e38) and so becomes infinite.
  for (const char* bad : {"nan", "inf", "-inf", "NAN", "1e39", "-1e39", "infinity"}) {
    std::string b = bad;
    Feed("track_id,a,b\n0,5,2\n0," + b + "," + b + "\n0,7,3\n");
    // Puts known values in the fields first. On later rounds it also resets them from the 7 and 3
    // that the round before left, so row 1 is compared with 5 and 2 again.
    show(0);
    EXPECT_FLOAT_EQ(n->translate.x, 5.0f) << bad;
    show(1);  // every value of row 1 is left out
    EXPECT_EQ(Frame(), 1) << bad;
    EXPECT_FLOAT_EQ(n->translate.x, 5.0f) << bad;
    EXPECT_FLOAT_EQ(n->scale.y, 2.0f) << bad;
    EXPECT_FLOAT_EQ(n->rotate_rate.z, 5.0f) << bad;
    show(2);  // row 2 is finite again
    EXPECT_FLOAT_EQ(n->translate.x, 7.0f) << bad;
    EXPECT_FLOAT_EQ(n->scale.y, 3.0f) << bad;
  }
}

// After the wrap, row 2799 holds the newest line and row 2800 the oldest, which the next line read
// would replace. Row 2800 is well within the 7200 loaded rows, so it is refused because it is the
// write position and not for being out of range. Both a step at speed 10 and a direct seek leave
// the playhead at 2799.
TEST_F(ChannelTest, ThePlayheadNeverMovesOntoTheRowTheLoaderFills) {
  FeedRows(10000);  // write_row 2800, rows_loaded 7200
  int w = npChRingWrite(S()->ring.load());
  npChSeek(w - 1, d);
  S()->speed = 10;
  Tick();
  EXPECT_EQ(Frame(), w - 1);
  EXPECT_FALSE(npChSeek(w, d));
  EXPECT_EQ(Frame(), w - 1);
}

}  // namespace

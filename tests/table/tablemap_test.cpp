// Mapping a table's columns onto its glyphs: the colour scales, ticks, the command line's requests,
// the console's map word on a loaded scene (colour by numbers, by categories, fixed ranges, log,
// axes scaled on their own, unknown columns), sizes from neighbour distances, the refusal of a table
// without coordinates, and the kept table of a saved dataset read back.
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>
#include "data/data_fixture.h"
#include "data/npsave.h"
#include "table/npscale.h"
#include "table/nptable.h"
#include "table/nptablefile.h"
#include "table/nptablemap.h"

namespace {

float npLight(const NPnode* n) {
  uint8_t c[3] = {n->color.r, n->color.g, n->color.b};
  return npScaleLightness(c);
}

TEST(Scale, SequentialRunsOneWayAndDivergingMeetsInALightMiddle) {
  uint8_t prev[3], c[3];
  npScaleColor(kNPcolorSequential, 0.0f, prev);
  for (int i = 1; i <= 100; i++) {
    npScaleColor(kNPcolorSequential, i / 100.0f, c);
    EXPECT_GT(npScaleLightness(c), npScaleLightness(prev)) << i;
    memcpy(prev, c, 3);
  }
  // The ends differ clearly: a 0..100 ramp never looks alike at both ends.
  uint8_t lo[3], hi[3], mid[3];
  npScaleColor(kNPcolorSequential, 0.0f, lo);
  npScaleColor(kNPcolorSequential, 1.0f, hi);
  EXPECT_GT(npScaleLightness(hi) - npScaleLightness(lo), 0.5f);
  npScaleColor(kNPcolorDiverging, 0.0f, lo);
  npScaleColor(kNPcolorDiverging, 0.5f, mid);
  npScaleColor(kNPcolorDiverging, 1.0f, hi);
  EXPECT_GT(lo[2], lo[0]);   // blue below zero
  EXPECT_GT(hi[0], hi[2]);   // red above
  EXPECT_GT(npScaleLightness(mid), npScaleLightness(lo));
  EXPECT_GT(npScaleLightness(mid), npScaleLightness(hi));
  // Outside 0..1 (and NaN) is clamped.
  npScaleColor(kNPcolorSequential, 7.0f, c);
  npScaleColor(kNPcolorSequential, 1.0f, hi);
  EXPECT_EQ(memcmp(c, hi, 3), 0);
  npScaleColor(kNPcolorSequential, NAN, c);
  npScaleColor(kNPcolorSequential, 0.0f, lo);
  EXPECT_EQ(memcmp(c, lo, 3), 0);
  // Categories are distinct from one another and from "other" and the missing grey.
  std::vector<std::array<uint8_t, 3>> seen;
  for (int i = 0; i <= kNPcategoriesShown; i++) {
    std::array<uint8_t, 3> a;
    npScaleCategory(i, a.data());
    for (const auto& b : seen) EXPECT_NE(a, b) << i;
    seen.push_back(a);
  }
  EXPECT_NE(memcmp(kNPscaleMissing, kNPscaleOther, 3), 0);
}

TEST(Ticks, RoundValuesInsideTheRange) {
  struct Case {
    double lo, hi;
    int most;
    std::vector<double> ticks;
  } cases[] = {
      {0, 100, 5, {0, 20, 40, 60, 80, 100}},
      {-4.62, 4.62, 4, {-4, -2, 0, 2, 4}},
      {23.7, 70.66, 6, {30, 40, 50, 60, 70}},
      {0.013, 0.018, 4, {0.013, 0.014, 0.015, 0.016, 0.017, 0.018}},
      {5, 5, 4, {5}},
  };
  for (const Case& c : cases) {
    double out[kNPticksMax], step;
    int n = npTableTicks(c.lo, c.hi, c.most, out, &step);
    ASSERT_EQ(n, static_cast<int>(c.ticks.size())) << c.lo << ".." << c.hi;
    for (int i = 0; i < n; i++) EXPECT_NEAR(out[i], c.ticks[static_cast<size_t>(i)], 1e-9) << c.lo << ".." << c.hi;
  }
  char text[32];
  struct Text {
    double v, step;
    int scale, geo;
    const char* out;
  } texts[] = {
      {-80, 10, kNPscaleLinear, 1, "80\u00b0W"}, {30, 10, kNPscaleLinear, 2, "30\u00b0N"},
      {-33.5, 0.5, kNPscaleLinear, 2, "33.5\u00b0S"}, {0.25, 0.05, kNPscaleLinear, 0, "0.25"},
      {3, 1, kNPscaleLog, 0, "1000"},  {7, 1, kNPscaleLog, 0, "10M"},
      {250000, 50000, kNPscaleLinear, 0, "250k"}, {-2e9, 1e9, kNPscaleLinear, 0, "-2B"},
      {99999, 1, kNPscaleLinear, 0, "99999"}, {std::log10(4.072e8), 1, kNPscaleLog, 0, "407.2M"},
  };
  for (const Text& t : texts) {
    npTableTickText(t.v, t.step, t.scale, t.geo, text, sizeof text);
    EXPECT_STREQ(text, t.out);
  }
}

TEST(MapRequest, ColumnAndScale) {
  struct Case {
    const char* text;
    bool ok;
    const char* column;
    int scale;
  } cases[] = {{"speed", true, "speed", kNPscaleLinear}, {"Population:log", true, "Population", kNPscaleLog},
               {"wind speed:LIN", true, "wind speed", kNPscaleLinear}, {"speed:sqrt", false, "", 0},
               {":log", false, "", 0}, {"", false, "", 0}};
  for (const Case& c : cases) {
    NPmapRequest r;
    EXPECT_EQ(npMapRequestParse(c.text, &r), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_STREQ(r.column, c.column);
    EXPECT_EQ(r.scale, c.scale);
  }
  EXPECT_EQ(npMapRoleByName("Colour", 6), kNProleColor);
  EXPECT_EQ(npMapRoleByName("x", 1), kNProleX);
  EXPECT_EQ(npMapRoleByName("width", 5), -1);
}

class TableMap : public DataAppTest {
 protected:
  // The glyphs of the active table by row.
  std::vector<NPnode*> Rows() {
    NPsceneGuard hold(d);
    NPtable* t = npTableActive(d);
    std::vector<NPnode*> out;
    if (!t) return out;
    NPnode** nodes = npTableRowNodes(t, d);
    if (nodes) out.assign(nodes, nodes + t->row_count);
    free(nodes);
    return out;
  }
  std::string Map(const std::string& args) { return Log([&] { npTableMapCommand(args.c_str(), d); }); }
};

const char* kWeather =
    "Station,Longitude,Latitude,Speed,Direction,Anomaly,Sky\n"
    "A,10,50,3,350,-2.5,clear\n"
    "B,11,51,12,10,0.5,rain\n"
    "C,12,52,,180,1.5,rain\n"      // no speed: grey, never the lowest colour
    "D,13,53,25,90,n/a,fog\n"
    "E,14,54,7,270,-0.5,rain\n";

TEST_F(TableMap, MapColourChangesTheLoadedGlyphsInPlace) {
  std::string log = Load(File("weather.csv", kWeather));
  // Without a choice the first numeric column colours, and the log names it.
  EXPECT_NE(log.find("color: Speed (linear, sequential, 3 to 25)"), std::string::npos) << log;
  EXPECT_NE(log.find("color: 1 glyphs grey: empty or not a number"), std::string::npos) << log;
  auto g = Rows();
  ASSERT_EQ(g.size(), 5u);
  EXPECT_EQ(g[2]->color.r, kNPscaleMissing[0]);
  EXPECT_LT(npLight(g[0]), npLight(g[4]));   // 3 below 7 below 12 below 25
  EXPECT_LT(npLight(g[4]), npLight(g[1]));
  EXPECT_LT(npLight(g[1]), npLight(g[3]));
  NPnode* first = g[0];
  unsigned edits = d->node.scene_edits.load();

  // Straddling zero: the diverging scale, centred on zero; the text cell is grey and counted.
  log = Map("color anomaly");
  EXPECT_NE(log.find("color: Anomaly (linear, diverging, -2.5 to 2.5)"), std::string::npos) << log;
  EXPECT_NE(log.find("color: 1 glyphs grey"), std::string::npos) << log;
  g = Rows();
  EXPECT_EQ(g[0], first);   // the same glyphs, changed in place
  EXPECT_GT(g[0]->color.b, g[0]->color.r);
  EXPECT_GT(g[2]->color.r, g[2]->color.b);
  EXPECT_EQ(g[3]->color.r, kNPscaleMissing[0]);
  EXPECT_NE(d->node.scene_edits.load(), edits);   // a change of the scene

  // A fixed range clamps what lies outside it; a log scale needs values above 0.
  Map("color speed 5 10");
  g = Rows();
  uint8_t lo[3], hi[3];
  npScaleColor(kNPcolorSequential, 0.0f, lo);
  npScaleColor(kNPcolorSequential, 1.0f, hi);
  EXPECT_EQ(g[0]->color.g, lo[1]);   // 3 < 5
  EXPECT_EQ(g[3]->color.g, hi[1]);   // 25 > 10
  log = Map("color direction:log");
  EXPECT_NE(log.find("color: Direction (log, sequential, 10 to 350)"), std::string::npos) << log;

  // Categories: most frequent first.
  Map("color sky");
  g = Rows();
  uint8_t c0[3], c1[3];
  npScaleCategory(0, c0);
  npScaleCategory(1, c1);
  EXPECT_EQ(g[1]->color.r, c0[0]);   // rain, three times
  EXPECT_EQ(g[0]->color.r, c1[0]);   // clear, met first of the single ones
  {
    NPsceneGuard hold(d);
    EXPECT_EQ(npTableActive(d)->map[kNProleColor].scale, kNPscaleCategory);
  }
  // A column that is not there: one error line naming the columns, nothing changed.
  log = Map("color windspeed");
  EXPECT_NE(log.find("err 6920 - no column \"windspeed\" in weather.csv; columns: Station, Longitude, Latitude, Speed, "
                     "Direction, Anomaly, Sky"),
            std::string::npos)
      << log;
  EXPECT_EQ(Rows()[1]->color.r, c0[0]);
  // Text cannot drive a size; the error names the number columns.
  log = Map("size sky");
  EXPECT_NE(log.find("err 6923"), std::string::npos) << log;
  EXPECT_NE(log.find("number columns: Longitude, Latitude, Speed, Direction, Anomaly"), std::string::npos) << log;
}

TEST_F(TableMap, AxesScaleOnTheirOwnAndSizesGoByArea) {
  Load(File("weather.csv", kWeather));
  auto g = Rows();
  // Found by name: 1:1, as the table says.
  EXPECT_FLOAT_EQ(g[0]->translate.x, 10.0f);
  EXPECT_FLOAT_EQ(g[4]->translate.y, 54.0f);
  Map("x direction");
  g = Rows();
  float hw = 0.5f * npGridSegments(d->node.grid).x * d->node.grid->aux_a.x;
  EXPECT_FLOAT_EQ(g[1]->translate.x, -hw);   // 10, the lowest direction, at the grid's edge
  EXPECT_FLOAT_EQ(g[0]->translate.x, hw);    // 350
  // A row without a number for the axis is left out (hidden), never placed at 0.
  std::string log = Map("y speed");
  g = Rows();
  EXPECT_TRUE(g[2]->hide);
  EXPECT_FALSE(g[0]->hide);
  EXPECT_NE(log.find("y: 1 glyphs left out"), std::string::npos) << log;
  Map("y latitude");
  EXPECT_FALSE(Rows()[2]->hide);
  // Size by area: radius grows with the square root; an empty cell the smallest size.
  Map("size speed");
  g = Rows();
  float r3 = g[0]->scale.x, r12 = g[1]->scale.x, r25 = g[3]->scale.x;
  EXPECT_NEAR(r12 / r25, std::sqrt(12.0f / 25.0f), 1e-4f);
  EXPECT_GT(r3, 0.0f);
  EXPECT_LE(g[2]->scale.x, r3);
}

TEST_F(TableMap, CommandLineRequestsAndTablesWithoutCoordinates) {
  std::string table = "country,income,health,region\nA,500,50,x\nB,5000,70,y\nC,50000,80,x\n";
  std::string log = Load(File("countries.csv", table));
  EXPECT_NE(log.find("err 6941 - no coordinate columns (x, y or longitude, latitude); number columns: income, "
                     "health; map two of them, e.g. --x income --y health"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("err 4977"), std::string::npos) << log;
  EXPECT_EQ(log.find("err 4367"), std::string::npos) << log;
  EXPECT_EQ(d->file.failed_loads, 1);
  // Mapped by the flags: loads, each axis spread over the grid on its own, log per axis.
  ASSERT_TRUE(npMapRequestParse("income:log", &d->table.request[kNProleX]));
  ASSERT_TRUE(npMapRequestParse("HEALTH", &d->table.request[kNProleY]));
  ASSERT_TRUE(npMapRequestParse("region", &d->table.request[kNProleColor]));
  ASSERT_TRUE(npMapRequestParse("nothing", &d->table.request[kNProleSize]));
  log = Load(File("countries2.csv", table));
  EXPECT_NE(log.find("x: income (log, 500 to 50000)"), std::string::npos) << log;
  EXPECT_NE(log.find("err 6920 - no column \"nothing\""), std::string::npos) << log;
  auto g = Rows();
  ASSERT_EQ(g.size(), 3u);
  float hw = 0.5f * npGridSegments(d->node.grid).x * d->node.grid->aux_a.x;
  EXPECT_NEAR(g[0]->translate.x, -hw, 1e-3f);
  EXPECT_NEAR(g[1]->translate.x, 0.0f, 1e-3f);   // 5000 halfway in log
  EXPECT_NEAR(g[2]->translate.x, hw, 1e-3f);
  EXPECT_GT(g[2]->translate.y, g[1]->translate.y);
  EXPECT_EQ(g[0]->color.r, g[2]->color.r);   // both "x"
  EXPECT_NE(g[0]->color.r, g[1]->color.r);
}

TEST_F(TableMap, CodesThatNumberPlacesAreNeverTheGuessedColour) {
  struct Case {
    const char* file;
    const char* table;
    std::vector<std::string> log;
  } cases[] = {
      {"zips.csv", "zip,lat,lng,city,population\n02134,42.35,-71.13,Boston,40000\n10001,40.75,-73.99,New York,21000\n",
       {"color: population", "x: lng (linear, as is"}},
      // A second place's coordinates (where a flight lands) are no value to colour by either.
      {"flights.csv",
       "Origin,OriginLatitude,OriginLongitude,Dest,DestLatitude,DestLongitude,DepDelay\n"
       "ATL,33.64,-84.43,BOS,42.36,-71.0,12\nSEA,47.45,-122.31,MIA,25.79,-80.29,-4\n",
       {"color: DepDelay", "x: OriginLongitude (linear, as is", "y: OriginLatitude (linear, as is"}},
  };
  for (const Case& c : cases) {
    std::string log = Load(File(c.file, c.table));
    for (const std::string& want : c.log) EXPECT_NE(log.find(want), std::string::npos) << c.file << "\n" << log;
  }
}

TEST_F(TableMap, AnAxisMappedToTextIsRefusedOnceNotPerRow) {
  const char* stocks = "Date,Ticker,Close\n2024-01-02,AAPL,185.6\n2024-01-03,AAPL,184.2\n2024-01-02,MSFT,370.9\n";
  const char* flights = "FlightDate,Carrier,OriginLatitude,OriginLongitude,DepDelay\n"
                        "2024-01-01,AA,33.64,-84.43,12\n2024-01-02,DL,47.45,-122.31,-4\n";
  struct Case {
    const char* table;
    std::vector<std::pair<int, const char*>> requests;
    const char* error;
  } cases[] = {
      {stocks, {{kNProleX, "date"}, {kNProleY, "Close"}}, "err 6923 - column \"Date\" holds text, x needs numbers; "
                                                         "number columns: Close\n"},
      {stocks, {{kNProleX, "Date"}}, "err 6923 - column \"Date\" holds text, x needs numbers"},
      // With coordinate columns of its own, too.
      {flights, {{kNProleY, "Carrier"}}, "err 6923 - column \"Carrier\" holds text, y needs numbers"},
      {flights, {{kNProleZ, "FlightDate"}}, "err 6923 - column \"FlightDate\" holds text, z needs numbers"},
  };
  int k = 0;
  for (const Case& c : cases) {
    for (NPmapRequest& r : d->table.request) r = NPmapRequest{};
    for (const auto& [role, column] : c.requests) ASSERT_TRUE(npMapRequestParse(column, &d->table.request[role]));
    int failed = d->file.failed_loads;
    std::string log = Load(File("axis" + std::to_string(k++) + ".csv", c.table));
    EXPECT_NE(log.find(c.error), std::string::npos) << log;
    EXPECT_EQ(log.find("err 4710"), std::string::npos) << log;
    EXPECT_EQ(log.find("points: 0 glyphs"), std::string::npos) << log;
    EXPECT_EQ(d->file.failed_loads, failed + 1) << log;
  }
}

TEST_F(TableMap, ATableWithOneNumberColumnIsRefusedWithWhatItNeeds) {
  struct Case {
    const char* file;
    const char* table;
    const char* error;
  } cases[] = {
      {"single.csv", "value\n1.5\n2.5\n3.5\n",
       "err 7800 - no coordinate columns (x, y or longitude, latitude) and one number column: value; a picture "
       "needs two, e.g. x and y columns\n"},
      {"scores.csv", "name,score\nA,1\nB,2\n",   // short: under the length of any tavu table
       "err 7800 - no coordinate columns (x, y or longitude, latitude) and one number column: score; a picture "
       "needs two, e.g. x and y columns, or group the rows: --tree name\n"},
      {"plants.csv", "plant family,species,height_cm\nRosaceae,Rose,80\nPoaceae,Oat,120\nRosaceae,Apple,300\n",
       "one number column: height_cm; a picture needs two, e.g. x and y columns, or group the rows: "
       "--tree \"plant family\"\n"},
  };
  for (const Case& c : cases) {
    int failed = d->file.failed_loads;
    std::string log = Load(File(c.file, c.table));
    EXPECT_NE(log.find(c.error), std::string::npos) << c.file << "\n" << log;
    for (const char* other : {"err 4977", "err 4367", "err 3459"})
      EXPECT_EQ(log.find(other), std::string::npos) << c.file << "\n" << log;
    EXPECT_EQ(d->file.failed_loads, failed + 1) << c.file;
  }
  // Grouped, as the refusal says, the table loads.
  snprintf(d->table.tree_request, sizeof d->table.tree_request, "%s", "plant family");
  std::string log = Load(File("plants2.csv", cases[2].table));
  EXPECT_EQ(log.find("err 7800"), std::string::npos) << log;
  EXPECT_EQ(Rows().size(), 3u) << log;
}

TEST_F(TableMap, LabelsComeFromTheMappedOrNamedOrFirstTextColumn) {
  struct Case {
    const char* header;
    const char* row;
    const char* title;
  } cases[] = {
      {"x,y,City,code", "1,2,Oulu,AB", "Oulu"},
      {"x,y,kind,note", "1,2,tree,old", "tree"},   // the first text column
      {"x,y,id,kind", "1,2,17,tree", "17"},
      {"x,y,City,Airport Name", "1,2,Oulu,Oulu Airport", "Oulu Airport"},   // a word of a longer name
      {"x,y,kind,stationName", "1,2,tree,Kemi", "Kemi"},
      {"x,y,Country,Surname", "1,2,Finland,Virtanen", "Finland"},        // "name" inside a word is no word
  };
  for (const Case& c : cases) {
    Load(File("labels.csv", std::string(c.header) + "\n" + c.row + "\n" + c.row + "\n"));
    auto g = Rows();
    ASSERT_EQ(g.size(), 2u) << c.header;
    ASSERT_NE(g[0]->tag, nullptr);
    EXPECT_STREQ(g[0]->tag->title, c.title) << c.header;
  }
}

TEST(AutoSize, ClustersStayApart) {
  // Two tight clusters far apart: the size follows the spacing inside a cluster, not the whole extent.
  std::vector<NPnode> nodes(200);
  std::vector<NPnode*> ptrs;
  for (int i = 0; i < 200; i++) {
    nodes[static_cast<size_t>(i)] = NPnode{};
    float base = i < 100 ? 0.0f : 1000.0f;
    nodes[static_cast<size_t>(i)].translate = {base + (i % 10) * 1.0f, ((i / 10) % 10) * 1.0f, 0.0f};
    ptrs.push_back(&nodes[static_cast<size_t>(i)]);
  }
  float r = npTableAutoSize(ptrs.data(), static_cast<int64_t>(ptrs.size()));
  EXPECT_NEAR(r, 0.4f, 1e-4f);   // 0.4 of the neighbour distance 1
  // One place for all: 1.
  for (NPnode& n : nodes) n.translate = {5, 5, 5};
  EXPECT_EQ(npTableAutoSize(ptrs.data(), static_cast<int64_t>(ptrs.size())), 1.0f);
}

TEST_F(TableMap, SavedDatasetKeepsEveryColumnAndTheMapping) {
  Load(File("weather.csv", kWeather));
  Map("color sky");
  Map("x direction:log 10 1000");
  std::string log = Log([&] { EXPECT_GT(npSaveDatasetIn((dir + "/").c_str(), "kept", d), 0); });
  std::string kept = dir + "/kept/csv/tavutable0001.csv";
  ASSERT_TRUE(std::filesystem::exists(kept)) << log;
  std::string text = npReadFile(kept);
  EXPECT_EQ(text.find("np_table_map,table_id,name,rows,"), 0u) << text;
  EXPECT_NE(text.find("np_table_row,Station,Longitude,Latitude,Speed,Direction,Anomaly,Sky\n1,A,10,50,3,350,-2.5,clear\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("3,C,12,52,,180,1.5,rain\n"), std::string::npos) << text;   // the empty cell stays empty

  // A fresh program reads the dataset back: the same table, kinds, mapping, and its glyphs.
  FreshContext();
  npMapInit(d);
  npInitPathsAt(app.c_str(), app.c_str(), d);
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(dir + "/kept/csv")) files.push_back(e.path().string());
  log = Load(files);
  EXPECT_NE(log.find("kept table: weather.csv, 5 rows, 7 columns"), std::string::npos) << log;
  NPsceneGuard hold(d);
  NPtable* t = npTableActive(d);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->columns[npTableFind(t, "anomaly")].kind, kNPcolumnNumber);
  EXPECT_EQ(t->map[kNProleColor].column, npTableFind(t, "sky"));
  EXPECT_EQ(t->map[kNProleColor].scale, kNPscaleCategory);
  EXPECT_EQ(t->category_count, 3);
  const NPmapping& x = t->map[kNProleX];
  EXPECT_EQ(x.column, npTableFind(t, "direction"));
  EXPECT_EQ(x.scale, kNPscaleLog);
  EXPECT_TRUE(x.fixed);
  EXPECT_FLOAT_EQ(x.lo, 1.0f);
  EXPECT_FLOAT_EQ(x.hi, 3.0f);
  NPnode** nodes = npTableRowNodes(t, d);
  ASSERT_NE(nodes, nullptr);
  int found = 0;
  for (int64_t r = 0; r < t->row_count; r++) found += nodes[r] != nullptr;
  EXPECT_EQ(found, 5);
  EXPECT_EQ(npTableRowOfNode(nodes[3], t), 3);
  free(nodes);
  // The glyph the reopened dataset made current is the load's: its row waits for the user's pick,
  // whichever of the node table and the kept table was read first.
  const NPnode* current = d->node.current_node;
  ASSERT_NE(current, nullptr);
  ASSERT_EQ(current->np_table_id, t->id);
  EXPECT_EQ(t->load_current, current->id);
}

}  // namespace

namespace {

TEST_F(TableMap, ATableWhoseGlyphsAreGoneHasNone) {
  Load(File("weather.csv", kWeather));
  NPsceneGuard hold(d);
  NPtable* t = npTableActive(d);
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(npTableHasGlyphs(t, d));
  while (d->node.root_count > kNPfixedRoots) npNodeRemove(d->node.root[d->node.root_count - 1], d);
  EXPECT_FALSE(npTableHasGlyphs(t, d));
  NPnode** nodes = npTableRowNodes(t, d);
  ASSERT_NE(nodes, nullptr);
  for (int64_t r = 0; r < t->row_count; r++) EXPECT_EQ(nodes[r], nullptr) << r;
  free(nodes);
}

}  // namespace

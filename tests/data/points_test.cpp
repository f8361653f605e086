// Plain CSV tables of points read through the loading thread: which headers are points, where the
// glyphs go and what they look like, RFC 4180 cells, faulty rows, block boundaries, and that saving
// gives an ordinary dataset that loads back the same.
#include <array>
#include <cmath>
#include <map>
#include "data/nppoints.h"
#include "data/npsave.h"
#include "data_fixture.h"

namespace {

class Points : public DataTest {
 protected:
  // The glyphs of the last points load by record id (the row's number).
  std::map<int64_t, NPnode*> Glyphs() {
    std::map<int64_t, NPnode*> out;
    for (int i = kNPfixedRoots; i < d->node.root_count; i++) {
      NPnode* n = d->node.root[i];
      if (n && n->type == kNPnodeGlyph) out[n->record_id] = n;
    }
    return out;
  }
  std::string Title(NPnode* n) { return n && n->tag ? n->tag->title : ""; }
  // Loads text as the file name through the loader with the given block size (0: 8 MiB).
  std::string LoadText(const std::string& name, const std::string& text, size_t blockSize = 0) {
    std::string path = File(name, text);
    if (!blockSize) return Load(path);
    return LoadInBlocks({path}, blockSize);
  }
};

TEST_F(Points, HeadersThatNamePoints) {
  struct Case {
    const char* header;
    bool points;
  } cases[] = {
      {"x,y,z", true},
      {"X,Y", true},
      {"\xEF\xBB\xBF\"x\",\"Y\",value", true},   // byte-order mark, quoted names
      {" lon , lat ,height", true},
      {"Longitude,Latitude,name", true},
      {"id,ident,name,latitude_deg,longitude_deg,elevation_ft", true},   // words of longer names
      {"FlightDate,OriginLatitude,OriginLongitude,DepDelay", true},
      {"flat,plateau,clone", false},                                   // "lat" and "lon" inside other words
      {"start_lat,value", false},                                       // a latitude alone
      {"id,z,y,temperature", true},
      {"x,value", false},                      // one coordinate names no points
      {"lat,depth", false},
      {"translate_x,translate_y", false},
      {"", false},
  };
  for (const Case& c : cases) {
    std::string text = std::string(c.header) + "\n1,2,3\n";
    EXPECT_EQ(npPointsHeader(text.c_str(), text.size()), c.points) << c.header;
  }
}

TEST_F(Points, TavuTablesAreRecognisedFirst) {
  // A track file may name its tracks x and y; a node table is never taken for points.
  std::string log = LoadText("tracks.csv", "track_id,x,y,z,extra_long_column_name\n1,2,3,4,5\n");
  EXPECT_NE(log.find("CSV Tracks File Ver: 1"), std::string::npos) << log;
  EXPECT_EQ(log.find("points table"), std::string::npos) << log;
  EXPECT_TRUE(Glyphs().empty());
  // A short unknown text is still reported as before.
  log = LoadText("short.csv", "a,b\nc,d\n");
  EXPECT_NE(log.find("err 3459 - unknown table"), std::string::npos) << log;
  EXPECT_EQ(d->file.failed_loads, 1);
  // A short table of numbers is refused with the one error that says why, not also as unknown.
  log = LoadText("numbers.csv", "a,b\n1,2\n");
  EXPECT_NE(log.find("err 6941 - no coordinate columns"), std::string::npos) << log;
  EXPECT_EQ(log.find("err 3459"), std::string::npos) << log;
  EXPECT_EQ(d->file.failed_loads, 2);
}

TEST_F(Points, RowsBecomeGlyphsAtTheirCoordinates) {
  std::string log = LoadText("cities.csv",
                             "name,x,y,z,size,population\n"
                             "Alpha,1.5,-2,3,0.5,100\n"
                             "Beta,10,20,30,,300\n"
                             "Gamma,-4,0,0.25,2,200\n");
  EXPECT_EQ(log.find("err "), std::string::npos) << log;
  auto g = Glyphs();
  ASSERT_EQ(g.size(), 3u) << log;
  NPnode* a = g[1];
  NPnode* b = g[2];
  NPnode* c = g[3];
  ASSERT_TRUE(a && b && c);
  // Root glyphs of the main grid hold plain coordinates, as a dataset saved by tavu does.
  EXPECT_EQ(a->parent, d->node.grid);
  EXPECT_FLOAT_EQ(a->translate.x, 1.5f);
  EXPECT_FLOAT_EQ(a->translate.y, -2.0f);
  EXPECT_FLOAT_EQ(a->translate.z, 3.0f);
  EXPECT_FLOAT_EQ(c->translate.z, 0.25f);
  EXPECT_EQ(a->np_topo_id, 2);
  EXPECT_EQ(a->np_geometry_id, 3);
  // The size column sets the scale; a row without one takes the size made from the spread.
  EXPECT_FLOAT_EQ(a->scale.x, 0.5f);
  EXPECT_FLOAT_EQ(c->scale.z, 2.0f);
  EXPECT_GT(b->scale.x, 0.0f);
  EXPECT_EQ(b->scale.x, b->scale.z);
  // The label column is the tag, shown for a small table.
  EXPECT_EQ(Title(a), "Alpha");
  EXPECT_EQ(Title(c), "Gamma");
  EXPECT_EQ(a->tag_mode, 1);
  // Population, the first other numeric column, colours through the sequential scale from its
  // minimum (100, darkest) to its maximum (300, lightest), and the log names it.
  EXPECT_EQ(a->np_palette_id, 0);
  auto light = [](const NPnode* n) { return 0.2126 * n->color.r + 0.7152 * n->color.g + 0.0722 * n->color.b; };
  EXPECT_LT(light(a), light(c));
  EXPECT_LT(light(c), light(b));
  EXPECT_NE(log.find("color: population (linear, sequential, 100 to 300)"), std::string::npos) << log;
  EXPECT_NE(log.find("node total: 3"), std::string::npos) << log;
  EXPECT_EQ(d->node.current_node, a);
  EXPECT_EQ(d->file.frame_request, 2);   // frame the data, from a three-quarter view: it has depth
}

TEST_F(Points, LongitudeLatitudeAndHeight) {
  LoadText("geo.csv", "LAT,LON,Height\n60.17,24.94,12\n-33.9,151.2,\n0,100,2\n");
  auto g = Glyphs();
  ASSERT_EQ(g.size(), 3u);
  EXPECT_FLOAT_EQ(g[1]->translate.x, 24.94f);
  EXPECT_FLOAT_EQ(g[1]->translate.y, 60.17f);
  // Metres beside degrees: the height is a relief up to a twentieth of the map's width (lon 24.94
  // to 151.2), lowest at 0.
  EXPECT_NEAR(g[1]->translate.z, 0.05f * (151.2f - 24.94f), 1e-3f);
  EXPECT_FLOAT_EQ(g[3]->translate.z, 0.0f);
  EXPECT_FLOAT_EQ(g[2]->translate.z, 0.0f);   // an empty cell takes the default
  EXPECT_EQ(d->file.frame_request, 1);        // a map: seen from above
}

TEST_F(Points, ColoursFromChannelsAndNames) {
  struct Case {
    const char* text;
    std::vector<std::array<int, 3>> want;
  } cases[] = {
      {"x,y,r,g,b\n0,0,255,128,0\n1,1,0,0,0\n2,2,,10,\n", {{255, 128, 0}, {0, 0, 0}, {0, 10, 0}}},
      {"x,y,r,g,b\n0,0,1,0.5,0\n1,1,0,0,1\n", {{255, 128, 0}, {0, 0, 255}}},   // all within 0..1
      {"x,y,colour\n0,0,Red\n1,1,#00ff80\n2,2,light blue\n3,3,black\n4,4,#fff\n",
       {{255, 0, 0}, {0, 255, 128}, {173, 216, 230}, {0, 0, 0}, {255, 255, 255}}},
  };
  for (const Case& c : cases) {
    FreshContext();
    std::string log = LoadText("colours.csv", c.text);
    EXPECT_EQ(log.find("err "), std::string::npos) << log;
    auto g = Glyphs();
    ASSERT_EQ(g.size(), c.want.size()) << c.text;
    int k = 1;
    for (const auto& w : c.want) {
      NPnode* n = g[k++];
      EXPECT_EQ((std::array<int, 3>{n->color.r, n->color.g, n->color.b}), w) << c.text << " row " << k - 1;
    }
  }
  // Black reads back black from a saved table (the palette rule replaces 0, 0, 0 otherwise).
  NPnode* black = Glyphs()[4];
  ASSERT_TRUE(black);
  EXPECT_EQ(black->np_palette_id, 0);
  EXPECT_EQ(black->np_color_id, 18);
}

TEST_F(Points, QuotedCellsBomCrlfAndEmptyCells) {
  std::string text =
      "\xEF\xBB\xBFlabel,x,y,z\r\n"
      "\"Smith, John\",1,2,3\r\n"
      "\"say \"\"hi\"\"\",4,5,6\r\n"
      "\"two\nlines\",7,8,9\r\n"
      ",,,\r\n"                       // a row of empty cells holds no point and no number
      "plain,\" 10 \",11,\r\n"          // a quoted number; an empty z
      "\r\n"
      "last,12,13,14";                  // no line end after the last row
  std::string log = LoadText("quoted.csv", text);
  EXPECT_EQ(log.find("err "), std::string::npos) << log;
  auto g = Glyphs();
  ASSERT_EQ(g.size(), 5u) << log;
  EXPECT_EQ(Title(g[1]), "Smith, John");
  EXPECT_EQ(Title(g[2]), "say \"hi\"");
  EXPECT_EQ(Title(g[3]), "two\rlines");
  EXPECT_FLOAT_EQ(g[3]->translate.z, 9.0f);
  EXPECT_EQ(Title(g[4]), "plain");
  EXPECT_FLOAT_EQ(g[4]->translate.x, 10.0f);
  EXPECT_FLOAT_EQ(g[4]->translate.z, 0.0f);
  EXPECT_EQ(Title(g[5]), "last");
  EXPECT_FLOAT_EQ(g[5]->translate.z, 14.0f);
}

TEST_F(Points, FaultyRowsAreCountedAndTheRestLoads) {
  std::string text =
      "x,y,z,colour,size\n"
      "1,1,1,red,1\n"
      "abc,2,2,red,1\n"          // a coordinate that is no number: no glyph
      "3,3,3,reddish,1\n"        // an unknown colour: the glyph keeps the default colour
      "4,4,4,blue,-2\n"          // a negative size: the size from the spread
      "5,5,5,\"open,1\n"         // a quote never closed: the row ends at the line end after it
      "6,6,6,green,1\n";
  std::string log = LoadText("faulty.csv", text);
  EXPECT_NE(log.find("err 4710 - point row 2: coordinate is not a number"), std::string::npos) << log;
  EXPECT_NE(log.find("err 4709 - point row 3: unknown colour"), std::string::npos) << log;
  EXPECT_NE(log.find("err 4711 - point row 4: negative size"), std::string::npos) << log;
  EXPECT_NE(log.find("err count: 4"), std::string::npos) << log;
  auto g = Glyphs();
  EXPECT_EQ(g.size(), 4u) << log;
  EXPECT_TRUE(g.count(1) && g.count(3) && g.count(4) && g.count(6));
  EXPECT_EQ(g[3]->color.r, 50);   // the default glyph colour
  EXPECT_EQ(d->file.failed_loads, 0);
}

TEST_F(Points, SmallBlocksGiveTheSameGlyphs) {
  // Quoted labels with commas and line feeds, CRLF and LF rows, read in blocks far smaller than a
  // row: every cut must give the glyphs of a one-block read.
  std::string text = "x,y,z,label,value\r\n";
  for (int r = 0; r < 40; r++) {
    std::string label = r % 3 == 0 ? "\"row " + std::to_string(r) + ",\nwith \"\"quotes\"\"\"" : "plain" + std::to_string(r);
    text += std::to_string(r) + ".5," + std::to_string(-r) + "," + std::to_string(r * 2) + "," + label + "," +
            std::to_string(r % 7) + (r % 2 ? "\n" : "\r\n");
  }
  auto scene = [&](size_t block) {
    FreshContext();
    std::string log = LoadText("blocks.csv", text, block);
    EXPECT_EQ(log.find("err "), std::string::npos) << block << log;
    std::string out;
    for (auto& [record, n] : Glyphs())
      out += std::to_string(record) + ":" + std::to_string(n->translate.x) + "," + std::to_string(n->translate.z) +
             "," + std::to_string(n->np_color_id) + "," + Title(n) + "|";
    return out;
  };
  std::string want = scene(0);
  EXPECT_NE(want.find("4:3.500000,6.000000,"), std::string::npos) << want;
  EXPECT_NE(want.find("row 3,\rwith \"quotes\"|"), std::string::npos) << want;
  for (size_t block : {24, 31, 47, 64, 100, 333}) EXPECT_EQ(scene(block), want) << block;
}

TEST_F(Points, SavingGivesAnOrdinaryDatasetThatLoadsBack) {
  std::string app = dir + "/app/";
  std::filesystem::create_directories(app + "usr/csv");
  Log([&] {
    npMapInit(d);
    npInitPathsAt(app.c_str(), app.c_str(), d);
  });
  LoadText("pts.csv", "x,y,z,label,t\n1,2,3,\"a, b\",0.5\n4,5,6,c,1.5\n");
  ASSERT_EQ(Glyphs().size(), 2u);
  Log([&] { npSaveDataset("tavu240101000000", d); });
  std::string folder = app + "usr/tavu240101000000/csv/";
  std::string nodes = npReadFile(folder + "tavu240101000000node.csv");
  std::string tags = npReadFile(folder + "tavu240101000000tag.csv");
  EXPECT_EQ(nodes.rfind("np_node_id,", 0), 0u) << nodes.substr(0, 40);
  EXPECT_NE(tags.find("\"a, b\""), std::string::npos) << tags;
  auto before = Glyphs();
  std::vector<std::string> was;
  for (auto& [r, n] : before)
    was.push_back(std::to_string(n->translate.y) + Title(n) + std::to_string(n->color.r) + std::to_string(n->scale.x));
  npMapFree(d);
  FreshContext();
  Load(std::vector<std::string>{folder + "tavu240101000000node.csv", folder + "tavu240101000000tag.csv"});
  std::vector<std::string> now;
  for (auto& [r, n] : Glyphs())
    now.push_back(std::to_string(n->translate.y) + Title(n) + std::to_string(n->color.r) + std::to_string(n->scale.x));
  EXPECT_EQ(now, was);
}

}  // namespace

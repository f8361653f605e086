// The node table writer and row reader: fixed row formats, links once, the selected set, table
// kinds, packed tag mode, legacy versions, end markers and the grid rules.
#include <cmath>
#include <cstring>
#include "data_fixture.h"

namespace {

// The row as the seven fixed format strings produce it.
std::string npPrintfRow(const NPnode* n, int type, int parent, int child, int geometry, int tagMode) {
  // Each snprintf adds one group of columns at offset k, so the groups must stay in table order:
  // 20, 20, 9, 12, 13, 12 and 8 make 94 columns. The caller passes type, parent, child, geometry
  // and tag mode, since the writer may put a value there that differs from the node's own field.
  char b[kNPnodeRowMax];
  int k = snprintf(b, sizeof b, "%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%f,%f,%f,%f,%f,%f", n->id, type, n->id,
                   n->selected, parent, n->branch_level, child, n->np_tag_id, n->np_palette_id, n->np_ch_in_id,
                   n->np_ch_out_id, n->ch_sync_time, n->np_palette_id_alt, n->np_color_id_alt, n->aux_a.x, n->aux_a.y,
                   n->aux_a.z, n->aux_b.x, n->aux_b.y, n->aux_b.z);
  k += snprintf(b + k, sizeof b - k, ",%i,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f", n->color_alpha_alt,
                n->rotate_vec.x, n->rotate_vec.y, n->rotate_vec.z, n->rotate_vec.s, n->scale.x, n->scale.y, n->scale.z,
                n->translate.x, n->translate.y, n->translate.z, n->tag_offset.x, n->tag_offset.y, n->tag_offset.z,
                n->rotate_rate.x, n->rotate_rate.y, n->rotate_rate.z, n->rotate.x, n->rotate.y, n->rotate.z);
  // These are columns 40 to 48, counted from 0 like the indexes the other tests use on a split
  // row.
  k += snprintf(b + k, sizeof b - k, ",%f,%f,%f,%f,%f,%f,%f,%f,%f", n->scale_rate.x, n->scale_rate.y, n->scale_rate.z,
                n->translate_rate.x, n->translate_rate.y, n->translate_rate.z, n->translate_vec.x, n->translate_vec.y,
                n->translate_vec.z);
  k += snprintf(b + k, sizeof b - k, ",%d,%d,%f,%f,%f,%d,%d,%d,%d,%d,%d,%d", n->np_material_id, geometry, n->line_width,
                n->point_size, n->ratio, n->np_color_id, n->color.r, n->color.g, n->color.b, n->color.a, n->color_fade,
                n->np_texture_id);
  // The three literal zeros are columns 65 to 67, and the next group has three more at 83 to 85.
  // They hold the places of columns that take no value from the node, so dropping one would shift
  // the columns after it.
  k += snprintf(b + k, sizeof b - k, ",%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d", n->hide, n->freeze, n->np_topo_id,
                n->subspace, 0, 0, 0, n->trigger_hi.x, n->trigger_hi.y, n->trigger_hi.z, n->trigger_lo.x,
                n->trigger_lo.y, n->trigger_lo.z);
  k += snprintf(b + k, sizeof b - k, ",%f,%f,%f,%f,%f,%f,%f,%f,%f,%d,%d,%d", n->set_hi.x, n->set_hi.y, n->set_hi.z,
                n->set_lo.x, n->set_lo.y, n->set_lo.z, n->proximity.x, n->proximity.y, n->proximity.z, 0, 0, 0);
  // record_id is 64 bits wide and is cast to match %lld. The last column is the constant 420 on
  // every row.
  k += snprintf(b + k, sizeof b - k, ",%d,%d,%d,%d,%d,%d,%lld,%d", n->segments.x, n->segments.y, n->segments.z, tagMode,
                n->np_format_id, n->np_table_id, (long long)n->record_id, 420);
  snprintf(b + k, sizeof b - k, "\n");
  return b;
}

}  // namespace

TEST_F(DataTest, RowTextIsWhatTheFixedFormatsPrint) {
  NPnode* g = Glyph(d->node.grid);
  // The row under test belongs to a child of a glyph, so its parent column holds a real id instead
  // of 0.
  NPnode* c = Glyph(g);
  // Values that exercise rounding, signs, large and tiny magnitudes.
  c->translate = {-0.0000004f, 1234567.125f, -179.999996f};
  // With six decimals 1/3 prints as 0.333333, and -2.5e-7 keeps its sign as -0.000000.
  c->rotate = {0.1f, 1.0f / 3.0f, -2.5e-7f};
  c->scale = {3.0e12f, -7.0f, 0.5000005f};
  // %f has no exponent form, so 1e30 prints 31 digits before the point, and the writer must match
  // each one.
  c->aux_b = {1e30f, -1e-30f, 2.0000025f};
  c->set_hi = {16777215.0f, 0.125f, 99.9999995f};
  c->record_id = 1234567890123LL;
  // A stored geometry of 22 is expected in the row as 10001, which is why the geometry is passed
  // to npPrintfRow by hand.
  c->np_geometry_id = 22;
  c->color = {1, 2, 3, 4};
  c->selected = 1;
  char row[kNPnodeRowMax];
  npNodeCSVRow(row, c, false, d);
  EXPECT_EQ(std::string(row), npPrintfRow(c, 5, g->id, 0, 10001, npTagModePack(c)));
  // The third argument marks the row as the top of what is written, which gives it parent 0.
  npNodeCSVRow(row, d->node.grid, true, d);
  EXPECT_EQ(std::string(row), npPrintfRow(d->node.grid, 6, 0, 0, 21, npTagModePack(d->node.grid)));
}

TEST_F(DataTest, NonFiniteFloatsAreWrittenAsZero) {
  NPnode* g = Glyph(d->node.grid);
  g->translate = {NAN, INFINITY, -INFINITY};
  char row[kNPnodeRowMax];
  npNodeCSVRow(row, g, true, d);
  // Columns 28 to 30 are translate x, y and z: 20 columns of the first group, then
  // color_alpha_alt, four of rotate_vec and three of scale come before them.
  auto cols = npRows(row)[0];
  EXPECT_EQ(cols[28], "0.000000");
  EXPECT_EQ(cols[29], "0.000000");
  EXPECT_EQ(cols[30], "0.000000");
}

TEST_F(DataTest, PackedTagModeRoundTrip) {
  NPnode* g = Glyph(d->node.grid);
  g->tag_mode = 1;
  g->tag->box_mode = 2;
  g->tag->font_index = 3;
  g->tag->tag_scale = 1.5f;
  // The packed value is tag_mode + 16 * box_mode + 256 * font_index + 65536 * scale in
  // thousandths: 1 + 32 + 768 + 65536 * 1500 = 98304801.
  EXPECT_EQ(npTagModePack(g), 98304801);
  NPnode* h = Glyph(d->node.grid);
  npTagModeUnpack(h, 98304801, 4);
  EXPECT_EQ(h->tag_mode, 1);
  EXPECT_EQ(h->tag->box_mode, 2);
  EXPECT_EQ(h->tag->font_index, 3);
  EXPECT_FLOAT_EQ(h->tag->tag_scale, 1.5f);
  // A font index beyond the font table is held at the last font.
  npTagModeUnpack(h, 1 + 16 + 256 * 200 + 65536 * 1000, 4);
  // The value packs mode 1, box 1, font 200 and scale 1.0; font 200 comes back as 20.
  EXPECT_EQ(h->tag->font_index, 20);
}

// Values 1 to 8 are old codes that stand for a box mode and a scale together: 4 gives box 2 at
// 0.75, 7 gives box 1 at 0.25. Value 1 is read this way even in a version 4 table. In a version 2
// table 9 and the packed 98304801 both fall back to a hidden tag with box 2 at scale 1.0, while a
// camera with 0 gets tag_mode 1.
TEST_F(DataTest, LegacyTagModes) {
  const struct {
    int version, type, value, tag_mode, box_mode;
    float scale;
  } cases[] = {
      {2, kNPnodeGlyph, 4, 1, 2, 0.75f}, {2, kNPnodeGlyph, 7, 1, 1, 0.25f}, {2, kNPnodeGlyph, 9, 0, 2, 1.0f},
      {4, kNPnodeGlyph, 1, 1, 1, 0.5f},  {2, kNPnodeCamera, 0, 1, 2, 1.0f}, {2, kNPnodeGlyph, 98304801, 0, 2, 1.0f},
  };
  for (auto& c : cases) {
    NPnode* n = Glyph(d->node.grid);
    n->type = c.type;
    // A font other than 0 is set first, so that the reset to 0 for codes 1 to 8 can be seen.
    n->tag->font_index = 5;
    npTagModeUnpack(n, c.value, c.version);
    EXPECT_EQ(n->tag_mode, c.tag_mode) << c.value;
    EXPECT_EQ(n->tag->box_mode, c.box_mode) << c.value;
    EXPECT_FLOAT_EQ(n->tag->tag_scale, c.scale) << c.value;
    if (c.type != kNPnodeCamera && c.value >= 1 && c.value <= 8) {
      EXPECT_EQ(n->tag->font_index, 0);
    }
    // The type was changed just for the unpack call; the node is still a glyph in the grid's
    // branch.
    n->type = kNPnodeGlyph;
  }
}

TEST_F(DataTest, LinkIsWrittenOnceUnderEndA) {
  NPnode* p = Glyph(d->node.grid);
  NPnode* q = Glyph(d->node.grid);
  NPnode* link;
  {
    // Linking changes the graph, so it is done under the scene lock, and the block releases the
    // lock before the scene is written out.
    NPsceneGuard hold(d);
    link = npNodeLink(nullptr, p, q, d);
  }
  ASSERT_NE(link, nullptr);
  auto rows = npRows(npTestSceneText(d));
  int seen = 0;
  size_t at = 0, pAt = 0, qAt = 0;
  // Row 0 is the header, whose first cell is no number and would make std::stoi throw.
  for (size_t i = 1; i < rows.size(); i++) {
    int id = std::stoi(rows[i][0]);
    if (id == p->id) pAt = i;
    if (id == q->id) qAt = i;
    if (id == link->id) {
      seen++;
      at = i;
      EXPECT_EQ(rows[i][1], "7");
      // A link's row names end A in the parent column and end B in the child column.
      EXPECT_EQ(rows[i][4], std::to_string(p->id));
      EXPECT_EQ(rows[i][6], std::to_string(q->id));
    }
  }
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(at, pAt + 1);  // inside P's branch
  // Q's own row comes after the link, so a reader meets the link before the node at its far end.
  EXPECT_GT(qAt, at);
}

TEST_F(DataTest, SelectedBranchesOnly) {
  NPnode* a = Glyph(d->node.grid);
  NPnode* b = Glyph(d->node.grid);
  NPnode* a1 = Glyph(a);
  NPnode* a2 = Glyph(a1);
  d->file.save_selected = true;
  NPtextBuffer buf{};
  int position = 0;
  EXPECT_EQ(npNodeCSVWrite(&buf, &position, d), 0u);  // no selection: nothing, not even the header
  a1->selected = 1;
  a2->selected = 1;  // below a selected node: written as part of a1's branch only
  b->selected = 1;
  // position carries the writer's progress from call to call, so a new table has to start again
  // from 0.
  position = 0;
  size_t n = npNodeCSVWrite(&buf, &position, d);
  auto rows = npRows(std::string(buf.text, n));
  // Four rows are the header, a1, a2 and b. The parent a is not selected and is left out, and a2
  // does not appear a second time as a top of its own.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[1][0], std::to_string(a1->id));
  EXPECT_EQ(rows[1][4], "0");  // a selected branch's top is written as a root
  EXPECT_EQ(rows[2][0], std::to_string(a2->id));
  EXPECT_EQ(rows[2][4], std::to_string(a1->id));
  EXPECT_EQ(rows[3][0], std::to_string(b->id));
  npTextBufferFree(&buf);
}

TEST_F(DataTest, WriterChunksStopBetweenRootsAndGrow) {
  // One root with a branch far larger than a chunk: the buffer grows, nothing is cut.
  NPnode* top = Glyph(d->node.grid);
  // With 94 columns to a row, 16001 rows for one root go well past kNPcsvChunk, the size at which
  // a call stops taking further roots.
  for (int i = 0; i < 16000; i++) Glyph(top);
  Glyph(d->node.grid);
  NPtextBuffer buf{};
  int position = 0;
  // The first call returns the header, the fixed nodes and the whole large branch. The second
  // continues from position with the last root, and a third returns 0 to say that the table is
  // finished.
  size_t first = npNodeCSVWrite(&buf, &position, d);
  EXPECT_GT(first, kNPcsvChunk);
  std::string all(buf.text, first);
  // A line feed at the end shows that the chunk stops after a complete row.
  EXPECT_EQ(all.back(), '\n');
  size_t second = npNodeCSVWrite(&buf, &position, d);
  EXPECT_LT(second, kNPcsvChunk);
  all.append(buf.text, second);
  EXPECT_EQ(npRows(all).size(), 1u + 1 + 1 + 3 + 1 + 16001 + 1);  // header, default, camera+3, grid, branch, root
  EXPECT_EQ(npNodeCSVWrite(&buf, &position, d), 0u);
  npTextBufferFree(&buf);
}

TEST(TableKind, RecognisedFromTheFirstLine) {
  std::string pad(60, 'x');
  // Version 3 and version 4 headers both begin with np_node_id; this one has np_average_id far
  // along the line and must come out as 3.
  std::string v3 = "np_node_id" + std::string(120, ',') + "np_average_id," + pad;
  const struct {
    std::string text;
    int map_type, version;
    const char* printed;
  } cases[] = {
      {"id,record_id,table_id,title,description\n" + pad, kNPmapTag, 0, "CSV Tag File Ver: 1\nid,record_id,table_id,title,description\n"},
      {"  \r\nnp_tag_id,record_id,table_id,title,description\n", kNPmapTag, 0, "CSV Tag File Ver: 1\n"},
      {"id,type,data,selected,parent_id,branch_level" + pad, kNPmapNode, 2, "node table ver: 2\n"},
      {v3, kNPmapNode, 3, "node table ver: 3\n"},
      {"np_node_id,type,np_data_id,selected,parent_id," + pad, kNPmapNode, 4, "node table ver: 4\n"},
      {"id,channel_id,track_id,attribute," + pad, kNPmapChannel, 0, "CSV Channel Map ver: 1\n"},
      {"track_id,a,b,c," + pad, kNPmapTrack, 0, "CSV Tracks File Ver: 1\n"},
      {"np_globals_id,map_path," + pad, kNPmapGlobals, 0, "CSV Globals File Ver: 1\n"},
      {"np_geo_id,a," + pad, kNPmapModels, 0, "CSV models file\n"},
      {"np_texture_id,a," + pad, kNPmapTextures, 0, "CSV texture file\n"},
      {"np_texZ_id,a," + pad, kNPmapTexZ, 0, "CSV texZ file\n"},
      {"something,else," + pad, kNPmapNull, 0, ""},
      {"np_node_id,short", kNPmapNull, 0, "err 3459 - unknown table"},
  };
  for (auto& c : cases) {
    // Starting from -1 shows that both outputs are set even for an unknown table, which must give
    // kNPmapNull and 0.
    int type = -1, version = -1;
    testing::internal::CaptureStdout();
    npCSVTableKind(c.text.data(), c.text.size(), &type, &version);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(type, c.map_type) << c.text;
    EXPECT_EQ(version, c.version) << c.text;
    // The expected text is compared as a prefix, so a case can name just the start of what is
    // printed.
    EXPECT_EQ(out.rfind(c.printed, 0), 0u) << out;
  }
}

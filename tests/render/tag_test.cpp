// Text tags without a window: font lookup and fallback, tag text and anchor titles, the title limit,
// measuring only on change, text the font library cannot take, tag size by view mode, anchor offsets.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#include "common/nptest.h"
#include "core/npdata.h"
#include "node/npnode.h"
#include "node/npnodetag.h"
#include "node/nptagrec.h"
#include "render/nptag.h"
#include "render/npdraw.h"

namespace {

// Matches any part of a line, so a test can look for a bare code such as "err 2995" without the
// text that follows it.
bool Has(const std::vector<std::string>& lines, const std::string& text) {
  for (const auto& l : lines)
    if (l.find(text) != std::string::npos) return true;
  return false;
}

class TagTest : public ::testing::Test {
 protected:
  void SetUp() override {
    d = npTestContext();
    d->start.display_ready = true;  // queue posted lines so the tests can read them
    npTestPosted(d);
  }
  // The fonts are released through the context, so they must go before it. This runs after every
  // test, including those that never made fonts or have already freed them, so npFontsFree has to
  // accept both.
  void TearDown() override {
    npFontsFree(d);
    npTestContextFree(d);
  }
  // Makes a tag that belongs to no node, so no node frees it; the list keeps it for the
  // destructor.
  NPtagDraw* NewTag() {
    NPtagDraw* t = npNodeTagNew(nullptr, d);
    tags.push_back(t);
    return t;
  }
  NPdata* d = nullptr;
  std::vector<NPtagDraw*> tags;

 public:
  // GoogleTest destroys the fixture after TearDown, so the context is already gone when these tags
  // are freed. npNodeTagFree takes only the tag and must not reach for the context.
  ~TagTest() override {
    for (NPtagDraw* t : tags) npNodeTagFree(t);
  }
};

TEST_F(TagTest, EveryFontIndexFindsAFileOrFallsBackToFontZero) {
  // Returns how many fonts found a file of their own. An index without one becomes an alias that
  // shares the handle of font 0.
  int own = npFontsCreate(d);
  EXPECT_TRUE(d->tags.fonts_ready);
  EXPECT_GE(own, 16);  // Liberation and DejaVu cover Arial, Courier New, Times and Consolas
  ASSERT_NE(npFontHandle(0, d), nullptr);
  std::vector<std::string> lines = npTestPosted(d);
  for (int i = 0; i < kNPfontMax; i++) {
    ASSERT_NE(npFontHandle(i, d), nullptr) << npFontName(i);
    // Which fonts are missing depends on the machine, so the warning is checked only for indexes
    // that did fall back.
    if (d->tags.fonts[i].alias) {
      EXPECT_EQ(npFontHandle(i, d), npFontHandle(0, d));
      EXPECT_TRUE(Has(lines, std::string("warn 2956 - font not found: ") + npFontName(i) + ", using arial"));
    }
  }
  // Indexes below 0 become 0 and those above the last become 20, so a bad index still gives a
  // usable handle.
  EXPECT_EQ(npFontHandle(-3, d), npFontHandle(0, d));  // indexes from files are clamped
  EXPECT_EQ(npFontHandle(99, d), npFontHandle(20, d));
  EXPECT_NE(std::string(d->tags.fonts[16].path).find("LiberationSerif-Regular"), std::string::npos);
}

TEST_F(TagTest, FontFolderSettingIsSearchedFirstWithTheWindowsNames) {
  std::string dir = npTestTempDir("tag_fonts_one");
  std::filesystem::copy_file("/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf", dir + "/arial.ttf");
  snprintf(d->tags.font_dir, sizeof d->tags.font_dir, "%s", dir.c_str());
  // Keeps the system font folders out of the search. Otherwise they would supply further fonts and
  // the count below would not be 1.
  d->tags.font_dir_only = true;
  EXPECT_EQ(npFontsCreate(d), 1);
  EXPECT_EQ(std::string(d->tags.fonts[0].path), dir + "/arial.ttf");
  EXPECT_FALSE(d->tags.fonts[0].alias);
  for (int i = 1; i < kNPfontMax; i++) EXPECT_TRUE(d->tags.fonts[i].alias) << i;
  EXPECT_TRUE(Has(npTestPosted(d), "warn 2956 - font not found: impact, using arial"));
  npFontsFree(d);  // aliases are not destroyed twice (ASan)
  // Aliases lose their handle too, so none is left pointing at the destroyed font 0.
  for (int i = 0; i < kNPfontMax; i++) EXPECT_EQ(npFontHandle(i, d), nullptr);
}

// When even font 0 has no file, one error takes the place of a warning for each index. Setting
// text still succeeds and stores the title, and the tag keeps its default bounds.
TEST_F(TagTest, NoFontAtAllPostsOneErrorAndTagsStillWork) {
  std::string dir = npTestTempDir("tag_fonts_none");
  snprintf(d->tags.font_dir, sizeof d->tags.font_dir, "%s", dir.c_str());
  d->tags.font_dir_only = true;
  EXPECT_EQ(npFontsCreate(d), 0);
  std::vector<std::string> lines = npTestPosted(d);
  EXPECT_TRUE(Has(lines, "err 2957 - no TrueType font found: text is not drawn"));
  EXPECT_FALSE(Has(lines, "warn 2956"));
  NPtagDraw* t = NewTag();
  EXPECT_EQ(npTagSetText(t, "still here", d), 0);
  EXPECT_STREQ(npTagText(t), "still here");
  EXPECT_FLOAT_EQ(t->bounds[3], 10.0f);  // default bounds kept
}

struct AnchorCase {
  const char* title;
  const char* shown;
  bool malformed;
};

// Only a title that begins with "<" is read as an anchor, so "plain <a ..." is shown whole with no
// error. The closing tag may be missing: the rest is then the label, which is empty if nothing
// follows. Without the quoted address and its end the title counts as malformed.
TEST_F(TagTest, AnchorTitlesShowTheirLabelAndMalformedOnesAreReportedAndShownWhole) {
  const AnchorCase cases[] = {
      {"<a href=\"https://example.org/x\">label</a>", "label", false},
      {"<a href=\"u\">open end", "open end", false},
      {"<a href=\"u\">", "", false},
      {"<b>bold</b>", "<b>bold</b>", true},
      {"<a href=x>no quotes</a>", "<a href=x>no quotes</a>", true},
      {"<a href=\"never closed", "<a href=\"never closed", true},
      {"<short", "<short", true},
      {"plain <a href=\"u\">x</a>", "plain <a href=\"u\">x</a>", false},
  };
  npFontsCreate(d);
  // Drops the lines posted while the fonts were made, so that the first case reads only its own.
  npTestPosted(d);
  for (const AnchorCase& c : cases) {
    NPtagDraw* t = NewTag();
    npTagSetText(t, c.title, d);
    EXPECT_STREQ(npTagText(t), c.shown) << c.title;
    // The length is that of the text shown, not of the stored title: 5 for "label", however long
    // its address is.
    EXPECT_EQ(t->display_length, static_cast<int>(strlen(c.shown))) << c.title;
    std::vector<std::string> lines = npTestPosted(d);
    EXPECT_EQ(Has(lines, std::string("err 2995 - malformed tag URL: ") + c.title), c.malformed) << c.title;
  }
  // While the Tag tool edits titles, half-typed anchors are not reported.
  d->mouse.tool = 13;
  npTagSetText(NewTag(), "<a hr", d);
  EXPECT_TRUE(npTestPosted(d).empty());
}

TEST_F(TagTest, LongTitleIsCutTo333ForDisplayAndMeasuring) {
  npFontsCreate(d);
  std::string t400(400, 'W');
  NPtagDraw* a = NewTag();
  NPtagDraw* b = NewTag();
  npTagSetText(a, t400.c_str(), d);
  // Given exactly 333 characters, this tag is what the cut one must equal in measured width.
  npTagSetText(b, t400.substr(0, 333).c_str(), d);
  EXPECT_EQ(a->title_length, 333);
  EXPECT_EQ(std::string(npTagText(a)), t400.substr(0, 333));
  EXPECT_FLOAT_EQ(a->bounds[3], b->bounds[3]);
  // The box is 10 units wider than the measured text.
  EXPECT_FLOAT_EQ(a->box_width, a->bounds[3] - a->bounds[0] + 10.0f);
  EXPECT_GT(a->box_width, 333 * 20.0f);  // measured with the font, not the defaults
}

// A tag gets its id the first time text is set and keeps it afterwards; ids go up by one. A null
// tag and a null text are both refused with 2987, the number that also appears in the posted line.
TEST_F(TagTest, SetTextGivesIdsAndRefusesNull) {
  NPtagDraw* a = NewTag();
  NPtagDraw* b = NewTag();
  npTagSetText(a, "one", d);
  npTagSetText(b, "two", d);
  EXPECT_EQ(b->id, a->id + 1);
  int id = a->id;
  npTagSetText(a, "again", d);
  EXPECT_EQ(a->id, id);
  EXPECT_EQ(npTagSetText(nullptr, "x", d), 2987);
  EXPECT_EQ(npTagSetText(a, nullptr, d), 2987);
  EXPECT_TRUE(Has(npTestPosted(d), "err 2987 - tag kNP_ERR_TYPE: 0"));
}

TEST_F(TagTest, TitlesAreMeasuredWhenTheyChangeWhoeverWritesThem) {
  NPtagDraw* t = NewTag();
  npTagSetText(t, "<i>", d);  // malformed: every measure would report it again
  npTestPosted(d);
  npFontsCreate(d);           // fonts arrive after the title was set: measured on first use
  EXPECT_FALSE(t->measured);
  npTagMeasureIfChanged(t, d);
  EXPECT_TRUE(t->measured);
  EXPECT_TRUE(Has(npTestPosted(d), "err 2995"));
  float width = t->box_width;
  for (int i = 0; i < 5; i++) npTagMeasureIfChanged(t, d);
  EXPECT_TRUE(npTestPosted(d).empty());  // unchanged: not measured again
  // Another writer (tag sync, console) replaces the title in place, same length.
  memcpy(t->title, "WWW", 3);
  // The title has the same address and the same length of 3 as before, so only a check of its
  // contents can notice the change.
  npTagMeasureIfChanged(t, d);
  EXPECT_GT(t->box_width, width);
  EXPECT_STREQ(npTagText(t), "WWW");
  t->font_index = 20;         // a font change re-measures too
  width = t->box_width;
  npTagMeasureIfChanged(t, d);
  EXPECT_NE(t->box_width, width);
}

TEST_F(TagTest, TextTheFontLibraryCannotTakeIsShownWithReplacements) {
  npFontsCreate(d);
  // Each byte that cannot be used becomes one "?", so the cut sequence gives one, the value above
  // U+10FFFF four and the surrogate three. The literals are split before "b" because b is a hex
  // digit and would otherwise be read as part of the escape.
  struct {
    const char* title;
    const char* shown;
  } cases[] = {
      {"a\xF0", "a?"},                          // cut multi-byte sequence at the end
      {"a\xFF" "b", "a?b"},                     // never a UTF-8 byte
      {"a\xF4\x90\x80\x80" "b", "a????b"},      // above U+10FFFF
      {"\xED\xA0\x80", "???"},                  // surrogate
      {"caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},  // valid text is kept
  };
  for (const auto& c : cases) {
    NPtagDraw* t = NewTag();
    npTagSetText(t, c.title, d);
    EXPECT_STREQ(npTagText(t), c.shown);
    EXPECT_STREQ(t->title, c.title);  // the stored title is unchanged
    // The box includes 10 units beyond the text, so a larger width shows that the replaced text
    // was really measured.
    EXPECT_GT(t->box_width, 10.0f);
  }
}

TEST_F(TagTest, SizeFactorFollowsTheTagViewMode) {
  NPnode* cam = d->node.current_cam;
  ASSERT_NE(cam, nullptr);
  d->win.height = 720;
  cam->translate = {0, 0, 0};
  cam->scale.z = 2.0f;
  cam->proximity.x = 10.0f;  // the camera looks at a point 10 away
  NPnode near_node{}, far_node{}, tiny{}, hud{};
  near_node.type = far_node.type = tiny.type = kNPnodeGlyph;
  hud.type = kNPnodeHUD;
  near_node.world = {0, 10, 0};
  far_node.world = {0, 20, 0};
  tiny.world = {0, 20, 0};
  near_node.scale = far_node.scale = {0.1f, 0.1f, 0.1f};
  tiny.scale = {0.001f, 0.001f, 0.001f};
  const float focal = 360.0f / std::tan(17.5f * 3.14159265f / 180.0f);  // 35 degrees, 720 high
  const float face = static_cast<float>(kNPfontFaceSize);
  EXPECT_NEAR(npTagGlyphPixels(&near_node, d), 0.1f * focal / 10.0f, 0.01f);
  struct {
    int mode;
    float near_e, ratio, tiny_e;
  } cases[] = {
      {0, 1.0f, 1.0f, 1.0f},
      {1, kNPtagFixedPixels * 2 / face, 1.0f, kNPtagFixedPixels * 2 / face},   // one size whatever the distance
      {2, 2 * 0.1f * focal / 10.0f * 2 / face, 0.5f, kNPtagMinPixels / face},  // the glyph's diameter
      {3, kNPtagDistancePixels * 2 / face, 1.0f / std::sqrt(2.0f), kNPtagDistancePixels * 2 / face / std::sqrt(2.0f)},
      {7, 1.0f, 1.0f, 1.0f},
  };
  for (const auto& c : cases) {
    cam->tag_mode = c.mode;
    float a = 0, b = 0, t = 0, h = 0;
    ASSERT_TRUE(npTagSizeFactor(&near_node, &a, d));
    npTagSizeFactor(&far_node, &b, d);
    npTagSizeFactor(&tiny, &t, d);
    npTagSizeFactor(&hud, &h, d);
    EXPECT_NEAR(a, c.near_e, 1e-3f) << c.mode;
    EXPECT_NEAR(b / a, c.ratio, 1e-3f) << c.mode;
    EXPECT_NEAR(t, c.tiny_e, 1e-3f) << c.mode;
    EXPECT_FLOAT_EQ(h, 1.0f) << c.mode;
    // Every drawn mode keeps labels readable: a face of at least 12 pixels.
    if (c.mode >= 1 && c.mode <= 3) {
      EXPECT_GE(std::fmin(a, std::fmin(b, t)) * face, 12.0f) << c.mode;
    }
  }
  // Fixed Size stays readable with a tiny camera scale; huge glyphs do not get huge labels.
  cam->scale.z = 0.01f;
  cam->tag_mode = 1;
  float a = 0;
  npTagSizeFactor(&near_node, &a, d);
  EXPECT_GE(a * face, 12.0f);
  cam->scale.z = 1.0f;
  cam->tag_mode = 2;
  near_node.scale = {50, 50, 50};
  npTagSizeFactor(&near_node, &a, d);
  EXPECT_LE(a * face, kNPtagGlyphPixelsMax);
  near_node.world = cam->translate;  // distance 0 counts as 0.001
  npTagSizeFactor(&near_node, &a, d);
  EXPECT_TRUE(std::isfinite(a));
  d->node.current_cam = nullptr;
  EXPECT_FALSE(npTagSizeFactor(&far_node, &a, d));
}

TEST_F(TagTest, AFullScreenTagListKeepsTheNearestNodes) {
  // Three times as many labelled nodes as the list holds, at depths in a scrambled order: the
  // list keeps the nearest ones, whatever order the scene drawing met them in.
  const int n = 3 * kNPscreenTagMax;
  std::vector<NPnode> nodes(static_cast<size_t>(n));
  NPtagDraw tag{};
  d->win.width = 1280;
  d->win.height = 720;
  for (int i = 0; i < n; i++) {
    NPnode& g = nodes[static_cast<size_t>(i)];
    g.type = kNPnodeGlyph;
    g.tag = &tag;
    g.scale = {1, 1, 1};
    int rank = static_cast<int>((static_cast<long long>(i) * 7919) % n);  // 7919 is prime to n
    g.screen = {640, 360, 0.1f + 0.8f * static_cast<float>(rank) / static_cast<float>(n)};
  }
  d->tags.screen_count = 0;
  for (NPnode& g : nodes) npTagCandidateAdd(&g, d);
  ASSERT_EQ(d->tags.screen_count, kNPscreenTagMax);
  ASSERT_EQ(d->tags.screen_info_count, kNPscreenTagMax);
  float limit = 0.1f + 0.8f * static_cast<float>(kNPscreenTagMax) / static_cast<float>(n);
  for (int i = 0; i < kNPscreenTagMax; i++) {
    const auto* g = static_cast<const NPnode*>(d->tags.screen_info[i].node);
    ASSERT_LT(g->screen.z, limit + 1e-6f) << i;
  }
  // The layout takes its nodes from the kept candidates; an emptied list starts afresh.
  d->node.current_cam->tag_mode = kNPtagViewFixed;
  EXPECT_GT(npTagsLayout(d), 0);
  d->tags.screen_count = 0;
  npTagCandidateAdd(&nodes[0], d);
  EXPECT_EQ(d->tags.screen_count, 1);
  EXPECT_EQ(d->tags.screen_info[0].node, &nodes[0]);
  d->tags.screen_count = 0;
}

TEST_F(TagTest, AnchorOffsetOfAPinIsAboveItAndOfATorusAlongY) {
  NPnode* g = npNodeNew(kNPnodeGlyph, d->node.grid, d);
  ASSERT_NE(g, nullptr);
  // The topology decides before the geometry: geometry 7 gives 1.5 along y with topology 3 but 10
  // along z with topology 6. Geometries 16 and 17 share an offset, as do 6 and 7. A node that is
  // not a glyph gets no offset, even with a pin's numbers.
  struct {
    int type, topo, geometry;
    NPfloatXYZ offset;
  } cases[] = {
      {kNPnodeGlyph, 5, 16, {0, 0, 5.5f}}, {kNPnodeGlyph, 5, 17, {0, 0, 5.5f}}, {kNPnodeGlyph, 3, 7, {0, 1.5f, 0}},
      {kNPnodeGlyph, 3, 6, {0, 1.5f, 0}},  {kNPnodeGlyph, 6, 7, {0, 0, 10}},    {kNPnodeGlyph, 1, 1, {0, 0, 1}},
      {kNPnodeGrid, 5, 16, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    g->type = c.type;
    g->np_topo_id = c.topo;
    g->np_geometry_id = c.geometry;
    npNodeTagOffset(g);
    EXPECT_FLOAT_EQ(g->tag_offset.x, c.offset.x) << c.topo << " " << c.geometry;
    EXPECT_FLOAT_EQ(g->tag_offset.y, c.offset.y) << c.topo << " " << c.geometry;
    EXPECT_FLOAT_EQ(g->tag_offset.z, c.offset.z) << c.topo << " " << c.geometry;
  }
  // The last case left the node typed as a grid. It was created as a glyph, so its real type is
  // put back before TearDown frees the context.
  g->type = kNPnodeGlyph;
}

}  // namespace

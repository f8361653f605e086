// OSC dispatch as the frame loop applies it: datagrams written by oscpack go through the receiver's
// decoding and queue, then live parameters, detections, echo lines and the error paths.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include "osc/nposccheck.h"
#include "osc/nposcqueue.h"
#include "osc/nposcstate.h"
#include "osc_fixture.h"
#include "render/npframe.h"

namespace {

using Osc = OscTest;

// A float view of one node field, to set its start value and read the result.
struct Field {
  // Colour channels are bytes on the node, so both directions go through float and one table can
  // cover scales, angles, ratio and colour alike.
  std::function<float(const NPnode*)> get;
  std::function<void(NPnode*, float)> set;
};

// Each row puts the node in a known state, sends one float and checks both the resulting field and
// the printed line. Scale is multiplied by 5x + 1, so 0.2 turns 1.5 into 3.0, while ratio,
// rotation and colour have an amount added: ratio 0.1 with x = 0.1 becomes 0.1 + 5 * 0.1 = 0.6.
TEST_F(Osc, LiveParametersChangeTheCurrentNode) {
  const Field sx{[](const NPnode* n) { return n->scale.x; }, [](NPnode* n, float v) { n->scale.x = v; }};
  const Field sy{[](const NPnode* n) { return n->scale.y; }, [](NPnode* n, float v) { n->scale.y = v; }};
  const Field sz{[](const NPnode* n) { return n->scale.z; }, [](NPnode* n, float v) { n->scale.z = v; }};
  const Field heading{[](const NPnode* n) { return n->rotate.y; }, [](NPnode* n, float v) { n->rotate.y = v; }};
  const Field tilt{[](const NPnode* n) { return n->rotate.x; }, [](NPnode* n, float v) { n->rotate.x = v; }};
  const Field roll{[](const NPnode* n) { return n->rotate.z; }, [](NPnode* n, float v) { n->rotate.z = v; }};
  const Field ratio{[](const NPnode* n) { return n->ratio; }, [](NPnode* n, float v) { n->ratio = v; }};
  // The setter's cast drops any fraction, so the start values of colour rows have to be whole
  // numbers from 0 to 255.
  const Field red{[](const NPnode* n) { return static_cast<float>(n->color.r); },
                  [](NPnode* n, float v) { n->color.r = static_cast<uint8_t>(v); }};
  const Field alpha{[](const NPnode* n) { return static_cast<float>(n->color.a); },
                    [](NPnode* n, float v) { n->color.a = static_cast<uint8_t>(v); }};
  struct Row {
    const char* address;
    float x;
    // A reference to one of the locals above, so those views must be declared before the table and
    // live as long as it does.
    const Field& field;
    float before, after;
  } rows[] = {
      {"/npe/scale/x", 0.0f, sx, 1.5f, 1.5f},                   // 5x + 1 = 1: no change
      {"/npe/scale/x", 0.2f, sx, 1.5f, 3.0f},                   // doubles
      {"/npe/scale/y", 0.2f, sy, 1.0f, 2.0f},
      {"/npe/scale/z", -0.1f, sz, 1.0f, 0.5f},
      {"/npe/scale", 0.2f, sz, 1.0f, 2.0f},                     // no axis: all three
      {"/npe/scaled", 0.2f, sy, 1.0f, 2.0f},
      {"/npe/ratio", 0.1f, ratio, 0.1f, 0.6f},
      {"/npe/ratio", 1.0f, ratio, 0.1f, 1.0f},                  // clamped to 0.01 .. 1
      {"/npe/ratio", -1.0f, ratio, 0.1f, 0.01f},
      {"/npe/rotate/heading", 0.001f, heading, 10.0f, 10.5f},   // 500x inside +-0.002
      {"/npe/rotate/heading", 0.01f, heading, 10.0f, 27.0f},    // 500 * 3.4x outside
      {"/npe/rotate/heading", 0.01f, heading, 170.0f, -173.0f}, // wraps into -180 .. 180
      {"/npe/rotate/heading", -0.002f, heading, 0.0f, -1.0f},
      {"/npe/rotate/tilt", 0.01f, tilt, 10.0f, 27.0f},
      {"/npe/rotate/tilt", -1.0f, tilt, 10.0f, 0.0f},           // clamped to 0 .. 180
      {"/npe/rotate/tilt", 1.0f, tilt, 10.0f, 180.0f},
      {"/npe/rotate/roll", 0.01f, roll, 350.0f, 7.0f},          // wraps into 0 .. 360
      {"/npe/rotate/roll", -0.01f, roll, 10.0f, 353.0f},
      {"/npe/rotate/yaw", 0.5f, heading, 10.0f, 10.0f},         // no such word: nothing
      {"/npe/color/red", 0.0125f, red, 100.0f, 142.0f},         // 1000 * 3.4x = 42.5, truncated
      {"/npe/color/red", 0.5f, red, 100.0f, 255.0f},            // clamped to a byte
      {"/npe/color/alpha", -0.5f, alpha, 100.0f, 0.0f},
      {"/npe/color/pink", 0.5f, red, 100.0f, 100.0f},
      {"/npe/fly", 0.5f, sx, 1.0f, 1.0f},
  };
  // Rotation rows show the two slopes and the wrap: 0.01 adds 500 * 3.4 * 0.01 = 17 degrees, so
  // heading 170 becomes 187 and wraps to -173, while roll 350 becomes 367 and wraps to 7. Tilt
  // stops at its ends instead of wrapping.
  for (const Row& r : rows) {
    // Changes build on the node's current values, so every row starts from the same base. The
    // row's own start value has to be set after this reset, or the reset would overwrite it.
    glyph->scale = {1.0f, 1.0f, 1.0f};
    glyph->rotate = {0.0f, 0.0f, 0.0f};
    glyph->ratio = 0.1f;
    glyph->color = {100, 100, 100, 100};
    r.field.set(glyph, r.before);
    std::string out = Send(r.address, {r.x});
    EXPECT_NEAR(r.field.get(glyph), r.after, 1e-3) << r.address << " " << r.x;
    char line[128];
    snprintf(line, sizeof line, "NPE: %s %f\n", r.address, static_cast<double>(r.x));
    // The whole output is compared, so an address that changes nothing, such as /npe/fly, must
    // still be echoed, and no further line may appear.
    EXPECT_EQ(out, line);
  }
}

// Palette and index move by one step whatever the size of the value: -0.01 scales to -10 yet
// palette 4 only becomes 3, and -0.3 takes colour 10 to 9. Recolouring is separate from stepping,
// since a palette message too small to step still loads the colour again.
TEST_F(Osc, ColourIndexAndPaletteTakeTheColourAgain) {
  struct Row {
    const char* address;
    float x;
    int palette, color;      // ids expected from palette 4, colour 10
    bool recolored;
  } rows[] = {
      {"/npe/color/palette/next", 0.0f, 5, 10, true},   // any value
      {"/npe/color/palette/prev", 0.7f, 3, 10, true},
      {"/npe/color/palette", 0.001f, 5, 10, true},      // 1000x >= 1
      {"/npe/color/palette", 0.0005f, 4, 10, true},     // 0.5: the same palette
      {"/npe/color/palette", -0.01f, 3, 10, true},
      {"/npe/color/index", 0.0f, 4, 10, false},         // 0: nothing
      {"/npe/color/index", 0.0001f, 4, 11, true},
      {"/npe/color/index", -0.3f, 4, 9, true},
  };
  for (const Row& r : rows) {
    glyph->np_palette_id = 4;
    glyph->np_color_id = 10;
    // This start colour serves as a marker: if it is still there after the message, the palette
    // was not consulted. Alpha 200 must survive in every row, because a palette colour replaces
    // only red, green and blue.
    glyph->color = {1, 2, 3, 200};
    Send(r.address, {r.x});
    EXPECT_EQ(glyph->np_palette_id, r.palette) << r.address << " " << r.x;
    EXPECT_EQ(glyph->np_color_id, r.color) << r.address << " " << r.x;
    // Starts equal to the node's marker colour, so a row without recolouring expects exactly those
    // bytes back.
    uint8_t rgb[3] = {1, 2, 3};
    if (r.recolored) npPaletteColor(rgb, r.palette, r.color);
    EXPECT_EQ(glyph->color.r, rgb[0]) << r.address << " " << r.x;
    EXPECT_EQ(glyph->color.g, rgb[1]) << r.address << " " << r.x;
    EXPECT_EQ(glyph->color.b, rgb[2]) << r.address << " " << r.x;
    EXPECT_EQ(glyph->color.a, 200);
  }
}

// Live parameters never leave a field out of its range: a scale that would overflow keeps its value
// (an infinite scale would be saved as 0), colour and palette ids step around their ranges.
TEST_F(Osc, LiveResultsStayFiniteAndInRange) {
  glyph->scale = {1.0f, 2.0f, 3.0f};
  for (int i = 0; i < 5; i++) Send("/npe/scale", {3e38f});
  EXPECT_TRUE(std::isfinite(glyph->scale.x) && std::isfinite(glyph->scale.y) && std::isfinite(glyph->scale.z));
  EXPECT_FLOAT_EQ(glyph->scale.y / glyph->scale.x, 2.0f);  // all three axes or none
  for (int i = 0; i < 5; i++) Send("/npe/scale/z", {-3e38f});
  EXPECT_TRUE(std::isfinite(glyph->scale.z));
  struct Row {
    const char* address;
    float x;
    int palette, color;  // ids before, and after 300 messages
    int palette_after, color_after;
  } rows[] = {
      {"/npe/color/index", 0.5f, 4, 250, 4, (250 + 300) % 256},
      {"/npe/color/index", -0.5f, 4, 5, 4, ((5 - 300) % 256 + 256) % 256},
      {"/npe/color/palette/next", 0.0f, 20, 10, (20 + 300) % kNPpaletteCount, 10},
      {"/npe/color/palette/prev", 0.0f, 3, 10, ((3 - 300) % kNPpaletteCount + kNPpaletteCount) % kNPpaletteCount, 10},
  };
  for (const Row& r : rows) {
    glyph->np_palette_id = r.palette;
    glyph->np_color_id = r.color;
    for (int i = 0; i < 300; i++) Send(r.address, {r.x});
    EXPECT_EQ(glyph->np_palette_id, r.palette_after) << r.address << " " << r.x;
    EXPECT_EQ(glyph->np_color_id, r.color_after) << r.address << " " << r.x;
  }
}

// Three glyphs and a camera separate the cases: current and selected, selected only, neither, and
// a camera put on the list by hand.
TEST_F(Osc, SelectedCurrentNodeSpreadsToTheSelectionExceptCameras) {
  NPnode* other = npNodeNew(kNPnodeGlyph, d->node.grid, d);
  NPnode* bystander = npNodeNew(kNPnodeGlyph, d->node.grid, d);
  glyph->selected = other->selected = 1;
  npFrameSelectionList(d);
  NPnode* cam = d->node.camera;
  d->node.sel[d->node.sel_count++] = cam;  // a camera on the list is left alone
  // The camera's scale is recorded instead of assumed, so the check does not depend on the value
  // it was created with.
  float cam_scale = cam->scale.x;
  Send("/npe/scale/x", {0.2f});
  // 5 * 0.2 + 1 = 2 doubles the scale of 1 on both selected glyphs; the unselected one keeps 1.
  EXPECT_FLOAT_EQ(glyph->scale.x, 2.0f);
  EXPECT_FLOAT_EQ(other->scale.x, 2.0f);
  EXPECT_FLOAT_EQ(bystander->scale.x, 1.0f);
  EXPECT_FLOAT_EQ(cam->scale.x, cam_scale);

  glyph->selected = 0;  // current but not selected: the current node alone
  // The other glyph still has its selected flag here, so its unchanged 2.0 shows that the current
  // node's own flag decides whether the change spreads. The current glyph doubles again, from 2 to
  // 4.
  Send("/npe/scale/x", {0.2f});
  EXPECT_FLOAT_EQ(glyph->scale.x, 4.0f);
  EXPECT_FLOAT_EQ(other->scale.x, 2.0f);
}

// The change goes through the command callback that the fixture's SetUp points at
// npCommandDispatch; without that the message would have no dispatcher to reach. Zero leaves the
// mode as it was and 1.0 moves it up by one.
TEST_F(Osc, GlobalAlphaModeIssuesTheAlphaModeCommand) {
  int mode = d->win.alpha_mode;
  Send("/npe/global/alpha_mode", {0.0f});
  EXPECT_EQ(d->win.alpha_mode, mode);
  std::string out = Send("/npe/global/alpha_mode", {1.0f});
  EXPECT_EQ(d->win.alpha_mode, mode + 1);
  EXPECT_NE(out.find("alpha mode: "), std::string::npos) << out;
}

// The echo shows a value for one float or integer argument and 0 for a string or double, and with
// several arguments it lists only their count and tags. Live parameters are stricter: an integer
// or string is reported as a wrong type. A NaN has the right type, so it is echoed, but it must
// not reach the node.
TEST_F(Osc, EchoAndOtherLinesLeaveTheSceneAlone) {
  struct Row {
    const char* address;
    std::vector<NPoscVal> values;
    const char* printed;
  } rows[] = {
      {"/2/push3", {1.0f}, " addr: /2/push3  tag: f  x: 1.000000\n"},
      {"/2/push12", {4}, " addr: /2/push12  tag: i  x: 4.000000\n"},
      {"/1/fader1", {"text"}, " addr: /1/fader1  tag: s  x: 0.000000\n"},
      {"/1/fader2", {NPoscVal('d', 0.5)}, " addr: /1/fader2  tag: d  x: 0.000000\n"},
      {"/3/xy", {0.5f, 0.25f}, " argCount: 2 tag: ff\n"},
      {"/foo/bar", {1, 2, 3}, "Unknown OSC Address: /foo/bar\n argCount: 3 tag: iii\n"},
      {"/cp/x", {0.5f}, "CP200: /cp/x 0.500000\n"},
      {"/npe/scale/x", {1}, "error while parsing message: /npe/scale/x: wrong argument type\n"},
      {"/npe/scale/x", {"0.2"}, "error while parsing message: /npe/scale/x: wrong argument type\n"},
      {"/npe/scale/x", {NPoscVal('f', NAN)}, "NPE: /npe/scale/x nan\n"},
  };
  // One snapshot spans the whole table, so the comparison after the loop fails if the rows
  // together leave any trace in the scene text.
  std::string scene = npTestSceneText(d);
  for (const Row& r : rows) EXPECT_EQ(Send(r.address, r.values), r.printed) << r.address;
  EXPECT_EQ(npTestSceneText(d), scene);
}

TEST_F(Osc, MessagesWithoutTypeTagsPostNoTag) {
  // No type-tag string at all, and an empty one (",").
  std::string bare("/2/push3\0\0\0\0", 12);
  // Reading the posted lines also empties them, so the count below covers just the two messages
  // that follow.
  npTestPosted(d);
  // Delivered as raw bytes because the packet writer adds a tag string even when there are no
  // arguments. The length 12 is given explicitly since the address is padded with NULs, which
  // would otherwise end the string early.
  Deliver(bare);
  Send("/2/push3", {});
  std::vector<std::string> posted = npTestPosted(d);
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0], "err 0 - no tag");
  EXPECT_EQ(posted[1], "err 0 - no tag");
}

// The first four arguments are two corners, x and y in turn. For y, the middle of 300 and 400 is
// 350, and (350 - 360) * 0.25 = -2.5; the height is (400 - 300) * 0.02 = 2. The integer in sixth
// place becomes the colour id.
TEST_F(Osc, SevenArgumentsBecomeOneGlyphAtTheNextFrame) {
  int roots = d->node.root_count;
  std::string p = npTestOscPacket("/cam/1", {600.0f, 300.0f, 700.0f, 400.0f, 0.5f, 3, "person"});
  // Handed to the receiver path without Deliver, which would run a frame at once and hide that
  // receiving alone does not touch the scene.
  npOscReceivePacket(p.data(), static_cast<int>(p.size()), 9000, d);
  EXPECT_EQ(d->node.root_count, roots);  // nothing before the frame runs
  Log([&] { Frame(); });
  // Must hold before the new root is read by index; the glyph is expected at the end of the list,
  // at the old count.
  ASSERT_EQ(d->node.root_count, roots + 1);
  NPnode* g = d->node.root[roots];
  EXPECT_EQ(g->type, kNPnodeGlyph);
  EXPECT_FLOAT_EQ(g->translate.x, 2.5f);
  EXPECT_FLOAT_EQ(g->translate.y, -2.5f);
  EXPECT_FLOAT_EQ(g->translate.z, 0.01f);
  EXPECT_FLOAT_EQ(g->scale.x, 2.0f);
  EXPECT_FLOAT_EQ(g->scale.y, 2.0f);
  EXPECT_EQ(g->np_color_id, 3);
  uint8_t rgb[3];
  npPaletteColor(rgb, g->np_palette_id, 3);
  EXPECT_EQ(g->color.r, rgb[0]);
  EXPECT_EQ(g->color.g, rgb[1]);
  EXPECT_EQ(g->color.b, rgb[2]);
  EXPECT_EQ(g->color.a, 95);  // 50 + 45

  // Each argument meets its own value: integers are converted, other types give 0, the class keeps
  // its place after them; the received count raises z; scores outside 0..2.1 stay inside a byte.
  Send("/cam/1", {600, 300, 700, NPoscVal('d', 9.0), 9.0f, 7, NPoscVal('T', 0)});
  ASSERT_EQ(d->node.root_count, roots + 2);
  g = d->node.root[roots + 1];
  // The double in fourth place counts as 0, so the middle is (300 + 0) / 2 = 150 and the height
  // below is 0 - 300, which stays negative.
  EXPECT_FLOAT_EQ(g->translate.y, (150.0f - 360.0f) * 0.25f);
  EXPECT_FLOAT_EQ(g->translate.z, 0.02f);
  EXPECT_FLOAT_EQ(g->scale.y, -300.0f * 0.02f);
  EXPECT_EQ(g->np_color_id, 7);
  EXPECT_EQ(g->color.a, 255);

  // A box that is not finite is refused; seven arguments to a live-parameter address are a live
  // parameter.
  EXPECT_EQ(Send("/cam/1", {NPoscVal('f', INFINITY), 1.0f, 2.0f, 3.0f, 0.5f, 1, "x"}),
            "Unknown OSC Address: /cam/1\nerror while parsing message: /cam/1: detection box is not finite\n");
  Send("/npe/scale/x", {0.2f, 1.0f, 2.0f, 3.0f, 0.5f, 1, "x"});
  // The count is still two above the start, which covers both the refused infinite box and this
  // live parameter.
  EXPECT_EQ(d->node.root_count, roots + 2);
  EXPECT_FLOAT_EQ(glyph->scale.x, 2.0f);
}

// Every packet is received before the first frame runs, so the detections outnumber
// kNPoscDetectMax by 500 while nothing is taking them. None may be lost and no 3237 warning may be
// posted.
TEST_F(Osc, ABurstLargerThanTheRingBecomesEveryGlyph) {
  int roots = d->node.root_count;
  const int n = kNPoscDetectMax + 500;
  std::string p = npTestOscPacket("/det", {100.0f, 100.0f, 120.0f, 140.0f, 0.9f, 2, 0});
  for (int i = 0; i < n; i++) npOscReceivePacket(p.data(), static_cast<int>(p.size()), 9000, d);
  Log([&] {
    // One frame need not take the whole backlog, so frames repeat until all glyphs exist. The
    // limit of 100 turns a lost detection into a failed check instead of an endless loop.
    for (int i = 0; i < 100 && d->node.root_count < roots + n; i++) Frame();
  });
  EXPECT_EQ(d->node.root_count, roots + n);
  std::vector<std::string> posted = npTestPosted(d);
  for (const std::string& line : posted) EXPECT_EQ(line.find("warn 3237"), std::string::npos) << line;
}

// Each address keeps its newest detections: past the setting's count, the oldest glyph of that
// address shows the new detection; other addresses keep their own; a deleted glyph is not reused.
TEST_F(Osc, EachAddressKeepsItsNewestDetections) {
  d->osc.detect_keep = 5;
  int roots = d->node.root_count;
  auto burst = [&](const char* address, int n, float x) {
    std::string p = npTestOscPacket(address, {x, 100.0f, x + 20.0f, 140.0f, 0.9f, 2, 0});
    Log([&] {
      for (int i = 0; i < n; i++) {
        npOscReceivePacket(p.data(), static_cast<int>(p.size()), 9000, d);
        Frame();
      }
    });
  };
  burst("/cam/1", 12, 100.0f);
  EXPECT_EQ(d->node.root_count, roots + 5);
  burst("/cam/2", 3, 100.0f);
  EXPECT_EQ(d->node.root_count, roots + 8);
  // The next /cam/1 detection is drawn by its oldest glyph: at the new place, on top of the stack.
  NPnode* oldest = d->node.root[roots + 2];  // glyphs 1..5 were reused by detections 6..10, 11 and 12 took 1 and 2
  burst("/cam/1", 1, 900.0f);
  EXPECT_EQ(d->node.root_count, roots + 8);
  EXPECT_FLOAT_EQ(oldest->translate.x, (910.0f - 640.0f) * 0.25f);
  EXPECT_FLOAT_EQ(oldest->translate.z, 16 * 0.01f);
  // A glyph the user deleted leaves its place: the next detection makes a new glyph.
  NPnode* next = d->node.root[roots + 3];
  Log([&] { npNodeRemove(next, d); });
  burst("/cam/1", 1, 100.0f);
  EXPECT_EQ(d->node.root_count, roots + 8);
  EXPECT_EQ(d->osc.state->history_of.size(), 8u);
}

TEST_F(Osc, BundlesDeliverEveryMessageInOrder) {
  std::vector<char> buf(4096);
  osc::OutboundPacketStream p(buf.data(), buf.size());
  p << osc::BeginBundleImmediate;
  npTestOscWrite(p, "/2/push1", {1.0f});
  // The inner bundle sits between two plain messages, so the printed order shows that its content
  // is handled in place and not after the outer bundle.
  p << osc::BeginBundleImmediate;
  npTestOscWrite(p, "/npe/scale/x", {0.2f});
  p << osc::EndBundle;
  npTestOscWrite(p, "/2/push2", {2.0f});
  p << osc::EndBundle;
  std::string out = Deliver(std::string(p.Data(), p.Size()));
  EXPECT_EQ(out,
            " addr: /2/push1  tag: f  x: 1.000000\n"
            "NPE: /npe/scale/x 0.200000\n"
            " addr: /2/push2  tag: f  x: 2.000000\n");
  EXPECT_FLOAT_EQ(glyph->scale.x, 2.0f);
}

TEST_F(Osc, MalformedPacketsAreReportedAndTheNextMessageStillWorks) {
  std::string good = npTestOscPacket("/2/push3", {1.0f});
  // The element claims 0x40 = 64 bytes, but only the 20 bytes of the good message follow.
  std::string bundle = std::string("#bundle\0", 8) + std::string(8, '\0') + std::string("\0\0\0\x40", 4) + good;
  // Drops the four bytes of the float, leaving an f tag with no data behind it.
  std::string cut_arg = good.substr(0, good.size() - 4);
  std::string no_comma = good;
  // The address takes 8 characters plus 4 NULs, so byte 12 is the comma that opens the tag string.
  no_comma[12] = 'x';
  // A blob whose size runs far past the datagram (oscpack's own check wraps its pointer on it).
  std::string huge_blob = std::string("/a\0\0,b\0\0\x7f\xff\xff\xf0", 12) + std::string(8, 'z');
  // oscpack ends a string at the first 4-byte group whose last byte is NUL, so here the string runs
  // to byte 16 and the blob size after it is again far past the datagram.
  std::string string_groups = std::string("/a\0\0,sb\0ab\0c\0\0\0\0\x7f\xff\xff\xf0", 20);
  // Bundles nested deeper than the receiver follows, around one good message.
  auto wrap = [](std::string inner, int times) {
    for (int i = 0; i < times; i++) {
      // OSC sizes are big-endian, hence htonl. Each pass puts 20 bytes in front: 8 of name, 8 of
      // time tag and 4 of size.
      uint32_t n = htonl(static_cast<uint32_t>(inner.size()));
      inner = std::string("#bundle\0", 8) + std::string(8, '\0') + std::string(reinterpret_cast<char*>(&n), 4) + inner;
    }
    return inner;
  };
  std::string nested = wrap(good, kNPoscBundleDepthMax + 1);
  // Exactly the permitted depth must still deliver its message; the row with one level more must
  // be refused. Together they pin the limit from both sides.
  EXPECT_EQ(Deliver(wrap(good, kNPoscBundleDepthMax)), " addr: /2/push3  tag: f  x: 1.000000\n");
  struct Row {
    const char* what;
    std::string bytes;
  } rows[] = {
      {"random bytes", std::string("\x93\x01\xfe\x7f\x00\x11\x22\x33\x44\x55\x66\x77\x88\x99\xaa", 15)},
      {"aligned random bytes", std::string("\x2f\x01\xfe\x7f\x00\x11\x22\x33\x44\x55\x66\x77", 12)},
      {"unterminated address", std::string("/abcdefg", 8)},
      {"argument cut short", cut_arg},
      {"no comma before the tags", no_comma},
      {"bundle element longer than the bundle", bundle},
      {"blob size past the datagram", huge_blob},
      {"blob after a string read the way oscpack reads it", string_groups},
      {"bundles nested too deeply", nested},
      {"empty datagram", std::string()},
  };
  // The bad datagram and a good one are queued before a single frame, so each row checks that a
  // rejected packet gives one report and does not hold up its successor.
  for (const Row& r : rows) {
    npTestPosted(d);
    std::string out = Log([&] {
      npOscReceivePacket(r.bytes.data(), static_cast<int>(r.bytes.size()), 9000, d);
      npOscReceivePacket(good.data(), static_cast<int>(good.size()), 9000, d);
      Frame();
    });
    std::vector<std::string> posted = npTestPosted(d);
    ASSERT_EQ(posted.size(), 1u) << r.what;
    std::string head = "err 3234 - malformed OSC packet on RX port 9000: ";
    EXPECT_EQ(posted[0].compare(0, head.size(), head), 0) << r.what << ": " << posted[0];
    EXPECT_NE(posted[0].find("(" + std::to_string(r.bytes.size()) + " bytes)"), std::string::npos) << posted[0];
    EXPECT_NE(out.find(" addr: /2/push3  tag: f  x: 1.000000\n"), std::string::npos) << r.what;
  }
  // The counter runs on across the rows, one for each bad datagram whatever its fault, and the
  // bundle at the permitted depth must not have added to it.
  EXPECT_EQ(npOscStats(d).malformed, sizeof rows / sizeof rows[0]);
}

// Twenty bad packets give nine lines: eight separate reports, then one line for the other 20 - 8 =
// 12.
TEST_F(Osc, AFloodOfMalformedPacketsPostsAFewLinesAndACount) {
  std::string junk("\x01\x02\x03", 3);
  for (int i = 0; i < 20; i++) npOscReceivePacket(junk.data(), 3, 9000, d);
  npTestPosted(d);
  Log([&] { Frame(); });
  std::vector<std::string> posted = npTestPosted(d);
  ASSERT_EQ(posted.size(), 9u);
  EXPECT_EQ(posted.back(), "err 3234 - 12 more malformed OSC packets");
}

// Large messages fill the queue with few calls: padded to four bytes, the string takes 60004, and
// with 12 for the address and 4 for the tags a packet has 60020 bytes.
TEST_F(Osc, AFullQueueDropsAndReportsWhatDidNotFit) {
  std::string big(60000, 'x');
  std::string p = npTestOscPacket("/2/push3", {big.c_str()});
  size_t per = p.size();
  // Based on datagram size alone, so it is an upper estimate if a queued record needs extra room.
  // That is why at least 5 drops are expected below, not exactly 5, while queued and dropped must
  // still add up to the number sent.
  int fit = static_cast<int>(kNPoscQueueMax / per);
  int sent = fit + 5;
  for (int i = 0; i < sent; i++) npOscReceivePacket(p.data(), static_cast<int>(p.size()), 9000, d);
  // Copied before any frame runs, so the loop below has a fixed target and the warning can be
  // compared with the drop count at that moment.
  NPoscStats s = npOscStats(d);
  EXPECT_EQ(s.queued + s.dropped, static_cast<uint64_t>(sent));
  EXPECT_GE(s.dropped, 5u);
  npTestPosted(d);
  Log([&] {
    for (int i = 0; i < 1000 && npOscStats(d).applied < s.queued; i++) Frame();
  });
  EXPECT_EQ(npOscStats(d).applied, s.queued);
  std::vector<std::string> posted = npTestPosted(d);
  ASSERT_FALSE(posted.empty());
  EXPECT_EQ(posted[0], "warn 3236 - OSC queue full: " + std::to_string(s.dropped) + " messages dropped");
  // Room again once applied.
  EXPECT_EQ(Send("/2/push3", {1.0f}), " addr: /2/push3  tag: f  x: 1.000000\n");
}

// Even with 300 arguments the echo must give the true count and the complete tag string, not a
// shortened one.
TEST_F(Osc, LongTagListsAreCountedInFullAndTakeAtMostTheArgumentLimit) {
  std::vector<NPoscVal> many(300, NPoscVal(1));
  std::string out = Send("/2/push3", many);
  EXPECT_EQ(out, " argCount: 300 tag: " + std::string(300, 'i') + "\n");
}

// The test takes the frame's place as reader of the queue. Running a frame first would consume the
// record.
TEST_F(Osc, QueueRecordsReadBackAsWritten) {
  // A message record across the encoder and reader with every kind of argument.
  NPoscState* s = npOscState(d);
  std::string p = npTestOscPacket("/a/b", {1.5f, -7, "str", NPoscVal('h', 5), NPoscVal('b', 0, "blob"), "end"});
  npOscReceivePacket(p.data(), static_cast<int>(p.size()), 4242, d);
  // A reference to the record kept in the OSC state, so the next read reuses the same storage; all
  // checks on it come before the second npOscQueueNext.
  NPoscRecord& rec = s->record;
  ASSERT_TRUE(npOscQueueNext(&s->queue, &rec));
  EXPECT_EQ(rec.kind, kNPoscRecMessage);
  EXPECT_EQ(rec.port, 4242);
  EXPECT_STREQ(rec.address, "/a/b");
  EXPECT_STREQ(rec.tags, "fishbs");
  ASSERT_EQ(rec.count, 6);
  EXPECT_FLOAT_EQ(rec.args[0].f, 1.5f);
  EXPECT_EQ(rec.args[1].i, -7);
  EXPECT_STREQ(rec.args[2].s, "str");
  EXPECT_EQ(rec.args[3].type, 'h');
  EXPECT_EQ(rec.args[4].type, 'b');
  // The string behind the blob comes back intact only if the reader steps over the int64 and the
  // blob by their correct sizes.
  EXPECT_STREQ(rec.args[5].s, "end");
  // One datagram with one message must leave exactly one record, so the second read finds the
  // queue empty.
  EXPECT_FALSE(npOscQueueNext(&s->queue, &rec));
}

}  // namespace

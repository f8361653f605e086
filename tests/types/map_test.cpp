// Map items and the globals file: the two tables, value texts, the globals writer, the reader's
// rules (any row order, tags shorter or longer than the setting, pick mode, strings cut to their
// capacity, the password), whole-file failures, OSC address resolution and the window size check.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "common/nptest.h"
#include "core/npdata.h"
#include "data/npnodecsv.h"
#include "data/npsave.h"
#include "render/npwindow.h"
#include "types/npmap.h"

namespace {

// Checks the settings tables through the text that goes in and out of them. Each test gets its own
// context, changes fields of d directly or by feeding CSV text to Read, and then compares fields,
// written text or printed messages. Read ends in npMapLoadText and Globals in npMapToCSV, so the
// round-trip test joins the two. The context has to exist before npMapInit fills its tables, and
// TearDown releases the two in the opposite order. Stdout capture cannot be nested in gtest, so a
// test that captures output itself has to collect it before it calls Read.
struct Map : ::testing::Test {
  NPdata* d = nullptr;
  void SetUp() override {
    d = npTestContext();
    testing::internal::CaptureStdout();
    npMapInit(d);
    init_out = testing::internal::GetCapturedStdout();
  }
  void TearDown() override {
    npMapFree(d);
    npTestContextFree(d);
  }
  // Reads text as a globals file; returns what was printed.
  std::string Read(const std::string& text, int* result = nullptr) {
    testing::internal::CaptureStdout();
    int r = npMapLoadText(text.data(), text.size(), d);
    // The result pointer is optional, since many tests look only at the stored fields or the
    // printed text.
    if (result) *result = r;
    return testing::internal::GetCapturedStdout();
  }
  // Writes map type 35, the globals, into a buffer and copies it out before the buffer is freed.
  // The secret flag goes straight to the writer and decides whether the password's value appears.
  std::string Globals(bool secret = false) {
    NPtextBuffer b{};
    npMapToCSV(&b, 35, secret, d);
    // A std::string must not be built from a null pointer, so an empty literal stands in if the
    // buffer holds no text.
    std::string s(b.text ? b.text : "", b.length);
    npTextBufferFree(&b);
    return s;
  }
  std::string init_out;
};

// The spelling "permisions" is part of the format, because the writer's output is compared with
// this text byte for byte. The first column name is what marks a text as type 35, and the closing
// line feed matters too: one case below cuts it off to provoke an error.
const char* kHeader = "np_globals_id,map_path,item_id,element,type,permisions,name,desc,value\n";

TEST_F(Map, TablesHaveTheirRowsAndCounts) {
  EXPECT_EQ(init_out, "globals map rows: 22\nosc map rows: 27\n");
  EXPECT_EQ(d->map.globals_count, 22);
  EXPECT_EQ(d->map.osc_count, 27);
  EXPECT_EQ(d->map.map_type_count, 12);
  // Globals rows are indexed from 1, so index 22 is the last of 22 rows. The OSC rows are indexed
  // from 0, so 26 is the last of 27.
  EXPECT_STREQ(d->map.globals[22].element, "item_count");
  EXPECT_EQ(d->map.globals[22].permissions, 1);
  // This row's value is the table's own row count, which is why it carries permission 1: storing a
  // value from a file here would change the table's size.
  EXPECT_EQ(d->map.globals[22].data_ptr, &d->map.globals_count);
  EXPECT_STREQ(d->map.osc[26].ext_element, "/1/fader4");
  EXPECT_STREQ(d->map.osc[0].element, "null");
  EXPECT_STREQ(d->map.globals[1].name, "");
}

TEST_F(Map, GlobalsTextFromTheDefaults) {
  std::string s = Globals();
  // Comparing the position with 0 ties the match to the start of the text. Settings with several
  // components are written as one quoted value with commas inside, and floats get six decimals.
  EXPECT_EQ(s.find(std::string(kHeader) +
                   "1,\"np_gl\",1,\"alpha_mode\",\"i\",0,\"\",\"\",\"1\"\n"
                   "2,\"np_gl\",1,\"background_rgba\",\"ffff\",0,\"\",\"\",\"0.000000,0.000000,0.000000,1.000000\"\n"
                   "3,\"np_gl\",1,\"fullscreen\",\"i\",0,\"\",\"\",\"0\"\n"
                   "4,\"np_gl\",1,\"window_size_xy\",\"ii\",0,\"\",\"\",\"1280,720\"\n"
                   "5,\"np_gl\",1,\"position_xy\",\"ii\",0,\"\",\"\",\"64,48\"\n"),
            0u)
      << s;
  const std::string last = "22,\"np_globals\",1,\"item_count\",\"i\",1,\"\",\"\",\"22\"\n";
  ASSERT_GE(s.size(), last.size());
  EXPECT_EQ(s.substr(s.size() - last.size()), last);
  EXPECT_NE(s.find("\"np_osc\",1,\"rx_ip\",\"s\",0,\"\",\"\",\"127.0.0.1\"\n"), std::string::npos);
  EXPECT_NE(s.find("\"np_browser\",1,\"url\",\"s\",0,\"\",\"\",\"https://tavu.example.org/docs/id.html?id=\""),
            std::string::npos);
}

TEST_F(Map, PasswordOnlyInTheMainGlobalsText) {
  snprintf(d->map.db_host.password, sizeof d->map.db_host.password, "s3cret");
  EXPECT_EQ(Globals(false).find("s3cret"), std::string::npos);
  // Without the secret flag the password row is still written, but with an empty value, so the
  // text keeps its full set of rows.
  EXPECT_NE(Globals(false).find("\"password\",\"s\",0,\"\",\"\",\"\"\n"), std::string::npos);
  EXPECT_NE(Globals(true).find("\"password\",\"s\",0,\"\",\"\",\"s3cret\"\n"), std::string::npos);
}

// The type code decides how the bytes at data_ptr are read. The same stored 7 prints as "1" under
// code 1 and as "7" under code 27, while code 43 reads four unsigned bytes, so 255 stays 255.
TEST_F(Map, ValueTextOfEveryTypeCode) {
  float f4[4] = {0.5f, -1.0f, 2.25f, 1.0f};
  int32_t i3[3] = {7, -8, 9};
  uint8_t b4[4] = {1, 2, 255, 0};
  char s[16] = "abc";
  struct Case {
    int code;
    void* p;
    int size;
    const char* text;
  } cases[] = {
      {1, i3, 4, "1"},
      {26, f4, 4, "0.500000"},
      {27, i3, 4, "7"},
      {35, i3, 8, "7,-8"},
      {36, i3, 12, "7,-8,9"},
      {38, f4, 8, "0.500000,-1.000000"},
      {39, f4, 12, "0.500000,-1.000000,2.250000"},
      {43, b4, 4, "1,2,255,0"},
      {45, f4, 16, "0.500000,-1.000000,2.250000,1.000000"},
      {46, s, 16, "abc"},
  };
  for (const Case& c : cases) {
    // Only code, pointer and size are filled in, so the expected text has to follow from these
    // three alone.
    NPmapItem item{};
    item.type_code = c.code;
    item.data_ptr = c.p;
    item.size = c.size;
    char buf[128];
    EXPECT_STREQ(npMapItemValueText(buf, sizeof buf, &item), c.text) << c.code;
  }
}

TEST_F(Map, WrittenGlobalsReadBackInAnyOrder) {
  d->win.alpha_mode = 3;
  d->win.window_size_x = 800;
  d->win.window_size_y = 600;
  d->console.hud_level = 1;
  snprintf(d->run.issue_repo, sizeof d->run.issue_repo, "someone/else");
  std::string text = Globals();
  // Reverse the data rows: order must not matter.
  std::string header = text.substr(0, text.find('\n') + 1);
  std::vector<std::string> rows;
  // Each row keeps its line feed, so the rows can be joined again in another order. The loop
  // relies on the last row ending in one as well: otherwise e would be npos and p would wrap round
  // to 0.
  for (size_t p = header.size(); p < text.size();) {
    size_t e = text.find('\n', p);
    rows.push_back(text.substr(p, e - p + 1));
    p = e + 1;
  }
  std::string reversed = header;
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) reversed += *it;
  // Every setting is moved away from its written value first, so that the checks below can pass
  // only if the reader stored it again.
  d->win.alpha_mode = 0;
  d->win.window_size_x = d->win.window_size_y = 1;
  d->console.hud_level = 2;
  d->run.issue_repo[0] = '\0';
  int r = 0;
  Read(reversed, &r);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(d->win.alpha_mode, 3);
  EXPECT_EQ(d->win.window_size_x, 800);
  EXPECT_EQ(d->win.window_size_y, 600);
  EXPECT_EQ(d->console.hud_level, 1);
  EXPECT_STREQ(d->run.issue_repo, "someone/else");
  EXPECT_EQ(d->map.globals_count, 22);  // item_count is never read back
}

// A row finds its setting by element name and not by the number in its first column: all these
// rows say 1. The tag says how many components to take, and the setting's own size limits them, so
// "ffff" on back_color_a stores 0.9 and drops the other three values.
TEST_F(Map, RowsSetTheirSettingByTagComponentByComponent) {
  struct Case {
    const char* row;
    float r, g, b, a;
  } cases[] = {
      // An OSC element sets the background red component.
      {"1,\"np_gl\",1,\"back_color_r\",\"f\",0,\"\",\"\",\"0.25\"", 0.25f, 0.1f, 0.1f, 0.1f},
      // A shorter tag sets only the first components.
      {"1,\"np_gl\",1,\"background_rgba\",\"ff\",0,\"\",\"\",\"0.5,0.6,0.7,0.8\"", 0.5f, 0.6f, 0.1f, 0.1f},
      // A longer tag stops at the end of the setting.
      {"1,\"np_gl\",1,\"back_color_a\",\"ffff\",0,\"\",\"\",\"0.9,0.8,0.7,0.6\"", 0.1f, 0.1f, 0.1f, 0.9f},
  };
  for (const Case& c : cases) {
    // All four channels start at 0.1, a value no row contains, so an untouched channel can be told
    // from a written one.
    d->run.background = {0.1f, 0.1f, 0.1f, 0.1f};
    int before = d->win.fullscreen;
    Read(std::string(kHeader) + c.row + "\n");
    EXPECT_FLOAT_EQ(d->run.background.r, c.r) << c.row;
    EXPECT_FLOAT_EQ(d->run.background.g, c.g) << c.row;
    EXPECT_FLOAT_EQ(d->run.background.b, c.b) << c.row;
    EXPECT_FLOAT_EQ(d->run.background.a, c.a) << c.row;
    EXPECT_EQ(d->win.fullscreen, before);  // the value after the background is untouched
  }
}

// A value outside the range is replaced by 1 and not moved to the nearest bound: 5 becomes 1, not
// 4.
TEST_F(Map, PickModeOutsideOneToFourBecomesOne) {
  struct Case {
    const char* value;
    int stored;
  } cases[] = {{"0", 1}, {"5", 1}, {"-1", 1}, {"2", 2}, {"4", 4}};
  for (const Case& c : cases) {
    // No case expects 3, so a row that was ignored would show up as a failure.
    d->mouse.pick_mode = 3;
    Read(std::string(kHeader) + "10,\"np_mouse\",1,\"pick_mode\",\"i\",0,\"\",\"\",\"" + c.value + "\"\n");
    EXPECT_EQ(d->mouse.pick_mode, c.stored) << c.value;
  }
}

TEST_F(Map, StringsAreCutToTheirCapacity) {
  std::string longip(100, '9');
  Read(std::string(kHeader) + "15,\"np_osc\",1,\"tx_ip\",\"s\",0,\"\",\"\",\"" + longip + "\"\n" +
       "12,\"np_db\",1,\"user\",\"s\",0,\"\",\"\",\"alice\"\n");
  // Of the 100 digits 23 remain, followed by the terminator. The next row must still be read
  // normally after the cut.
  EXPECT_EQ(strlen(d->osc.link[0].tx_ip), 23u);
  EXPECT_STREQ(d->map.db_host.user, "alice");
}

TEST_F(Map, PasswordIsNeverEchoedAndAnEmptyOneKeepsTheCurrent) {
  std::string out = Read(std::string(kHeader) + "13,\"np_db\",1,\"password\",\"s\",0,\"\",\"\",\"hunter2\"\n");
  EXPECT_STREQ(d->map.db_host.password, "hunter2");
  EXPECT_EQ(out.find("hunter2"), std::string::npos) << out;
  EXPECT_NE(out.find("****"), std::string::npos);
  // The globals text written without the secret flag has an empty password value. Reading such a
  // text back must not erase the password in use, so this string differs from the others, which an
  // empty value clears.
  Read(std::string(kHeader) + "13,\"np_db\",1,\"password\",\"s\",0,\"\",\"\",\"\"\n");
  EXPECT_STREQ(d->map.db_host.password, "hunter2");
}

TEST_F(Map, WholeFileProblemsStoreNothing) {
  struct Case {
    std::string text;
    const char* printed;
    int result;
  } cases[] = {
      {"", " warn 7218 - empty file\n", 0},
      {" \n\r\t \n", "err 8311 - file buffer is blank\n", 0},
      {std::string(kHeader, strlen(kHeader) - 1), "err 8312 - no EOL in file chunk\n", 0},
      {kHeader, "", 0},
  };
  // The header alone prints nothing of its own to look for: its expected text is empty and matches
  // any output, so only the result 0 is checked there.
  for (const Case& c : cases) {
    // Starting from -1 separates a returned 0 from a result that was never filled in.
    int r = -1;
    std::string out = Read(c.text, &r);
    EXPECT_EQ(r, c.result) << c.text;
    EXPECT_NE(out.find(c.printed), std::string::npos) << out;
  }
}

TEST_F(Map, LineRules) {
  // The final line without a line end is ignored; unknown elements warn except on the last line;
  // unknown tags are errors.
  d->win.alpha_mode = 1;
  std::string out = Read(std::string(kHeader) + "9,\"x\",1,\"no_such\",\"i\",0,\"\",\"\",\"1\"\n" +
                         "1,\"np_gl\",1,\"alpha_mode\",\"q\",0,\"\",\"\",\"2\"\n" +
                         "9,\"x\",1,\"no_such_last\",\"i\",0,\"\",\"\",\"1\"\n" +
                         "1,\"np_gl\",1,\"alpha_mode\",\"i\",0,\"\",\"\",\"3\"");
  // Two rows try to change this setting: the one with tag q carries 2 and the unterminated one
  // carries 3. A remaining 1 shows that neither was stored.
  EXPECT_EQ(d->win.alpha_mode, 1);
  size_t first = out.find("warn 8324 - unknown npMapItemPtr element\n");
  EXPECT_NE(first, std::string::npos) << out;
  // The search resumes just past the first warning, so a second one, for no_such_last, would be
  // found. That row counts as the last line because the text after it has no line end.
  EXPECT_EQ(out.find("warn 8324", first + 1), std::string::npos) << out;
  EXPECT_NE(out.find("err 8333 - unknown type tag: q\n"), std::string::npos) << out;
}

// The rows break off at three depths: after the description, after the tag and after the element
// name. In each case the reader reports the element and leaves the setting alone, instead of
// taking the missing value as 0.
TEST_F(Map, RowWithoutAValueFieldKeepsTheSetting) {
  struct Case {
    const char* row;
  } cases[] = {
      {"1,\"np_gl\",1,\"alpha_mode\",\"i\",0,\"\",\"\""},
      {"1,\"np_gl\",1,\"alpha_mode\",\"i\""},
      {"1,\"np_gl\",1,\"alpha_mode\""},
  };
  for (const Case& c : cases) {
    d->win.alpha_mode = 2;
    std::string out = Read(std::string(kHeader) + c.row + "\n");
    EXPECT_EQ(d->win.alpha_mode, 2) << c.row;
    EXPECT_NE(out.find("err 8325 - globals row without a value: alpha_mode"), std::string::npos) << out;
  }
  // An empty value field is a value: a string setting becomes empty.
  Read(std::string(kHeader) + "12,\"np_db\",1,\"user\",\"s\",0,\"\",\"\",\"\"\n");
  EXPECT_STREQ(d->map.db_host.user, "");
}

TEST_F(Map, ByteOrderMarkIsSkipped) {
  // Spreadsheets start their CSV files with a UTF-8 byte-order mark.
  const std::string rows = std::string(kHeader) + "1,\"np_gl\",1,\"alpha_mode\",\"i\",0,\"\",\"\",\"3\"\n" +
                           "4,\"np_gl\",1,\"window_size_xy\",\"ii\",0,\"\",\"\",\"800,600\"\n";
  d->start.display_ready = true;
  d->win.id = 1;  // a window to apply the settings to: the globals type is recognised
  // If the three mark bytes were taken as part of the first column name, the header would no
  // longer be recognised as globals. Both texts must therefore give the same result.
  for (const std::string& text : {rows, "\xEF\xBB\xBF" + rows}) {
    d->win.alpha_mode = 1;
    d->win.window_size_x = 1280;
    // Cleared in each round, so that the 1 found afterwards comes from this read.
    d->map.window_pending = 0;
    int r = 0;
    std::string out = Read(text, &r);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(d->win.alpha_mode, 3) << out;
    EXPECT_EQ(d->win.window_size_x, 800) << out;
    EXPECT_EQ(d->map.window_pending, 1) << out;
    EXPECT_EQ(out.find("err"), std::string::npos) << out;
  }
  // The id 1 stands for no real window, so it is taken back before TearDown runs.
  d->win.id = 0;
}

// Unlike the pick mode, this setting moves to the nearest bound: 0 becomes 1 and 99999 becomes
// 4096, while 8 lies inside and is kept.
TEST_F(Map, SubsampleIsClampedToItsRange) {
  for (auto [v, want] : {std::pair{"0", 1}, {"99999", 4096}, {"8", 8}}) {
    Read(std::string(kHeader) + "7,\"np_gl\",1,\"subsample\",\"i\",0,\"\",\"\",\"" + v + "\"\n");
    EXPECT_EQ(d->win.subsample, want) << v;
  }
}

TEST_F(Map, NativeTypeAndTypeNames) {
  testing::internal::CaptureStdout();
  // The type comes from the first column name alone, so what follows the comma does not matter. A
  // name that matches no type gives 0.
  EXPECT_EQ(npMapNativeType("np_globals_id,map_path", d), 35);
  EXPECT_EQ(npMapNativeType("np_node_id", d), 36);
  EXPECT_EQ(npMapNativeType("np_tag_id", d), 38);
  EXPECT_EQ(npMapNativeType("np__id", d), 1);
  EXPECT_EQ(npMapNativeType("id,record_id", d), 0);
  EXPECT_EQ(npMapNativeType("np_whatever_id", d), 0);
  EXPECT_STREQ(npMapTypeName(35, d), "globals");
  EXPECT_STREQ(npMapTypeName(36, d), "node");
  EXPECT_STREQ(npMapTypeName(38, d), "tag");
  // An unknown type has no name, so callers must check for null before using the result as text.
  EXPECT_EQ(npMapTypeName(99, d), nullptr);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("err 7822 - unknown native mapType: np_whatever_id..."), std::string::npos) << out;
  EXPECT_NE(out.find(" err 6627 - unknown mapType"), std::string::npos) << out;
}

// The first row in table order whose address text begins the given address wins, so "/2/push16"
// and "/2/push12" both land on row 1 while "/2/push7" reaches row 7. Moving rows in the table can
// therefore change what an address resolves to.
TEST_F(Map, OscAddressesResolveByPrefixInTableOrder) {
  struct Case {
    const char* address;
    int row;  // -1: no row
  } cases[] = {{"/npe/12/x", 18}, {"/cp/1/y", 17},   {"/2/push16", 1},   {"/2/push12", 1},
               {"/2/push7", 7},   {"/1/fader3", 25}, {"/3/xy", 22},      {"/nothing", -1},
               {"/np/io/browser_url", 21},           {"/mrmr/textinput/7", 20}};
  testing::internal::CaptureStdout();
  for (const Case& c : cases) {
    // The result points into the context's own table and is not a copy, which is why the rows are
    // compared by address.
    NPmapItem* item = npMapElementToPtr(c.address, d);
    if (c.row < 0)
      EXPECT_EQ(item, nullptr) << c.address;
    else
      EXPECT_EQ(item, &d->map.osc[c.row]) << c.address;
  }
  EXPECT_EQ(npMapElementToPtr(nullptr, d), nullptr);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Unknown OSC Address: /nothing\n"), std::string::npos);
  EXPECT_NE(out.find("err 4430 - npMapElementToPtr kNP_ERR_TYPE: 0"), std::string::npos) << out;
}

// One bad dimension replaces both: 800x5000 and 640x0 each become 1280x720, so a good width is
// never paired with a default height. 8192x4096 is still accepted.
TEST_F(Map, WindowSizeOutOfRangeFallsBackTo1280x720) {
  struct Case {
    int x, y;
    const char* error;  // "" when the size is kept
    int want_x, want_y;
  } cases[] = {
      {9000, 720, "err 8488 - window_size > 8K", 1280, 720},
      {800, 5000, "err 8488 - window_size > 8K", 1280, 720},
      {-5, 0, "err 8489 - window_size < 1", 1280, 720},  // an empty window would end the program
      {640, 0, "err 8489 - window_size < 1", 1280, 720},
      {8192, 4096, "", 8192, 4096},
  };
  for (const Case& c : cases) {
    d->win.window_size_x = c.x;
    d->win.window_size_y = c.y;
    testing::internal::CaptureStdout();
    npMapApplyWindow(d);  // no window here: only the size check and the report
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(d->win.window_size_x, c.want_x) << c.x << "x" << c.y;
    EXPECT_EQ(d->win.window_size_y, c.want_y) << c.x << "x" << c.y;
    if (c.error[0]) {
      EXPECT_NE(out.find(c.error), std::string::npos) << out;
    } else {
      // The shortened text "err 84" covers both size errors, 8488 and 8489.
      EXPECT_EQ(out.find("err 84"), std::string::npos) << out;
    }
    char report[128];
    // The report is expected to show the size after the check, so a rejected 9000 appears as 1280.
    snprintf(report, sizeof report, "fullscreen: 0  pos_x: 64  pos_y: 48  width: %d  height: %d\n", c.want_x,
             c.want_y);
    EXPECT_NE(out.find(report), std::string::npos) << out;
  }
}

TEST_F(Map, TagTableOfAnEmptySceneAndAnUnknownTable) {
  NPtextBuffer b{};
  npMapToCSV(&b, 38, false, d);
  // With no tags in the scene the writer still gives the header line, and the text is terminated
  // so that it can be compared as a C string.
  EXPECT_STREQ(b.text, "np_tag_id,record_id,table_id,title,description\n");
  npTextBufferFree(&b);
  testing::internal::CaptureStdout();
  // Type 36 has a name in the type table, yet this writer does not handle it: it reports an error
  // and returns 0. The buffer is passed in again after being freed, so npTextBufferFree must leave
  // it reusable.
  EXPECT_EQ(npMapToCSV(&b, 36, false, d), 0u);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("err 4545 - unknown mapType"), std::string::npos);
  npTextBufferFree(&b);
}

}  // namespace

// Field tables, the node header line and the field parsers' number syntax.
#include <gtest/gtest.h>
#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <string>
#include "types/npparse.h"
#include "types/nptypes.h"

// Pins down the node CSV header, the ids that the field tables share, and how numbers and lines
// are read from text. The parsers take the address of a text cursor and move it on as they read,
// so consecutive calls walk along a row; their tests check both the value and the text left over.
// Bad or out-of-range numbers read as 0 in the integer parsers, while the float parser limits them
// instead. The helpers at the end work on whole strings and keep no cursor.
TEST(NodeHeader, HasTheNinetyFourColumnsInOrder) {
  char header[kNPnodeHeaderMax];
  int n = npNodeCSVHeader(header, nullptr);
  std::string h(header, n);
  EXPECT_EQ(h.rfind("np_node_id,type,np_data_id,selected,parent_id,branch_level,child_id,np_tag_id,", 0), 0u);
  EXPECT_TRUE(h.ends_with("np_format_id,np_table_id,record_id,size\n"));
  // Counting starts at 1 because a line has one column more than it has commas.
  int columns = 1;
  for (char c : h) columns += c == ',';
  EXPECT_EQ(columns, kNPnodeColumnCount);
  EXPECT_NE(h.find(",aux_a_x,aux_a_y,aux_a_z,aux_b_x,"), std::string::npos);
  EXPECT_NE(h.find(",color_alpha_alt,rotate_vec_x,rotate_vec_y,rotate_vec_z,rotate_vec_s,"), std::string::npos);
  EXPECT_NE(h.find(",color_r,color_g,color_b,color_a,color_fade,"), std::string::npos);
  // The returned length leaves out the terminator, so it can be used directly as the number of
  // bytes to write.
  EXPECT_EQ(static_cast<int>(strlen(header)), n);
}

TEST(FieldTables, SharedElementIdsAndMapTypes) {
  // The same element id means the same field in every table.
  EXPECT_STREQ(kNPnodeFieldTable[0].name, "np_node_id");
  EXPECT_EQ(kNPnodeFieldTable[0].element_id, 51);
  EXPECT_EQ(kNPnodeFieldTable[kNPnodeFieldCount - 1].element_id, 173);
  EXPECT_EQ(kNPtagFieldTable[1].element_id, 103);
  EXPECT_EQ(kNPchMapFieldTable[kNPchMapFieldCount - 1].element_id, 103);
  // The index equal to the row count is valid here: the table has a closing entry after its rows,
  // named "count".
  EXPECT_STREQ(kNPmapTypeTable[kNPmapTypeRows].name, "count");
  EXPECT_EQ(kNPmapTypeTable[kNPmapTypeRows].type, kNPmapCount);
  EXPECT_EQ(kNPmapTypeTable[2].type, kNPmapNode);
  EXPECT_STREQ(kNPmapTypeTable[3].name, "tag");
  for (const NPfieldDesc& t : kNPtypeCodeTable) EXPECT_EQ(t.element_id, t.type) << t.name;
}

// The value is 64 bits wide so that the same cases can serve both integer parsers.
struct IntCase {
  const char* text;
  int64_t value;
  const char* rest;   // text left at the cursor
};

// A leading comma is passed over, so ",5" reads 5, but ",,5" holds an empty field, reads 0 and
// leaves "5". Text that is no number also reads 0 but is not passed: "abc,5" stays where it is, so
// a caller cannot count on the cursor moving.
TEST(ParseInt, NumberSyntax) {
  const IntCase cases[] = {
      {" -42,7", -42, "7"},   {"12.5,", 12, ".5,"},  {".5,", 5, ""},      {",,5", 0, "5"},
      {",5", 5, ""},          {"+7,8", 7, "8"},       {"\"9\",1", 9, "\",1"}, {"abc,5", 0, "abc,5"},
      {"0,", 0, ""},          {"2147483647,", 2147483647, ""},              {"-2147483648,", INT32_MIN, ""},
      // Out of range reads 0 like other bad fields, never wrapped into range; the digits are passed.
      {"4294967301,7", 0, "7"}, {"2147483648,", 0, ""}, {"-2147483649,", 0, ""},
      {"99999999999999999999999,1", 0, "1"},              {"-99999999999999999999999,", 0, ""},
      {"0000000000000000000000042,", 42, ""},             // leading zeros are no magnitude
      // A field never runs past its line: a short row reads 0 and stays on the line end.
      {"\n5", 0, "\n5"},      {",\n5", 0, "\n5"},     {"\r\n5", 0, "\r\n5"}, {"", 0, ""},
  };
  for (const IntCase& c : cases) {
    const char* p = c.text;
    EXPECT_EQ(npParseInt(&p), c.value) << c.text;
    EXPECT_STREQ(p, c.rest) << c.text;
  }
}

// The first call stops at the point and the second starts at ".5,", so one decimal field uses up
// two integer reads.
TEST(ParseInt, FollowingFieldAfterDecimal) {
  const char* p = "12.5,";
  EXPECT_EQ(npParseInt(&p), 12);
  EXPECT_EQ(npParseInt(&p), 5);
}

// Negative numbers are not accepted here: "-7," reads 0, though the field is still passed. The
// largest signed 64-bit value is kept and one more reads 0.
TEST(ParseInt64, WideValuesAndNegatives) {
  const IntCase cases[] = {
      {"1234567890123,3", 1234567890123LL, "3"},
      {"-7,", 0, ""},
      {"9223372036854775807,", INT64_MAX, ""},
      {"9223372036854775808,", 0, ""},
      {"36893488147419103232,2", 0, "2"},
      {",,1", 0, "1"},
  };
  for (const IntCase& c : cases) {
    const char* p = c.text;
    EXPECT_EQ(npParseInt64(&p), c.value) << c.text;
    EXPECT_STREQ(p, c.rest) << c.text;
  }
}

struct FloatCase {
  const char* text;
  float value;
  const char* rest;
};

// The exponent is limited to 38 in both directions, so 1e40 reads as 1e38 and 1e-40 as 1e-38. 5e40
// becomes 5e38, which is still beyond a float, and ends at FLT_MAX.
TEST(ParseFloat, NumberSyntax) {
  const FloatCase cases[] = {
      {"1.000000,", 1.0f, ""},      {"0.000000,x", 0.0f, "x"}, {"1,", 1.0f, ""},
      {"-2.5e2,", -250.0f, ""},     {"1e40,", 1e38f, ""},        {"5e40,", FLT_MAX, ""},
      {"1e-40,", 1e-38f, ""},       {"+3.25,", 3.25f, ""},       {" -0.5,", -0.5f, ""},
      {"316.160004,", 316.16f, ""}, {"7.5", 7.5f, ""},          {",", 0.0f, ""},
      {"12E+2,", 1200.0f, ""},      {"0.1,", 0.1f, ""},          {"\n1", 0.0f, "\n1"},
  };
  for (const FloatCase& c : cases) {
    const char* p = c.text;
    EXPECT_EQ(npParseFloat(&p), c.value) << c.text;
    EXPECT_STREQ(p, c.rest) << c.text;
  }
}

TEST(ParseFloat, PrintedValuesReadBackUnchanged) {
  // Any float printed with "%f" reads back to a float that prints the same text.
  const float values[] = {0.1f, 1.0f / 3.0f, 30.0f, -180.0f, 316.16f, 571.75f, 1e-7f, 123456.789f,
                          -0.000123f, 3.4e38f, 7.0e-6f, 16777217.0f};
  for (float v : values) {
    // The largest value, 3.4e38, prints 39 digits before the point; with six decimals and the
    // comma that is 47 characters, so 64 bytes are enough.
    char a[64], b[64];
    snprintf(a, sizeof a, "%f,", v);
    const char* p = a;
    float r = npParseFloat(&p);
    snprintf(b, sizeof b, "%f,", r);
    // The texts are compared and not the floats, because "%f" loses small values: 1e-7 prints as
    // 0.000000 and reads back as 0.
    EXPECT_STREQ(a, b);
  }
}

TEST(TextToInt, PlainStrings) {
  const struct {
    const char* text;
    int32_t value;
  } cases[] = {{"42", 42}, {"-17", -17}, {"007", 7}, {"0", 0}, {"1", 1}, {"1,", 1}, {"  9", 9},
               {"+5", 5}, {"abc", 0}, {"", 0}, {"12abc", 12}};
  for (auto& c : cases) EXPECT_EQ(npTextToInt(c.text), c.value) << c.text;
  EXPECT_EQ(npTextToInt(nullptr), 0);
  EXPECT_EQ(npTextToUint64("18446744073709551615"), UINT64_MAX);
  EXPECT_EQ(npTextToUint64("-5"), 0u);
  // Cutting these down to 32 bits would give believable numbers: 4294967301 is 2^32 + 5 and would
  // turn into 5. The expected 0 rules that out.
  for (const char* out_of_range : {"4294967301", "2147483648", "-2147483649", "18446744073709551621"})
    EXPECT_EQ(npTextToInt(out_of_range), 0) << out_of_range;
  EXPECT_EQ(npTextToInt("-2147483648"), INT32_MIN);
  EXPECT_EQ(npTextToUint64("18446744073709551616"), 0u);
}

TEST(TextHelpers, LinesBlanksAndCopies) {
  // The length includes the line end, with "\r\n" counted as one end of two characters, so adding
  // it to a position leads to the start of the next line.
  EXPECT_EQ(npLineLength("ab\r\ncd", 6), 4u);
  EXPECT_EQ(npLineLength("ab\rcd", 5), 3u);
  EXPECT_EQ(npLineLength("ab\ncd", 5), 3u);
  EXPECT_EQ(npLineLength("abcd", 4), 4u);
  EXPECT_EQ(npLineLength("ab\r", 3), 3u);
  EXPECT_EQ(npSkipSpace(" \t\r\n\v\fx", 7), 6u);
  // Text made only of blanks gives its full length, so the result can equal the size and must be
  // checked before it is used as an index.
  EXPECT_EQ(npSkipSpace("   ", 3), 3u);
  char* s = npStrDup("hello", 3);
  EXPECT_STREQ(s, "hel");
  free(s);
  // A null source gives an empty string on the heap and not null, so the caller frees it like any
  // other copy.
  s = npStrDup(nullptr, 10);
  EXPECT_STREQ(s, "");
  free(s);
}

// The column store of a table the user brought: cells kept raw and as numbers, the kind each column
// takes, lookup by name without case, missing cells, and a points load that fills it with every
// glyph pointing at its row.
#include <cmath>
#include <string>
#include <vector>
#include "data/data_fixture.h"
#include "table/nptable.h"

namespace {

// Builds a table from header names and rows of cells (each row a vector; fewer cells than columns
// leave the rest empty).
NPtable* npTestTable(const std::vector<std::string>& names, const std::vector<std::vector<std::string>>& rows) {
  NPtable* t = npTableNew("test.csv", static_cast<int>(names.size()));
  for (size_t c = 0; c < names.size(); c++) npTableSetName(t, static_cast<int>(c), names[c].c_str(), names[c].size());
  for (const auto& row : rows) {
    EXPECT_TRUE(npTableRowBegin(t));
    for (size_t c = 0; c < row.size(); c++) {
      float v;
      bool escaped = row[c].find("\"\"") != std::string::npos;
      npTableCell(t, static_cast<int>(c), row[c].data(), row[c].size(), escaped, &v);
    }
    npTableRowEnd(t);
  }
  npTableFinish(t);
  return t;
}

std::string npCellText(const NPtable* t, int c, int64_t r) {
  size_t n = 0;
  const char* s = npTableText(t, c, r, &n);
  return std::string(s, n);
}

TEST(Table, ColumnsTakeTheKindOfMostOfTheirCells) {
  NPtable* t = npTestTable({"speed", "city", "temp", "blank", "code"},
                           {{"12.5", "Oulu", "n/a", "", "02134"},
                            {"", "Turku", "-3", "", "A7"},
                            {"+4", "Pori", "1e2", "", "B8"},
                            {" 7 ", "\"\"Vaasa\"\"", "0", "", "C9"}});
  struct Case {
    int column;
    int kind;
    int64_t numbers, missing, non_numeric;
  } cases[] = {
      {0, kNPcolumnNumber, 3, 1, 0},   // blanks and a leading "+" still read as numbers
      {1, kNPcolumnText, 0, 0, 4},
      {2, kNPcolumnNumber, 3, 0, 1},   // one "n/a" among numbers: a number column with a gap
      {3, kNPcolumnText, 0, 4, 0},     // nothing in it: text
      {4, kNPcolumnText, 1, 0, 3},     // codes that are mostly not numbers
  };
  for (const Case& c : cases) {
    const NPcolumn& col = t->columns[c.column];
    EXPECT_EQ(col.kind, c.kind) << col.name;
    EXPECT_EQ(col.numbers, c.numbers) << col.name;
    EXPECT_EQ(col.missing, c.missing) << col.name;
    EXPECT_EQ(col.non_numeric, c.non_numeric) << col.name;
  }
  float v = 0;
  EXPECT_TRUE(npTableNumber(t, 0, 2, &v));
  EXPECT_EQ(v, 4.0f);
  EXPECT_FALSE(npTableNumber(t, 0, 1, &v));   // empty: no number, never 0
  EXPECT_FALSE(npTableNumber(t, 2, 0, &v));   // "n/a"
  EXPECT_FALSE(npTableNumber(t, 4, 0, &v));   // a text column gives no numbers
  EXPECT_EQ(t->columns[0].lo, 4.0f);
  EXPECT_EQ(t->columns[0].hi, 12.5f);
  EXPECT_EQ(t->columns[2].hi, 100.0f);
  // Every cell keeps its raw text, numbers too; doubled quotes are one.
  EXPECT_EQ(npCellText(t, 4, 0), "02134");
  EXPECT_EQ(npCellText(t, 0, 3), " 7 ");
  EXPECT_EQ(npCellText(t, 1, 3), "\"Vaasa\"");
  EXPECT_TRUE(npTableMissing(t, 0, 1));
  EXPECT_FALSE(npTableMissing(t, 1, 1));
  // Out of range reads nothing.
  EXPECT_EQ(npCellText(t, 9, 0), "");
  EXPECT_EQ(npCellText(t, 0, 4), "");
  EXPECT_FALSE(npTableNumber(t, 0, -1, &v));
  npTableFree(t);
}

TEST(Table, ColumnsAreFoundByNameWithoutCase) {
  NPtable* t = npTestTable({" Latitude ", "Wind Speed", "name"}, {{"1", "2", "x"}});
  struct Case {
    const char* name;
    int column;
  } cases[] = {{"latitude", 0}, {"LATITUDE", 0}, {" wind speed", 1}, {"Name", 2}, {"nam", -1}, {"", -1}};
  for (const Case& c : cases) EXPECT_EQ(npTableFind(t, c.name), c.column) << c.name;
  char list[64];
  npTableColumnList(t, kNPcolumnNumber, list, sizeof list);
  EXPECT_STREQ(list, "Latitude, Wind Speed");
  npTableColumnList(t, 0, list, 12);   // cut to the buffer
  EXPECT_STREQ(list, "Latitude, W");
  npTableFree(t);
}

TEST(Table, CancelledRowsLeaveNothingAndRowsGrow) {
  NPtable* t = npTableNew("grow.csv", 2);
  float v;
  const int rows = 5000;   // past the first few growths of the buffers
  for (int r = 0; r < rows; r++) {
    ASSERT_TRUE(npTableRowBegin(t));
    std::string a = std::to_string(r), b = "name" + std::to_string(r);
    npTableCell(t, 0, a.data(), a.size(), false, &v);
    npTableCell(t, 1, b.data(), b.size(), false, &v);
    npTableRowEnd(t);
    // A line of blanks between the rows is dropped.
    ASSERT_TRUE(npTableRowBegin(t));
    npTableCell(t, 0, "  ", 2, false, &v);
    npTableCell(t, 1, "99", 2, false, &v);
    npTableRowCancel(t);
  }
  npTableFinish(t);
  EXPECT_EQ(t->row_count, rows);
  EXPECT_EQ(t->columns[0].numbers, rows);
  EXPECT_EQ(t->columns[1].kind, kNPcolumnText);
  EXPECT_EQ(t->columns[1].missing, 0);
  EXPECT_EQ(npCellText(t, 1, rows - 1), "name" + std::to_string(rows - 1));
  ASSERT_TRUE(npTableNumber(t, 0, 4321, &v));
  EXPECT_EQ(v, 4321.0f);
  npTableFree(t);
}

TEST(Table, CategoriesComeMostFrequentFirst) {
  NPtable* t = npTestTable({"state"}, {{"FL"}, {"GA"}, {"FL"}, {""}, {"TX"}, {"GA"}, {"FL"}});
  ASSERT_TRUE(npTableCategories(t, 0));
  ASSERT_EQ(t->category_count, 3);
  EXPECT_EQ(npCellText(t, 0, t->categories[0].first_row), "FL");
  EXPECT_EQ(t->categories[0].count, 3);
  EXPECT_EQ(npCellText(t, 0, t->categories[1].first_row), "GA");
  EXPECT_EQ(npCellText(t, 0, t->categories[2].first_row), "TX");
  npTableFree(t);
}

class TablePoints : public DataTest {};

TEST_F(TablePoints, EveryGlyphPointsAtItsRowAndLeftOutRowsKeepTheirPlace) {
  std::string path = File("airports.csv",
                          "Name,Latitude,Longitude,Elevation,State\n"
                          "Miami,25.79,-80.29,8,FL\n"
                          "\n"
                          "Nowhere,,-81,3,FL\n"             // no latitude: left out, its row kept
                          "\"Tampa, Intl\",27.98,-82.53,,FL\n"
                          "Atlanta,33.64,-84.43,1026,GA\n");
  std::string log = Load(path);
  int first = 0;
  NPtable* t = nullptr;
  {
  NPsceneGuard hold(d);
  t = npTableActive(d);
  ASSERT_NE(t, nullptr) << log;
  EXPECT_STREQ(t->name, "airports.csv");
  ASSERT_EQ(t->row_count, 4);
  ASSERT_EQ(t->column_count, 5);
  EXPECT_EQ(npTableFind(t, "elevation"), 3);
  EXPECT_EQ(t->columns[3].kind, kNPcolumnNumber);
  EXPECT_EQ(t->columns[4].kind, kNPcolumnText);
  EXPECT_EQ(t->placed, 3);
  EXPECT_EQ(t->left_out, 1);
  EXPECT_TRUE(t->geo);
  EXPECT_EQ(t->node_of_row[1], 0);
  const char* names[] = {"Miami", nullptr, "Tampa, Intl", "Atlanta"};
  for (int64_t r = 0; r < 4; r++) {
    if (!names[r]) continue;
    NPnode* n = d->node.id[t->node_of_row[r]];
    ASSERT_NE(n, nullptr) << r;
    EXPECT_EQ(npTableOfNode(n, d), t);
    EXPECT_EQ(npTableRowOfNode(n, t), r);
    EXPECT_EQ(npCellText(t, 0, r), names[r]);
  }
  EXPECT_TRUE(npTableMissing(t, 3, 2));
  first = t->id;
  }
  // A second table gets an id of its own and becomes the active one.
  Load(File("more.csv", "x,y,v\n1,2,3\n"));
  NPsceneGuard again(d);
  ASSERT_NE(npTableActive(d), nullptr);
  EXPECT_NE(npTableActive(d)->id, first);
  EXPECT_EQ(npTableById(first, d), t);
}

}  // namespace

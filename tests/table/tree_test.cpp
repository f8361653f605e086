// Grouping rows into trees: groups, their order, counts, weights and aggregates from a small table
// of shops; key codes of numbers and texts; the places children and roots take.
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <vector>
#include "node/npnode.h"
#include "table/nptree.h"

namespace {

// Shops by country and city, with a revenue column (one cell empty).
struct Shops {
  std::vector<std::string> country{"FR", "FR", "DE", "FR", "DE", "IT", "FR", ""};
  std::vector<std::string> city{"Paris", "Lyon", "Berlin", "Paris", "Munich", "Rome", "Paris", "Oslo"};
  std::vector<float> revenue{10, 20, 5, 30, NAN, 7, 40, 1};
  std::vector<float> staff{1, 2, 3, 4, 5, 6, 7, 8};
  std::vector<uint32_t> kc, kt;
  NPtree tree;
  explicit Shops(bool weighted = false) {
    size_t n = country.size();
    kc.resize(n);
    kt.resize(n);
    npTreeKeysText(static_cast<int64_t>(n), [&](int64_t i) { return std::string_view(country[static_cast<size_t>(i)]); }, kc.data());
    npTreeKeysText(static_cast<int64_t>(n), [&](int64_t i) { return std::string_view(city[static_cast<size_t>(i)]); }, kt.data());
    const uint32_t* keys[] = {kc.data(), kt.data()};
    EXPECT_EQ(npTreeBuild(&tree, keys, 2, static_cast<int64_t>(n), weighted ? revenue.data() : nullptr), 0);
    const float* cols[] = {revenue.data(), staff.data()};
    EXPECT_EQ(npTreeAggregate(&tree, cols, 2), 0);
  }
  std::string Key(int g) const {
    const NPtreeGroup& x = tree.group[static_cast<size_t>(g)];
    const auto& col = x.level == 0 ? country : city;
    return col[static_cast<size_t>(x.key_row)];
  }
  // Group index by its path ("FR", "FR/Paris"); -1 when none.
  int Find(const std::string& path) const {
    for (size_t g = 0; g < tree.group.size(); g++) {
      const NPtreeGroup& x = tree.group[g];
      std::string p = Key(static_cast<int>(g));
      if (x.parent >= 0) p = Key(x.parent) + "/" + p;
      if (p == path) return static_cast<int>(g);
    }
    return -1;
  }
};

TEST(Tree, GroupsCountsAndOrder) {
  Shops s;
  const NPtree& t = s.tree;
  ASSERT_EQ(t.levels, 2);
  // Roots largest first: FR (4), then DE (2), then IT and the empty country (1 each, in table order).
  ASSERT_EQ(npTreeLevelCount(&t, 0), 4);
  EXPECT_EQ(s.Key(0), "FR");
  EXPECT_EQ(s.Key(1), "DE");
  EXPECT_EQ(s.Key(2), "IT");
  EXPECT_EQ(s.tree.group[3].key, kNPtreeKeyMissing);
  EXPECT_EQ(npTreeLevelCount(&t, 1), 6);
  struct Case {
    const char* path;
    int64_t count;
    int parent_count;   // rows of its parent
  } cases[] = {
      {"FR", 4, -1}, {"DE", 2, -1}, {"IT", 1, -1}, {"FR/Paris", 3, 4}, {"FR/Lyon", 1, 4},
      {"DE/Berlin", 1, 2}, {"DE/Munich", 1, 2}, {"IT/Rome", 1, 1},
  };
  for (const Case& c : cases) {
    int g = s.Find(c.path);
    ASSERT_GE(g, 0) << c.path;
    const NPtreeGroup& x = t.group[static_cast<size_t>(g)];
    EXPECT_EQ(x.count, c.count) << c.path;
    EXPECT_DOUBLE_EQ(x.weight, static_cast<double>(c.count)) << c.path;
    if (c.parent_count > 0) {
      EXPECT_EQ(t.group[static_cast<size_t>(x.parent)].count, c.parent_count) << c.path;
    }
  }
  // Siblings are consecutive after their parent's level, largest first; Berlin before Munich (a tie
  // goes to the key met first).
  int fr = s.Find("FR"), de = s.Find("DE");
  EXPECT_EQ(t.group[static_cast<size_t>(fr)].children, 2);
  EXPECT_EQ(t.group[static_cast<size_t>(fr)].first, s.Find("FR/Paris"));
  EXPECT_EQ(s.Find("FR/Lyon"), s.Find("FR/Paris") + 1);
  EXPECT_EQ(t.group[static_cast<size_t>(de)].first, s.Find("DE/Berlin"));
  EXPECT_EQ(s.Find("DE/Munich"), s.Find("DE/Berlin") + 1);
  // The rows of Paris, in file order, and every row in exactly one last-level group.
  const NPtreeGroup& paris = t.group[static_cast<size_t>(s.Find("FR/Paris"))];
  ASSERT_EQ(paris.children, 3);
  std::vector<int32_t> rows(t.leaf_rows.begin() + paris.first, t.leaf_rows.begin() + paris.first + 3);
  EXPECT_EQ(rows, (std::vector<int32_t>{0, 3, 6}));
  std::vector<int> seen(t.row_group.size(), 0);
  for (int32_t r : t.leaf_rows) seen[static_cast<size_t>(r)]++;
  for (int v : seen) EXPECT_EQ(v, 1);
  for (size_t r = 0; r < t.row_group.size(); r++) EXPECT_EQ(t.group[static_cast<size_t>(t.row_group[r])].level, 1);
}

TEST(Tree, AggregatesAndWeights) {
  Shops s(true);
  struct Case {
    const char* path;
    int column;
    float min, max;
    double mean;
    int64_t n;
  } cases[] = {
      {"FR", 0, 10, 40, 25.0, 4},   {"FR/Paris", 0, 10, 40, 80.0 / 3, 3},
      {"DE", 0, 5, 5, 5.0, 1},      // the empty revenue cell is left out, not read as 0
      {"DE/Munich", 0, INFINITY, -INFINITY, 0.0, 0},
      {"DE", 1, 3, 5, 4.0, 2},      {"IT/Rome", 1, 6, 6, 6.0, 1},
  };
  for (const Case& c : cases) {
    int g = s.Find(c.path);
    ASSERT_GE(g, 0) << c.path;
    const NPtreeAgg* a = npTreeAggOf(&s.tree, g, c.column);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->n, c.n) << c.path;
    EXPECT_EQ(a->min, c.min) << c.path;
    EXPECT_EQ(a->max, c.max) << c.path;
    if (c.n) {
      EXPECT_NEAR(a->sum / static_cast<double>(a->n), c.mean, 1e-9) << c.path;
    }
  }
  // Weighted by revenue: the sums over the rows (the empty cell adds nothing).
  EXPECT_DOUBLE_EQ(s.tree.group[static_cast<size_t>(s.Find("FR"))].weight, 100.0);
  EXPECT_DOUBLE_EQ(s.tree.group[static_cast<size_t>(s.Find("DE"))].weight, 5.0);
  EXPECT_EQ(npTreeAggOf(&s.tree, 0, 2), nullptr);
  EXPECT_EQ(npTreeAggOf(&s.tree, 99, 0), nullptr);
}

TEST(Tree, KeyCodes) {
  std::vector<float> v{2.5f, -0.0f, NAN, 0.0f, 2.5f, 7.0f};
  std::vector<uint32_t> c(v.size());
  EXPECT_EQ(npTreeKeysFloat(v.data(), static_cast<int64_t>(v.size()), c.data()), 4u);
  EXPECT_EQ(c, (std::vector<uint32_t>{1, 2, kNPtreeKeyMissing, 2, 1, 3}));
  // Many distinct numbers: the code table grows and every number keeps its own code.
  std::vector<float> many(100000);
  for (size_t i = 0; i < many.size(); i++) many[i] = static_cast<float>(i % 50000);
  std::vector<uint32_t> mc(many.size());
  EXPECT_EQ(npTreeKeysFloat(many.data(), static_cast<int64_t>(many.size()), mc.data()), 50001u);
  for (size_t i = 0; i < 50000; i++) ASSERT_EQ(mc[i], mc[i + 50000]);
  EXPECT_EQ(mc[49999], 50000u);
  std::vector<std::string> t{"a", "", "b", "a"};
  std::vector<uint32_t> tc(t.size());
  npTreeKeysText(4, [&](int64_t i) { return std::string_view(t[static_cast<size_t>(i)]); }, tc.data());
  EXPECT_EQ(tc, (std::vector<uint32_t>{1, kNPtreeKeyMissing, 2, 1}));
}

TEST(Tree, RefusesBadInput) {
  NPtree t;
  uint32_t k[2] = {1, 1};
  const uint32_t* keys[] = {k, nullptr};
  EXPECT_EQ(npTreeBuild(&t, keys, 0, 2, nullptr), 7401);
  EXPECT_EQ(npTreeBuild(&t, keys, 2, 2, nullptr), 7401);            // a missing key column
  EXPECT_EQ(npTreeBuild(&t, keys, 1, 0, nullptr), 7401);            // no rows
  EXPECT_EQ(npTreeBuild(&t, keys, kNPtreeLevelsMax + 1, 2, nullptr), 7401);
  EXPECT_TRUE(t.group.empty());
  EXPECT_EQ(npTreeBuild(&t, keys, 1, 2, nullptr), 0);
  EXPECT_EQ(t.group.size(), 1u);
}

TEST(Tree, ChildSpotsFollowTheProgramThenNeverCoincide) {
  struct Case {
    int n;
    float x, y, z;
  } cases[] = {
      {1, 0, 0, 0}, {2, -15, 0, 0}, {14, 165, 0, 0}, {25, 0, 15, 0}, {145, 0, 90, 0},
      {146, 0, -15, 0}, {266, 0, -90, 0},
  };
  for (const Case& c : cases) {
    NPfloatXYZ s = npTreeChildSpot(c.n);
    EXPECT_FLOAT_EQ(s.x, c.x) << c.n;
    EXPECT_FLOAT_EQ(s.y, c.y) << c.n;
    EXPECT_FLOAT_EQ(s.z, c.z) << c.n;
  }
  // The place a glyph takes as a new child agrees for the first places.
  for (int n : {1, 2, 30, 150, 266}) {
    double x = 0, y = 0;
    ASSERT_TRUE(npChildSpot(n, &x, &y));
    EXPECT_FLOAT_EQ(npTreeChildSpot(n).x, static_cast<float>(npWrap180(x)));
    EXPECT_FLOAT_EQ(npTreeChildSpot(n).y, static_cast<float>(y));
  }
  // 20,000 children as points of a unit sphere lifted by their layers: no two within 1e-4.
  const int k = 20000;
  std::vector<NPfloatXYZ> p(k);
  std::vector<float> r(k, 5e-5f);
  for (int i = 0; i < k; i++) {
    NPfloatXYZ s = npTreeChildSpot(i + 1);
    double lon = s.x * M_PI / 180.0, lat = s.y * M_PI / 180.0, d = 1.0 + s.z / 229.18312;
    p[static_cast<size_t>(i)] = {static_cast<float>(d * cos(lat) * cos(lon)), static_cast<float>(d * cos(lat) * sin(lon)),
                                 static_cast<float>(d * sin(lat))};
    EXPECT_GT(s.y, -90.5f);
    EXPECT_LT(s.y, 90.5f);
  }
  EXPECT_TRUE(npTreeRootsApart(k, p.data(), r.data()));
  EXPECT_GT(npTreeChildSpot(k).z, 0.0f);
}

TEST(Tree, ChildScales) {
  struct Case {
    double w, total;
    int siblings;
    double largest;
    float scale;
  } cases[] = {
      {1, 1, 1, 1, kNPtreeChildScaleMax},   // an only child: as large as a child gets
      {1, 100, 10, 10, 0.1f},               // small shares keep their areas as they are
      {4, 100, 10, 10, 0.2f},
      {50, 100, 2, 50, kNPtreeChildScaleMax},   // the heaviest above the largest scale: all siblings shrink
      {12.5, 100, 2, 50, 0.3f},                  //   alike, so areas keep their ratio (1/4 of the weight: half)
      {0, 100, 4, 25, 0.05f},                    // never vanishes
      {0, 0, 4, 0, 0.5f},                        // no weights: equal shares
  };
  for (const Case& c : cases)
    EXPECT_NEAR(npTreeChildScale(c.w, c.total, c.siblings, c.largest), c.scale, 1e-5) << c.w << " of " << c.total;
}

TEST(Tree, RootsInASquareLargestFirst) {
  for (int k : {1, 2, 5, 9, 40, 1000}) {
    std::vector<NPfloatXYZ> c(static_cast<size_t>(k));
    float cell = npTreeRootGrid(k, c.data());
    ASSERT_GT(cell, 0.0f);
    std::vector<float> r(static_cast<size_t>(k), 0.45f * cell);
    EXPECT_TRUE(npTreeRootsApart(k, c.data(), r.data())) << k;
    int cols = static_cast<int>(std::ceil(std::sqrt(k)));
    for (int i = 0; i < k; i++) {
      EXPECT_LE(std::fabs(c[static_cast<size_t>(i)].x) + 0.5f * cell, 180.01f) << k;
      EXPECT_LE(std::fabs(c[static_cast<size_t>(i)].y) + 0.5f * cell, 90.01f) << k;
    }
    // Reading order: the first root at the top left, the next to its right.
    if (k > 1) {
      EXPECT_LT(c[0].x, c[1].x);
      EXPECT_FLOAT_EQ(c[0].y, c[1].y);
      EXPECT_GE(c[0].y, c[static_cast<size_t>(k - 1)].y);
    }
    if (k > cols) {
      EXPECT_GT(c[0].y, c[static_cast<size_t>(cols)].y);
    }
  }
  NPfloatXYZ one;
  npTreeRootGrid(1, &one);
  EXPECT_FLOAT_EQ(one.x, 0.0f);
  EXPECT_FLOAT_EQ(one.y, 0.0f);
}

TEST(Tree, RootsApart) {
  struct Case {
    NPfloatXYZ a, b;
    float ra, rb;
    bool apart;
  } cases[] = {
      {{0, 0, 0}, {10, 0, 0}, 4, 4, true},   {{0, 0, 0}, {10, 0, 0}, 6, 5, false},
      {{0, 0, 0}, {0, 3, 0}, 1, 1, true},    {{0, 0, 0}, {0, 1, 1}, 1, 1, false},   // apart in x only by 0
      {{5, 5, 5}, {5, 5, 5}, 0.1f, 0.1f, false},
  };
  for (const Case& c : cases) {
    NPfloatXYZ p[] = {c.a, c.b, {1000, 1000, 1000}};
    float r[] = {c.ra, c.rb, 1};
    EXPECT_EQ(npTreeRootsApart(3, p, r), c.apart);
  }
}

}  // namespace

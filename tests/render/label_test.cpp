// Label layout without GL: which labels are kept when boxes would overlap (priority, then depth),
// blocked areas, boxes moved inside the window, and the shown limit; and that no two kept boxes
// ever overlap in a dense random field.
#include <gtest/gtest.h>
#include <cstdint>
#include <vector>
#include "render/nplabel.h"

namespace {

// A 40 x 10 box whose lower left corner is the anchor.
NPlabelItem Box(float x, float y, float key, float depth = 0.5f) {
  NPlabelItem it{};
  it.x = x;
  it.y = y;
  it.x0 = 0;
  it.y0 = 0;
  it.x1 = 40;
  it.y1 = 10;
  it.key = key;
  it.depth = depth;
  return it;
}

bool Overlap(const NPlabelItem& a, const NPlabelItem& b) {
  return a.x + a.dx + a.x0 < b.x + b.dx + b.x1 + kNPlabelGap && b.x + b.dx + b.x0 < a.x + a.dx + a.x1 + kNPlabelGap &&
         a.y + a.dy + a.y0 < b.y + b.dy + b.y1 + kNPlabelGap && b.y + b.dy + b.y0 < a.y + a.dy + a.y1 + kNPlabelGap;
}

TEST(LabelLayout, OverlapsAreSettledByPriorityThenDepthThenOrder) {
  struct Case {
    const char* what;
    std::vector<NPlabelItem> items;
    std::vector<bool> shown;
  } cases[] = {
      {"apart", {Box(10, 10, 1), Box(100, 10, 1)}, {true, true}},
      {"the larger glyph wins", {Box(10, 10, 1), Box(20, 12, 5)}, {false, true}},
      {"equal size: the nearer wins", {Box(10, 10, 1, 0.9f), Box(20, 12, 1, 0.2f)}, {false, true}},
      {"all equal: the first wins", {Box(10, 10, 1), Box(20, 12, 1)}, {true, false}},
      {"closer than the gap counts as touching", {Box(10, 10, 1), Box(51, 10, 1)}, {true, false}},
      {"a loser does not block a third", {Box(10, 10, 9), Box(45, 10, 5), Box(80, 10, 1)}, {true, false, true}},
  };
  for (Case& c : cases) {
    std::vector<int> order(c.items.size());
    int n = npLabelLayout(c.items.data(), static_cast<int>(c.items.size()), nullptr, 0, 640, 480, 100, order.data());
    int expect = 0;
    for (size_t i = 0; i < c.items.size(); i++) {
      EXPECT_EQ(c.items[i].shown, c.shown[i]) << c.what << " item " << i;
      expect += c.shown[i];
    }
    EXPECT_EQ(n, expect) << c.what;
  }
}

TEST(LabelLayout, BoxesAreMovedInsideTheWindowAndKeepOffBlockedAreas) {
  std::vector<NPlabelItem> items = {Box(620, 470, 3), Box(-10, 200, 2), Box(30, 300, 1), Box(300, 100, 1)};
  items.push_back(Box(0, 0, 0));
  items.back().x1 = 700;  // wider than the window: never shown
  NPlabelRect column{0, 250, 150, 480};  // a HUD column at the top left
  int n = npLabelLayout(items.data(), static_cast<int>(items.size()), &column, 1, 640, 480, 100, nullptr);
  EXPECT_EQ(n, 3);
  EXPECT_TRUE(items[0].shown);
  EXPECT_FLOAT_EQ(items[0].x + items[0].dx + items[0].x1, 640.0f);  // moved left and down to the edge
  EXPECT_FLOAT_EQ(items[0].y + items[0].dy + items[0].y1, 480.0f);
  EXPECT_TRUE(items[1].shown);
  EXPECT_FLOAT_EQ(items[1].x + items[1].dx, 0.0f);
  EXPECT_FALSE(items[2].shown);  // under the column
  EXPECT_TRUE(items[3].shown);
  EXPECT_FALSE(items[4].shown);
}

TEST(LabelLayout, ADenseFieldKeepsNoOverlapsAndTheLimitHolds) {
  std::vector<NPlabelItem> items;
  uint32_t seed = 7;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) / 16777216.0f;
  };
  for (int i = 0; i < 20000; i++) {
    NPlabelItem it = Box(next() * 1280, next() * 720, next() * 10, next());
    it.x1 = 20 + next() * 80;
    items.push_back(it);
  }
  std::vector<int> order(items.size());
  int n = npLabelLayout(items.data(), static_cast<int>(items.size()), nullptr, 0, 1280, 720, 100000, order.data());
  ASSERT_GT(n, 300);  // a window of 1280 x 720 holds hundreds of such boxes
  std::vector<const NPlabelItem*> kept;
  for (const NPlabelItem& it : items)
    if (it.shown) kept.push_back(&it);
  ASSERT_EQ(static_cast<int>(kept.size()), n);
  for (size_t i = 0; i < kept.size(); i++)
    for (size_t j = i + 1; j < kept.size(); j++) ASSERT_FALSE(Overlap(*kept[i], *kept[j])) << i << " " << j;
  for (int k = 1; k < n; k++) EXPECT_GE(items[order[k - 1]].key, items[order[k]].key);  // priority order
  EXPECT_EQ(npLabelLayout(items.data(), static_cast<int>(items.size()), nullptr, 0, 1280, 720, 50, order.data()), 50);
}

}  // namespace

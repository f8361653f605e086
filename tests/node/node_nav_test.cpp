// Type data records, the current-node bookkeeping, grid lookups, detach codes, and links whose ends
// sit in one branch (deleting and copying them).
#include <cstring>
#include "node_fixture.h"

namespace {

TEST_F(NodeTest, TypeRecordsAndTypeDefaults) {
  NPnode* g = Glyph(Grid());
  struct Row { int type; size_t words; };  // zeroed 32-bit words of the type's record (0: none)
  const Row rows[] = {{kNPnodeReserved3, 9}, {kNPnodeReserved4, 4}, {kNPnodeGlyph, 1},
                      {kNPnodeGrid, 0},      {kNPnodeReserved9, 0}, {kNPnodeDefault, 0}};
  for (const Row& r : rows) {
    NPnode* n = npNodeNew(r.type, g, d);
    ASSERT_NE(n, nullptr) << r.type;
    if (r.words == 0) {
      EXPECT_EQ(n->data, nullptr) << r.type;
      continue;
    }
    ASSERT_NE(n->data, nullptr) << r.type;
    static const int32_t zero[9] = {};
    EXPECT_EQ(memcmp(n->data, zero, r.words * 4), 0) << r.type;
  }
  NPnode* v = npNodeNew(kNPnodeVideo, g, d);
  auto* rec = static_cast<NPvideo*>(v->data);
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->format, 3);
  EXPECT_EQ(rec->interlaced, 0);
  EXPECT_FLOAT_EQ(rec->aspect_ratio, 1.77778f);
  EXPECT_FLOAT_EQ(rec->frame_rate, 59.94f);
  EXPECT_EQ(rec->color_space, 1);
  EXPECT_EQ(rec->width, 1280);
  EXPECT_EQ(rec->height, 720);
  EXPECT_FLOAT_EQ(rec->f1, 1.0f);
  EXPECT_FLOAT_EQ(rec->f3, 0.0f);
  EXPECT_FLOAT_EQ(rec->f4, 1.0f);

  NPnode* grid = npNodeNew(kNPnodeGrid, g, d);
  EXPECT_FLOAT_EQ(grid->set_lo.x, -180);
  EXPECT_FLOAT_EQ(grid->set_lo.y, -90);
  EXPECT_FLOAT_EQ(grid->set_hi.x, 180);
  EXPECT_FLOAT_EQ(grid->set_hi.y, 90);
  EXPECT_EQ(grid->np_color_id_alt, 3);
  EXPECT_FALSE(grid->trigger_lo.z);
  NPnode* hud = d->node.hud->child[0];
  EXPECT_EQ(hud->color.r, 127);
  EXPECT_EQ(hud->color.a, 127);
  EXPECT_EQ(hud->tag_mode, 1);
  EXPECT_FALSE(hud->trigger_lo.z);
  EXPECT_EQ(g->np_topo_id, 5);
  EXPECT_EQ(g->np_geometry_id, 16);
}

TEST_F(NodeTest, SelectNodeKeepsPreviousChosenChildAndRootIndex) {
  NPnode* a = GlyphWithChildren(3);
  NPnode* b = Glyph(Grid());
  npSelectNode(a->child[2], d);
  EXPECT_EQ(d->node.current_node, a->child[2]);
  EXPECT_EQ(d->node.current_glyph, a->child[2]);
  EXPECT_EQ(d->node.previous_node, Grid());
  EXPECT_EQ(a->chosen_child, 2);
  EXPECT_EQ(d->node.root_index, 4);
  npSelectNode(b, d);
  EXPECT_EQ(d->node.previous_node, a->child[2]);
  EXPECT_EQ(d->node.root_index, 5);
  NPnode* sub = npNodeNew(kNPnodeGrid, a, d);
  npSelectNode(sub, d);
  EXPECT_EQ(d->node.current_grid, sub);
  EXPECT_EQ(d->node.root_index, 4);
  npSelectNode(d->node.hud->child[3], d);
  EXPECT_EQ(d->node.current_hud, d->node.hud->child[3]);
  NPnode* before = d->node.current_node;
  std::string out = Log([&] { npSelectNode(d->node.root[0], d); });
  EXPECT_EQ(out, "err 6843 - unknown node type: 0\n");
  EXPECT_EQ(d->node.current_node, before) << "a refused type changes nothing";
}

TEST_F(NodeTest, GridLookups) {
  NPnode* top = Glyph(Grid());
  NPnode* sub = npNodeNew(kNPnodeGrid, top, d);
  NPnode* inner = Glyph(sub);
  NPnode* deep = Glyph(inner);
  EXPECT_EQ(npNodeGrid(deep, d), sub);
  EXPECT_EQ(npNodeGrid(top, d), Grid());
  EXPECT_EQ(npNodeGrid(Grid(), d), Grid());
  EXPECT_EQ(npNodeGrid(nullptr, d), Grid());
  std::string out = Log([&] { EXPECT_EQ(npNodeGridParent(deep, d), sub); });
  EXPECT_NE(out.find("root   glyph  level: 1"), std::string::npos) << "the ancestors passed are posted: " << out;
  EXPECT_EQ(Log([&] { EXPECT_EQ(npNodeGridParent(sub, d), sub); }), "");
  EXPECT_EQ(Log([&] { EXPECT_EQ(npNodeGridParent(nullptr, d), nullptr); }),
            "err 4292 - npNodeGridParent kNP_ERR_TYPE: 1\n");
  // Entry: the chosen child unless it is a grid, else the first child that is not a grid.
  NPnode* g2 = npNodeNew(kNPnodeGrid, sub, d);
  NPnode* second = Glyph(sub);
  sub->chosen_child = 2;
  EXPECT_EQ(npNodeGridEntry(sub, d), second);
  sub->chosen_child = 1;
  EXPECT_EQ(g2->type, kNPnodeGrid);
  EXPECT_EQ(npNodeGridEntry(sub, d), inner);
  EXPECT_EQ(npNodeGridEntry(g2, d), nullptr);
  EXPECT_EQ(npNodeGridEntry(top, d), nullptr);
  d->node.root_index = 4;
  EXPECT_EQ(npNodeGridEntry(Grid(), d), top);
}

TEST_F(NodeTest, DetachCodesAndLinkEnds) {
  NPnode* a = GlyphWithChildren(2);
  NPnode* b = Glyph(Grid());
  NPnode* stranger = Glyph(b);
  struct Row { NPnode* parent; NPnode* node; int code; const char* text; };
  const Row rows[] = {
      {nullptr, a, 8541, "err 8541 - detach kNP_ERR_TYPE: 1\n"},
      {a, stranger, 8543, "err 8543 - missing parent->child[] id\n"},
      {Grid(), stranger, 8559, nullptr},
  };
  for (const Row& r : rows) {
    std::string out = Log([&] { EXPECT_EQ(npNodeDetach(r.parent, r.node, d), r.code); });
    if (r.text) EXPECT_EQ(out, r.text);
    else EXPECT_EQ(out, "err 8559 - orphan root node: " + std::to_string(stranger->id) + "\n");
  }
  EXPECT_EQ(stranger->parent, b);
  // A link taken off its end B keeps end A as parent; taken off end A it loses it.
  NPnode* link = npNodeLink(nullptr, a->child[0], b, d);
  EXPECT_EQ(npNodeDetach(b, link, d), 0);
  EXPECT_EQ(link->parent, a->child[0]);
  EXPECT_EQ(b->child_count, 1);
  EXPECT_EQ(npNodeDetach(a->child[0], link, d), 0);
  EXPECT_EQ(link->parent, nullptr);
  EXPECT_EQ(npNodeRemove(link, d), 0);
  // A root: out of the root list, the current root index clamped.
  int roots = d->node.root_count;
  d->node.root_index = roots - 1;
  EXPECT_EQ(npNodeDetach(Grid(), b, d), 0);
  EXPECT_EQ(d->node.root_count, roots - 1);
  EXPECT_EQ(d->node.root_index, roots - 2);
  EXPECT_EQ(b->parent, nullptr);
  EXPECT_EQ(npNodeMove(a, b, d), 0);
  EXPECT_EQ(stranger->branch_level, 3);
}

// Links with both ends in one branch: from a node to its own descendant, between siblings, from a
// child back to its parent. Deleting and copying them leaves no entry pointing at a freed node.
TEST_F(NodeTest, LinksInsideOneBranch) {
  NPnode* p = GlyphWithChildren(3);
  NPnode* deep = Glyph(p->child[0]);
  npNodeLink(nullptr, p, deep, d);
  npNodeLink(nullptr, p->child[0], p->child[2], d);
  npNodeLink(nullptr, p->child[2], p, d);
  int live = LiveNodes();
  NPnode* copy = npNodeCopyBranch(p, d);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(LiveNodes(), live + 8);
  ASSERT_EQ(copy->child_count, 5);  // three glyphs, its link to deep, the link back from child 2
  NPnode* c2 = copy->child[2];
  ASSERT_EQ(c2->child_count, 2);  // the link back to the copy (end A) and the one from child 0 (end B)
  NPnode* back = c2->child[0]->parent == c2 ? c2->child[0] : c2->child[1];
  EXPECT_EQ(back->link_b, copy);
  EXPECT_EQ(copy->child[4], back);
  NPnode* across = c2->child[0] == back ? c2->child[1] : c2->child[0];
  EXPECT_EQ(across->parent, copy->child[0]);
  EXPECT_EQ(across->link_b, c2);

  npNodeRemoveChildren(p, d);  // the children, their links and the links to p
  EXPECT_EQ(p->child_count, 0);
  EXPECT_EQ(LiveNodes(), live + 8 - 7);
  EXPECT_EQ(npNodeRemove(copy->child[0], d), 0);  // takes deep and both links touching child 0
  EXPECT_EQ(copy->child_count, 3);
  EXPECT_EQ(c2->child_count, 1);
  EXPECT_EQ(npNodeRemove(copy, d), 0);
  EXPECT_EQ(LiveNodes(), live - 7);
}

TEST_F(NodeTest, StepsAlongALinkUseTheEndItWasEnteredFrom) {
  NPnode* a = GlyphWithChildren(2);
  NPnode* b = GlyphWithChildren(2);
  NPnode* link = npNodeLink(nullptr, a, b, d);
  npSelectNode(b, d);
  npSelectNode(link, d);
  EXPECT_EQ(d->node.link_entry, b);
  EXPECT_EQ(b->chosen_child, 2);
  EXPECT_EQ(npNodeRight(link, 1, d), b->child[0]);
  EXPECT_EQ(npNodeDown(link, 1, d), b->child[1]);
  npSelectNode(a, d);
  npSelectNode(link, d);
  EXPECT_EQ(d->node.link_entry, a);
  EXPECT_EQ(npNodeRight(link, 1, d), a->child[0]);
  EXPECT_EQ(npSelectNodeRedirect(link, d), a->child[1]);  // the nearest sibling before it
}

// Deleting a root before the current one shifts the roots down: the current root index follows, so
// that it still names the current node's root (the highlighted root, the step down from the main grid).
TEST_F(NodeTest, CurrentRootIndexFollowsDeletedRoots) {
  NPnode* r[6];
  for (auto& n : r) n = Glyph(Grid());
  struct Row { int del; NPnode* want; };
  const Row rows[] = {{1, r[2]}, {0, r[2]}, {5, r[4]}, {2, r[3]}};
  for (const Row& row : rows) {
    npSelectNode(r[row.del], d);
    EXPECT_EQ(npSelectNodeRedirect(r[row.del], d), row.want);
    EXPECT_EQ(npNodeRemove(r[row.del], d), 0);
    ASSERT_GE(d->node.root_index, 4);
    EXPECT_EQ(d->node.root[d->node.root_index], row.want) << "after deleting root " << row.del;
    EXPECT_EQ(npNodeGridEntry(Grid(), d), d->node.current_node);
  }
}

TEST_F(NodeTest, FailedMoveAndFailedCopyLoseNothing) {
  NPnode* g = GlyphWithChildren(2);
  NPnode* c = g->child[1];
  int roots = d->node.root_count;
  d->node.root_count = kNPnodeMax;  // the root list cannot take the node
  std::string out = Log([&] { EXPECT_EQ(npNodeMove(Grid(), c, d), 2829); });
  d->node.root_count = roots;
  EXPECT_NE(out.find("err 2829"), std::string::npos) << out;
  EXPECT_EQ(c->parent, g);
  ASSERT_EQ(g->child_count, 2);
  EXPECT_TRUE(g->child[0] == c || g->child[1] == c);

  // A copy that runs out of ids half way leaves no node and no link entry behind.
  NPnode* outside = Glyph(Grid());
  NPnode* src = Glyph(Grid());
  npNodeLink(nullptr, src, outside, d);
  for (int i = 0; i < 3; i++) Glyph(src);
  int live = LiveNodes();
  npTestIdsUsedUpTo(d, kNPnodeMax - 4);  // room for three of the five copies
  Log([&] { EXPECT_EQ(npNodeCopyBranch(src, d), nullptr); });
  EXPECT_EQ(LiveNodes(), live);
  EXPECT_EQ(outside->child_count, 1);
  EXPECT_EQ(src->child_count, 4);
}

}  // namespace

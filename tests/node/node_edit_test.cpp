// Navigation and editing: locks, deletion, sibling steps, redirect, branch copy, descriptions,
// the grid list, traversal and selection, and deep trees.
#include <vector>
#include "node_fixture.h"
#include "node/npnodetag.h"

namespace {

// Checks operations that change or walk an existing tree, and does so mostly by comparing counts
// and id table entries before and after. Errors are reported in two ways, as a return code or null
// pointer and as a line in the log, and Log captures that line so both can be compared. The tests
// lean on three shared rules: ids are not reused, a link is listed by both of its ends, and the
// first four roots are fixed, so data roots start at index 4. Steps within a test build on each
// other, because selection and the current node persist between calls.
TEST_F(NodeTest, LockedNodesRefuseDeletion) {
  NPnodeData& nd = d->node;
  NPnode* locked[] = {nd.root[0], nd.camera, nd.hud, nd.grid, nd.hud->child[5], nd.clipboard};
  int live = LiveNodes();
  for (NPnode* n : locked) {
    int result = 0;
    std::string out = Log([&] { result = npNodeRemove(n, d); });
    EXPECT_EQ(result, 4448);
    // Position 0 means the log begins with this text. The length check below then makes sure that
    // a description follows it.
    EXPECT_EQ(out.find("LOCKED - cannot delete:\n"), 0u) << out;
    EXPECT_GT(out.size(), strlen("LOCKED - cannot delete:\n") + 5) << "the node's description follows";
  }
  EXPECT_EQ(LiveNodes(), live);
  std::string out = Log([&] { EXPECT_EQ(npNodeRemove(nullptr, d), 4447); });
  EXPECT_NE(out.find("err 4447 - npNodeRemove kNP_ERR_TYPE: 1"), std::string::npos);
}

TEST_F(NodeTest, DeletingABranchClearsEveryIdForGood) {
  NPnode* top = Glyph(Grid());
  std::vector<int> ids;
  std::vector<NPnode*> level = {top};
  // The levels hold 10, 100 and 890 nodes, so the last node made sits three levels below top.
  while (ids.size() < 1000) {  // a bushy tree: ten children per node
    std::vector<NPnode*> next;
    for (NPnode* p : level)
      for (int i = 0; i < 10 && ids.size() < 1000; i++) {
        NPnode* c = Glyph(p);
        ids.push_back(c->id);
        next.push_back(c);
      }
    level = next;
  }
  NPnode* keep = Glyph(Grid());
  // The link's parent is keep, outside the branch. Deleting the branch can find it only through
  // the child list of its B end, and must then take it out of keep's list as well.
  NPnode* outside = npNodeLink(nullptr, keep, level.back(), d);  // link from outside into the branch
  ASSERT_NE(outside, nullptr);
  // These values are saved before the removal, because top points at freed memory afterwards.
  int roots = d->node.root_count, top_id = top->id, last_id = d->node.id_counter;
  EXPECT_EQ(npNodeRemove(top, d), 0);
  EXPECT_EQ(d->node.id[top_id], nullptr);
  for (int id : ids) ASSERT_EQ(d->node.id[id], nullptr) << id;
  EXPECT_EQ(d->node.root_count, roots - 1);
  EXPECT_EQ(keep->child_count, 0) << "links into a deleted branch go with it";
  // An id freed by deletion is not handed out again, so an old id cannot come to mean another
  // node.
  EXPECT_GT(Glyph(Grid())->id, last_id);
}

TEST_F(NodeTest, SiblingStepsWrapAndClamp) {
  NPnode* p = GlyphWithChildren(6);
  NPnode* first = p->child[0];
  NPnode* last = p->child[5];
  // A step of one past the end wraps to the other side, while a longer step stops at the end: from
  // the last child, 1 gives the first and 5 stays on the last.
  EXPECT_EQ(npNodeRight(last, 1, d), first);
  EXPECT_EQ(npNodeRight(last, 5, d), last);
  EXPECT_EQ(npNodeRight(first, 5, d), last);
  EXPECT_EQ(npNodeRight(first, 2, d), p->child[2]);
  EXPECT_EQ(npNodeDown(first, 1, d), last);
  EXPECT_EQ(npNodeDown(first, 3, d), first);
  EXPECT_EQ(npNodeDown(last, 1, d), p->child[4]);
  std::string out = Log([&] { EXPECT_EQ(npNodeRight(first, 0, d), nullptr); });
  EXPECT_NE(out.find("err 4278 - npNodeRight"), std::string::npos);
  // Roots: root 4 is the first data root.
  NPnode* r5 = Glyph(Grid());
  NPnode* r6 = Glyph(Grid());
  NPnode* r4 = d->node.root[4];
  EXPECT_EQ(r4, p);
  // Wrapping stays among the data roots: one step down from root 4 goes to the last root and not
  // to the main grid at index 3.
  EXPECT_EQ(npNodeDown(r4, 1, d), r6);
  EXPECT_EQ(npNodeDown(r4, 2, d), r4);
  EXPECT_EQ(npNodeRight(r6, 1, d), r4);
  EXPECT_EQ(npNodeRight(r5, 3, d), r6);
  // For a root the index counts the fixed roots too, so r5, the second data root, is 5.
  EXPECT_EQ(npNodeChildIndex(r5, d), 5);
  EXPECT_EQ(npNodeChildIndex(p->child[3], d), 3);
}

TEST_F(NodeTest, RedirectPicksNextUnselectedRoot) {
  NPnode* r[5];
  // The five glyphs take root indexes 4 to 8, so r[3] is at 7.
  for (auto& n : r) n = Glyph(Grid());
  r[2]->selected = 1;
  EXPECT_EQ(npSelectNodeRedirect(r[2], d), r[3]);
  EXPECT_EQ(d->node.current_node, r[3]);
  EXPECT_EQ(d->node.root_index, 7);
  r[3]->selected = r[4]->selected = 1;
  // With no unselected root further on, the search goes back from the starting node and takes the
  // nearest one, r[1] and not r[0].
  EXPECT_EQ(npSelectNodeRedirect(r[2], d), r[1]);
  r[0]->selected = r[1]->selected = 1;
  // Once every data root is selected, the main grid at root index 3 is the last resort.
  EXPECT_EQ(npSelectNodeRedirect(r[2], d), Grid());
  EXPECT_EQ(d->node.root_index, 3);
  // Below a selected ancestor the redirect leaves the whole selected branch.
  for (auto& n : r) n->selected = 0;
  // The kid is not selected itself, but its parent is. Redirecting to the parent or to a sibling
  // would land in a branch about to go.
  NPnode* kid = Glyph(r[1]);
  r[1]->selected = 1;
  EXPECT_EQ(npSelectNodeRedirect(kid, d), r[2]);
  // Under a glyph the replacement is a sibling, else the parent.
  NPnode* only = Glyph(r[0]);
  EXPECT_EQ(npSelectNodeRedirect(only, d), r[0]);
  EXPECT_EQ(d->node.current_grid, Grid());
  std::string out = Log([&] { EXPECT_EQ(npSelectNodeRedirect(Grid(), d), nullptr); });
  EXPECT_NE(out.find("err 4427 - cannot redirect main grid"), std::string::npos);
}

TEST_F(NodeTest, RedirectCamerasStepsToTheNextChildCamera) {
  NPnode* cam = d->node.camera;
  npSelectNode(cam->child[1], d);
  // Child 1 moves on to child 2, but child 2 is the last and steps back to child 1 instead of
  // wrapping to child 0.
  EXPECT_EQ(npSelectNodeRedirect(cam->child[1], d), cam->child[2]);
  EXPECT_EQ(d->node.current_cam, cam->child[2]);
  EXPECT_EQ(npSelectNodeRedirect(cam->child[2], d), cam->child[1]);
  std::string out = Log([&] { EXPECT_EQ(npSelectNodeRedirect(cam, d), nullptr); });
  EXPECT_NE(out.find("err 4426 - can't redirect main camera"), std::string::npos);
}

TEST_F(NodeTest, CopiedBranchHasNewIdsAndTheSameValues) {
  NPnode* src = Glyph(Grid());
  src->selected = 1;
  src->record_id = 77;
  src->np_color_id = 9;
  src->rotate_rate = {1, 2, 3};
  npNodeTagSetTitle(src->tag, "source title");
  NPnode* a = Glyph(src);
  NPnode* b = Glyph(src);
  Glyph(a);
  NPnode* outside = Glyph(Grid());
  // End A is the parent, so a lists its glyph and then inner, while b lists inner as end B and
  // outer as end A. The copy must rebuild both lists.
  NPnode* inner = npNodeLink(nullptr, a, b, d);     // both ends inside the branch
  NPnode* outer = npNodeLink(nullptr, b, outside, d);  // end B outside
  ASSERT_TRUE(inner && outer);
  // Read after all source nodes exist, so any larger id belongs to the copy.
  int before = d->node.id_counter, roots = d->node.root_count;

  NPnode* copy = npNodeCopyBranch(src, d);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->parent, nullptr);
  EXPECT_EQ(d->node.root_count, roots) << "the copy is not attached";
  EXPECT_GT(copy->id, before);
  // Selection and level are not carried over: an unattached copy starts at level 0, although src
  // is at level 1. The record id is carried over, so both nodes now have 77.
  EXPECT_EQ(copy->selected, 0);
  EXPECT_EQ(copy->branch_level, 0);
  EXPECT_EQ(copy->record_id, 77);
  EXPECT_EQ(copy->np_color_id, 9);
  EXPECT_FLOAT_EQ(copy->rotate_rate.y, 2);
  EXPECT_FLOAT_EQ(copy->translate.x, src->translate.x);
  EXPECT_STREQ(copy->tag->title, "source title");
  // Tag and data must be separate records, or deleting one branch would free what the other still
  // uses.
  EXPECT_NE(copy->tag, src->tag);
  EXPECT_NE(copy->data, src->data);
  EXPECT_EQ(copy->pick_color[2], copy->id & 255);
  ASSERT_EQ(copy->child_count, 2);
  NPnode* ca = copy->child[0];
  NPnode* cb = copy->child[1];
  EXPECT_EQ(ca->parent, copy);
  EXPECT_EQ(ca->branch_level, 1);
  ASSERT_EQ(ca->child_count, 2);  // its child glyph and the copied inner link
  NPnode* cinner = ca->child[1];
  EXPECT_EQ(cinner->type, kNPnodeLink);
  EXPECT_EQ(cinner->link_b, cb) << "end B inside the branch is reconnected to the copy";
  EXPECT_EQ(cinner->parent, ca);
  ASSERT_EQ(cb->child_count, 2);  // the copied outer link (as end A) and inner link (as end B)
  // Either order in the child list is accepted, so the outer link is whichever entry is not
  // cinner.
  NPnode* couter = cb->child[0] == cinner ? cb->child[1] : cb->child[0];
  EXPECT_TRUE(cb->child[0] == cinner || cb->child[1] == cinner);
  EXPECT_EQ(couter->parent, cb);
  EXPECT_EQ(couter->link_b, outside);
  EXPECT_EQ(outside->child[outside->child_count - 1], couter) << "outside end B lists the copy";

  // Deleting the source leaves the copy whole; deleting the copy cleans the outside end.
  EXPECT_EQ(npNodeRemove(src, d), 0);
  EXPECT_EQ(outside->child_count, 1);
  EXPECT_EQ(cinner->link_b, cb);
  EXPECT_EQ(npNodeRemove(copy, d), 0);
  EXPECT_EQ(outside->child_count, 0);
}

TEST_F(NodeTest, NodePostTexts) {
  NPnode* root = Glyph(Grid());   // level 1 (below the main grid)
  NPnode* mid = Glyph(root);      // level 2
  NPnode* leaf = Glyph(mid);      // level 3
  leaf->record_id = 12;
  npNodeTagSetTitle(leaf->tag, "a tag title that is longer than thirty characters");
  NPnode* solo = Glyph(Grid());
  NPnode* sub = npNodeNew(kNPnodeGrid, Grid(), d);
  NPnode* link = npNodeLink(nullptr, root, solo, d);
  NPnode* lone = Glyph(nullptr);  // unlisted: level 0, no children
  // The texts must match to the last space. A record id replaces the node id when there is one,
  // the tag appears only for the node given its own title, and that title is cut at 30 characters.
  struct Row { NPnode* n; std::string text; };
  const Row rows[] = {
      {leaf, "leaf   glyph  level: 3  topo: 3  rec: 12 tag: a tag title that is longer tha\n"},
      {mid, "branch glyph  level: 2  topo: 3  id: " + std::to_string(mid->id) + "\n"},
      {root, "root   glyph  level: 1  topo: 5  id: " + std::to_string(root->id) + "\n"},
      {lone, "solo   glyph  level: 0  topo: 5  id: " + std::to_string(lone->id) + "\n"},
      {Grid(), "main grid height: 0 - level: 0  topo: 8  id: 7\n"},
      {sub, "sub grid height: 1 - level: 0  topo: 8  id: " + std::to_string(sub->id) + "\n"},
      {d->node.camera, "camera id: 2\n"},
      {link, "link level: 2  id: " + std::to_string(link->id) + " A-end: " + std::to_string(root->id) +
                 " B-end: " + std::to_string(solo->id) + "\n"},
  };
  for (const Row& r : rows) EXPECT_EQ(Log([&] { npNodePost(r.n, d); }), r.text);
  EXPECT_EQ(Log([&] { npNodePost(nullptr, d); }), "err 4255 - npNodePost kNP_ERR_TYPE: 1\n");
}

TEST_F(NodeTest, GridListStopsAtItsCapacity) {
  // Grids found through the id table; one grid record stands in for 300,000 ids.
  NPnode* grid = npNodeNew(kNPnodeGrid, nullptr, d);
  NPnodeData& nd = d->node;
  int base = nd.max_id + 1, saved_max = nd.max_id;
  // These entries all alias one record and start above the largest id in use, so no live node is
  // overwritten. max_id is raised too, so that a walk over the table reaches them.
  for (int i = 0; i < 300000; i++) nd.id[base + i] = grid;
  nd.max_id = base + 299999;
  NPgridList* list = nullptr;
  std::string out = Log([&] { list = npGridList(d); });
  EXPECT_EQ(out, "err 4295 - kNPgridListMax\n");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->count, kNPgridListMax);
  EXPECT_EQ(list->grid[0], nd.grid);
  npGridListFree(list);
  // The aliases must go before teardown, which frees nodes through the id table and would meet the
  // same record again and again.
  for (int i = 0; i < 300000; i++) nd.id[base + i] = nullptr;
  nd.max_id = saved_max;
}

TEST_F(NodeTest, TraversalVisitsLinksOnceAndSelectionHelpers) {
  NPnode* a = GlyphWithChildren(2);
  NPnode* b = Glyph(Grid());
  NPnode* link = npNodeLink(nullptr, a->child[0], b, d);
  // The callback is a plain function pointer, so its lambda cannot capture and the counters have
  // to be static. They keep their values between runs, hence the explicit reset.
  static int visits;
  static NPnode* seen_link;
  visits = 0;
  seen_link = link;
  int link_visits = 0;
  static int* lv;
  lv = &link_visits;
  npNodeTraverse([](NPnode* n, NPdata*) {
    visits++;
    if (n == seen_link) (*lv)++;
  }, d);
  EXPECT_EQ(visits, 1 + 3 + 1 + 1);  // main grid, a + 2 children, b, the link
  // The link is in the child lists of both ends, so a walk without a parent check would count it
  // twice.
  EXPECT_EQ(link_visits, 1);
  npNodeSelectAll(d);
  EXPECT_EQ(a->selected + a->child[0]->selected + b->selected + link->selected, 4);
  EXPECT_EQ(Grid()->selected, 0);
  npNodeSelectNone(d);
  EXPECT_EQ(a->selected + b->selected + link->selected, 0);
  // The toggle turns a off and the others on, so the first node switched on is a's first child and
  // not a.
  a->selected = 1;
  npNodeSelectToggle(d);
  EXPECT_EQ(a->selected, 0);
  EXPECT_EQ(a->child[0]->selected, 1);
  EXPECT_EQ(d->node.current_node, a->child[0]) << "the first node toggled on becomes current";
}

TEST_F(NodeTest, MoveRefusesLinksAndCycles) {
  NPnode* a = GlyphWithChildren(1);
  NPnode* b = Glyph(Grid());
  NPnode* link = npNodeLink(nullptr, a, b, d);
  // The new parent comes first and the node to be moved second. Here the link is the node that
  // would move; in the next refusal it is the parent.
  EXPECT_EQ(Log([&] { EXPECT_EQ(npNodeMove(b, link, d), 4434); }), "err 4434 - cannot move link\n");
  // Nothing goes under a link: a move or an attach there is refused and leaves the node in place.
  NPnode* c = Glyph(Grid());
  int children = link->child_count;
  EXPECT_EQ(Log([&] { EXPECT_EQ(npNodeMove(link, c, d), 4436); }),
            "err 4436 - cannot move under a link: " + std::to_string(link->id) + "\n");
  EXPECT_EQ(c->parent, Grid());
  NPnode* loose = npNodeNew(kNPnodeGlyph, nullptr, d);
  EXPECT_EQ(Log([&] { EXPECT_EQ(npNodeAttach(link, loose, d), 2830); }),
            "err 2830 - link as parent: " + std::to_string(link->id) + "\n");
  EXPECT_NE(loose->parent, link);
  EXPECT_EQ(link->child_count, children);
  Log([&] { EXPECT_EQ(npNodeNew(kNPnodeGlyph, link, d), nullptr); });
  // Putting a below its own child would cut both off from the roots in a closed loop, so the move
  // is refused and a keeps its parent.
  Log([&] { EXPECT_EQ(npNodeMove(a->child[0], a, d), 4435); });
  EXPECT_EQ(a->parent, Grid());
  int roots = d->node.root_count;
  // Moving a below b takes it out of the root list and shifts the levels of its whole branch: a
  // goes from 1 to 2 and its child from 2 to 3.
  EXPECT_EQ(npNodeMove(b, a, d), 0);
  EXPECT_EQ(d->node.root_count, roots - 1);
  EXPECT_EQ(a->parent, b);
  EXPECT_EQ(a->branch_level, 2);
  EXPECT_EQ(a->child[0]->branch_level, 3);
  EXPECT_EQ(npNodeGrid(a->child[0], d), Grid());
  // The main grid's entry is the root at the root index, the first data root while the index still
  // points at the fixed roots.
  int entry = d->node.root_index < kNPfixedRoots ? kNPfixedRoots : d->node.root_index;
  EXPECT_EQ(npNodeGridEntry(Grid(), d), d->node.root[entry]);
}

// A chain of 100,000 nodes: copy, traverse, level update and delete work without recursion.
TEST_F(NodeTest, DeepChainsDoNotRecurse) {
  NPnode* top = Glyph(Grid());
  NPnode* n = top;
  for (int i = 0; i < 100000; i++) n = Glyph(n);
  // The top is at level 1 and each of the 100,000 nodes below adds one. With recursion, each level
  // would cost a stack frame.
  EXPECT_EQ(n->branch_level, 100001);
  NPnode* copy = npNodeCopyBranch(top, d);
  ASSERT_NE(copy, nullptr);
  static int count;
  count = 0;
  npNodeTraverseBranch([](NPnode*, NPdata*) { count++; }, copy, d);
  EXPECT_EQ(count, 100001);
  // The copy is detached at level 0 until this move, which must renumber the whole chain: the copy
  // becomes 1 and its grandchild 3.
  EXPECT_EQ(npNodeMove(Grid(), copy, d), 0);
  EXPECT_EQ(copy->child[0]->child[0]->branch_level, 3);
  int live = LiveNodes();
  EXPECT_EQ(npNodeRemove(top, d), 0);
  EXPECT_EQ(npNodeRemove(copy, d), 0);
  // Each chain holds 100,001 nodes, the top included, and both must be gone from the count.
  EXPECT_EQ(LiveNodes(), live - 2 * 100001);
}

}  // namespace

// Shared fixture of the node graph tests: a full context with the default scene, log capture and
// small builders.
#pragma once
#include <gtest/gtest.h>
#include <string>
#include "common/nptest.h"
#include "core/npdata.h"
#include "node/npnode.h"
#include "node/npnodeops.h"
#include "render/nptagrec.h"

class NodeTest : public ::testing::Test {
 protected:
  NPdata* d = nullptr;
  void SetUp() override { d = npTestContext(); }
  void TearDown() override { npTestContextFree(d); }

  // Output posted while fn runs.
  template <class F>
  std::string Log(F fn) {
    testing::internal::CaptureStdout();
    fn();
    return testing::internal::GetCapturedStdout();
  }
  NPnode* Grid() { return d->node.grid; }
  NPnode* Glyph(NPnode* parent) { return npNodeNew(kNPnodeGlyph, parent, d); }
  // A glyph on the main grid with `count` glyph children.
  NPnode* GlyphWithChildren(int count) {
    NPnode* g = Glyph(Grid());
    for (int i = 0; i < count; i++) Glyph(g);
    return g;
  }
  int LiveNodes() {
    int n = 0;
    for (int i = 0; i <= d->node.max_id; i++) n += d->node.id[i] != nullptr;
    return n;
  }
};

// Shared fixture of the node graph tests: a full context with the default scene, log capture and
// small builders.
#pragma once
#include "common/npfixture.h"
#include "core/npdata.h"
#include "node/npnode.h"
#include "node/npnodeops.h"
#include "node/nptagrec.h"
#include "common/npscene.h"

class NodeTest : public NPcontextTest {
 protected:
  NPnode* Grid() { return d->node.grid; }
  NPnode* Glyph(NPnode* parent) { return npNodeNew(kNPnodeGlyph, parent, d); }
  // A glyph on the main grid with `count` glyph children.
  NPnode* GlyphWithChildren(int count) {
    NPnode* g = Glyph(Grid());
    for (int i = 0; i < count; i++) Glyph(g);
    return g;
  }
};

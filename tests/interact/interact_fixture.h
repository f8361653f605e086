// Shared fixture of the interaction tests: a full context with the default scene, start-up finished
// (commands accepted), log capture and small scene builders.
#pragma once
#include <string>
#include "common/npfixture.h"
#include "core/npdata.h"
#include "interact/npcmd.h"
#include "interact/npcommand.h"
#include "node/npnode.h"
#include "node/npnodeops.h"

class InteractTest : public NPcontextTest {
 protected:
  void SetUp() override {
    NPcontextTest::SetUp();
    d->start.commands_accepted = true;
  }

  std::string Cmd(int command) {
    return Log([&] { npCommandDispatch(command, d); });
  }
  NPnode* Glyph(NPnode* parent) { return npNodeNew(kNPnodeGlyph, parent, d); }
  NPnode* RootGlyph() { return Glyph(d->node.grid); }
  void Current(NPnode* n) { npSelectNode(n, d); }
  void Mods(bool shift, bool ctrl, bool alt) {
    d->key.shift = shift;
    d->key.ctrl = ctrl;
    d->key.alt = alt;
  }
  static int Count(const std::string& s, const std::string& what) {
    int n = 0;
    for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + what.size())) n++;
    return n;
  }
};

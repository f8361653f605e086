// Shared fixture of the console tests: a full context with start-up finished and the window counted as
// shown (posted lines are queued for the console ring), keys sent through the console's key entry
// point, and readers for the posted lines and the ring.
#pragma once
#include <cstring>
#include <string>
#include <vector>
#include "common/npfixture.h"
#include "common/npquiet.h"
#include "console/npconsole.h"
#include "console/npconsolekey.h"
#include "core/npdata.h"
#include "interact/npmouse.h"
#include "node/npnode.h"
#include "node/npnodeops.h"
#include "node/npnodetag.h"
#include "node/nptagrec.h"

class ConsoleTest : public NPcontextTest {
 protected:
  NPconsoleData* c = nullptr;
  void SetUp() override {
    NPcontextTest::SetUp();
    d->start.commands_accepted = true;
    d->start.display_ready = true;
    c = &d->console;
  }

  // Sends keys: characters as they stand, and the tokens {L} {R} {U} {D} (arrows), {SL} (Left with
  // Shift held), {BS} (Backspace), {DEL}, {ESC} and {ENTER}.
  void Keys(const std::string& keys) {
    NPquietStdout quiet;
    struct Token {
      const char* name;
      int key, source;
    };
    static const Token kTokens[] = {
        {"{L}", kNPconsoleKeyLeft, kNPconsoleKeyEdit}, {"{R}", kNPconsoleKeyRight, kNPconsoleKeyEdit},
        {"{U}", kNPconsoleKeyUp, kNPconsoleKeyEdit},   {"{D}", kNPconsoleKeyDown, kNPconsoleKeyEdit},
        {"{SL}", kNPconsoleKeyLeft, kNPconsoleKeyEdit}, {"{BS}", 8, kNPconsoleKeyChar},
        {"{DEL}", 127, kNPconsoleKeyChar},             {"{ESC}", 27, kNPconsoleKeyChar},
        {"{ENTER}", 13, kNPconsoleKeyChar},
    };
    for (size_t i = 0; i < keys.size();) {
      const Token* hit = nullptr;
      for (const Token& t : kTokens)
        if (keys.compare(i, strlen(t.name), t.name) == 0) hit = &t;
      if (hit) {
        d->key.shift = strcmp(hit->name, "{SL}") == 0;
        npConsoleKey(hit->key, hit->source, d);
        d->key.shift = false;
        i += strlen(hit->name);
      } else {
        npConsoleKey(static_cast<unsigned char>(keys[i]), kNPconsoleKeyChar, d);
        i++;
      }
    }
  }
  // Opens the console as the console command does (text tag edit when the Tag tool is current).
  void Open() {
    npQuiet([&] { npConsoleCmd(d); });
  }
  // Lines posted since the last call.
  std::vector<std::string> Posted() { return npTestPosted(d); }
  // Moves the posted lines into the ring, as each frame does.
  void Frame() { npMsgTransfer(d); }
  // The newest `n` ring lines, oldest first.
  std::vector<std::string> Tail(int n) {
    std::vector<std::string> out;
    for (int k = n - 1; k >= 0; k--)
      out.emplace_back(c->lines[((c->line_index - k) % kNPconsoleLineMax + kNPconsoleLineMax) % kNPconsoleLineMax]);
    return out;
  }
  NPnode* Glyph(NPnode* parent, const char* title = nullptr) {
    NPnode* g = npNodeNew(kNPnodeGlyph, parent, d);
    if (title) npNodeTagSetTitle(g->tag, title);
    return g;
  }
};

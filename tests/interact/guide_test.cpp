// The user's guide lists the keys and the mouse tools in tables made from the program's own key
// map and tool table: the tables in docs/user-guide.md must be exactly what the program holds now.
// With TAVU_UPDATE_GUIDE=1 in the environment the test writes the fresh tables into the guide
// instead of failing (then review and commit the guide).
#include <gtest/gtest.h>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>
#include "common/nptest.h"
#include "interact/npcmd.h"
#include "interact/npkey.h"
#include "interact/npmouse.h"

namespace {

const std::string kGuide = std::string(TAVU_SOURCE_DIR) + "/docs/user-guide.md";

// A key name as a code span ("`" itself needs the doubled form).
std::string Code(const std::string& s) { return s.find('`') != std::string::npos ? "`` " + s + " ``" : "`" + s + "`"; }

std::string KeyTable(std::vector<std::string>* missing) {
  std::vector<NPkeyDoc> rows(512);
  int n = npKeyDocRows(rows.data(), static_cast<int>(rows.size()));
  rows.resize(static_cast<size_t>(n));
  std::string out = "| Keys | When | What it does |\n|---|---|---|\n";
  for (size_t i = 0; i < rows.size(); i++) {
    const NPkeyDoc& r = rows[i];
    if (r.command == kNPcmdCtrlL || r.command == kNPcmdCtrlS) continue;   // keys without an effect
    std::string keys = Code(r.keys);
    // Keys of the same command and mode share a line.
    while (i + 1 < rows.size() && rows[i + 1].command == r.command && std::string(rows[i + 1].when) == r.when)
      keys += ", " + Code(rows[++i].keys);
    const char* help = npCommandHelp(r.command);
    if (!help) missing->push_back(std::string(r.keys) + " " + std::to_string(r.command));
    out += "| " + keys + " | " + r.when + " | " + (help ? help : "") + " |\n";
  }
  return out;
}

std::string ToolTable(std::vector<std::string>* missing) {
  std::string out = "| Tool | How to use it | Left click on a node | Right click on a node |\n|---|---|---|---|\n";
  for (int t = 1; t < kNPtoolCount; t++) {
    std::string name = npToolName(t, nullptr);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    std::string how;
    for (int l = 0; npToolHelp(t, l); l++) {
      std::string line = npToolHelp(t, l);
      if (line.empty()) continue;
      how += (how.empty() ? "" : "; ") + line;
    }
    std::string click[2];
    for (int b = 0; b < 2; b++) {
      int c = npToolClickCommand(t, b == 0);
      const char* help = c ? npCommandHelp(c) : nullptr;
      if (c && !help) missing->push_back(name + " " + std::to_string(c));
      click[b] = help ? help : "";
    }
    out += "| " + name + " | " + how + " | " + click[0] + " | " + click[1] + " |\n";
  }
  return out;
}

// The text between "<!-- begin NAME -->\n" and "<!-- end NAME -->" (npos begin when absent).
bool Section(const std::string& text, const std::string& name, size_t* begin, size_t* end) {
  std::string open = "<!-- begin " + name + " (generated: see tests/interact/guide_test.cpp) -->\n";
  std::string close = "<!-- end " + name + " -->";
  size_t a = text.find(open);
  if (a == std::string::npos) return false;
  size_t b = text.find(close, a);
  if (b == std::string::npos) return false;
  *begin = a + open.size();
  *end = b;
  return true;
}

TEST(Guide, KeyAndToolTablesMatchTheProgram) {
  ASSERT_TRUE(std::ifstream(kGuide)) << kGuide;
  std::string text = npReadFile(kGuide);
  std::vector<std::string> missing;
  const std::pair<std::string, std::string> tables[] = {{"keys", KeyTable(&missing)}, {"tools", ToolTable(&missing)}};
  EXPECT_TRUE(missing.empty()) << "commands without a help text in interact/npcmdhelp.cpp: " << missing.front();
  bool update = getenv("TAVU_UPDATE_GUIDE") != nullptr;
  bool changed = false;
  for (const auto& [name, table] : tables) {
    size_t b = 0, e = 0;
    ASSERT_TRUE(Section(text, name, &b, &e)) << "no generated " << name << " section in the guide";
    if (text.substr(b, e - b) == table) continue;
    changed = true;
    if (update) text.replace(b, e - b, table);
    else ADD_FAILURE() << "the guide's " << name << " table differs from the program's; run TAVU_UPDATE_GUIDE=1 "
                       << "build/tests/test_interact --gtest_filter=Guide.* and commit the guide. Expected:\n" << table;
  }
  if (update && changed) std::ofstream(kGuide, std::ios::binary) << text;
}

}  // namespace

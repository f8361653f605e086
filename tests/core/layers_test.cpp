// The folders form layers: a source file includes headers of its own layer and the layers below only.
// The context record's header gathers every subsystem's plain-data record header (and the vector
// types), and the start-up
// order (the top layer) lives in core/npdata.cpp and core/npmain.cpp; both are allowed to reach up.
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

const std::map<std::string, int> kLayer = {
    {"platform", 1}, {"core", 1},    {"types", 2},  {"node", 3},   {"data", 4},
    {"channel", 4},  {"osc", 4},     {"db", 4},     {"gen", 4},    {"table", 4},  {"render", 5},
    {"media", 5},    {"device", 5},  {"interact", 6}, {"console", 6},
};

bool npEndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The folder and header of a line `#include "folder/header"`; false for any other line.
bool npIncludeOf(const std::string& line, std::string* folder, std::string* header) {
  size_t at = line.find_first_not_of(" \t");
  if (at == std::string::npos || line.compare(at, 8, "#include") != 0) return false;
  size_t open = line.find('"', at + 8);
  size_t close = open == std::string::npos ? open : line.find('"', open + 1);
  size_t slash = open == std::string::npos ? open : line.find('/', open + 1);
  if (close == std::string::npos || slash == std::string::npos || slash > close) return false;
  *folder = line.substr(open + 1, slash - open - 1);
  *header = line.substr(slash + 1, close - slash - 1);
  return true;
}

TEST(Layers, NoSourceIncludesAHigherLayer) {
  namespace fs = std::filesystem;
  const fs::path src = fs::path(TAVU_SOURCE_DIR) / "src";

  std::vector<std::string> upward;
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file()) continue;
    fs::path rel = fs::relative(entry.path(), src);
    if (rel.begin() == rel.end() || std::next(rel.begin()) == rel.end()) continue;  // main.cpp: the top
    std::string folder = rel.begin()->string();
    std::string name = rel.generic_string();
    auto own = kLayer.find(folder);
    if (own == kLayer.end()) continue;
    if (name == "core/npdata.cpp" || name == "core/npmain.cpp") continue;  // the start-up order
    files++;
    std::ifstream in(entry.path());
    std::string line;
    while (std::getline(in, line)) {
      std::string folder, header;
      if (!npIncludeOf(line, &folder, &header)) continue;
      auto to = kLayer.find(folder);
      if (to == kLayer.end() || to->second <= own->second) continue;
      // The context record gathers the subsystems' record headers (plain data, *data.h) and uses
      // the plain vector types.
      if (name == "core/npdata.h" && (npEndsWith(header, "data.h") || folder + "/" + header == "types/npvec.h"))
        continue;
      upward.push_back(name + " -> " + folder + "/" + header);
    }
  }
  EXPECT_GT(files, 50);
  std::string all;
  for (const std::string& u : upward) all += u + "\n";
  EXPECT_TRUE(upward.empty()) << all;
}

}  // namespace

// Shared fixture of the database tests against the private MariaDB server the test command starts
// (TAVU_DB_PORT, TAVU_DB_USER, TAVU_DB_PASSWORD; TAVU_DB_TLS_CA when it serves TLS): contexts
// whose host 1 is connected to it, a second connection of the test's own for set-up and checks,
// database names of this test process (dropped afterwards), and a small scene with tricky tags.
#pragma once
#include <gtest/gtest.h>
#include <mysql.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>
#include "common/nptest.h"
#include "data/data_fixture.h"
#include "common/npfixture.h"
#include "common/npquiet.h"
#include "core/npdata.h"
#include "data/nptagtable.h"
#include "db/npdb.h"
#include "db/npdbconsole.h"
#include "db/npdbsql.h"
#include "db/npdbupdate.h"
#include "node/npnode.h"
#include "node/nptagrec.h"

inline std::string npEnv(const char* name) {
  const char* v = getenv(name);
  return v ? v : "";
}

// Runs fn with standard output kept quiet unless TAVU_TEST_VERBOSE is set (for reading a failure).
template <class F>
void npDbQuiet(F fn) {
  if (!npEnv("TAVU_TEST_VERBOSE").empty()) fn();
  else npQuiet(fn);
}

// The test's own connection: multi-statements allowed, for set-up and for reading what was stored.
class NPrawSql {
 public:
  ~NPrawSql() { Close(); }
  bool Open() {
    m_ = mysql_init(nullptr);
    unsigned int t = 10;
    mysql_optionsv(m_, MYSQL_OPT_CONNECT_TIMEOUT, &t);
    mysql_optionsv(m_, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    return mysql_real_connect(m_, "127.0.0.1", npEnv("TAVU_DB_USER").c_str(), npEnv("TAVU_DB_PASSWORD").c_str(),
                              nullptr, static_cast<unsigned>(atoi(npEnv("TAVU_DB_PORT").c_str())), nullptr,
                              CLIENT_MULTI_STATEMENTS) != nullptr;
  }
  void Close() {
    if (m_) mysql_close(m_);
    m_ = nullptr;
  }
  // Runs the statements; true when all succeeded (every result is read and dropped).
  bool Exec(const std::string& sql) {
    if (!m_ || mysql_real_query(m_, sql.c_str(), sql.size())) return false;
    bool ok = true;
    do {
      MYSQL_RES* r = mysql_store_result(m_);
      if (r) mysql_free_result(r);
    } while (mysql_next_result(m_) == 0);
    if (mysql_errno(m_)) ok = false;
    return ok;
  }
  std::vector<std::vector<std::string>> Rows(const std::string& sql) {
    std::vector<std::vector<std::string>> out;
    if (!m_ || mysql_real_query(m_, sql.c_str(), sql.size())) return out;
    MYSQL_RES* r = mysql_store_result(m_);
    if (!r) return out;
    unsigned int n = mysql_num_fields(r);
    while (MYSQL_ROW row = mysql_fetch_row(r)) {
      unsigned long* len = mysql_fetch_lengths(r);
      std::vector<std::string> cols;
      for (unsigned int i = 0; i < n; i++) cols.emplace_back(row[i] ? std::string(row[i], len[i]) : "NULL");
      out.push_back(cols);
    }
    mysql_free_result(r);
    return out;
  }
  std::string One(const std::string& sql) {
    auto rows = Rows(sql);
    return rows.empty() || rows[0].empty() ? "" : rows[0][0];
  }
  bool HasDatabase(const std::string& name) {
    for (auto& r : Rows("SHOW DATABASES"))
      if (r[0] == name) return true;
    return false;
  }
  MYSQL* handle() { return m_; }

 private:
  MYSQL* m_ = nullptr;
};

inline std::string npQuoted(const std::string& name) {
  std::string s = "`";
  for (char c : name) {
    if (c == '`') s += '`';
    s += c;
  }
  return s + "`";
}

using Rows = std::vector<std::vector<std::string>>;

// The node table rows of a scene (header left out), split into columns.
inline Rows SceneRows(NPdata* c) {
  Rows rows = npRows(npTestSceneText(c));
  if (!rows.empty()) rows.erase(rows.begin());
  return rows;
}

inline constexpr size_t kTopoColumn = 63;

// Compares two scenes row by row: the id columns through the ids the rows give each other, every
// other column as text (a topology of 0 may have become the load's default). Returns the first
// difference, or "".
inline std::string SceneDiff(const Rows& a, const Rows& b, std::map<std::string, std::string>* ids) {
  if (a.size() != b.size()) return "row count " + std::to_string(a.size()) + " vs " + std::to_string(b.size());
  for (size_t r = 0; r < a.size(); r++) (*ids)[a[r][0]] = b[r][0];
  (*ids)["0"] = "0";
  for (size_t r = 0; r < a.size(); r++) {
    if (a[r].size() != b[r].size()) return "columns in row " + std::to_string(r);
    for (size_t c = 0; c < a[r].size(); c++) {
      bool id = c == 0 || c == 2 || c == 4 || c == 6;
      std::string want = id ? (*ids)[a[r][c]] : a[r][c];
      if (c == kTopoColumn && want == "0") continue;
      if (want != b[r][c])
        return "row " + std::to_string(r) + " column " + std::to_string(c) + ": " + a[r][c] + " vs " + b[r][c];
    }
  }
  return "";
}

class DbTest : public NPcontextTest {
 protected:
  NPrawSql sql;
  std::vector<std::string> created;
  std::vector<NPdata*> extra;

  void SetUp() override {
    if (npEnv("TAVU_DB_PORT").empty()) GTEST_SKIP() << "no database server (scripts/test starts one)";
    NPcontextTest::SetUp();
    Configure(d);
    ASSERT_EQ(Connect(d), 0) << "cannot connect to the test server";
    ASSERT_TRUE(sql.Open()) << "cannot open the test's own connection";
  }
  void TearDown() override {
    for (const std::string& name : created) sql.Exec("DROP DATABASE IF EXISTS " + npQuoted(name));
    for (NPdata* c : extra) npTestContextFree(c);
    sql.Close();
    if (d) NPcontextTest::TearDown();
  }

  // Host 1 of c pointed at the test server.
  static void Configure(NPdata* c, int timeout = 10) {
    NPdbHostSettings& s = c->map.db_host;
    snprintf(s.host_ip, sizeof s.host_ip, "127.0.0.1:%s", npEnv("TAVU_DB_PORT").c_str());
    snprintf(s.user, sizeof s.user, "%s", npEnv("TAVU_DB_USER").c_str());
    snprintf(s.password, sizeof s.password, "%s", npEnv("TAVU_DB_PASSWORD").c_str());
    s.timeout = timeout;
  }
  static int Connect(NPdata* c) {
    int code = 0;
    npDbQuiet([&] {
      npdbApplySettings(c);
      code = npdbConnectHost(c->db.hosts[1], c);
    });
    return code;
  }
  static NPdbHost* Host(NPdata* c) { return c->db.hosts[1]; }

  // Another workstation: a context of its own, connected to the same server.
  NPdata* Other() {
    NPdata* c = npTestContext();
    extra.push_back(c);
    Configure(c);
    EXPECT_EQ(Connect(c), 0);
    return c;
  }

  // A database name of this test process, dropped when the test ends.
  std::string Name(const std::string& base) {
    std::string name = "tv" + std::to_string(getpid()) + "_" + base;
    created.push_back(name);
    return name;
  }

  // Saves the scene of c as a database of that name.
  NPdbItem* Save(NPdata* c, const std::string& name) {
    NPdbItem* item = nullptr;
    npDbQuiet([&] { item = npdbSaveAs(Host(c), name.c_str(), c); });
    return item;
  }
  // Lists the databases and loads the one of that name into c's scene; 0 or the load's code.
  int Load(NPdata* c, const std::string& name) {
    int code = -1;
    npDbQuiet([&] {
      npdbRefreshDatabaseList(&c->db);
      NPdbItem* item = npdbGetByName(name.c_str(), c);
      if (!item) return;
      code = npdbUse(item, c);
      if (!code) code = npdbLoadMenuItem(item->id, c);
    });
    return code;
  }
  // Runs a requested load update as the frame loop does.
  static std::string FrameUpdate(NPdata* c) {
    testing::internal::CaptureStdout();
    npdbFrameUpdate(c);
    return testing::internal::GetCapturedStdout();
  }

  // Titles that a careless statement or CSV text would break.
  static std::vector<std::string> TrickyTitles() {
    return {"plain", "it's \"quoted\"", "back\\slash \\' end\\", "a,b,,c", "two\nlines\r\nthree",
            "ünïcødé – 日本 🙂", "`tick` ; DROP DATABASE x; --", ""};
  }

  // A scene of glyphs (at least six, one per title) with children, a second grid and a link; glyph k
  // has record id 100 + k and tag title k. Returns the glyphs in creation order.
  static std::vector<NPnode*> BuildScene(NPdata* c, const std::vector<std::string>& titles) {
    std::vector<NPnode*> glyphs;
    NPsceneGuard hold(c);
    NPnode* grid = c->node.grid;
    NPnode* sub = npNodeNew(kNPnodeGrid, grid, c);
    sub->translate = {40.0f, -12.5f, 3.0f};
    sub->segments = {4, 5, 1};
    int count = titles.size() > 6 ? static_cast<int>(titles.size()) : 6;
    for (int k = 0; k < count; k++) {
      NPnode* parent = (k < 3 || k > 5) ? grid : (k < 5 ? glyphs[0] : sub);
      NPnode* g = npNodeNew(kNPnodeGlyph, parent, c);
      g->translate = {1.5f * k, -2.25f, 1234.567749f};
      g->scale = {1.0f + k, 0.5f, 2.0f};
      g->rotate = {10.0f, 20.0f * k, -30.0f};
      g->rotate_rate = {0.0f, 0.1f * k, 0.0f};
      g->color = {static_cast<uint8_t>(10 * k), 200, 33, 255};
      g->np_color_id = k;
      g->np_geometry_id = (k % 2) ? 3 : 25;
      g->np_topo_id = (k == 4 || k == 2) ? 0 : 3;  // 0: the load gives it a topology
      g->ratio = 0.125f;
      g->hide = k == 2;
      g->tag_mode = 1;
      g->record_id = 100 + k;
      g->np_table_id = 7;
      g->segments = {12, 6, 0};
      if (static_cast<size_t>(k) < titles.size()) npNodeSetTagTitle(g, titles[k].data(), titles[k].size(), c);
      glyphs.push_back(g);
    }
    npNodeLink(nullptr, glyphs[1], glyphs[2], c);
    return glyphs;
  }
};

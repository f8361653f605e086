// The database layer without a server: addresses, statement wording and quoting, column
// definitions, the layer's checks, the list and console with no connected host, the list's limit,
// menu pages, item names, file names for an export, the connection settings of the globals file,
// and the listing faults only a test backend can show.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>
#include "common/npfixture.h"
#include "types/nptextbuffer.h"
#include "db/db_fake.h"
#include "db/npdb.h"
#include "db/npdbconsole.h"
#include "db/npdbmysql.h"
#include "db/npdbsql.h"
#include "types/npmap.h"
#include "types/nptypes.h"

namespace {

// Takes over a string the layer allocated with malloc and frees it once copied. A null result
// becomes the text "(null)", so a refused statement can be compared like any other, and free of a
// null pointer does nothing.
std::string Take(char* s) {
  std::string out = s ? s : "(null)";
  free(s);
  return out;
}

// Fixture for the tests that need a context but no server. The base SetUp has to run first,
// because the host setting is written into the context d. Host 1 therefore stays unconnected
// unless a test supplies a connection of its own.
class DbLayer : public NPcontextTest {
 protected:
  // Filled with the real MariaDB statement builders. They are called directly here, so wording and
  // quoting are tested without a connection.
  NPdbFuncSet mysql{};
  void SetUp() override {
    NPcontextTest::SetUp();
    npMysqlFuncSet(&mysql);
    // Nothing listens on port 1: a connect attempt is refused at once.
    snprintf(d->map.db_host.host_ip, sizeof d->map.db_host.host_ip, "%s", "127.0.0.1:1");
  }
  // Tests compare the whole result after each step, so they rely on a call returning just the
  // lines posted since the previous call.
  std::vector<std::string> Posted() { return npTestPosted(d); }
};

// Without a port the result is 3306. A port must be all digits from 1 to 65535, so 0, 65536 and
// 12ab are refused. An address with several colons and no brackets, such as ::1, is taken whole as
// the host; brackets are what allow a port after an IPv6 address.
TEST(DbAddress, HostAndPortFromTheSetting) {
  struct Case {
    const char* address;
    bool ok;
    const char* host;
    int port;
  } cases[] = {
      {"127.0.0.1", true, "127.0.0.1", 3306},    {"db.example.org:3307", true, "db.example.org", 3307},
      {"[::1]:33061", true, "::1", 33061},        {"[fe80::1]", true, "fe80::1", 3306},
      {"::1", true, "::1", 3306},                 {"host:0", false, "", 0},
      {"host:65536", false, "", 0},               {"host:12ab", false, "", 0},
      {"host:", false, "", 0},                    {":3306", false, "", 0},
      {"[::1]x", false, "", 0},                   {"[::1", false, "", 0},
      {"", false, "", 0},                         {"host:123456", false, "", 0},
  };
  for (const Case& c : cases) {
    std::string host;
    int port = 0;
    EXPECT_EQ(npdbSplitAddress(c.address, &host, &port), c.ok) << c.address;
    // For a refused address the test says nothing about what host and port hold, so callers should
    // not read them.
    if (!c.ok) continue;
    EXPECT_EQ(host, c.host) << c.address;
    EXPECT_EQ(port, c.port) << c.address;
  }
}

TEST_F(DbLayer, StatementsQuoteNamesAndReadFloatsInFull) {
  EXPECT_EQ(Take(mysql.use("a`b")), "USE `a``b`");
  // The backtick inside the name is doubled, so the quoted name does not end after x and the rest
  // stays part of one identifier instead of becoming a second statement.
  EXPECT_EQ(Take(mysql.drop("DATABASE", "x`; DROP DATABASE y; --")), "DROP DATABASE `x``; DROP DATABASE y; --`");
  // The builders return null for a kind of object they do not handle, here TABLE for drop and
  // GRANTS for show, so a caller must check before running the statement.
  EXPECT_EQ(Take(mysql.drop("TABLE", "x")), "(null)");
  EXPECT_EQ(Take(mysql.show("DATABASES")), "SHOW DATABASES");
  EXPECT_EQ(Take(mysql.show("GRANTS")), "(null)");
  EXPECT_EQ(Take(mysql.insert("node_tbl", "(1,2),(3,4)")), "INSERT INTO `node_tbl` VALUES (1,2),(3,4)");
  EXPECT_EQ(Take(mysql.select("t`x", nullptr)), "SELECT * FROM `t``x`");
  // The column list is taken from the definitions with the types dropped. A float column is cast
  // to DECIMAL(65,6) because the server shortens a FLOAT sent as text to about six significant
  // digits: 1234.567749 would come back as 1234.57.
  EXPECT_EQ(Take(mysql.select("node_tbl", "a int(10),b float,c VARCHAR(250)")),
            "SELECT `a`,CAST(`b` AS DECIMAL(65,6)),`c` FROM `node_tbl`");
  EXPECT_EQ(Take(npMysqlStatementCreateTable(nullptr, "t`", "a int(10)")), "CREATE TABLE `t```(a int(10))");
  std::string out = Log([&] { EXPECT_EQ(npMysqlStatementCreateTable(nullptr, nullptr, "a"), nullptr); });
  EXPECT_EQ(out, "npMysqlStatementCreateTable :: table is null\n");
  // Without a connection the escape still makes a text safe inside quotes.
  const char text[] = "a'b\"c\\d\ne\0f";
  char buf[64];
  // sizeof text - 1 leaves out the final terminator but keeps the NUL in the middle, which makes
  // 11 characters. Five of them (both quotes, the backslash, the line end and the NUL) gain a
  // backslash, so n is 16. The length has to be passed on, since the input cannot be read as a C
  // string.
  size_t n = mysql.escape(nullptr, buf, text, sizeof text - 1);
  EXPECT_EQ(std::string(buf, n), "a\\'b\\\"c\\\\d\\ne\\0f");
}

TEST_F(DbLayer, ColumnDefinitionsOfTheStoredRecords) {
  std::string node = Take(npdbGetFieldsDesc(kNPdbRecordNode, d));
  int columns = 1;
  // Commas separate definitions, so the count starts at 1. This holds while no node column type
  // contains a comma itself, as DECIMAL(65,6) would.
  for (char c : node) columns += c == ',';
  EXPECT_EQ(columns, kNPnodeColumnCount);
  EXPECT_EQ(node.rfind("np_node_id int(10),type int(10),np_data_id int(10),", 0), 0u) << node;
  for (const char* piece : {",aux_a_x int(10),aux_a_y int(10),aux_a_z int(10),", ",color_alpha_alt float,",
                            ",rotate_vec_s float,", ",color_r int(10),color_g int(10),color_b int(10),color_a int(10),",
                            ",record_id int(10),size int(10)"})
    EXPECT_NE(node.find(piece), std::string::npos) << piece;
  // The header of a node file and the node table's columns name the same columns in order.
  char header[kNPnodeHeaderMax];
  npNodeCSVHeader(header, d);
  std::string names, h = header;
  // Drops the line end of the header so that it can be compared with the joined names.
  h.pop_back();
  // Walks the definitions one by one: the name runs up to the space, the definition up to the
  // comma. For "np_node_id int(10),type int(10)" the space is at 10 and the comma at 18, so the
  // next name starts at 19. After the last definition no comma is found and at jumps to the end,
  // which stops the loop.
  for (size_t at = 0; at < node.size();) {
    size_t space = node.find(' ', at), comma = node.find(',', at);
    names += node.substr(at, space - at) + ",";
    at = comma == std::string::npos ? node.size() : comma + 1;
  }
  // The loop puts a comma after each name, so the last one has to go.
  names.pop_back();
  EXPECT_EQ(names, h);
  EXPECT_EQ(Take(npdbGetFieldsDesc(kNPdbRecordTag, d)),
            "id int(10),record_id int(10),table_id int(10),title VARCHAR(250),description VARCHAR(250)");
  EXPECT_EQ(Take(npdbGetFieldsDesc(kNPdbRecordChMap, d)),
            "id int(10),channel_id int(10),track_id int(10),attribute VARCHAR(250),track_table_id int(10),"
            "ch_map_table_id int(10),record_id int(10)");
  EXPECT_EQ(Take(npdbGetFieldsDesc(kNPdbRecordGrid, d)),
            "id int(10),type int(10),segments_x int(10),segments_y int(10),segments_z int(10),overlay int(10),"
            "size int(10)");
  // For cameras and topologies the test asks just that a definition exists; its columns may change
  // without failing here.
  EXPECT_NE(Take(npdbGetFieldsDesc(kNPdbRecordCamera, d)), "(null)");
  EXPECT_NE(Take(npdbGetFieldsDesc(kNPdbRecordTopo, d)), "(null)");
  EXPECT_EQ(npdbGetFieldsDesc(12, d), nullptr);
}

// Each step supplies one more missing piece, so that the next check is the one that fails. The
// order matters: a host lacking both function set and connection must report the function set,
// 5503.
TEST_F(DbLayer, ChecksReportWhatIsMissing) {
  NPdbHost host{};
  snprintf(host.address, sizeof host.address, "%s", "10.0.0.9");
  NPdbItem item{};
  snprintf(item.name, sizeof item.name, "%s", "scene");
  struct Case {
    NPdbHost* host;
    NPdbItem* item;
    int code;
    const char* line;
  } cases[] = {
      {nullptr, nullptr, 5502, "err 5502 - null host \n"},
      {&host, nullptr, 5503, "err 5503 - null host function set \n"},
  };
  for (const Case& c : cases) {
    std::string out = Log([&] { EXPECT_EQ(npdbHostCheck(c.host), c.code); });
    EXPECT_EQ(out, c.line);
  }
  host.funcs = &mysql;
  EXPECT_EQ(Log([&] { EXPECT_EQ(npdbHostCheck(&host), 5504); }), "err 5504 - null host connection \n");
  EXPECT_EQ(Log([&] { EXPECT_EQ(npdbItemCheck(nullptr), 5581); }), "err 5581 - null dbItem \n");
  EXPECT_EQ(Log([&] { EXPECT_EQ(npdbItemCheck(&item), 5582); }), "err 5582 - database: scene has null host \n");
  item.host = &host;
  EXPECT_EQ(Log([&] { EXPECT_EQ(npdbItemCheck(&item), 5583); }), "err 5583 - not connected to host: 10.0.0.9\n");
  // The connection merely has to be non-null here; no call is made through it. The function set is
  // taken away again so that the item check gets past the connection and reports 5584.
  NPfakeConn conn;
  host.conn = &conn;
  host.funcs = nullptr;
  EXPECT_EQ(Log([&] { EXPECT_EQ(npdbItemCheck(&item), 5584); }), "err 5584 - missing funcSet host: 10.0.0.9\n");
}

TEST_F(DbLayer, WithoutAConnectedHostTheConsoleListsNothingAndRefusesEveryLine) {
  d->start.display_ready = true;
  std::string out = Log([&] { npdbMenuCommand(false, false, d); });
  EXPECT_NE(out.find("ignoring host: 127.0.0.1:1 - not connnected\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Database List Updated!\n"), std::string::npos) << out;
  EXPECT_EQ(d->console.mode, 5);
  EXPECT_EQ(d->console.menu->count, 0);
  // Fetches what the menu command posted, so that the comparisons in the loop below see nothing
  // but the answers to their own lines.
  std::vector<std::string> posted = Posted();
  bool status = false;
  // An empty list still gets its status line, with the range written as 1 to 0. It may stand
  // anywhere among the posted lines.
  for (const auto& l : posted)
    status |= l == "| items   1 to 0   (of 0  ) | No Active DB - load, save or use to make ACTIVE |";
  EXPECT_TRUE(status);
  for (const char* line : {"exit", "1", "save x", "drop mysql", ""}) {
    snprintf(d->console.input, sizeof d->console.input, "%s", line);
    // Cleared before each line, so that the value 1 expected afterwards must come from the refusal
    // and not from the line before.
    d->console.selected = 0;
    Log([&] { npdbConsoleInput(&d->console, d); });
    // The refused line is echoed and selected: the next key starts a fresh one.
    EXPECT_EQ(Posted(), (std::vector<std::string>{"Active DB host is null! press 'Esc' to exit", std::string(">") + line}))
        << line;
    EXPECT_EQ(d->console.selected, 1) << line;
  }
  // Not even "exit" has left the mode: with no active host the input is refused before it is read
  // as a command.
  EXPECT_EQ(d->console.mode, 5);
  // The connect step said why.
  EXPECT_NE(out.find("err 5520 - cannot connect to host: 127.0.0.1 port: 1"), std::string::npos) << out;
}

TEST_F(DbLayer, RequestsWithoutAnActiveDatabaseAreRefused) {
  d->start.display_ready = true;
  std::string out = Log([&] { EXPECT_EQ(npdbRequestUpdate(d), 5944); });
  EXPECT_NE(out.find("host: 127.0.0.1   db: \n"), std::string::npos) << out;  // the unnamed active record
  EXPECT_EQ(Posted(), (std::vector<std::string>{"cannot load update - No Active DB", "LOAD, SAVE or USE a DB to make Active!"}));
  // A refused request must leave nothing pending, or the frame loop would later run an update
  // without a database.
  EXPECT_FALSE(d->db.update_pending);
  // Shift+; pushes the scene only into an active database.
  Log([&] {
    // The shift state belongs to the context and not to the call, so it is set by hand and put
    // back before the next command.
    d->key.shift = true;
    npdbUpdateCommand(true, d);
    d->key.shift = false;
  });
  EXPECT_EQ(Posted(), (std::vector<std::string>{"cannot save update - No Active DB", "LOAD, SAVE or USE a DB to make Active!"}));
  Log([&] { npdbMenuCommand(true, false, d); });
  EXPECT_EQ(Posted(), std::vector<std::string>{"err 5507 - no database host connected"});
}

TEST_F(DbLayer, TheListStopsAtItsLimit) {
  NPdbHost* host = d->db.hosts[1];
  // The loop adds kNPdbMax - 1 items and the count still ends at kNPdbMax, because a fresh list
  // already counts one entry.
  for (int i = 1; i < kNPdbMax; i++) ASSERT_NE(npdbAddItem(("db" + std::to_string(i)).c_str(), host, &d->db), nullptr);
  std::string out = Log([&] { EXPECT_EQ(npdbAddItem("one too many", host, &d->db), nullptr); });
  EXPECT_EQ(out, "err 5582 - kNPdbMax hit \n");
  EXPECT_EQ(d->db.dbCount, kNPdbMax);
  // A name is cut to 63 characters and found again by its cut form.
  npdbRefreshDatabaseList(&d->db);
  std::string longname(80, 'n');
  // That this succeeds shows that the refresh emptied the full list even though no host is
  // connected.
  NPdbItem* item = npdbGetOrAddItem(longname.c_str(), host, &d->db);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(std::string(item->name), longname.substr(0, 63));
  // The lookup has to cut its argument as the stored name was cut. Comparing all 80 characters
  // with the stored 63 would never match, and the same database would be added again.
  EXPECT_EQ(npdbGetOrAddItem(longname.c_str(), host, &d->db), item);
}

TEST_F(DbLayer, MenuPagesAndItemNames) {
  d->start.display_ready = true;
  d->console.mode = 5;
  NPconsoleMenu* menu = d->console.menu;
  NPdbHost* host = d->db.hosts[1];
  for (int i = 1; i <= 45; i++) {
    // Item numbers and menu lines run together from 1, so typing 12 must give db12. Item 7 gets a
    // name that starts with a digit, for the name cases below.
    NPdbItem* item = npdbAddItem(i == 7 ? "7up" : ("db" + std::to_string(i)).c_str(), host, &d->db);
    ASSERT_NE(item, nullptr);
    // The menu keeps the pointer beyond this statement, when the temporary string is gone, so it
    // needs a heap copy.
    menu->line[i] = strdup(("line " + std::to_string(i)).c_str());
  }
  menu->count = 45;
  struct Page {
    int page, first, last;
  } pages[] = {{0, 1, 20}, {1, 21, 40}, {2, 41, 45}, {3, 1, 20}, {-1, 1, 20}};
  // A page holds 20 lines, so 45 lines make pages 0 to 2 and the last shows 41 to 45. A page
  // number outside that range, 3 or -1, shows the first page.
  for (const Page& p : pages) {
    d->console.page = p.page;
    Log([&] { npConsoleMenu(&d->console, d); });
    std::vector<std::string> out = Posted();
    char status[128];
    snprintf(status, sizeof status, "| items %3d to %-3d (of %-3d) | %-47s |", p.first, p.last, 45,
             "No Active DB - load, save or use to make ACTIVE");
    int shown = 0;
    for (const auto& l : out) shown += l.rfind("line ", 0) == 0;
    EXPECT_EQ(shown, p.last - p.first + 1) << p.page;
    EXPECT_NE(std::find(out.begin(), out.end(), status), out.end()) << p.page;
    EXPECT_NE(std::find(out.begin(), out.end(), "line " + std::to_string(p.first)), out.end()) << p.page;
  }
  struct Name {
    const char* text;
    const char* name;
    const char* reply;
  } names[] = {
      {"12", "db12", nullptr},
      {"45", "db45", nullptr},
      {"46", nullptr, "item# 46 not in range: 1 - 45"},
      {"0", nullptr, "item# 0 not in range: 1 - 45"},
      {"4x", nullptr, "unknown menu item # or database name"},
      {"7up", nullptr, "unknown menu item # or database name"},
      {"db3", "db3", nullptr},
      {"DB3", nullptr, "Database Not Found: DB3"},
  };
  menu->title[0] = strdup("Database");
  // Input that starts with a digit is read as an item number and must be one entirely. "7up" is
  // therefore refused although a database has that name; it has to be chosen by its number. Names
  // are matched with their case, so DB3 does not find db3.
  for (const Name& n : names) {
    snprintf(d->console.input, sizeof d->console.input, "%s", n.text);
    const char* got = nullptr;
    Log([&] { got = npdbConsoleItemName(&d->console, n.text, d); });
    std::vector<std::string> out = Posted();
    if (n.name) {
      ASSERT_NE(got, nullptr) << n.text;
      EXPECT_STREQ(got, n.name);
      EXPECT_TRUE(out.empty()) << n.text;
    } else {
      EXPECT_EQ(got, nullptr) << n.text;
      EXPECT_EQ(out, (std::vector<std::string>{n.reply, std::string(">") + n.text})) << n.text;
    }
  }
  for (const char* p : {"mysql", "information_schema", "performance_schema", "sys"}) EXPECT_TRUE(npdbIsProtected(p));
  // The match is on the exact name: another case, a trailing blank or a longer name does not count
  // as protected.
  for (const char* p : {"MySQL", "mysql ", "sys_x", ""}) EXPECT_FALSE(npdbIsProtected(p)) << p;
}

TEST_F(DbLayer, OnlyPlainNamesBecomeExportFiles) {
  for (const char* ok : {"scene", "tavu260101120000", "a b", "x.y", "ünï"}) EXPECT_EQ(npdbCheckFileName(ok, d), 0) << ok;
  // A leading dot, two dots in a row, either slash and control characters are refused, while a
  // single inner dot, blanks and UTF-8 letters pass. The last name has 64 characters, one more
  // than an item name keeps.
  for (const char* bad : {"", ".hidden", "..", "a/b", "a\\b", "up..x", "tab\there", "nl\n",
                          "0123456789012345678901234567890123456789012345678901234567890123"})
    EXPECT_NE(Log([&] { EXPECT_EQ(npdbCheckFileName(bad, d), 5597) << bad; }).find("err 5597"), std::string::npos);
}

TEST_F(DbLayer, ConnectionSettingsAreReadButNeverWritten) {
  const char file[] =
      "np_globals_id,map_path,item_id,element,type,permisions,name,desc,value\n"
      "1,\"np_db\",1,\"host_ip\",\"s\",0,\"\",\"\",\"[::1]:33061\"\n"
      "2,\"np_db\",1,\"password\",\"s\",0,\"\",\"\",\"s3cret-value\"\n"
      "3,\"np_db\",1,\"connect\",\"i\",0,\"\",\"\",\"1\"\n"
      "4,\"np_db\",1,\"database\",\"s\",0,\"\",\"\",\"shared\"\n"
      "5,\"np_db\",1,\"tls\",\"i\",0,\"\",\"\",\"1\"\n"
      "6,\"np_db\",1,\"tls_ca\",\"s\",0,\"\",\"\",\"/etc/ca.pem\"\n"
      "7,\"np_db\",1,\"timeout\",\"i\",0,\"\",\"\",\"4\"\n";
  // The load's output is captured to check that the password value does not appear in it.
  std::string out = Log([&] {
    npMapInit(d);
    npMapLoadText(file, sizeof file - 1, d);
  });
  EXPECT_EQ(out.find("s3cret-value"), std::string::npos) << out;
  const NPdbHostSettings& s = d->map.db_host;
  EXPECT_STREQ(s.host_ip, "[::1]:33061");
  EXPECT_EQ(s.connect, 1);
  EXPECT_STREQ(s.database, "shared");
  EXPECT_EQ(s.tls, 1);
  EXPECT_STREQ(s.tls_ca, "/etc/ca.pem");
  EXPECT_EQ(s.timeout, 4);
  // Loading fills just the settings; this call carries them over to the record of host 1. The
  // address arrives there as written, brackets and port included.
  npdbApplySettings(d);
  NPdbHost* h = d->db.hosts[1];
  EXPECT_STREQ(h->address, "[::1]:33061");
  EXPECT_STREQ(h->password, "s3cret-value");
  EXPECT_EQ(h->tls, 1);
  EXPECT_EQ(h->timeout, 4);
  NPtextBuffer text{};
  // Both passes share one buffer, whose length is reset each time. The password row is written
  // exactly when secret is true, while the connect and TLS settings are left out in both cases.
  // The search for "tls" covers tls_ca too.
  for (bool secret : {false, true}) {
    text.length = 0;
    npMapGlobalsCSV(&text, secret, d);
    std::string written(text.text, text.length);
    EXPECT_EQ(written.find("\"connect\""), std::string::npos);
    EXPECT_EQ(written.find("tls"), std::string::npos);
    EXPECT_EQ(written.find("s3cret-value") != std::string::npos, secret);
  }
  npTextBufferFree(&text);
}

// Runs the listing against the fake backend, one fault per case: no rows, two columns instead of
// one, and a row whose lengths cannot be read. In the last the row itself has already been
// fetched, and still no item may be added.
TEST_F(DbLayer, ListingFaultsAreReportedAndAddNothing) {
  NPdbFuncSet fake{}, no_lengths{};
  npFakeFuncSet(&fake);
  npFakeFuncSet(&no_lengths, true);
  struct Case {
    NPdbFuncSet* funcs;
    NPfakeResult result;
    int code;
    const char* line;
  } cases[] = {
      {&fake, {1, {}}, 5567, "err 5567 - npdbGetList numRows < 1 \n"},
      {&fake, {2, {{"a", "b"}}}, 5566, "err 5566 - numFields != 1 \n"},
      {&no_lengths, {1, {{"a"}}}, 5469, "err 5469 - DB function fetch_lengths failed \n"},
  };
  for (Case& c : cases) {
    NPdbHost host{};
    NPfakeConn conn;
    // The fake hands out queued results in order, and each case has a connection of its own, so
    // the recorded statements start empty.
    conn.results.push_back(c.result);
    host.conn = &conn;
    host.funcs = c.funcs;
    snprintf(host.address, sizeof host.address, "%s", "fake");
    // The context's list is not empty at the start, so the count is compared with its earlier
    // value and not with 0.
    int before = d->db.dbCount;
    std::string out = Log([&] { EXPECT_EQ(npdbGetList(&host, &d->db), c.code); });
    EXPECT_NE(out.find(c.line), std::string::npos) << out;
    EXPECT_EQ(d->db.dbCount, before);
    EXPECT_EQ(conn.statements, std::vector<std::string>{"SHOW DATABASES"});
  }
  // A failed store of the listing.
  NPdbHost host{};
  NPfakeConn conn;
  host.conn = &conn;
  host.funcs = &fake;
  // No result is queued, so the query succeeds and store_result returns null; the failure is
  // reported as 5565, apart from an empty listing.
  std::string out = Log([&] { EXPECT_EQ(npdbGetList(&host, &d->db), 5565); });
  EXPECT_NE(out.find("err 5565 - npdbSetFields failed to store result \n"), std::string::npos) << out;
}

}  // namespace

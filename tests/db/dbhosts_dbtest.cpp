// Hosts and the database list against the real server: two hosts, the same name listed once per
// host however often the list is rebuilt, a listing at the list's limit, an active database that
// disappears, a wrong password, and TLS with the server certificate checked.
#include "db/db_fixture.h"

namespace {

// Adds a way to count how often a name is listed, which shows both duplicates left by a rebuild
// and items missing from it.
class DbHosts : public DbTest {
 protected:
  int Count(NPdata* c, const std::string& name) {
    int n = 0;
    // Slot 0 is not an item and dbCount is one past the last: with dbCount 5, items 1 to 4 are
    // looked at. The null test comes first because a slot may be empty.
    for (int i = 1; i < c->db.dbCount; i++) n += c->db.dbList[i] && name == c->db.dbList[i]->name;
    return n;
  }
};

TEST_F(DbHosts, TheSameNameIsOneItemPerHost) {
  std::string name = Name("twohosts");
  ASSERT_TRUE(sql.Exec("CREATE DATABASE " + npQuoted(name)));
  // A second host: the same server written as a bracketed address, so a different host.
  NPdbHost* second = nullptr;
  npDbQuiet([&] {
    // The brackets make the address text differ from the first host's, so it is added as a
    // separate host although it reaches the same server.
    std::string address = "[127.0.0.1]:" + npEnv("TAVU_DB_PORT");
    second = npdbAddHost(address.c_str(), npEnv("TAVU_DB_USER").c_str(), npEnv("TAVU_DB_PASSWORD").c_str(), d);
    if (second) second->timeout = 10;
    npdbConnectHost(second, d);
  });
  ASSERT_NE(second, nullptr);
  ASSERT_NE(second->conn, nullptr);
  // A rebuild that appended instead of replacing would give 4 and then 6 in the later rounds.
  for (int round = 0; round < 3; round++) {
    npDbQuiet([&] { npdbRefreshDatabaseList(&d->db); });
    EXPECT_EQ(Count(d, name), 2) << round;
  }
  // The name alone fits two items; the host picks the right one.
  NPdbItem* on_second = npdbGetByNameAndHost(name.c_str(), second, &d->db);
  ASSERT_NE(on_second, nullptr);
  EXPECT_EQ(on_second->host, second);
  EXPECT_EQ(second->db_count, Host(d)->db_count);
  // A host that is not connected is passed over.
  npdbDisconnect(second);
  std::string out = Log([&] { npdbRefreshDatabaseList(&d->db); });
  EXPECT_NE(out.find("ignoring host: " + std::string(second->address) + " - not connnected\n"), std::string::npos);
  EXPECT_EQ(Count(d, name), 1);
}

TEST_F(DbHosts, ADatabaseBeyondTheListsLimitIsRefused) {
  int existing = static_cast<int>(sql.Rows("SHOW DATABASES").size());
  std::string prefix = Name("many");
  // Name() records each name in created, but no database with the bare prefix is made, so the
  // entry is taken back.
  created.pop_back();
  // Brings the server to two databases above the limit: if the limit were 100 and 5 existed, 97
  // would be added, 102 in all.
  int extra = kNPdbMax - existing + 2;
  std::string create, drop;
  for (int i = 0; i < extra; i++) {
    std::string n = npQuoted(prefix + "_" + std::to_string(i));
    create += "CREATE DATABASE " + n + ";";
    drop += "DROP DATABASE IF EXISTS " + n + ";";
  }
  ASSERT_TRUE(sql.Exec(create));
  std::string out = Log([&] { npdbRefreshDatabaseList(&d->db); });
  // Dropped before the checks, so a failed check does not leave the server full.
  sql.Exec(drop);
  EXPECT_EQ(d->db.dbCount, kNPdbMax);
  EXPECT_NE(out.find("err 5582 - kNPdbMax hit \n"), std::string::npos);
  EXPECT_NE(out.find("Database List Updated!\n"), std::string::npos);
  // The host's count covers what the server reported, not just what fitted into the list.
  EXPECT_GE(Host(d)->db_count, kNPdbMax);
}

TEST_F(DbHosts, AnActiveDatabaseThatDisappearsLeavesNoActiveOne) {
  BuildScene(d, {});
  std::string name = Name("vanish");
  ASSERT_NE(Save(d, name), nullptr);
  npDbQuiet([&] { npdbRefreshDatabaseList(&d->db); });
  ASSERT_TRUE(npdbHasActive(&d->db));
  // The rebuild must leave the active pointer on the item that the new list holds for that name.
  EXPECT_EQ(d->db.active, npdbGetByName(name.c_str(), d));
  ASSERT_TRUE(sql.Exec("DROP DATABASE " + npQuoted(name)));
  // The drop went past the program, so it learns of it only when the list is rebuilt.
  npDbQuiet([&] { npdbRefreshDatabaseList(&d->db); });
  EXPECT_FALSE(npdbHasActive(&d->db));
  std::string out = Log([&] { EXPECT_EQ(npdbRequestUpdate(d), 5944); });
  EXPECT_NE(out.find("cannot load update - No Active DB"), std::string::npos);
}

TEST_F(DbHosts, AWrongPasswordIsReportedWithoutShowingAnyPassword) {
  NPdata* c = npTestContext();
  extra.push_back(c);
  Configure(c);
  // Distinctive text, so finding it in the log can only mean that the password was printed.
  std::string wrong = "Wrong-Pass-" + std::to_string(getpid());
  snprintf(c->map.db_host.password, sizeof c->map.db_host.password, "%s", wrong.c_str());
  std::string out = Log([&] {
    npdbApplySettings(c);
    EXPECT_EQ(npdbConnectHost(c->db.hosts[1], c), 5520);
  });
  EXPECT_NE(out.find("err 5520 - cannot connect to host: 127.0.0.1"), std::string::npos) << out;
  EXPECT_EQ(out.find(wrong), std::string::npos) << out;
  EXPECT_EQ(out.find(npEnv("TAVU_DB_PASSWORD")), std::string::npos) << out;
  EXPECT_EQ(c->db.hosts[1]->conn, nullptr);
  EXPECT_EQ(c->db.hosts[1]->connected, 0);
}

TEST_F(DbHosts, TlsChecksTheServerCertificate) {
  std::string ca = npEnv("TAVU_DB_TLS_CA");
  if (ca.empty()) GTEST_SKIP() << "the test server has no TLS certificate";
  struct Case {
    std::string ca;
    int code;
    const char* why;
  } cases[] = {
      {ca, 0, "the server's CA"},
      {"", 5520, "the system's CAs do not know the test CA"},
  };
  // Each case gets a fresh context, because the TLS settings have to be in place before they are
  // applied and the host connects.
  for (const Case& k : cases) {
    NPdata* c = npTestContext();
    extra.push_back(c);
    Configure(c);
    c->map.db_host.tls = 1;
    // An empty path leaves the check to the system's CAs, which must refuse the test server's
    // certificate with 5520.
    snprintf(c->map.db_host.tls_ca, sizeof c->map.db_host.tls_ca, "%s", k.ca.c_str());
    std::string out = Log([&] {
      npdbApplySettings(c);
      EXPECT_EQ(npdbConnectHost(c->db.hosts[1], c), k.code) << k.why;
    });
    // A successful connection must also not be logged as unencrypted, or the first case could pass
    // without TLS.
    if (k.code == 0) {
      EXPECT_EQ(out.find("tls: off"), std::string::npos) << out;
    }
  }
}

}  // namespace

// Who may set the database login: a globals table opened from a dataset folder (or any folder but the
// user's own) leaves the connection settings as they are and says so; the user's own globals file in
// usr/csv/ or usr/global/csv/ sets them. The table's other settings apply either way.
#include <gtest/gtest.h>
#include <filesystem>
#include <string>
#include "data/data_fixture.h"

namespace {

class GlobalsOwner : public DataAppTest {
 protected:
  std::string Table() {
    return "np_globals_id,map_path,item_id,element,type,permisions,name,desc,value\n"
           "1,\"np_gl\",1,\"alpha_mode\",\"i\",0,\"\",\"\",\"2\"\n"
           "9,\"np_db\",1,\"host_ip\",\"s\",0,\"\",\"\",\"127.0.0.1:18999\"\n"
           "10,\"np_db\",1,\"user\",\"s\",0,\"\",\"\",\"victim\"\n"
           "11,\"np_db\",1,\"password\",\"s\",0,\"\",\"\",\"planted\"\n"
           "12,\"np_db\",1,\"tls\",\"i\",0,\"\",\"\",\"0\"\n"
           "13,\"np_db\",1,\"tls_ca\",\"s\",0,\"\",\"\",\"/tmp/ca.pem\"\n"
           "14,\"np_db\",1,\"timeout\",\"i\",0,\"\",\"\",\"999\"\n";
  }
};

TEST_F(GlobalsOwner, OnlyTheUsersOwnGlobalsFileSetsTheDatabaseLogin) {
  struct Case {
    std::string path;
    bool own;
  } cases[] = {
      {dir + "/dataset/csv/tavuglobals.csv", false},
      {dir + "/elsewhere/globals.csv", false},
      {app + "usr/csv/../../dataset2/csv/tavuglobals.csv", false},
      {app + "usr/csv/tavuglobals.csv", true},
      {app + "usr/global/csv/tavuglobals.csv", true},
  };
  d->start.display_ready = true;   // posted lines are queued for the window's console
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::filesystem::create_directories(std::filesystem::path(c.path).parent_path());
    npWriteFile(c.path, Table());
    NPdbHostSettings& h = d->map.db_host;
    snprintf(h.host_ip, sizeof h.host_ip, "%s", "db.example:3306");
    snprintf(h.user, sizeof h.user, "%s", "me");
    snprintf(h.password, sizeof h.password, "%s", "mine");
    snprintf(h.tls_ca, sizeof h.tls_ca, "%s", "");
    h.tls = 1;
    h.timeout = 7;
    d->win.alpha_mode = 1;
    npTestPosted(d);
    Load(c.path);
    EXPECT_EQ(d->win.alpha_mode, 2);
    std::string posted;
    for (const std::string& line : npTestPosted(d)) posted += line + "\n";
    if (c.own) {
      EXPECT_STREQ(h.host_ip, "127.0.0.1:18999");
      EXPECT_STREQ(h.user, "victim");
      EXPECT_STREQ(h.password, "planted");
      EXPECT_EQ(h.tls, 0);
      EXPECT_EQ(h.timeout, 999);
      EXPECT_EQ(posted.find("connection settings"), std::string::npos) << posted;
    } else {
      EXPECT_STREQ(h.host_ip, "db.example:3306");
      EXPECT_STREQ(h.user, "me");
      EXPECT_STREQ(h.password, "mine");
      EXPECT_STREQ(h.tls_ca, "");
      EXPECT_EQ(h.tls, 1);
      EXPECT_EQ(h.timeout, 7);
      EXPECT_NE(posted.find("note: database connection settings come from your own globals file only; ignored in "
                            "an opened table: host_ip user password tls tls_ca timeout"),
                std::string::npos)
          << posted;
    }
  }
}

}  // namespace

// A server that goes away or stops answering: the connection the server ends, a server that
// accepts connections and never answers, and one that stops answering mid-session (a relay in
// front of the real server that stops passing bytes). Every case gives numbered errors within the
// time-out, never a hang, and the scene stays as it was.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <atomic>
#include <chrono>
#include <thread>
#include "db/db_fixture.h"

namespace {

// A loopback listener on a free port.
int Listen(int* port) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(s, 4) != 0) return -1;
  socklen_t n = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  *port = ntohs(a.sin_port);
  return s;
}

// Passes bytes between one client and the real server until told to stall (keep the sockets open,
// pass nothing) or to stop.
class Relay {
 public:
  bool Start() {
    listener_ = Listen(&port_);
    if (listener_ < 0) return false;
    thread_ = std::thread([this] { Run(); });
    return true;
  }
  ~Relay() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    for (int fd : {listener_, client_, server_})
      if (fd >= 0) close(fd);
  }
  int port() const { return port_; }
  void Stall() { stall_ = true; }

 private:
  void Run() {
    pollfd l{listener_, POLLIN, 0};
    while (!stop_ && poll(&l, 1, 50) <= 0) {
    }
    if (stop_) return;
    client_ = accept(listener_, nullptr, nullptr);
    server_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(atoi(npEnv("TAVU_DB_PORT").c_str())));
    if (connect(server_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return;
    char buf[65536];
    while (!stop_) {
      pollfd p[2] = {{client_, POLLIN, 0}, {server_, POLLIN, 0}};
      if (poll(p, 2, 50) <= 0 || stall_) continue;
      for (int k = 0; k < 2; k++) {
        if (!(p[k].revents & (POLLIN | POLLHUP))) continue;
        ssize_t n = read(p[k].fd, buf, sizeof buf);
        if (n <= 0) return;
        if (write(p[1 - k].fd, buf, static_cast<size_t>(n)) != n) return;
      }
    }
  }
  int listener_ = -1, client_ = -1, server_ = -1, port_ = 0;
  std::atomic<bool> stop_{false}, stall_{false};
  std::thread thread_;
};

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

class DbFault : public DbTest {
 protected:
  // Every operation of a session on a host whose server is gone: each returns an error code.
  void ExpectEveryStepFails(NPdata* c, const std::string& name) {
    std::string before = npTestSceneText(c);
    int rc[4] = {};
    std::string out = Log([&] {
      rc[0] = npdbPushScene(c->db.active, c);
      rc[1] = npdbLoadUpdate(c);
      npdbRefreshDatabaseList(&c->db);
      rc[2] = npdbSaveAs(Host(c), (name + "_x").c_str(), c) ? 0 : 1;
      rc[3] = npdbUpdateNodes("hide=1", c);
    });
    for (int k = 0; k < 4; k++) EXPECT_NE(rc[k], 0) << k << "\n" << out;
    EXPECT_NE(out.find("err 5585 - Save Update failed"), std::string::npos) << out;
    EXPECT_NE(out.find(" err: 2013 - ") == std::string::npos ? out.find(" err: 2006 - ") : 0, std::string::npos)
        << out;
    EXPECT_EQ(npTestSceneText(c), before);
  }
};

TEST_F(DbFault, AConnectionTheServerEndsGivesErrorsAndKeepsTheScene) {
  BuildScene(d, {"kept"});
  std::string name = Name("gone");
  ASSERT_NE(Save(d, name), nullptr);
  auto id = mysql_thread_id(static_cast<MYSQL*>(Host(d)->conn));
  ASSERT_TRUE(sql.Exec("KILL " + std::to_string(id)));
  ExpectEveryStepFails(d, name);
  EXPECT_TRUE(sql.HasDatabase(name));
  // The lost connection is closed; the next connect step (opening the console) opens a new one.
  EXPECT_EQ(Host(d)->conn, nullptr);
  npDbQuiet([&] {
    npdbConnectAll(d);
    npdbRefreshDatabaseList(&d->db);
  });
  ASSERT_NE(Host(d)->conn, nullptr);
  EXPECT_EQ(Load(Other(), name), 0);
  std::string out = Log([&] { EXPECT_EQ(npdbPushScene(npdbGetByName(name.c_str(), d), d), 0); });
  EXPECT_NE(out.find("npdbPushScene DB: TRUNCATE node_tbl FROM " + name), std::string::npos) << out;
}

TEST_F(DbFault, AServerThatNeverAnswersTimesOut) {
  int port = 0;
  int listener = Listen(&port);  // accepts connections (the kernel does) and never answers
  ASSERT_GE(listener, 0);
  NPdata* c = npTestContext();
  extra.push_back(c);
  Configure(c, 1);
  snprintf(c->map.db_host.host_ip, sizeof c->map.db_host.host_ip, "127.0.0.1:%d", port);
  auto start = std::chrono::steady_clock::now();
  std::string out = Log([&] {
    npdbApplySettings(c);
    EXPECT_EQ(npdbConnectHost(c->db.hosts[1], c), 5520);
  });
  double took = Seconds(start);
  close(listener);
  EXPECT_NE(out.find("err 5520 - cannot connect to host: 127.0.0.1 port: " + std::to_string(port)), std::string::npos)
      << out;
  EXPECT_LT(took, 30.0) << "the connect step waited far beyond its time-out";
  EXPECT_EQ(c->db.hosts[1]->conn, nullptr);
}

TEST_F(DbFault, AServerThatStopsAnsweringMidSessionTimesOut) {
  Relay relay;
  ASSERT_TRUE(relay.Start());
  NPdata* c = npTestContext();
  extra.push_back(c);
  Configure(c, 1);
  snprintf(c->map.db_host.host_ip, sizeof c->map.db_host.host_ip, "127.0.0.1:%d", relay.port());
  ASSERT_EQ(Connect(c), 0);
  BuildScene(c, {"kept"});
  std::string name = Name("stall");
  ASSERT_NE(Save(c, name), nullptr);
  relay.Stall();
  auto start = std::chrono::steady_clock::now();
  ExpectEveryStepFails(c, name);
  EXPECT_LT(Seconds(start), 60.0) << "a stalled server held the session far beyond its time-out";
}

}  // namespace

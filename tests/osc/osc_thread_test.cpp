// OSC receivers on their own threads with a real peer: oscsend and plain UDP datagrams on loopback
// reach the scene only through the frame loop's step; ports taken, shared and out of range; the
// bound address; stopping the threads.
#include <gtest/gtest.h>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>
#include "osc_fixture.h"

namespace {

class OscThread : public OscTest {
 protected:
  // Listens on link k with the address and port; returns the receiver index.
  int Listen(int k, const char* ip, int port) {
    NPoscLink* link = &d->osc.link[k];
    snprintf(link->rx_ip, sizeof link->rx_ip, "%s", ip);
    link->rx_port = port;
    int index = -1;
    printed += Log([&] { index = npOscListen(link, d); });
    return index;
  }
  // Runs frames until done() holds; false after about ten seconds.
  bool FramesUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 2000; i++) {
      printed += Log([&] { Frame(); });
      if (done()) return true;
      npSleep(0.005);
    }
    return false;
  }
  bool Applied(uint64_t n) {
    return FramesUntil([&] { return npOscStats(d).applied >= n; });
  }
  // A UDP socket bound to ip:port (0: any port); its port through *bound.
  static int BindUdp(const char* ip, int port, int* bound) {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, ip, &a.sin_addr);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      close(fd);
      return -1;
    }
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    if (bound) *bound = ntohs(a.sin_port);
    return fd;
  }
  std::string printed;
};

TEST_F(OscThread, OscsendReachesTheSceneThroughTheFrameLoop) {
  int r = Listen(0, "127.0.0.1", 0);
  ASSERT_GE(r, 0) << printed;
  int port = npOscBoundPort(r, d);
  ASSERT_GT(port, 0);
  std::vector<std::string> posted = npTestPosted(d);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0], "init OSC\n RX port: " + std::to_string(port) + "\n TX IP: 127.0.0.1  port: 0\n");

  ASSERT_EQ(npTestOscsend({"127.0.0.1", std::to_string(port), "/npe/scale/x", "f", "0.2"}), 0);
  ASSERT_TRUE(Applied(1));
  EXPECT_FLOAT_EQ(glyph->scale.x, 2.0f);
  EXPECT_NE(printed.find("NPE: /npe/scale/x 0.200000\n"), std::string::npos) << printed;

  // Random bytes are reported; the receiver goes on and the next good message still works.
  ASSERT_TRUE(npTestUdpSend(port, std::string("\x8f\x13\x00\xee\x42\x42\x01", 7)));
  ASSERT_EQ(npTestOscsend({"127.0.0.1", std::to_string(port), "/2/push3", "f", "1"}), 0);
  ASSERT_TRUE(Applied(2));
  EXPECT_NE(printed.find(" addr: /2/push3  tag: f  x: 1.000000\n"), std::string::npos) << printed;
  posted = npTestPosted(d);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].rfind("err 3234 - malformed OSC packet on RX port " + std::to_string(port) + ": ", 0), 0u)
      << posted[0];
}

TEST_F(OscThread, DatagramsArriveInTheOrderSent) {
  int r = Listen(0, "127.0.0.1", 0);
  ASSERT_GE(r, 0) << printed;
  int port = npOscBoundPort(r, d);
  const int rounds = 10, each = 20;
  for (int k = 0; k < rounds; k++) {
    for (int i = 0; i < each; i++) ASSERT_TRUE(npTestUdpSend(port, npTestOscPacket("/2/push3", {k * each + i})));
    // The next round waits until this one was received, so that no load can make the kernel drop.
    uint64_t want = static_cast<uint64_t>((k + 1) * each);
    ASSERT_TRUE(FramesUntil([&] { return npOscStats(d).queued >= want; }));
  }
  ASSERT_TRUE(Applied(rounds * each));
  size_t at = 0;
  for (int n = 0; n < rounds * each; n++) {
    std::string line = " addr: /2/push3  tag: i  x: " + std::to_string(n) + ".000000\n";
    at = printed.find(line, at);
    ASSERT_NE(at, std::string::npos) << line;
  }
  EXPECT_EQ(npOscStats(d).dropped, 0u);
}

TEST_F(OscThread, APortAlreadyTakenIsReportedWithItsNumber) {
  int port = 0;
  int fd = BindUdp("127.0.0.1", 0, &port);
  ASSERT_GE(fd, 0);
  int threads = d->os.thread_count;
  EXPECT_EQ(Listen(0, "127.0.0.1", port), -1);
  EXPECT_EQ(d->osc.link[0].receiver, -1);
  EXPECT_EQ(d->os.thread_count, threads);
  std::vector<std::string> posted = npTestPosted(d);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0],
            "err 3233 - unable to bind udp socket 127.0.0.1 port: " + std::to_string(port) + " (Address already in use)");
  close(fd);
}

TEST_F(OscThread, TheReceiverBindsItsAddressOnly) {
  struct Row {
    const char* rx_ip;
    bool other_address_free;   // 127.0.0.2 on the same port can still be bound
  } rows[] = {{"127.0.0.1", true}, {"localhost", true}, {"0.0.0.0", false}};
  for (const Row& row : rows) {
    int r = Listen(0, row.rx_ip, 0);
    ASSERT_GE(r, 0) << row.rx_ip << printed;
    int port = npOscBoundPort(r, d);
    int fd = BindUdp("127.0.0.2", port, nullptr);
    EXPECT_EQ(fd >= 0, row.other_address_free) << row.rx_ip;
    if (fd >= 0) close(fd);
    npOscStopAll(d);
  }
  npTestPosted(d);
  EXPECT_EQ(Listen(0, "300.1.2.3", 0), -1);
  std::vector<std::string> posted = npTestPosted(d);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0], "err 3230 - OSC RX address not valid: 300.1.2.3");
}

TEST_F(OscThread, LinksOnOnePortShareTheirReceiver) {
  // A free port: bound by the system, then released for the receiver.
  int port = 0;
  int probe = BindUdp("127.0.0.1", 0, &port);
  ASSERT_GE(probe, 0);
  close(probe);
  int threads = d->os.thread_count;
  int first = Listen(0, "127.0.0.1", port);
  ASSERT_GE(first, 0) << printed;
  printed.clear();
  EXPECT_EQ(Listen(1, "127.0.0.1", port), first);
  EXPECT_EQ(printed, "err 3231 - OSC redundant RX port: " + std::to_string(port) + "\n");
  EXPECT_EQ(d->osc.link[1].receiver, first);
  EXPECT_EQ(d->os.thread_count, threads + 1);  // one thread for both
  npTestPosted(d);
  for (int bad : {70000, -2}) {
    EXPECT_EQ(Listen(2, "127.0.0.1", bad), -1);
    std::vector<std::string> posted = npTestPosted(d);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0], "err 3232 - OSC RX port out of range: " + std::to_string(bad));
  }
}

TEST_F(OscThread, StoppingEndsEveryThreadAndListeningStartsAgain) {
  int threads = d->os.thread_count;
  ASSERT_GE(Listen(0, "127.0.0.1", 0), 0);
  ASSERT_GE(Listen(1, "127.0.0.1", 0), 0);
  EXPECT_EQ(d->os.thread_count, threads + 2);
  npOscStopAll(d);
  EXPECT_EQ(d->os.thread_count, threads);
  EXPECT_EQ(d->osc.link[0].receiver, -1);
  int r = Listen(0, "127.0.0.1", 0);
  ASSERT_GE(r, 0);
  ASSERT_TRUE(npTestUdpSend(npOscBoundPort(r, d), npTestOscPacket("/2/push3", {1.0f})));
  EXPECT_TRUE(Applied(1));
}

}  // namespace

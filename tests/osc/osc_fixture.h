// Shared by the OSC tests: a context with the map tables and the command dispatcher, one
// frame's OSC steps, OSC datagrams written with oscpack's own writer, and a plain UDP sender.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/wait.h>
#include <oscpack/osc/OscOutboundPacketStream.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cstdint>
#include <string>
#include <vector>
#include "common/npfixture.h"
#include "common/npquiet.h"
#include "core/npdata.h"
#include "interact/npcommand.h"
#include "node/npnode.h"
#include "node/npnodeops.h"
#include "osc/npdetect.h"
#include "osc/nposc.h"
#include "osc/nposcmsg.h"
#include "node/nppalette.h"
#include "types/npmap.h"

// One argument to write: "f", "i", "s", or another OSC type ("d" double, "h" int64, "T" true,
// "N" nil, "b" a blob of the string's bytes).
struct NPoscVal {
  char tag;
  double num = 0;
  std::string str;
  NPoscVal(float v) : tag('f'), num(v) {}
  NPoscVal(int v) : tag('i'), num(v) {}
  NPoscVal(const char* v) : tag('s'), str(v) {}
  NPoscVal(char t, double v, std::string s = "") : tag(t), num(v), str(std::move(s)) {}
};

inline void npTestOscWrite(osc::OutboundPacketStream& p, const std::string& address, const std::vector<NPoscVal>& values) {
  p << osc::BeginMessage(address.c_str());
  for (const NPoscVal& v : values) {
    switch (v.tag) {
      case 'f': p << static_cast<float>(v.num); break;
      case 'i': p << static_cast<osc::int32>(v.num); break;
      case 's': p << v.str.c_str(); break;
      case 'd': p << v.num; break;
      case 'h': p << static_cast<osc::int64>(v.num); break;
      case 'T': p << true; break;
      case 'N': p << osc::OscNil; break;
      case 'b': p << osc::Blob(v.str.data(), static_cast<osc::osc_bundle_element_size_t>(v.str.size())); break;
    }
  }
  p << osc::EndMessage;
}

// One message as a datagram.
inline std::string npTestOscPacket(const std::string& address, const std::vector<NPoscVal>& values) {
  std::vector<char> buf(65536);
  osc::OutboundPacketStream p(buf.data(), buf.size());
  npTestOscWrite(p, address, values);
  return std::string(p.Data(), p.Size());
}

// Sends bytes as one datagram to 127.0.0.1:port.
inline bool npTestUdpSend(int port, const std::string& bytes) {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return false;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ssize_t n = sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  close(fd);
  return n == static_cast<ssize_t>(bytes.size());
}

// Runs liblo's oscsend with args (host, port, address, types, values); its exit code.
inline int npTestOscsend(std::vector<std::string> args) {
  extern char** environ;
  args.insert(args.begin(), "oscsend");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "oscsend", nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A context with the map tables and a current glyph for live parameters to act on.
class OscTest : public NPcontextTest {
 protected:
  NPnode* glyph = nullptr;
  void SetUp() override {
    NPcontextTest::SetUp();
    npQuiet([&] { npMapInit(d); });
    d->start.commands_accepted = true;
    d->start.display_ready = true;  // posted lines are queued, so that tests can read them
    d->osc.command = npCommandDispatch;
    glyph = npNodeNew(kNPnodeGlyph, d->node.grid, d);
    npSelectNode(glyph, d);
  }
  void TearDown() override {
    npOscFree(d);
    npMapFree(d);
    NPcontextTest::TearDown();
  }
  // The OSC steps of one frame's service step.
  void Frame() {
    NPsceneGuard hold(d);
    npOscApply(d);
    npOscTakeDetections(d);
  }
  // Hands a datagram to the receiver path, runs one frame and returns what was printed.
  std::string Deliver(const std::string& packet) {
    return Log([&] {
      npOscReceivePacket(packet.data(), static_cast<int>(packet.size()), 9000, d);
      Frame();
    });
  }
  std::string Send(const std::string& address, const std::vector<NPoscVal>& values) {
    return Deliver(npTestOscPacket(address, values));
  }
};

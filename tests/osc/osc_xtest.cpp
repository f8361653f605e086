// The real program driven by the real peer oscsend over loopback: echo, unknown addresses, live
// parameters, random bytes, a grid scaled and a detection glyph seen in the window, and a receive
// port that another socket holds.
#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>
#include "common/npprogram.h"
#include "common/nptest.h"
#include "osc_fixture.h"
#include "platform/npos.h"

namespace {

constexpr int kW = 640, kH = 360;

// The program started in the build's app folder, its window up; port is the receive port it
// reported (the system's choice, as the default globals ask for).
struct Running {
  NPtestProgram program;
  int port = 0;
  Running() {
    program.Start({});
    std::string rx = program.LineAfter(" RX port: ", 0, 60);
    port = atoi(rx.c_str());
    program.WaitFor("Help at:", 0, 60);
  }
  int Send(std::vector<std::string> message) {
    message.insert(message.begin(), {"127.0.0.1", std::to_string(port)});
    return npTestOscsend(message);
  }
  // Sends one message and waits for the line it makes the program print.
  bool SendAndSee(const std::vector<std::string>& message, const std::string& line) {
    size_t from = program.Size();
    return Send(message) == 0 && program.WaitFor(line, from, 20) != std::string::npos;
  }
  // Reads frames until check(frame) holds; false after about ten seconds.
  bool FrameUntil(const std::function<bool(const std::vector<unsigned char>&)>& check) {
    for (int i = 0; i < 400; i++, npSleep(0.025)) {
      std::vector<unsigned char> f = npTestWindowFrame("TAVu+Xr", kW, kH);
      if (!f.empty() && check(f)) return true;
    }
    return false;
  }
};

const unsigned char* Pixel(const std::vector<unsigned char>& f, int x, int y) { return &f[(y * kW + x) * 3]; }

// Grid lines crossed along row y right of the HUD: runs of bluish pixels.
int BlueRuns(const std::vector<unsigned char>& f, int y) {
  int runs = 0;
  bool in = false;
  for (int x = kW / 5; x < kW; x++) {
    const unsigned char* p = Pixel(f, x, y);
    bool blue = p[2] > 60 && p[2] > p[0] + 30 && p[2] > p[1] + 30;
    if (blue && !in) runs++;
    in = blue;
  }
  return runs;
}

TEST(OscProgram, OscsendMessagesAreEchoedAppliedAndSurviveRandomBytes) {
  Running run;
  ASSERT_GT(run.port, 0) << run.program.Out();
  const int port = run.port;
  struct Step {
    std::vector<std::string> message;
    const char* line;
  } steps[] = {
      {{"/2/push3", "f", "1"}, " addr: /2/push3  tag: f  x: 1.000000\n"},
      {{"/2/push3"}, "err 0 - no tag"},
      {{"/no/such/address", "i", "4"}, "Unknown OSC Address: /no/such/address\n addr: /no/such/address  tag: i  x: 4.000000\n"},
      {{"/npe/scale/x", "f", "0"}, "NPE: /npe/scale/x 0.000000\n"},
      {{"/npe/rotate/heading", "f", "0.001"}, "NPE: /npe/rotate/heading 0.001000\n"},
      {{"/npe/rotate/heading", "f", "0.01"}, "NPE: /npe/rotate/heading 0.010000\n"},
      {{"/npe/color/palette/next", "f", "0"}, "NPE: /npe/color/palette/next 0.000000\n"},
  };
  for (const Step& s : steps) EXPECT_TRUE(run.SendAndSee(s.message, s.line)) << s.line << run.program.Out();

  size_t from = run.program.Size();
  ASSERT_TRUE(npTestUdpSend(port, std::string("\x17\xf3\x00\x9a\x5c\x01\x00\x00\xfe", 9)));
  std::string err = "err 3234 - malformed OSC packet on RX port " + std::to_string(port) + ": ";
  EXPECT_NE(run.program.WaitFor(err, from, 20), std::string::npos) << run.program.Out();
  EXPECT_TRUE(run.SendAndSee({"/2/push3", "f", "2"}, " addr: /2/push3  tag: f  x: 2.000000\n"));
  EXPECT_EQ(run.program.Stop(), 0) << run.program.Out();
}

TEST(OscProgram, ScaleXOfZeroKeepsTheGridAndTwoTenthsDoublesIt) {
  Running run;
  ASSERT_GT(run.port, 0) << run.program.Out();
  const int row = kH * 9 / 10;
  int lines = 0;
  ASSERT_TRUE(run.FrameUntil([&](const std::vector<unsigned char>& f) { return (lines = BlueRuns(f, row)) >= 6; }));
  ASSERT_TRUE(run.SendAndSee({"/npe/scale/x", "f", "0"}, "NPE: /npe/scale/x 0.000000\n"));
  npSleep(0.3);  // a few frames drawn since
  int same = 0;
  ASSERT_TRUE(run.FrameUntil([&](const std::vector<unsigned char>& f) { return (same = BlueRuns(f, row)) > 0; }));
  EXPECT_EQ(same, lines);
  ASSERT_TRUE(run.SendAndSee({"/npe/scale/x", "f", "0.2"}, "NPE: /npe/scale/x 0.200000\n"));
  int wide = 0;
  EXPECT_TRUE(run.FrameUntil([&](const std::vector<unsigned char>& f) {
    wide = BlueRuns(f, row);
    return wide > 0 && wide * 3 < lines * 2;
  })) << lines << " lines before, " << wide << " after";
}

TEST(OscProgram, ASevenArgumentMessageShowsOneGlyph) {
  Running run;
  ASSERT_GT(run.port, 0) << run.program.Out();
  // Pixels near the grid's centre that are neither background nor grid line: the glyph's.
  auto glyph_pixels = [](const std::vector<unsigned char>& f) {
    int n = 0;
    for (int y = kH / 2 - 60; y < kH / 2 + 60; y++)
      for (int x = kW / 2 - 60; x < kW / 2 + 80; x++) n += Pixel(f, x, y)[1] > 40;
    return n;
  };
  int before = -1;
  ASSERT_TRUE(run.FrameUntil([&](const std::vector<unsigned char>& f) { return (before = glyph_pixels(f)) >= 0; }));
  EXPECT_EQ(before, 0);
  // A 400 x 400 pixel box around the image centre, class 0 (a teal of the first palette).
  ASSERT_EQ(run.Send({"/camera/1", "ffffffi", "440", "160", "840", "560", "0.9", "0", "1"}), 0);
  int after = 0;
  EXPECT_TRUE(run.FrameUntil([&](const std::vector<unsigned char>& f) { return (after = glyph_pixels(f)) > 10; }))
      << after;
}

TEST(OscProgram, APortInUseIsReportedAndStartUpGoesOn) {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  int port = ntohs(a.sin_port);

  // A copy of the program whose globals file asks for that port.
  std::string exe = npTestProgramCopy("osc-port-taken");
  std::filesystem::path dir = std::filesystem::path(exe).parent_path();
  std::filesystem::create_directories(dir / "usr/csv");
  std::ofstream(dir / "usr/csv/tavuglobals.csv")
      << "np_globals_id,map_path,item_id,element,type,permisions,name,desc,value\n"
      << "18,\"np_osc\",1,\"rx_port\",\"i\",0,\"\",\"\",\"" << port << "\"\n";
  NPtestProgram program;
  ASSERT_TRUE(program.Start({}, dir.string(), exe));
  ASSERT_NE(program.WaitFor("Help at:", 0, 60), std::string::npos) << program.Out();
  std::string out = program.Out();
  EXPECT_NE(out.find("err 3233 - unable to bind udp socket 127.0.0.1 port: " + std::to_string(port) +
                     " (Address already in use)"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("init OSC"), std::string::npos);
  EXPECT_EQ(program.Stop(), 0) << program.Out();
  close(fd);
}

}  // namespace

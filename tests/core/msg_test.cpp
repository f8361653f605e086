// Message log: printing, queueing, wrap, long lines, kinds, console mode and the multi-node filter.
#include <gtest/gtest.h>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>
#include "core/npdata.h"

namespace {

// A bare context: the message log needs only the queue, the console and the run state.
struct MsgLog : ::testing::Test {
  NPdata* d = nullptr;
  // calloc leaves the queue empty, the console mode 0 and the multi-node filter off, but runs no
  // constructors, so the mutex is created separately. Without display_ready, posts would be
  // printed and not queued.
  void SetUp() override {
    d = static_cast<NPdata*>(calloc(1, sizeof(NPdata)));
    d->msg.lock = new std::mutex;
    d->start.display_ready = true;
  }
  // The lock goes first, because its pointer is stored inside the block that free releases.
  void TearDown() override {
    delete d->msg.lock;
    free(d);
  }
  // line_index is the newest line, so the walk starts one past it, at the oldest, and the modulo
  // brings the last step back to line_index itself.
  std::vector<std::string> ConsoleLines() {  // the console ring, oldest first, non-empty lines
    std::vector<std::string> out;
    for (int i = 1; i <= kNPconsoleLineMax; i++) {
      const char* l = d->console.lines[(d->console.line_index + i) % kNPconsoleLineMax];
      if (l[0]) out.emplace_back(l);
    }
    return out;
  }
  int transferred = 0;
  // Returns how many lines were waiting; the count is read first because the transfer resets it to
  // 0.
  int Transfer() {
    int n = d->msg.count;
    npMsgTransfer(d);
    return n;
  }
};

// Splits on newlines; a newline at the very end adds no empty last entry, so the size equals the
// number of printed lines.
std::vector<std::string> Lines(const std::string& s) {
  std::vector<std::string> v;
  std::stringstream ss(s);
  for (std::string l; std::getline(ss, l);) v.push_back(l);
  return v;
}

TEST_F(MsgLog, KindThreeLeavesNoTrace) {
  testing::internal::CaptureStdout();
  npPostMsg("hidden", kNPmsgSilent, d);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(d->msg.count, 0);
}

TEST_F(MsgLog, ThreeHundredPostsInOneFrameWrapTheQueue) {
  testing::internal::CaptureStdout();
  for (int i = 1; i <= 300; i++) npPostMsg(std::to_string(i).c_str(), kNPmsgInfo, d);
  auto out = Lines(testing::internal::GetCapturedStdout());
  ASSERT_EQ(out.size(), 300u);
  EXPECT_EQ(out[0], "1");
  EXPECT_EQ(out[248], "249");
  // The 250th post finds the queue full: the warning is printed in place of its text, and the
  // queue starts over with that post, leaving 300 - 249 = 51 lines to transfer.
  EXPECT_EQ(out[249], "WARNING 8888 - kNPmsgQueMax discarding messages");
  EXPECT_EQ(out[250], "251");
  EXPECT_EQ(out[299], "300");
  EXPECT_TRUE(d->msg.overflow);
  EXPECT_EQ(Transfer(), 51);  // lines 250..300
  EXPECT_FALSE(d->msg.overflow);
  auto con = ConsoleLines();
  // The ring keeps the latest 40 of the 51 transferred lines, so 250 to 260 are overwritten and
  // 261 is the oldest left.
  ASSERT_EQ(con.size(), 40u);
  EXPECT_EQ(con.front(), "261");
  EXPECT_EQ(con.back(), "300");
  EXPECT_EQ(d->msg.count, 0);
}

TEST_F(MsgLog, LongLinesAreWarnedAndCut) {
  // The warning begins at 255 characters, although a line of that length is still kept whole; at
  // 300 the queued copy loses its last 45.
  struct Case { size_t len; bool warn; size_t kept; } cases[] = {{254, false, 254}, {255, true, 255}, {300, true, 255}};
  for (const auto& c : cases) {
    std::string text(c.len, 'x');
    // A distinct first letter shows that the excerpt in the warning is taken from the start of the
    // line.
    text[0] = 'A';
    testing::internal::CaptureStdout();
    npPostMsg(text.c_str(), kNPmsgInfo, d);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(text), std::string::npos) << "standard output keeps the line whole";
    EXPECT_EQ(out.find("err 8889 - kNPmsgLengthMax exceeded: Axxxxxxxxxxxxxxxxxxxxxxxxxxxxx\n") != std::string::npos,
              c.warn) << c.len;
    // count is the index of the newest line, not of the next free slot.
    EXPECT_EQ(strlen(d->msg.slots[d->msg.count]), c.kept) << c.len;
  }
}

TEST_F(MsgLog, ConsoleShowsEightyCharacters) {
  std::string text(100, 'y');
  testing::internal::CaptureStdout();
  npPostMsg(text.c_str(), kNPmsgInfo, d);
  testing::internal::GetCapturedStdout();
  Transfer();
  // Building the string stops at the terminator, so equality also proves that the shortened line
  // ends right after 80 characters.
  EXPECT_EQ(std::string(d->console.lines[d->console.line_index]), std::string(80, 'y'));
}

TEST_F(MsgLog, ConsoleModeFiveQueuesOnlyConsoleReplies) {
  // In this mode both kinds still reach standard output; only the console reply enters the queue,
  // so it alone appears after the transfer.
  d->console.mode = 5;
  testing::internal::CaptureStdout();
  npPostMsg("info line", kNPmsgInfo, d);
  npPostMsg("reply line", kNPmsgConsole, d);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "info line\nreply line\n");
  Transfer();
  auto con = ConsoleLines();
  ASSERT_EQ(con.size(), 1u);
  EXPECT_EQ(con[0], "reply line");
}

TEST_F(MsgLog, LinesBeforeTheWindowIsShownOnlyPrint) {
  d->start.display_ready = false;
  testing::internal::CaptureStdout();
  npPostMsg("early", kNPmsgInfo, d);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "early\n");
  EXPECT_EQ(Transfer(), 0);
  EXPECT_TRUE(ConsoleLines().empty());
}

// A command over ten selected nodes of which the fifth is current, posting two lines per node.
TEST_F(MsgLog, MultiNodeFilterKeepsThreeNodesAndTheLineAfterTheCurrent) {
  testing::internal::CaptureStdout();
  for (int node = 1; node <= 10; node++) {
    for (int line = 1; line <= 2; line++)
      npPostMsg(("n" + std::to_string(node) + "l" + std::to_string(line)).c_str(), kNPmsgInfo, d);
    // Counted after a node's lines, so nodes 1 to 3 post at counts 0, 1 and 2 and pass, while node
    // 4 posts at 3 and is held back.
    d->run.msg_filter_count++;
    // Set once node 5 has posted, so the flag acts on the next line, n6l1: the marker is printed
    // and that line let through. It covers one line only, as n6l2 is dropped again.
    if (node == 5) d->run.msg_filter_flag = true;
  }
  d->run.msg_filter_count = 0;
  auto out = Lines(testing::internal::GetCapturedStdout());
  std::vector<std::string> want = {"n1l1", "n1l2", "n2l1", "n2l2", "n3l1", "n3l2", "current node...", "n6l1"};
  EXPECT_EQ(out, want);
  Transfer();
  auto con = ConsoleLines();
  // The "current node..." marker is missing here because it is printed but not queued.
  std::vector<std::string> queued = {"n1l1", "n1l2", "n2l1", "n2l2", "n3l1", "n3l2", "n6l1"};
  EXPECT_EQ(con, queued);
}

TEST_F(MsgLog, ErrorPostersFormatAndReturnTheirCode) {
  NPdata* saved = gData;
  // The error posters take no context argument and report through gData, so it is pointed at this
  // test's context and put back before TearDown frees that context.
  gData = d;
  testing::internal::CaptureStdout();
  EXPECT_EQ(npPostErr(4200, "npCalloc"), 4200);
  EXPECT_EQ(npPostErrValue(4286, "fclose", -1), 4286);
  EXPECT_EQ(npPostErrText(5409, "cannot open", "a.csv"), 5409);
  EXPECT_EQ(npPostErrType(4500, "npNodeRemove", 2), 4500);
  free(npRealloc(nullptr, 0, 77));  // a zero-byte request reports nothing
  std::string out = testing::internal::GetCapturedStdout();
  gData = saved;
  EXPECT_EQ(out,
            "err 4200 - npCalloc\nerr 4286 - fclose: -1\nerr 5409 - cannot open a.csv\n"
            "err 4500 - npNodeRemove kNP_ERR_TYPE: 2\n");
}

}  // namespace

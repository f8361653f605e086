// The issue feed's fetch worker against the fixture issue service on loopback: the frame steps go on
// while a page is still on its way, a run that finishes is built by the frame after it, and a stop
// (quitting) ends a transfer that would otherwise wait out its time-out.
#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <string>
#include "common/nphttpserver.h"
#include "data/data_fixture.h"
#include "gen/npgitviz.h"
#include "gen/nphttp.h"

namespace {

namespace fs = std::filesystem;

class FeedWorker : public DataAppTest {
 protected:
  NPtestHttpServer server;
  std::string site;
  void SetUp() override {
    DataAppTest::SetUp();
    d->start.display_ready = true;
    site = dir + "/site";
    fs::create_directories(site + "/o/stalled");
    fs::create_directories(site + "/o/quick");
    npWriteFile(site + "/o/stalled/page1.stall", "");
    npWriteFile(site + "/o/quick/page1.json",
                "[{\"number\": 7, \"title\": \"Seven\", \"state\": \"open\", \"created_at\": "
                "\"2020-01-01T00:00:00Z\", \"user\": {\"login\": \"ann\"}, \"labels\": []}]");
    Log([&] { npCurlInit(d); });
    ASSERT_NE(d->gen.http.easy, nullptr) << "libcurl.so.4 or libcurl-gnutls.so.4 must be installed";
    ASSERT_TRUE(server.StartIssues(site));
    setenv("TAVU_ISSUE_API", server.Base().c_str(), 1);
    npGitvizInit(d);
    // Only an abort can end a stalled transfer within the test.
    d->gen.http.total_timeout_ms = 300000;
    npTestPosted(d);
  }
  void TearDown() override {
    server.Stop();
    unsetenv("TAVU_ISSUE_API");
    DataAppTest::TearDown();
  }
  std::string Posted() {
    std::string all;
    for (const std::string& line : npTestPosted(d)) all += line + "\n";
    return all;
  }
  void Start(const char* repo) {
    snprintf(d->run.issue_repo, sizeof d->run.issue_repo, "%s", repo);
    npGitvizRequest(d);
    npGitvizUpdate(d);
  }
};

TEST_F(FeedWorker, FramesGoOnDuringAFetchAndAStopEndsIt) {
  std::string out = Log([&] {
    Start("o/stalled");
    EXPECT_TRUE(npGitvizBusy(d));
    EXPECT_EQ(d->gen.gitviz->trigger, 0);
    // Frame after frame returns while the page has not come; nothing is built meanwhile.
    for (int frame = 0; frame < 50; frame++) {
      npGitvizUpdate(d);
      NPsceneGuard hold(d);
      EXPECT_EQ(d->node.root_count, 4);
      npSleep(0.005);
    }
    EXPECT_TRUE(npGitvizBusy(d));
    npGitvizStop(d);
  });
  EXPECT_FALSE(npGitvizBusy(d));
  EXPECT_EQ(d->node.root_count, 4);
  std::string posted = Posted();
  EXPECT_NE(posted.find("err 7618 - CURL: "), std::string::npos) << posted;
  EXPECT_EQ(posted.find("Timeout was reached"), std::string::npos) << posted;
  EXPECT_NE(posted.find("issue feed stopped before its fetch finished"), std::string::npos) << posted;
  EXPECT_EQ(out.find("GitViz Done!"), std::string::npos) << out;
  // The transfer context is usable again: the next run fetches and builds.
  out = Log([&] {
    Start("o/quick");
    while (npGitvizBusy(d)) {
      npGitvizUpdate(d);
      npSleep(0.005);
    }
  });
  EXPECT_NE(out.find("GitViz Done!"), std::string::npos) << out;
  ASSERT_EQ(d->node.root_count, 5);
  EXPECT_EQ(d->node.root[4]->record_id, 7);
}

TEST_F(FeedWorker, ATriggerDuringAFetchRunsAfterIt) {
  Log([&] {
    Start("o/quick");
    npGitvizRequest(d);   // raised again while the first run fetches
    while (npGitvizBusy(d) || d->gen.gitviz->trigger) {
      npGitvizUpdate(d);
      npSleep(0.005);
    }
  });
  EXPECT_EQ(d->node.root_count, 6);
}

TEST_F(FeedWorker, FreeingTheFeedEndsARunningFetch) {
  int threads = d->os.thread_count.load();
  Log([&] { Start("o/stalled"); });
  ASSERT_TRUE(npGitvizBusy(d));
  EXPECT_EQ(d->os.thread_count.load(), threads + 1);
  Log([&] { npGitvizFree(d); });
  EXPECT_EQ(d->gen.gitviz, nullptr);
  EXPECT_EQ(d->os.thread_count.load(), threads);
}

}  // namespace

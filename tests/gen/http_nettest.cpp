// The HTTP binding and the issue feed against real local servers (the stock python file server, a TLS
// server with a self-signed certificate, and the fixture issue service of tests/common) through the
// real libcurl loaded at run time: downloads, the limits every transfer keeps (protocols, certificate
// checks, time-outs, reply size), a missing library, and whole feed runs over fixture pages.
#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include "common/nphttpserver.h"
#include "data/data_fixture.h"
#include "gen/npgen.h"
#include "gen/npgitviz.h"
#include "gen/nphttp.h"

namespace {

namespace fs = std::filesystem;

size_t Collect(char* bytes, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(bytes, size * count);
  return size * count;
}

class Http : public DataAppTest {
 protected:
  NPtestHttpServer server;
  std::string site;   // what the servers serve
  void SetUp() override {
    DataAppTest::SetUp();
    d->start.display_ready = true;
    site = dir + "/site";
    fs::create_directories(site);
    Log([&] { npCurlInit(d); });
    npTestPosted(d);
  }
  void TearDown() override {
    server.Stop();
    unsetenv("TAVU_ISSUE_API");
    unsetenv("TAVU_CURL_LIB");
    DataAppTest::TearDown();
  }
  std::string Posted() {
    std::string all;
    for (const std::string& line : npTestPosted(d)) all += line + "\n";
    return all;
  }
  // Fetches url on the page handle into body; returns the perform result.
  int Get(const std::string& url, std::string* body, int64_t max = kNPhttpPageMax) {
    CURL* h = static_cast<CURL*>(d->gen.http.easy);
    int r = npCurlRequest(h, url.c_str(), Collect, body, max, kNPcurlPageCodes, d);
    return r ? r : npCurlPerform(&d->gen.http, d);
  }
};

TEST_F(Http, TheLibraryIsBoundAndDownloads) {
  ASSERT_NE(d->gen.http.funcs, nullptr) << "libcurl.so.4 or libcurl-gnutls.so.4 must be installed";
  ASSERT_NE(d->gen.http.easy, nullptr);
  EXPECT_EQ(d->gen.http.funcs->size, static_cast<int>(sizeof(NPcurlFuncSet)));
  npWriteFile(site + "/hello.json", "[\"hello\"]");
  ASSERT_TRUE(server.StartFiles(site));
  std::string body;
  EXPECT_EQ(Get(server.Base() + "/hello.json", &body), 0);
  EXPECT_EQ(body, "[\"hello\"]");
  EXPECT_EQ(npCurlStatus(static_cast<CURL*>(d->gen.http.easy), d), 200);
  EXPECT_EQ(std::string(d->gen.http.url), server.Base() + "/hello.json");
  body.clear();
  EXPECT_EQ(Get(server.Base() + "/missing", &body), 0);   // an error status is a reply, not a failure
  EXPECT_EQ(npCurlStatus(static_cast<CURL*>(d->gen.http.easy), d), 404);
  EXPECT_EQ(Posted(), "");
}

TEST_F(Http, TransfersKeepTheirLimits) {
  ASSERT_NE(d->gen.http.easy, nullptr);
  ASSERT_TRUE(server.StartIssues(site));
  fs::create_directories(site + "/slow/repo");
  npWriteFile(site + "/slow/repo/page1.stall", "");
  npWriteFile(site + "/slow/repo/page3.hugelen", "");
  // A certificate nobody vouches for.
  std::string cert = dir + "/self.pem";
  std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -keyout " + cert +
                     " -out " + dir + "/cert.pem >/dev/null 2>&1 && cat " + dir + "/cert.pem >> " + cert;
  ASSERT_EQ(system(make.c_str()), 0) << "openssl is needed";
  NPtestHttpServer tls;
  ASSERT_TRUE(tls.StartTLS(site, cert));
  d->gen.http.connect_timeout_ms = 2000;
  d->gen.http.total_timeout_ms = 1500;
  std::string issues = server.Base() + "/repos/slow/repo/issues?page=";
  struct Case {
    std::string url;
    int64_t max;
    int result;
    const char* posted;
  } cases[] = {
      {"file:///etc/hostname", kNPhttpPageMax, CURLE_UNSUPPORTED_PROTOCOL, "err 7618 - CURL: Unsupported protocol"},
      {"ftp://127.0.0.1:1/x", kNPhttpPageMax, CURLE_UNSUPPORTED_PROTOCOL, "err 7618 - CURL: Unsupported protocol"},
      {tls.Base() + "/", kNPhttpPageMax, CURLE_PEER_FAILED_VERIFICATION, "err 7618 - CURL: "},
      {issues + "1", kNPhttpPageMax, CURLE_OPERATION_TIMEDOUT, "err 7618 - CURL: Timeout was reached"},
      // A reply that announces more than the cap is refused before it arrives (the issue feed's own
      // writer caps what streams in without an announced size).
      {issues + "3", 1 << 20, CURLE_FILESIZE_EXCEEDED, "err 7618 - CURL: Maximum file size exceeded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    std::string body;
    int r = 0;
    Log([&] { r = Get(c.url, &body, c.max); });
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(body, "");
    std::string posted = Posted();
    EXPECT_NE(posted.find(c.posted), std::string::npos) << posted;
  }
}

TEST_F(Http, WithoutTheLibraryTheProgramGoesOnAndSaysSo) {
  npGenFree(d);
  d->gen.http = NPhttpData{};
  setenv("TAVU_CURL_LIB", (dir + "/no-such-libcurl.so.4").c_str(), 1);
  std::string out = Log([&] { npCurlInit(d); });
  EXPECT_NE(out.find("err 9001 - failed to load " + dir + "/no-such-libcurl.so.4\n"), std::string::npos) << out;
  EXPECT_EQ(d->gen.http.funcs, nullptr);
  EXPECT_EQ(d->gen.http.easy, nullptr);
  EXPECT_EQ(npCurlPerform(&d->gen.http, d), -1);
  EXPECT_NE(Posted().find("err 7617 - curl_handle kNP_ERR_TYPE: 0"), std::string::npos);
  npGitvizInit(d);
  npGitvizRequest(d);
  Log([&] { npGitvizUpdate(d); });
  EXPECT_NE(Posted().find("err 7617 - curl_handle"), std::string::npos);
  EXPECT_EQ(d->gen.gitviz->trigger, 0);
  EXPECT_EQ(d->node.root_count, 4);
}

// Whole feed runs against the fixture issue service.
class Feed : public Http {
 protected:
  std::string avatars;
  void SetUp() override {
    Http::SetUp();
    ASSERT_NE(d->gen.http.easy, nullptr);
    ASSERT_TRUE(server.StartIssues(site));
    setenv("TAVU_ISSUE_API", server.Base().c_str(), 1);
    npGitvizInit(d);
    avatars = app + "usr/gitviz/images/";
    fs::create_directories(site + "/avatars");
  }
  // Writes the pages of repository owner/name: {page number, file suffix, content}.
  struct Page {
    int page;
    std::string suffix, text;
  };
  void Repo(const std::string& repo, const std::vector<Page>& pages) {
    fs::create_directories(site + "/" + repo);
    for (const Page& p : pages) npWriteFile(site + "/" + repo + "/page" + std::to_string(p.page) + p.suffix, p.text);
    snprintf(d->run.issue_repo, sizeof d->run.issue_repo, "%s", repo.c_str());
  }
  std::string Issue(int number, const std::string& state, const std::string& login, const std::string& assignee,
                    const std::string& labels = "") {
    auto user = [&](const std::string& l) {
      return l.empty() ? std::string("null")
                       : "{\"login\": \"" + l + "\", \"id\": 1, \"avatar_url\": \"" + server.Base() + "/avatars/" + l +
                             ".png\"}";
    };
    return "{\"number\": " + std::to_string(number) + ", \"title\": \"Issue " + std::to_string(number) +
           "\", \"state\": \"" + state + "\", \"created_at\": \"2020-01-01T00:00:00Z\", \"closed_at\": " +
           (state == "closed" ? "\"2020-02-01T00:00:00Z\"" : "null") + ", \"user\": " + user(login) +
           ", \"assignee\": " + user(assignee) + ", \"labels\": [" + labels + "]}";
  }
  // Runs the feed as the frames do after the trigger (the first starts the fetch, the one after it
  // has finished builds); returns what it printed.
  std::string Run() {
    npGitvizRequest(d);
    return Log([&] {
      npGitvizUpdate(d);
      while (npGitvizBusy(d)) {
        npSleep(0.01);
        npGitvizUpdate(d);
      }
    });
  }
  // The pages requested, in order.
  std::vector<std::string> Requests() {
    std::vector<std::string> out;
    std::stringstream in(npReadFile(site + "/requests.log"));
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    fs::remove(site + "/requests.log");
    return out;
  }
};

TEST_F(Feed, PagesAvatarsAndTreesOfARepository) {
  npWriteFile(site + "/avatars/alice.png", "alice's avatar");
  npWriteFile(site + "/avatars/bob.png", "bob's avatar");
  Repo("o/several", {
      {1, ".json", "[" + Issue(1, "open", "alice", "bob", "{\"name\": \"bug\"}") + ", " + Issue(2, "closed", "bob", "") + "]"},
      {2, ".json", "[" + Issue(3, "open", "carol", "alice") + ", " + Issue(4, "open", "../evil", "") + "]"},
  });
  std::string out = Run();
  EXPECT_NE(out.find("repo: " + server.Base() + "/o/several\n"), std::string::npos) << out;
  // (The avatars here are no images: the texture loader's complaints come between the counts.)
  EXPECT_NE(out.find("getting issues... 0"), std::string::npos) << out;
  EXPECT_NE(out.find(" 4\nGitViz Done!\n"), std::string::npos) << out;
  // Two of the four users' avatars arrived (carol's is missing, the bad login is not fetched).
  EXPECT_NE(out.find("\navatars complete 2\navatars failed 2\n"), std::string::npos) << out;
  std::string posted = Posted();
  EXPECT_NE(posted.find("repo issues: 4\n"), std::string::npos) << posted;
  // Pages until the empty third one, each with the query and the agent of the feed; then avatars.
  std::vector<std::string> requests = Requests();
  ASSERT_GE(requests.size(), 3u);
  for (int page = 1; page <= 3; page++)
    EXPECT_EQ(requests[page - 1], "/repos/o/several/issues?state=all&per_page=200&page=" + std::to_string(page) +
                                      "\tlibcurl-agent/1.0");
  EXPECT_EQ(requests.size(), 3u + 3u);   // alice, bob, carol; the login that is no plain name is not fetched
  // Avatars land beside each other; a missing one leaves no file; a bad login leaves nothing anywhere.
  EXPECT_EQ(npReadFile(avatars + "alice.png"), "alice's avatar");
  EXPECT_EQ(npReadFile(avatars + "bob.png"), "bob's avatar");
  EXPECT_FALSE(fs::exists(avatars + "carol.png"));
  EXPECT_NE(posted.find("err 8501 - curl_easy_perform: 22"), std::string::npos) << posted;
  EXPECT_NE(posted.find("err 8502 - avatar login is not a plain name: ../evil"), std::string::npos) << posted;
  EXPECT_FALSE(fs::exists(app + "usr/gitviz/evil.png"));
  // One tree per issue under the main grid, coloured by state, with its tags.
  ASSERT_EQ(d->node.root_count, 4 + 4);
  NPnode* first = d->node.root[4];
  EXPECT_EQ(first->record_id, 1);
  EXPECT_EQ(first->color.r, 255);
  EXPECT_STREQ(first->child[0]->tag->title, "Opened By : alice");
  EXPECT_STREQ(first->child[1]->tag->title, "Assigned To : bob");
  EXPECT_STREQ(first->child[2]->tag->title, "Issue 1");
  EXPECT_STREQ(first->child[2]->child[0]->tag->title, "bug");
  EXPECT_EQ(d->node.root[5]->color.b, 255);
  EXPECT_EQ(d->node.root[5]->child[1]->np_geometry_id, 2);
  // A second run adds a second set of trees.
  Run();
  EXPECT_EQ(d->node.root_count, 4 + 8);
  EXPECT_EQ(d->node.root[8]->record_id, 1);
}

TEST_F(Feed, ARunKnowsOnlyItsOwnUsers) {
  npWriteFile(site + "/avatars/alice.png", "alice's avatar");
  Repo("o/first", {{1, ".json", "[" + Issue(1, "open", "alice", "bob") + "]"}});
  Run();
  EXPECT_EQ(d->gen.gitviz->user_count, 2);
  Requests();
  // A run without issues asks for no avatars; the next one only for its own author's.
  Repo("o/none", {});
  Run();
  EXPECT_EQ(Requests().size(), 1u);
  EXPECT_EQ(d->gen.gitviz->user_count, 0);
  Repo("o/later", {{1, ".json", "[" + Issue(2, "open", "carol", "") + "]"}});
  Run();
  std::vector<std::string> requests = Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[2], "/avatars/carol.png\tlibcurl-agent/1.0");
  EXPECT_EQ(d->gen.gitviz->user_count, 1);
  // With the records of earlier runs gone, a run of many new authors gives each of them a record.
  std::string many = "[";
  for (int i = 0; i < kNPgithubMaxUsers; i++) many += (i ? ", " : "") + Issue(10 + i, "open", "u" + std::to_string(i), "");
  Repo("o/many", {{1, ".json", many + "]"}});
  Run();
  Repo("o/newcomer", {{1, ".json", "[" + Issue(5000, "open", "newcomer", "") + "]"}});
  std::string out = Run();
  EXPECT_EQ(out.find("user is null"), std::string::npos) << out;
  EXPECT_STREQ(d->node.root[d->node.root_count - 1]->child[0]->tag->title, "Opened By : newcomer");
}

TEST_F(Feed, OnlyAWholeReplyReplacesAnAvatar) {
  fs::create_directories(avatars);
  struct Case {
    const char* login;
    const char* served;   // the avatar file, or its status
    const char* status;
    const char* cached;   // what an earlier run left, or null
    const char* after;    // the file afterwards, or null for none
  } cases[] = {
      {"fresh", "new image", nullptr, nullptr, "new image"},
      {"updated", "new image", nullptr, "old image", "new image"},
      {"moved", nullptr, "302", nullptr, nullptr},
      {"movedcached", nullptr, "301", "old image", "old image"},
      {"gone", nullptr, "404", "old image", "old image"},
      {"broken", nullptr, "500", nullptr, nullptr},
      {"nocontent", nullptr, "204", nullptr, nullptr},
  };
  std::string issues = "[";
  int number = 1;
  for (const Case& c : cases) {
    std::string name = std::string(c.login) + ".png";
    if (c.served) npWriteFile(site + "/avatars/" + name, c.served);
    if (c.status) npWriteFile(site + "/avatars/" + name + ".status", c.status);
    if (c.cached) npWriteFile(avatars + name, c.cached);
    if (number > 1) issues += ", ";
    issues += Issue(number, "open", c.login, "");
    number++;
  }
  Repo("o/avatars", {{1, ".json", issues + "]"}});
  std::string out = Run();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.login);
    std::string path = avatars + c.login + ".png";
    if (c.after) {
      EXPECT_TRUE(fs::exists(path));
      EXPECT_EQ(npReadFile(path), c.after);
    } else {
      EXPECT_FALSE(fs::exists(path));
    }
    EXPECT_FALSE(fs::exists(path + ".tmp"));
  }
  EXPECT_NE(out.find("\navatars complete 2\navatars failed 5\n"), std::string::npos) << out;
  std::string posted = Posted();
  EXPECT_NE(posted.find("err 6302 - avatar reply with HTTP status 302: moved"), std::string::npos) << posted;
  EXPECT_NE(posted.find("err 6302 - avatar reply with HTTP status 301: movedcached"), std::string::npos) << posted;
  EXPECT_NE(posted.find("err 6304 - avatar reply is empty: nocontent"), std::string::npos) << posted;
}

TEST_F(Feed, RepliesThatEndThePagingEarly) {
  struct Case {
    const char* name;
    std::vector<Page> pages;
    int issues;                   // trees built
    std::vector<int> requested;   // pages asked for
    std::vector<std::string> posted;
    const char* printed;
  } cases[] = {
      {"empty", {{1, ".json", "[\n\n]\n"}}, 0, {1}, {"repo issues: 0"}, "getting issues... 0\nGitViz Done!\n"},
      {"bare", {{1, ".json", "[]"}}, 0, {1}, {"repo issues: 0"}, "GitViz Done!\n"},
      {"limited",
       {{1, ".json", "[" + Issue(1, "open", "", "") + "]"},
        {2, ".json", "{\"message\": \"API rate limit exceeded for 127.0.0.1.\", \"documentation_url\": \"d\"}"},
        {2, ".status", "403"}},
       1, {1, 2}, {"GitHub API rate limit exceeded!!!", "repo issues: 1"}, "GitViz Done!\n"},
      {"broken",
       {{1, ".json", "[" + Issue(1, "open", "", "") + "]"}, {2, ".json", "[{\"number\": 2, \"title\": "}},
       1, {1, 2, 3}, {"err 8323 - issue page is not JSON", "repo issues: 1"}, "GitViz Done!\n"},
      {"missing",
       {{1, ".json", "{\"message\": \"Not Found\"}"}, {1, ".status", "404"}},
       0, {1}, {"err 8321 - issue service replied: Not Found", "repo issues: 0"}, "GitViz Done!\n"},
      {"stalled",
       {{1, ".json", "[" + Issue(1, "open", "", "") + "]"}, {2, ".stall", ""}},
       0, {1, 2}, {"err 7618 - CURL: Timeout was reached"}, ""},
      {"huge", {{1, ".huge", ""}}, 0, {1}, {"err 7620 - issue page larger than 1048576 bytes: page 1"}, ""},
      // A reply that is neither a page nor an error that says why fails the run.
      {"moved", {{1, ".status", "301"}}, 0, {1}, {"err 6301 - issue service replied with HTTP status 301: page 1"}, ""},
      {"redirected",
       {{1, ".json", "[" + Issue(1, "open", "", "") + "]"}, {2, ".json", ""}, {2, ".status", "302"}},
       0, {1, 2}, {"err 6301 - issue service replied with HTTP status 302: page 2"}, ""},
      {"silent", {{1, ".json", ""}, {1, ".status", "500"}}, 0, {1}, {"err 6301 - issue service replied with HTTP status 500"}, ""},
  };
  d->gen.http.total_timeout_ms = 1500;
  d->gen.http.page_max = 1 << 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Repo(std::string("r/") + c.name, c.pages);
    int roots = d->node.root_count;
    std::string out = Run();
    EXPECT_EQ(d->node.root_count - roots, c.issues);
    std::vector<std::string> requests = Requests();
    std::vector<int> pages;
    for (const std::string& r : requests) {
      size_t at = r.find("&page=");
      if (at != std::string::npos) pages.push_back(atoi(r.c_str() + at + 6));
    }
    EXPECT_EQ(pages, c.requested);
    std::string posted = Posted();
    for (const std::string& p : c.posted) EXPECT_NE(posted.find(p), std::string::npos) << posted;
    // The rate limit is reported once.
    size_t limit = posted.find("rate limit exceeded!!!");
    if (limit != std::string::npos) {
      EXPECT_EQ(posted.find("rate limit", limit + 1), std::string::npos) << posted;
    }
    if (c.printed[0]) {
      EXPECT_NE(out.find(c.printed), std::string::npos) << out;
    } else {
      EXPECT_EQ(out.find("GitViz Done!"), std::string::npos) << out;
    }
    EXPECT_EQ(d->gen.gitviz->trigger, 0);
  }
}

}  // namespace

// The issue feed without a network: the JSON reader on pages written here in the service's shape
// (labels, assignees, open and closed issues, users met twice, limits, pages that are no list), the
// dates, the settings it checks (repository, service address, avatar logins), the glyph trees with
// their tags, table ids and colours, and a run without an HTTP binding.
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include <vector>
#include "data/data_fixture.h"
#include "gen/npgitviz.h"
#include "interact/npcmd.h"
#include "interact/npglobalcmd.h"
#include "node/nppalette.h"

namespace {

// One issue object as the service writes it (fields the feed does not read included).
struct FixtureIssue {
  // An empty text stands for a missing value: the helpers below write it as JSON null, for a user
  // as well as for a date. The tests fill the fields by position, so their order matters.
  int64_t number;
  std::string title, state, created, closed, author, assignee;
  std::vector<std::string> labels;
};

// Nothing is escaped here, so fixture texts must not contain quotes or backslashes.
std::string Quote(const std::string& s) { return s.empty() ? "null" : "\"" + s + "\""; }

std::string UserJson(const std::string& login) {
  if (login.empty()) return "null";
  // The id is larger than 32 bits can hold (4294967295 at most), so a reader that narrowed it
  // would fail the check on the user's id.
  return "{\"login\": \"" + login + "\", \"id\": 5000000001, \"avatar_url\": \"https://avatars.example/" + login +
         "\", \"gravatar_id\": \"\", \"url\": \"u\", \"html_url\": \"h\", \"type\": \"User\", \"site_admin\": true}";
}

std::string IssueJson(const FixtureIssue& i) {
  std::string labels;
  // The separator goes in front of a label unless the list is still empty, so there is no trailing
  // comma, which JSON does not allow.
  for (const std::string& l : i.labels)
    labels += std::string(labels.empty() ? "" : ", ") + "{\"id\": 1, \"url\": \"lu\", \"name\": \"" + l +
              "\", \"color\": \"fc2929\", \"default\": true}";
  // The issue id is 3000000000 plus the number, beyond a signed 32-bit integer: issue 7 gets
  // 3000000007. It also keeps id and number apart, so a mix-up of the two fields shows.
  return "{\"url\": \"https://api.example/repos/o/n/issues/" + std::to_string(i.number) +
         "\", \"repository_url\": \"r\", \"labels_url\": \"l\", \"comments_url\": \"c\", \"events_url\": \"e\", "
         "\"html_url\": \"https://example/o/n/issues/" + std::to_string(i.number) +
         "\", \"id\": " + std::to_string(3000000000 + i.number) + ", \"node_id\": \"x\", \"number\": " +
         std::to_string(i.number) + ", \"title\": " + Quote(i.title) + ", \"user\": " + UserJson(i.author) +
         ", \"labels\": [" + labels + "], \"state\": " + Quote(i.state) + ", \"locked\": true, \"assignee\": " +
         UserJson(i.assignee) + ", \"assignees\": [], \"milestone\": null, \"comments\": 0, \"created_at\": " +
         Quote(i.created) + ", \"updated_at\": \"2021-01-01T00:00:00Z\", \"closed_at\": " + Quote(i.closed) +
         ", \"author_association\": \"NONE\", \"body\": \"text\"}";
}

std::string PageJson(const std::vector<FixtureIssue>& issues) {
  std::string out = "[";
  // An empty list still gives a valid page, an array with nothing but line breaks in it.
  for (size_t k = 0; k < issues.size(); k++) out += (k ? ",\n" : "\n") + IssueJson(issues[k]);
  return out + "\n]\n";
}

// A date text for t seconds since 1970 (UTC).
std::string Date(int64_t t) {
  time_t tt = static_cast<time_t>(t);
  // gmtime_r keeps the text independent of the machine's time zone. Date(1580472000) gives
  // 2020-01-31T12:00:00Z, the same form the reader has to accept.
  struct tm u {};
  gmtime_r(&tt, &u);
  char buf[32];
  strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &u);
  return buf;
}

// Every test gets a freshly initialised feed. s is a plain pointer to the state reached through d,
// so the fixture does not free it.
class Gitviz : public DataAppTest {
 protected:
  NPgitviz* s = nullptr;
  static constexpr int64_t kNow = 1700000000;
  void SetUp() override {
    DataAppTest::SetUp();
    d->start.display_ready = true;
    // Has to run before s is read, since the tests need the state it leaves in d->gen.gitviz.
    npGitvizInit(d);
    s = d->gen.gitviz;
    ASSERT_NE(s, nullptr);
    // A fixed clock makes the age of an open issue, and with it the glyph scale checked below, the
    // same on every run.
    s->now = kNow;
  }
  // Returns what the reader returns: the number of issues added, or -1 for a page that is no list.
  // Records pile up in s, so a second Read in one test continues after the first.
  int Read(const std::string& text, bool rate_limited = false, std::string* printed = nullptr) {
    int added = 0;
    std::string out = Log([&] { added = npGitvizReadPage(text.data(), text.size(), rate_limited, d); });
    if (printed) *printed = out;
    return added;
  }
  // The tests count on a call emptying the queue, so a second call shows just the lines posted
  // since the first.
  std::string Posted() {
    std::string all;
    for (const std::string& line : npTestPosted(d)) all += line + "\n";
    return all;
  }
  // Builds the trees of every issue read, as a run does.
  void Build() {
    // The table is made before the first issue because the builder files its tags there; the tree
    // test reads them back by index.
    s->tags = npTagTableNew(d);
    Log([&] {
      for (int i = 0; i < s->issue_count; i++) {
        // The guard lives for one pass of the loop, so the scene is released between two issues.
        NPsceneGuard hold(d);
        npGitvizIssueToNodes(s, i, d);
      }
    });
  }
};

TEST_F(Gitviz, PagesFillIssueAndUserRecordsInPageOrder) {
  std::vector<FixtureIssue> one = {
      {7, "First", "open", "2020-01-31T12:00:00Z", "", "alice", "bob", {"bug", "a", "b", "c", "fifth"}},
      {6, "Second", "closed", "2020-01-01T00:00:00Z", "2020-02-01T00:00:00Z", "alice", "", {}},
  };
  EXPECT_EQ(Read(PageJson(one)), 2);
  // Elements that are no object are passed over; an object with too many pairs is refused.
  std::string many = "{\"number\": 1";
  // With the number pair already in place, this loop brings the object to kNPgitPairsMax + 1
  // pairs, one over the limit.
  for (int k = 0; k < kNPgitPairsMax; k++) many += ", \"f" + std::to_string(k) + "\": 0";
  std::string printed;
  // Of the five elements only issue 5 counts: the number, the text and the null are no objects,
  // and the fourth is the oversized one. Hence the result 1, with the refusal in the printed text.
  EXPECT_EQ(Read("[1, \"x\", null, " + many + "}, " + IssueJson({5, "Third", "open", "", "", "carol", "alice", {}}) + "]",
                 false, &printed),
            1);
  EXPECT_NE(printed.find("err 8322 - numNameValuePairs exceeds max\n"), std::string::npos);
  // Two issues from the first page and one from the second: a later page is appended and the
  // earlier records stay as they were.
  ASSERT_EQ(s->issue_count, 3);
  const NPgitIssue& a = s->issues[0];
  EXPECT_EQ(a.number, 7);
  EXPECT_EQ(a.id, 3000000007);
  EXPECT_STREQ(a.title, "First");
  EXPECT_STREQ(a.state, "open");
  EXPECT_EQ(a.locked, 1);
  EXPECT_STREQ(a.html_url, "https://example/o/n/issues/7");
  EXPECT_STREQ(a.body, "text");
  // A JSON null arrives as a null pointer, not as an empty text, so code that uses closed_at has
  // to test for it.
  EXPECT_EQ(a.closed_at, nullptr);
  EXPECT_TRUE(a.created.valid);
  EXPECT_EQ(a.created.year, 2020);
  EXPECT_EQ(a.created.hour, 12);
  // Issue 7 was sent with five labels. The count ends at kNPgitLabelsMax, and those kept are the
  // first ones in page order.
  ASSERT_EQ(a.label_count, kNPgitLabelsMax);
  EXPECT_STREQ(a.labels[0].name, "bug");
  EXPECT_STREQ(a.labels[0].color, "fc2929");
  EXPECT_STREQ(a.labels[3].name, "c");
  // One user record per login: alice (author twice, assignee once), bob (assignee only), carol.
  EXPECT_EQ(s->user_count, 3);
  ASSERT_NE(a.user, nullptr);
  EXPECT_STREQ(a.user->login, "alice");
  // Pointers are compared, not logins: the issues must share one record, whether the user appears
  // as author or assignee and on whichever page.
  EXPECT_EQ(a.user, s->issues[1].user);
  EXPECT_EQ(a.user, s->issues[2].assignee);
  ASSERT_NE(a.assignee, nullptr);
  EXPECT_STREQ(a.assignee->login, "bob");
  EXPECT_EQ(s->issues[1].assignee, nullptr);
  EXPECT_EQ(a.user->id, 5000000001);
  EXPECT_EQ(a.user->site_admin, 1);
  EXPECT_STREQ(a.user->avatar_url, "https://avatars.example/alice");
  EXPECT_STREQ(s->issues[1].closed_at, "2020-02-01T00:00:00Z");
}

TEST_F(Gitviz, PagesThatAreNoListAreReported) {
  struct Case {
    const char* text;
    bool rate_limited;
    const char* posted;   // "" = nothing posted
  } cases[] = {
      {"[{\"number\": 1,", false, "err 8323 - issue page is not JSON"},
      {"", false, "err 8323 - issue page is not JSON"},
      {"{\"message\": \"Not Found\", \"documentation_url\": \"d\"}", false, "err 8321 - issue service replied: Not Found"},
      {"{\"other\": 1}", false, "err 8321 - issue service replied: no list of issues"},
      {"{\"message\": \"API rate limit exceeded for 127.0.0.1.\"}", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Drops lines left by the previous case, which the test for an empty queue would otherwise
    // find.
    npTestPosted(d);
    // -1 tells a refused page apart from a valid one that adds nothing, which would give 0.
    EXPECT_EQ(Read(c.text, c.rate_limited), -1);
    std::string posted = Posted();
    // With rate_limited set, the service's message object still gives -1 but posts nothing;
    // without the flag its message text is passed on.
    if (c.posted[0]) EXPECT_NE(posted.find(c.posted), std::string::npos) << posted;
    else EXPECT_EQ(posted, "");
  }
  EXPECT_EQ(s->issue_count, 0);
}

TEST_F(Gitviz, UsersAndIssuesStopAtTheirLimits) {
  std::string page = "[";
  // The <= makes one issue more than fits, each with a login of its own, so a single page runs
  // into both limits.
  for (int k = 0; k <= kNPgitIssuesMax; k++)
    page += std::string(k ? "," : "") + "{\"number\": " + std::to_string(k + 1) + ", \"user\": {\"login\": \"u" +
            std::to_string(k) + "\"}}";
  page += "]";
  std::string printed;
  // The issue over the limit is left out and reported, while those read before it are kept and
  // counted.
  EXPECT_EQ(Read(page, false, &printed), kNPgitIssuesMax);
  EXPECT_EQ(s->issue_count, kNPgitIssuesMax);
  EXPECT_EQ(s->user_count, kNPgithubMaxUsers);
  size_t at = printed.find("kNPgithubMaxUsers Exceeded\n");
  EXPECT_NE(at, std::string::npos);
  // The message may appear once, however many further logins find the user table full.
  EXPECT_EQ(printed.find("kNPgithubMaxUsers Exceeded\n", at + 1), std::string::npos);
  EXPECT_NE(s->issues[kNPgithubMaxUsers - 1].user, nullptr);
  // User records 0 to kNPgithubMaxUsers - 1 fill the table. The next issue is still stored but has
  // a null user, so readers of an issue must allow for that.
  EXPECT_EQ(s->issues[kNPgithubMaxUsers].user, nullptr);
  EXPECT_NE(Posted().find("err 8944 - kNPgitIssuesMax"), std::string::npos);
}

// The first case is 18292 days and 12 hours after 1970: 18292 * 86400 + 43200 = 1580472000. The
// second is a valid date whose time is 0, so validity has to come from the result or the flag, not
// from a time other than 0.
TEST_F(Gitviz, DatesAreReadAsUTC) {
  struct Case {
    const char* text;
    bool valid;
    int64_t time;
  } cases[] = {
      {"2020-01-31T12:00:00Z", true, 1580472000},
      {"1970-01-01T00:00:00Z", true, 0},
      {"(null)", false, 0},
      {"2020-01-31T12:00:00", false, 0},
      {"2020-13-01T00:00:00Z", false, 0},
      {"2020-01-31T12:00:00Z trailing", false, 0},
      {"", false, 0},
  };
  setenv("TZ", "Pacific/Kiritimati", 1);   // 14 hours from UTC: a local reading would be far off
  // Changing the variable alone does not make the C library take up the new zone; tzset does.
  tzset();
  for (const Case& c : cases) {
    NPgitDate out;
    EXPECT_EQ(npGitvizDate(c.text, &out), c.valid) << c.text;
    if (c.valid) {
    EXPECT_EQ(out.time, c.time) << c.text;
    }
  }
  // The zone applies to the whole process, so it is cleared and read again before other tests run.
  unsetenv("TZ");
  tzset();
  NPgitDate none;
  EXPECT_FALSE(npGitvizDate(nullptr, &none));
}

TEST_F(Gitviz, SettingsFromOutsideAreChecked) {
  struct Repo {
    const char* repo;
    bool valid;
  } repos[] = {
      {"tavu-project/tavu", true}, {"a.b_c-d/E.9", true}, {"owner", false},     {"/name", false},
      {"owner/", false},           {"a/b/c", false},      {"../x", false},      {"x/..", false},
      {"./x", false},              {"o w/n", false},      {"o/n?x=1", false},   {"o/n#f", false},
      {"o/%2e%2e", false},         {"o/\xc3\xbc", false}, {"", false},
  };
  // A valid setting has exactly two non-empty parts around one slash. Dots are fine inside a part,
  // as in a.b_c-d/E.9, but a part that is just . or .. is refused, as are spaces, ?, #, % and
  // non-ASCII bytes.
  for (const Repo& r : repos) EXPECT_EQ(npGitvizRepoValid(r.repo), r.valid) << r.repo;
  EXPECT_FALSE(npGitvizRepoValid(nullptr));
  // 150 + 1 + 60 = 211 characters, each of them allowed, so length alone must cause the refusal.
  EXPECT_FALSE(npGitvizRepoValid((std::string(150, 'o') + "/" + std::string(60, 'n')).c_str()));

  struct Base {
    const char* env;   // null: unset
    const char* base;  // null: refused
  } bases[] = {
      {nullptr, "https://api.github.com"},
      {"", "https://api.github.com"},
      {"http://127.0.0.1:8123", "http://127.0.0.1:8123"},
      {"http://127.0.0.1:8123/", "http://127.0.0.1:8123"},
      {"https://git.example.org/api/v3", "https://git.example.org/api/v3"},
      {"ftp://127.0.0.1", nullptr},
      {"file:///etc", nullptr},
      {"127.0.0.1:80", nullptr},
      {"http://user@127.0.0.1", nullptr},
      {"http://127.0.0.1/?q=1", nullptr},
      {"http://", nullptr},
  };
  for (const Base& b : bases) {
    // The last argument of 1 lets each case replace the value left by the one before. The empty
    // text and the unset variable are separate cases, and both lead to the default address.
    if (b.env) setenv("TAVU_ISSUE_API", b.env, 1);
    else unsetenv("TAVU_ISSUE_API");
    char out[512];
    bool ok = false;
    Log([&] { ok = npGitvizApiBase(out, sizeof out, d); });
    // The output buffer is compared only for accepted addresses. There a closing slash has been
    // dropped, so a path beginning with a slash can be added directly.
    EXPECT_EQ(ok, b.base != nullptr) << (b.env ? b.env : "(unset)");
    if (b.base) {
    EXPECT_STREQ(out, b.base);
    }
  }
  unsetenv("TAVU_ISSUE_API");

  struct Login {
    const char* login;
    bool plain;
  } logins[] = {
      {"alice", true},    {"dependabot[bot]", true}, {"a.b-c_d", true}, {"../etc", false}, {"a/b", false},
      {"a\\b", false},    {".hidden", false},        {"a..b", false},   {"", false},       {"tab\there", false},
  };
  // The login becomes a file name. Slashes, backslashes, control characters, a leading dot and a
  // double dot are therefore refused, while the brackets of bot accounts pass.
  for (const Login& l : logins) {
    char path[kNPmaxPath + 1];
    bool ok = false;
    Log([&] { ok = npGitvizAvatarPath(l.login, path, sizeof path, d); });
    EXPECT_EQ(ok, l.plain) << l.login;
    if (l.plain) {
    // In this fixture app already ends with a slash, so usr follows directly.
    EXPECT_EQ(std::string(path), app + "usr/gitviz/images/" + l.login + ".png");
    }
  }
  char path[kNPmaxPath + 1];
  Log([&] {
    EXPECT_FALSE(npGitvizAvatarPath(std::string(101, 'a').c_str(), path, sizeof path, d));
    EXPECT_FALSE(npGitvizAvatarPath(nullptr, path, sizeof path, d));
  });
}

TEST_F(Gitviz, EachIssueBecomesATreeWithItsTagsAndColours) {
  // The ages are chosen for the scale: the first issue has been open for 10000000 seconds at kNow,
  // the second was open for 8000000 - 3000000 = 5000000. Half the time goes with half the scale,
  // 1.0 against 0.5, in the checks below.
  Read(PageJson({
      {11, "Open one", "open", Date(kNow - 10000000), "", "alice", "bob", {"wontfix", "whatever", "bug", "enhancement"}},
      {12, "Closed one", "closed", Date(kNow - 8000000), Date(kNow - 3000000), "carol", "", {"B priority"}},
      {13, "Odd state", "draft", "(null)", "", "", "", {}},
  }));
  Build();
  // Three issues on the main grid, each with author, assignee and title glyphs.
  ASSERT_EQ(d->node.root_count, 4 + 3);
  NPnode* open = s->issues[0].node;
  NPnode* closed = s->issues[1].node;
  NPnode* odd = s->issues[2].node;
  ASSERT_TRUE(open && closed && odd);
  // Indexes 0 to 3 are the roots present before the build, so the first issue read is root 4.
  EXPECT_EQ(open, d->node.root[4]);
  EXPECT_EQ(open->np_geometry_id, 1);
  EXPECT_EQ(open->np_color_id, 1);
  EXPECT_EQ(open->color.r, 255);
  EXPECT_EQ(open->color.b, 0);
  EXPECT_NEAR(open->scale.z, 1.0f, 1e-6);
  EXPECT_EQ(open->record_id, 11);
  EXPECT_EQ(open->np_table_id, kNPgitTableTitle);
  EXPECT_EQ(std::string(open->tag->title), "Creation Date : " + Date(kNow - 10000000));
  EXPECT_EQ(closed->np_color_id, 3);
  EXPECT_EQ(closed->color.b, 255);
  EXPECT_EQ(closed->color.r, 0);
  EXPECT_NEAR(closed->scale.z, 0.5f, 1e-6);
  EXPECT_EQ(std::string(closed->tag->title),
            "Creation Date : " + Date(kNow - 8000000) + " || Closed Date : " + Date(kNow - 3000000));
  // Any other state: no date tag, default colour and scale.
  EXPECT_EQ(std::string(odd->tag->title), "");
  EXPECT_FLOAT_EQ(odd->scale.z, 1.0f);
  EXPECT_EQ(odd->color.r, 50);

  // The checks below and the label table reach the glyphs by index, so the order author, assignee,
  // title is part of what is tested.
  ASSERT_EQ(open->child_count, 3);
  NPnode* author = open->child[0];
  NPnode* assignee = open->child[1];
  NPnode* title = open->child[2];
  EXPECT_EQ(author->np_geometry_id, 1);
  EXPECT_EQ(author->color.r, 255);
  EXPECT_EQ(author->color.a, 220);
  EXPECT_FLOAT_EQ(author->scale.z, 0.5f);
  EXPECT_EQ(author->record_id, 11);
  EXPECT_EQ(author->np_table_id, kNPgitTableAuthor);
  EXPECT_STREQ(author->tag->title, "Opened By : alice");
  EXPECT_EQ(assignee->np_geometry_id, 3);
  EXPECT_EQ(assignee->np_color_id, 19);
  EXPECT_EQ(assignee->color.a, 220);
  EXPECT_EQ(assignee->np_table_id, kNPgitTableAssignee);
  EXPECT_STREQ(assignee->tag->title, "Assigned To : bob");
  EXPECT_EQ(title->np_geometry_id, 7);
  EXPECT_EQ(title->np_table_id, kNPgitTableTitle);
  EXPECT_STREQ(title->tag->title, "Open one");
  // The assignee sits 100 and the title 20 units further in -x than a plain glyph in its place.
  NPnode* plain = npNodeNew(kNPnodeGlyph, open, d);
  // Each later sibling starts 15 units further in -x. With the author at 0, the assignee is at -15
  // - 100 = -115, the title at -30 - 20 = -50 and the plain fourth glyph at -45. The three
  // differences are thus 115, -65 and 5.
  EXPECT_FLOAT_EQ(author->translate.x - assignee->translate.x, 100.0f + 15.0f);
  EXPECT_FLOAT_EQ(assignee->translate.x - title->translate.x, -100.0f + 20.0f + 15.0f);
  EXPECT_FLOAT_EQ(plain->translate.x - title->translate.x, 20.0f - 15.0f);
  // Without an assignee: geometry 2 and no "Assigned To" tag.
  NPnode* none = closed->child[1];
  // The assignee glyph is made even when nobody is assigned, which keeps the title at child index
  // 2.
  EXPECT_EQ(none->np_geometry_id, 2);
  EXPECT_EQ(none->record_id, 0);
  EXPECT_EQ(std::string(none->tag->title).find("Assigned To"), std::string::npos);

  // Label glyphs under the title glyph, by label name.
  struct Label {
    NPnode* parent;
    int k;
    const char* name;
    int color_id, table_id, alpha;
  } labels[] = {
      {title, 0, "wontfix", 18, kNPgitTableWontfix, 100},
      {title, 1, "whatever", -1, 0, 200},   // -1: the glyph keeps its colour index
      {title, 2, "bug", -1, kNPgitTableAssignee, 200},
      {title, 3, "enhancement", 1, kNPgitTableEnhancement, 200},
      {closed->child[2], 0, "B priority", 17, kNPgitTable2ndPriority, 200},
  };
  for (const Label& l : labels) {
    SCOPED_TRACE(l.name);
    // Stops the test before the child array is read at an index that was not filled.
    ASSERT_GT(l.parent->child_count, l.k);
    NPnode* g = l.parent->child[l.k];
    // A label glyph carries the issue number of the title glyph it hangs under, so it can be
    // traced back to its issue.
    EXPECT_EQ(g->record_id, l.parent->record_id);
    EXPECT_EQ(g->np_table_id, l.table_id);
    EXPECT_EQ(g->color.a, l.alpha);
    EXPECT_STREQ(g->tag->title, l.name);
    if (l.color_id >= 0) {
    EXPECT_EQ(g->np_color_id, l.color_id);
    }
    uint8_t rgb[3];
    // The expected colour is looked up from the glyph's own palette and index, so rows with -1
    // have their colour checked too.
    npPaletteColor(rgb, g->np_palette_id, g->np_color_id);
    EXPECT_EQ(g->color.r, rgb[0]);
    EXPECT_EQ(g->color.g, rgb[1]);
  }
  // The run's tag table: six tags per issue and the "Assigned To" tag of the one assigned issue.
  ASSERT_NE(s->tags, nullptr);
  // 3 * 6 + 1 = 19 tags. The first issue has seven of them, at 0 to 6, with its Assigned To tag
  // after the other six.
  EXPECT_EQ(s->tags->count, 3 * 6 + 1);
  EXPECT_STREQ(s->tags->tags[1]->title, "enhancement");
  EXPECT_EQ(s->tags->tags[1]->table_id, kNPgitTableEnhancement);
  EXPECT_EQ(s->tags->tags[6]->record_id, 11);
  EXPECT_STREQ(s->tags->tags[6]->title, "Assigned To : bob");
}

TEST_F(Gitviz, AnIssueWithoutAuthorIsBuiltAndReported) {
  Read(PageJson({{21, "Nobody", "open", Date(kNow), "", "", "", {}}}));
  std::string out = Log([&] {
    NPsceneGuard hold(d);
    npGitvizIssueToNodes(s, 0, d);
  });
  // The missing author is reported by issue index and title, yet the tree is built and the author
  // tag keeps its prefix with no name after it.
  EXPECT_NE(out.find("user is null : 0\ntitle is Nobody\n"), std::string::npos) << out;
  ASSERT_NE(s->issues[0].node, nullptr);
  EXPECT_STREQ(s->issues[0].node->child[0]->tag->title, "Opened By : ");
  // Valid indexes end at kNPgitIssuesMax - 1, so this is the first one out of range and must be
  // reported instead of read.
  Log([&] { npGitvizIssueToNodes(s, kNPgitIssuesMax, d); });
  EXPECT_NE(Posted().find("err 5914 - kNPgitIssuesMax"), std::string::npos);
}

TEST_F(Gitviz, ARunWithoutTheHTTPBindingEndsCleanly) {
  Log([&] { npGlobalCommand(kNPcmdGitViz, d); });
  // The command just sets the trigger; the work is done by the next npGitvizUpdate.
  EXPECT_EQ(s->trigger, 1);
  EXPECT_NE(Posted().find("Fetching GitViz Issues"), std::string::npos);
  int roots = d->node.root_count;
  std::string out = Log([&] { npGitvizUpdate(d); });
  EXPECT_NE(Posted().find("err 7617 - curl_handle kNP_ERR_TYPE: 0"), std::string::npos);
  EXPECT_EQ(out.find("GitViz Done!"), std::string::npos);
  // The failed run clears its trigger, so the update does not try again on each call, and it
  // leaves neither a tag table nor new root nodes behind.
  EXPECT_EQ(s->trigger, 0);
  EXPECT_EQ(s->tags, nullptr);
  EXPECT_EQ(d->node.root_count, roots);
  // Nothing runs without the trigger; a bad repository setting ends the run before any request.
  EXPECT_EQ(Log([&] { npGitvizUpdate(d); }), "");
  snprintf(d->run.issue_repo, sizeof d->run.issue_repo, "%s", "../../etc");
  npGitvizRequest(d);
  Log([&] { npGitvizUpdate(d); });
  std::string posted = Posted();
  EXPECT_NE(posted.find("err 8950 - the repo setting must be owner/name: ../../etc"), std::string::npos) << posted;
  // The earlier Posted call took the first run's curl_handle line, so its absence here shows that
  // the setting was refused before the HTTP binding was asked for.
  EXPECT_EQ(posted.find("curl_handle"), std::string::npos) << posted;
}

}  // namespace

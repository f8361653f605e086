// Platform services: paths, file open limits, listings, sleep rounding, timer, time-stamped names,
// counted threads, libraries, dialogs without zenity and the address check of the link opener.
#include <gtest/gtest.h>
#include <unistd.h>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include "common/nptest.h"
#include "core/npdata.h"
#include "platform/npos.h"

namespace fs = std::filesystem;

// Pins the table that callers reach the platform through: chosen slots must hold the expected
// functions, and the size must be exactly 17 pointers, so adding or dropping a slot fails here.
TEST(Platform, FunctionSetHasItsSeventeenSlotsInOrder) {
  NPosFuncSet* set = npOsFuncSetNew();
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->getAppPath, &npGetAppPath);
  EXPECT_EQ(set->sleep, &npSleep);
  EXPECT_EQ(set->empty, nullptr);
  EXPECT_EQ(set->isTrue(), 1);
  EXPECT_EQ(set->getProcAddress, &npGetProcAddress);
  EXPECT_EQ(sizeof(NPosFuncSet), 17 * sizeof(void*));
  free(set);
}

// npAppPathFromExe cuts the buffer in place just after the last separator and returns the new
// length, separator included: "/apps/x/prog" becomes "/apps/x/", length 8. A dot in a folder name
// does not end the path, and a name without a separator, such as "p", stays whole.
TEST(Platform, AppPathKeepsTheSeparatorAndDots) {
  struct Case { const char* exe; const char* dir; int len; } cases[] = {
      {"/apps/x/prog", "/apps/x/", 8}, {"/my.app/prog.bin", "/my.app/", 8}, {"/", "/", 1}, {"p", "p", 1}};
  for (const auto& c : cases) {
    char buf[kNPmaxPath];
    snprintf(buf, sizeof buf, "%s", c.exe);
    EXPECT_EQ(npAppPathFromExe(buf, (int)strlen(buf)), c.len) << c.exe;
    EXPECT_STREQ(buf, c.dir);
  }
  char buf[kNPmaxPath];
  int n = 0;
  npGetAppPath(buf, &n);
  // n counts the trailing separator, so the last character sits at n - 1.
  EXPECT_EQ(buf[n - 1], '/');
  EXPECT_TRUE(fs::exists(std::string(buf) + fs::path(TAVU_EXE).filename().string()) ||
              fs::exists(std::string(buf)));
}

TEST(Platform, WorkingDirectoryEndsInASeparator) {
  std::string dir = npTestTempDir("cwd.with.dots");
  char old[kNPmaxPath + 2];
  // The length pointer may be null when only the text is wanted.
  npGetCWD(old, nullptr);
  ASSERT_EQ(npSetCWD(dir.c_str()), 1);
  char buf[kNPmaxPath + 2];
  int n = 0;
  npGetCWD(buf, &n);
  // The system reports the working directory with links resolved, so the expected text is the
  // canonical form of the folder.
  EXPECT_EQ(std::string(buf), fs::canonical(dir).string() + "/");
  // Unlike npGetAppPath, the length leaves out the separator that was appended to the text.
  EXPECT_EQ(n, (int)fs::canonical(dir).string().size());
  EXPECT_EQ(npSetCWD("/no/such/folder"), 0);
  // The working directory belongs to the whole process, so it is put back for the tests that
  // follow.
  npSetCWD(old);
}

TEST(Platform, PathsThatCannotBeReadAreReportedNotGuessed) {
  std::string base = npTestTempDir("unreadable.paths");
  char old[kNPmaxPath + 2];
  npGetCWD(old, nullptr);
  // A working directory longer than a path may be, and one that was removed.
  std::string deep = base;
  while (deep.size() <= kNPmaxPath + 10) deep += "/" + std::string(60, 'd');
  // Each added folder name is only 60 characters, within what a file system accepts, while the
  // whole path ends up more than 10 characters over kNPmaxPath.
  fs::create_directories(deep);
  std::string gone = base + "/gone";
  fs::create_directories(gone);
  struct Case {
    std::string dir;
    bool remove;
  } cwd_cases[] = {{deep, false}, {gone, true}};
  for (const Case& c : cwd_cases) {
    ASSERT_EQ(chdir(c.dir.c_str()), 0) << c.dir;
    // Removed only after it was entered: Linux lets a process stay in a deleted folder, but asking
    // for its path then fails.
    if (c.remove) fs::remove(c.dir);
    // The buffer and the length start with values that are neither empty nor zero, so the checks
    // below prove that a failure clears both.
    char buf[kNPmaxPath + 2] = "x";
    int n = -1;
    testing::internal::CaptureStdout();
    npGetCWD(buf, &n);
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(chdir(old), 0);
    EXPECT_STREQ(buf, "") << c.dir;  // never "/" or a cut path
    EXPECT_EQ(n, 0);
    EXPECT_NE(out.find("err 5414"), std::string::npos) << out;
  }
  // The program path read through a link: one longer than a path may be, and a missing link.
  std::string long_target = "/" + std::string(kNPmaxPath + 20, 'p') + "/tavu";
  // A symbolic link may point at nothing. Only its text is read, so the target need not exist, nor
  // have a name a file system would accept.
  fs::create_symlink(long_target, base + "/exe");
  struct LinkCase {
    std::string link;
    const char* error;
  } link_cases[] = {{base + "/exe", "err 5413"}, {base + "/no-link", "err 5412"}};
  for (const LinkCase& c : link_cases) {
    char buf[kNPmaxPath + 2] = "x";
    int n = -1;
    testing::internal::CaptureStdout();
    npReadAppPath(c.link.c_str(), buf, &n);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_STREQ(buf, "") << c.link;
    EXPECT_EQ(n, 0);
    EXPECT_NE(out.find(c.error), std::string::npos) << out;
  }
  fs::create_symlink("/opt/tavu/bin/tavu", base + "/short");
  char buf[kNPmaxPath + 2];
  int n = 0;
  // The link's text is cut after the last separator: "/opt/tavu/bin/tavu" leaves "/opt/tavu/bin/",
  // 14 characters.
  npReadAppPath((base + "/short").c_str(), buf, &n);
  EXPECT_STREQ(buf, "/opt/tavu/bin/");
  EXPECT_EQ(n, 14);
}

TEST(Platform, FileOpenRefusesEmptyAndOverlongPaths) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(npFileOpen("", "r"), nullptr);
  std::string p261(261, 'a');
  EXPECT_EQ(npFileOpen(p261.c_str(), "r"), nullptr);
  // Five characters of "/tmp/" plus 255 make 260, the longest length let through. It fails with
  // 5409 from the open itself, whereas 261 characters and the empty path stop earlier with 5408.
  std::string p260 = "/tmp/" + std::string(255, 'b');
  EXPECT_EQ(npFileOpen(p260.c_str(), "r"), nullptr);  // reaches the platform: does not exist
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("err 5408 - kNPmaxPath \n"), std::string::npos);
  EXPECT_NE(out.find("err 5408 - kNPmaxPath aaaa"), std::string::npos);
  EXPECT_NE(out.find("err 5409 - cannot open /tmp/bbbb"), std::string::npos);
  std::string ok = npTestTempDir("open") + "/f.txt";
  FILE* f = npFileOpen(ok.c_str(), "w+");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(npFileClose(f), 0);
}

TEST(Platform, DirectoryListing) {
  std::string empty = npTestTempDir("empty");
  NPdirListing l{};
  // An empty folder gives 0, which differs from kNPdirInvalid for one that cannot be opened. The
  // entries "." and ".." are not reported, or this would be 1.
  EXPECT_EQ(npDirFirst(&l, empty.c_str(), nullptr), 0);
  npDirClose(&l);
  NPdirListing m{};
  EXPECT_EQ(npDirFirst(&m, (empty + "/missing").c_str(), nullptr), kNPdirInvalid);

  std::string dir = npTestTempDir("listing");
  fs::create_directory(dir + "/sub.d");
  std::ofstream(dir + "/a.csv") << "12345";
  std::ofstream(dir + "/b.txt") << "1";
  std::ofstream(dir + "/.hidden") << "";
  fs::create_directory_symlink(dir + "/sub.d", dir + "/link");
  std::set<std::string> names;
  NPdirListing all{};
  // The pattern "*.*" also matches names without a dot, such as "link". The names go into a set
  // because a folder's listing order is not fixed.
  for (int r = npDirFirst(&all, dir.c_str(), "*.*"); r == 1; r = npDirNext(&all)) {
    names.insert(all.name);
    if (!strcmp(all.name, "sub.d")) { EXPECT_TRUE(all.is_dir); }
    if (!strcmp(all.name, "a.csv")) { EXPECT_EQ(all.size, 5); }
    if (!strcmp(all.name, ".hidden")) { EXPECT_TRUE(all.is_system); }
    if (!strcmp(all.name, "link")) {
      EXPECT_TRUE(all.is_link);
      EXPECT_FALSE(all.is_dir) << "links to folders are not walked into";
    }
  }
  npDirClose(&all);
  EXPECT_EQ(names, (std::set<std::string>{"sub.d", "a.csv", "b.txt", ".hidden", "link"}));
  NPdirListing csv{};
  ASSERT_EQ(npDirFirst(&csv, dir.c_str(), "*.csv"), 1);
  EXPECT_STREQ(csv.name, "a.csv");
  EXPECT_EQ(npDirNext(&csv), 0);
  npDirClose(&csv);
}

// Fractions of a millisecond are dropped, not rounded: 1.9999 s gives 1999, and 0.0005 s gives 0.
// Negative times become 0.
TEST(Platform, SleepTruncatesToWholeMilliseconds) {
  EXPECT_EQ(npSleepMillis(0.0005), 0);
  EXPECT_EQ(npSleepMillis(0.1), 100);
  EXPECT_EQ(npSleepMillis(1.9999), 1999);
  EXPECT_EQ(npSleepMillis(-1.0), 0);
  double t0 = npGetTime();
  npSleep(0.02);
  EXPECT_GE(npGetTime() - t0, 0.019);
}

TEST(Platform, FrameTimerFirstCallLeavesDeltaAtZero) {
  // Zeroed memory stands for a program that has not drawn yet, so the first update has no earlier
  // time to measure from.
  auto* d = static_cast<NPdata*>(calloc(1, sizeof(NPdata)));
  npUpdateTime(d);
  EXPECT_EQ(d->run.time_delta, 0.0);
  EXPECT_GT(d->run.time_start, 0.0);
  npSleep(0.01);
  npUpdateTime(d);
  EXPECT_GE(d->run.time_delta, 0.009);
  EXPECT_EQ(d->run.time_last - d->run.time_start, d->run.time_delta);
  free(d);
}

TEST(Platform, TimeStampName) {
  struct tm t{};
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 2 come out as "24" and "03".
  t.tm_year = 124; t.tm_mon = 2; t.tm_mday = 5; t.tm_hour = 7; t.tm_min = 8; t.tm_sec = 9;
  char name[32];
  npTimeStampNameAt(name, &t);
  EXPECT_STREQ(name, "tavu240305070809");

  const char* old_tz = getenv("TZ");
  std::string saved = old_tz ? old_tz : "";
  // npTimeStampName uses local time. With the zone set to UTC it must agree with the names built
  // from gmtime_r below.
  setenv("TZ", "UTC0", 1);
  tzset();
  time_t before = time(nullptr);
  npTimeStampName(name);
  time_t after = time(nullptr);
  std::set<std::string> expected;
  // The clock may pass into the next second during the call, so a name for any second from before
  // to after is accepted.
  for (time_t s = before; s <= after; s++) {
    struct tm u{};
    gmtime_r(&s, &u);
    char e[32];
    npTimeStampNameAt(e, &u);
    expected.insert(e);
  }
  EXPECT_TRUE(expected.count(name)) << name;
  // An unset TZ differs from an empty one, so it is removed again rather than set to "".
  if (old_tz) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
  tzset();
}

TEST(Platform, CountedThreadsLowerTheCountAsTheyEnd) {
  auto* d = static_cast<NPdata*>(calloc(1, sizeof(NPdata)));
  d->os.thread_count = 1;
  std::atomic<bool> go{false};
  // The thread spins until go is set, so it is surely still running when the count of 2 is read.
  // That read also needs the count raised before npBeginThread returns.
  ASSERT_EQ(npBeginThread([](void* p) { while (!static_cast<std::atomic<bool>*>(p)->load()) npSleep(0.001); }, &go, d), 0);
  EXPECT_EQ(d->os.thread_count.load(), 2);
  go = true;
  for (int i = 0; i < 2000 && d->os.thread_count.load() != 1; i++) npSleep(0.001);
  EXPECT_EQ(d->os.thread_count.load(), 1);
  // This thread ends itself through npEndThread instead of returning, and the count must come back
  // to 1 this way too.
  ASSERT_EQ(npBeginThread([](void* p) { npEndThread(static_cast<NPdata*>(p)); }, d, d), 0);
  for (int i = 0; i < 2000 && d->os.thread_count.load() != 1; i++) npSleep(0.001);
  EXPECT_EQ(d->os.thread_count.load(), 1);
  free(d);
}

TEST(Platform, LibrariesLoadAtRunTime) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(npLoadLibrary("libnot-here.so.9"), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "err 9933 - failed to load library: libnot-here.so.9\n");
  void* m = npLoadLibrary("libm.so.6");
  ASSERT_NE(m, nullptr);
  EXPECT_NE(npGetProcAddress(m, "cos"), nullptr);
  EXPECT_EQ(npGetProcAddress(m, "no_such_function"), nullptr);
}

TEST(Platform, DialogKindsWithoutADialog) {
  char path[kNPmaxPath + 1] = "untouched";
  // Kinds 4 and 10 return 0 without touching the path.
  EXPECT_EQ(npFileDialog(path, "/tmp", 4, nullptr), 0);
  EXPECT_EQ(npFileDialog(path, "/tmp", 10, nullptr), 0);
  EXPECT_STREQ(path, "untouched");
  // Without zenity on the search path the dialog reports it and returns 0.
  std::string old_path = getenv("PATH") ? getenv("PATH") : "";
  setenv("PATH", "/nonexistent", 1);
  testing::internal::CaptureStdout();
  EXPECT_EQ(npFileDialog(path, "/tmp", 2, nullptr), 0);
  std::string out = testing::internal::GetCapturedStdout();
  // PATH is restored before the checks, as it is shared by the whole process.
  setenv("PATH", old_path.c_str(), 1);
  EXPECT_NE(out.find("err 5410"), std::string::npos);
  // A chosen path longer than the path buffer is an error, not a cancel and not a cut path. No user
  // can click through a real dialog here: a stand-in prints the long choice as zenity would.
  std::string bin = npTestTempDir("long.dialog");
  {
    // The inner block closes the script before it is run: Linux refuses to execute a file still
    // open for writing, and its text might not be flushed yet.
    std::ofstream z(bin + "/zenity");
    z << "#!/bin/sh\necho /" << std::string(kNPmaxPath + 40, 'q') << "\n";
  }
  fs::permissions(bin + "/zenity", fs::perms::owner_all);
  // The script still runs with this folder alone on the path, because /bin/sh is named in full and
  // echo is built into the shell.
  setenv("PATH", bin.c_str(), 1);
  for (int kind : {2, 3, 9}) {
    char chosen[kNPmaxPath + 1] = "";
    testing::internal::CaptureStdout();
    int r = npFileDialog(chosen, "/tmp", kind, nullptr);
    out = testing::internal::GetCapturedStdout();
    // -1 sets this error apart from the 0 returned when no path was chosen.
    EXPECT_EQ(r, -1) << kind;
    EXPECT_STREQ(chosen, "") << kind;
    EXPECT_NE(out.find("err 5411"), std::string::npos) << out;
  }
  setenv("PATH", old_path.c_str(), 1);
}

TEST(Platform, LinkOpenerAcceptsOnlyWebAddressesAndAllowedFiles) {
  std::string file = npTestTempDir("url") + "/doc.txt";
  std::ofstream(file) << "x";
  struct Case { const char* url; bool local; int err; const char* opened; } cases[] = {
      {"https://example.org/a?b=1", false, 0, "https://example.org/a?b=1"},
      {"HTTP://example.org", false, 0, "HTTP://example.org"},
      {"www.example.org", false, 0, "http://www.example.org"},
      {"file:///etc/passwd", false, 5422, nullptr},
      {"javascript:alert(1)", false, 5422, nullptr},
      {"--help", true, 5422, nullptr},
      {"https://a\nb", false, 5421, nullptr},
      {"", false, 5420, nullptr},
      {file.c_str(), false, 5422, nullptr},
      {file.c_str(), true, 0, file.c_str()},
  };
  for (const auto& c : cases) {
    char out[4200] = "";
    EXPECT_EQ(npURLCheck(c.url, c.local, out, sizeof out), c.err) << c.url;
    if (c.opened) { EXPECT_STREQ(out, c.opened); }
  }
}

// Command-line flags: the launcher's "-d *.* 0" loads its dataset back, "-d" followed by "-c",
// several numbers after "-c" in order, and the error numbers of the malformed forms.
#include <gtest/gtest.h>
#include <atomic>
#include <filesystem>
#include <string>
#include <vector>
#include "console/npcmdline.h"
#include "data/data_fixture.h"
#include "render/npkeep.h"
#include "data/nppaths.h"
#include "data/npsave.h"
#include "table/nptable.h"
#include "types/npmap.h"

namespace {

// Fixture for the flag tests. Each flag set is turned into a C style argv and handed to
// npCommandLine on the context d, and the tests then judge the logged text and the fields of d.
// Tests of flags that must take effect before the first frame call npCommandLineEarly themselves,
// then use Run for the later pass over the same flags.
class CmdLine : public DataAppTest {
 protected:
  void SetUp() override {
    DataAppTest::SetUp();
    d->start.commands_accepted = true;
  }
  // Runs the flags (argv[0] added) and waits for the loads they started.
  std::string Run(std::vector<std::string> args) {
    // args is a by-value copy, so the caller's list stays as it was. The flags start at index 1,
    // behind the program name.
    args.insert(args.begin(), "tavu");
    std::vector<char*> argv;
    // argv holds pointers into the strings of args, so it is filled only after the insert above,
    // which moves the strings. There is no null at the end: the count passed below is the only
    // limit.
    for (auto& a : args) argv.push_back(a.data());
    return Log([&] {
      npCommandLine(static_cast<int>(argv.size()), argv.data(), d);
      // The wait is inside the logged call, so what the loads post before it returns lands in the
      // returned text along with the messages of the flags.
      npLoadWait(60.0, d);
    });
  }
  // Counts the places where what starts in s. The search resumes one character after each hit, so
  // overlapping hits count too: "aa" is found twice in "aaa". what must not be empty, or every
  // position would match.
  static size_t Count(const std::string& s, const std::string& what) {
    size_t n = 0;
    for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) n++;
    return n;
  }
};

TEST_F(CmdLine, LauncherFlagsLoadTheSavedDatasetBack) {
  // Five glyphs with record ids 101 to 105. The scene guard lasts for one pass of the loop, so it
  // is released before the save below starts.
  for (int i = 1; i <= 5; i++) {
    NPnode* n = Glyph(d->node.grid);
    NPsceneGuard hold(d);
    n->record_id = 100 + i;
  }
  Log([&] { EXPECT_EQ(npSaveDataset("tavu240101000000", d), 5); });
  // Started from the dataset folder, as the launcher does.
  std::string folder = app + "usr/tavu240101000000/";
  // The pattern "*.*" names no folder, so it is resolved against cwd. With cwd at the saved
  // dataset, the files are looked for in its csv/ subfolder.
  snprintf(d->file.cwd, sizeof d->file.cwd, "%s", folder.c_str());
  std::string out = Run({"-d", "*.*", "0"});
  EXPECT_EQ(out.find("err 5188"), std::string::npos) << out;
  EXPECT_NE(out.find("command line flag: -d"), std::string::npos);
  EXPECT_NE(out.find("Load dataset: " + folder + "csv/"), std::string::npos) << out;
  EXPECT_EQ(std::string(d->file.dataset_dir), folder);
  // The scene was not cleared before loading, so record 103 is there twice: the glyph made above
  // and its copy from the saved dataset.
  EXPECT_EQ(ByRecord(103).size(), 2u) << out;
}

TEST_F(CmdLine, DatasetThenCommandAndCommandsInOrder) {
  std::filesystem::create_directories(app + "usr/set/csv");
  File("x.csv", "");  // not in the dataset
  // 4319 logs the background and 4328 the alpha mode, so the positions of the two messages show
  // the order in which the values after one -c ran.
  std::string out = Run({"-d", "usr/set/*.*", "-c", "4319", "4328"});
  EXPECT_NE(out.find("Load dataset: " + app + "usr/set/csv/"), std::string::npos) << out;
  size_t white = out.find("Background White");
  size_t alpha = out.find("alpha mode: 2 Transparency Additive");
  // Both positions must be real before they are compared: a missing second message would give
  // npos, the largest size_t, and the order check would pass.
  ASSERT_NE(white, std::string::npos) << out;
  ASSERT_NE(alpha, std::string::npos) << out;
  EXPECT_LT(white, alpha);
  EXPECT_EQ(out.find("err 5188"), std::string::npos) << out;
}

TEST_F(CmdLine, MalformedFlagsReportTheirNumbersAndProcessingGoesOn) {
  struct Case {
    std::vector<std::string> args;
    const char* error;
    bool background;   // a 4319 after the mistake still ran
  } cases[] = {
      {{"-f"}, "err 5191 - flag '-f' missing filename", false},
      {{"-x", "-c", "4319"}, "err 5188 - unknown flag", true},
      {{"-n", "a", "b", "c", "-c", "4319"}, "err 5189 - flag '-n' expects 5 params", true},
      {{"-c"}, "err 5190 - flag '-c' missing params", false},
      // A flag is never taken as a parameter.
      {{"-f", "-c", "4319"}, "err 5191 - flag '-f' missing filename", true},
      {{"-d", "-c", "4319"}, "err 6100 - flag '-d' missing path", true},
      {{"-d"}, "err 6100 - flag '-d' missing path", false},
      {{"-c", "-c", "4319"}, "err 5190 - flag '-c' missing params", true},
      // A -c value is a whole number that names a command; the others after it still run.
      {{"-c", "abc", "4319"}, "err 6101 - not a command number: abc", true},
      {{"-c", "4319x"}, "err 6101 - not a command number: 4319x", false},
      {{"-c", "43.19"}, "err 6101 - not a command number: 43.19", false},
      {{"-c", "99999999999"}, "err 6101 - not a command number: 99999999999", false},
      {{"-c", "9999", "4319"}, "err 6102 - no such command: 9999", true},
      {{"-c", "0"}, "err 6102 - no such command: 0", false},
  };
  // The cases share one context, so state carries over from one to the next.
  for (const Case& c : cases) {
    std::string out = Run(c.args);
    EXPECT_NE(out.find(c.error), std::string::npos) << out;
    // Only the start of the message is matched, because the colour that 4319 switches to depends
    // on the commands run in earlier cases.
    EXPECT_EQ(out.find("Background ") != std::string::npos, c.background) << out;
    EXPECT_EQ(out.find("--shot"), std::string::npos) << out;
    // The count is not reset between cases, so one flag wrongly opened as a file, such as the "-c"
    // in "-f -c 4319", would also fail the cases after it.
    EXPECT_EQ(d->file.failed_loads, 0) << out;  // a flag was never opened as a path
  }
  // Plain arguments after -n are skipped, not reported as flags; five are accepted.
  std::string out = Run({"-n", "1", "2", "3", "4", "5"});
  // The prefix "err 51" covers 5188 to 5191 in one check, and the single flag line below shows
  // that none of the five values was taken for a flag.
  EXPECT_EQ(Count(out, "err 51"), 0u) << out;
  EXPECT_EQ(Count(out, "command line flag: "), 1u) << out;
}

TEST_F(CmdLine, FullDetailIsSetBeforeTheFirstFrameAndKnownLater) {
  std::vector<std::string> args = {"tavu", "-c", "4319", "--full-detail"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  EXPECT_FALSE(d->win.detail.full_detail);
  // The flag stands last, after a -c and its value, so the early pass has to look through the
  // whole argv and not stop at the first flag it does not handle.
  npCommandLineEarly(static_cast<int>(argv.size()), argv.data(), d);
  EXPECT_TRUE(d->win.detail.full_detail);
  // The later pass meets the same flag again and has to accept it, or every run with it would log
  // an unknown flag.
  std::string out = Run({"-c", "4319", "--full-detail"});
  EXPECT_EQ(out.find("err 5188"), std::string::npos) << out;
  EXPECT_NE(out.find("Background "), std::string::npos) << out;
  // Without the flag, nothing turns detail by screen size off; a look-alike is an unknown flag.
  d->win.detail.full_detail = false;
  args = {"tavu", "--full", "-full-detail"};
  // Assigning args replaced its strings, so the old pointers are stale and the list is rebuilt
  // from nothing.
  argv.clear();
  for (auto& a : args) argv.push_back(a.data());
  npCommandLineEarly(static_cast<int>(argv.size()), argv.data(), d);
  EXPECT_FALSE(d->win.detail.full_detail);
  // The early pass leaves the look-alikes without effect; the ordinary pass is the one checked for
  // reporting them.
  EXPECT_EQ(Count(Run({"--full"}), "err 5188 - unknown flag"), 1u);
}

TEST_F(CmdLine, FrameBudgetIsSetBeforeTheFirstFrameOrRefused) {
  struct Case {
    std::vector<std::string> args;
    // The flag is given in milliseconds and stored in seconds: "12.5" becomes 0.0125. Zero is an
    // accepted value, not a refusal.
    double budget;  // seconds afterwards (the default when refused)
    bool refused;
  };
  const double def = kNPkeepBudget;
  const Case cases[] = {
      {{"--frame-budget", "20"}, 0.020, false},
      {{"--frame-budget", "0"}, 0.0, false},
      {{"--frame-budget", "12.5", "-c", "4319"}, 0.0125, false},
      {{"--frame-budget", "abc"}, def, true},
      {{"--frame-budget", "20ms"}, def, true},
      {{"--frame-budget", "20000"}, def, true},
      {{"--frame-budget", "-c", "4319"}, def, true},  // a flag is no value
      {{"--frame-budget"}, def, true},
  };
  for (const Case& c : cases) {
    // Back to the default before each case; otherwise a refused value would leave the budget of
    // the case before it, and the comparison with def would fail.
    d->win.keep.budget = def;
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "tavu");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    std::string early = Log([&] { npCommandLineEarly(static_cast<int>(argv.size()), argv.data(), d); });
    // The failure text names the value given, or the flag itself when it came without one.
    EXPECT_DOUBLE_EQ(d->win.keep.budget, c.budget) << c.args[c.args.size() > 1 ? 1 : 0];
    EXPECT_EQ(Count(early, "err 7100"), c.refused ? 1u : 0u) << early;
    // Later, the frame loop's pass knows the flag and skips its value.
    std::string out = Run(c.args);
    EXPECT_EQ(Count(out, "err 5188"), 0u) << out;
    // Only the cases ending in a -c command get here. One of them is "--frame-budget -c 4319": the
    // budget is refused, yet -c still works as a flag and its command runs.
    if (c.args.size() > 2 && c.args.back() == "4319") {
      EXPECT_NE(out.find("Background "), std::string::npos) << out;
    }
  }
}

TEST_F(CmdLine, CommandsRunAfterTheLoadsBeforeThem) {
  // A table of a few thousand rows and its tags: the command after -f sees them attached and matched.
  std::string table = Header();
  std::string tags = "np_tag_id,record_id,table_id,title,description\n";
  // Row i and tag i share record id i, so every one of the 3000 rows has one tag to be matched
  // with, titled "t1" to "t3000".
  for (int i = 1; i <= 3000; i++) {
    table += Row(i, 5, 0, i);
    tags += std::to_string(i) + "," + std::to_string(i) + ",0,t" + std::to_string(i) + ",\n";
  }
  std::filesystem::create_directories(app + "usr/big/csv");
  npWriteFile(app + "usr/big/csv/bignode.csv", table);
  npWriteFile(app + "usr/big/csv/bigtag.csv", tags);
  std::string out = Run({"-d", "usr/big/*.*", "-c", "4319"});
  size_t attached = out.find("Tag Sync Done!");
  size_t command = out.find("Background White");
  // Both messages must be present before their order means anything, since a missing one gives
  // npos.
  ASSERT_NE(attached, std::string::npos) << out;
  ASSERT_NE(command, std::string::npos) << out;
  EXPECT_LT(attached, command);
  // The last row is in the scene exactly once, so the table was read to its end.
  EXPECT_EQ(ByRecord(3000).size(), 1u);
}

TEST_F(CmdLine, DatasetFolderTakesAPlainTableOfPoints) {
  std::filesystem::create_directories(app + "usr/pts/csv");
  npWriteFile(app + "usr/pts/csv/points.csv", "x,y,label\n1,2,one\n3,4,two\n");
  std::string out = Run({"-d", "usr/pts/*.*", "0"});
  EXPECT_EQ(out.find("err "), std::string::npos) << out;
  // The table has no id column, so records are numbered by row: record 2 is "3,4,two", which gives
  // the title "two" and a y of 4. This has to be an ASSERT because the lines below index the first
  // match.
  ASSERT_EQ(ByRecord(2).size(), 1u) << out;
  EXPECT_STREQ(ByRecord(2)[0]->tag->title, "two");
  EXPECT_FLOAT_EQ(ByRecord(2)[0]->translate.y, 4.0f);
}

TEST_F(CmdLine, TheFrameLoopsFormWaitsWhileLoadsRunAndGoesOnAfterThem) {
  std::string file = File("t.csv", Header() + Row(1, 5, 0, 1));
  std::vector<std::string> args = {"tavu", "-c", "4319", "-c", "4328"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  d->run.argc = static_cast<int>(argv.size());
  d->run.argv = argv.data();
  // No load really runs here: the count is set by hand to hold the step back. csv_loads is a plain
  // int, so it is reached through atomic_ref.
  std::atomic_ref<int>(d->file.csv_loads).store(1);   // a load still running
  // False means the command line is not finished. The step returns at once instead of waiting as
  // Run does, and it must leave args_done unset so that a later call can carry on.
  std::string out = Log([&] { EXPECT_FALSE(npCommandLineStep(d)); });
  EXPECT_EQ(out.find("Background"), std::string::npos) << out;
  EXPECT_FALSE(d->run.args_done);
  std::atomic_ref<int>(d->file.csv_loads).store(0);   // it ended (or failed)
  out = Log([&] { EXPECT_TRUE(npCommandLineStep(d)); });
  EXPECT_NE(out.find("Background White"), std::string::npos) << out;
  EXPECT_NE(out.find("alpha mode: 2"), std::string::npos) << out;
  EXPECT_TRUE(d->run.args_done);
  // With args_done set, a further step still returns true but logs nothing, so the frame loop can
  // keep calling it without running the commands again.
  out = Log([&] { EXPECT_TRUE(npCommandLineStep(d)); });   // once only
  EXPECT_EQ(out, "");
  // run.argv points into locals of this test, while the context outlives them until the fixture is
  // torn down, so the pointer and count are cleared first.
  d->run.argv = nullptr;
  d->run.argc = 0;
}

TEST_F(CmdLine, MissingPathsAndEmptyMatchesSayWhatWentWrong) {
  // Two different failures are prepared: usr/empty has a csv folder with nothing in it (5196),
  // while usr/nocsv lacks the csv folder itself, which is reported just like a dataset folder that
  // does not exist (5195).
  std::filesystem::create_directories(app + "usr/empty/csv");
  std::filesystem::create_directories(app + "usr/nocsv");
  struct Case {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"-f", "usr/none.csv"}, "err 5194 - file not found: usr/none.csv"},
      {{"-d", "usr/nocsv/*.*"}, "err 5195 - folder not found: " + app + "usr/nocsv/csv/"},
      {{"-d", "usr/missing/*.*"}, "err 5195 - folder not found: " + app + "usr/missing/csv/"},
      {{"-d", "usr/empty/*.csv"}, "err 5196 - no file matches: " + app + "usr/empty/csv/*.csv"},
  };
  // failed_loads keeps growing over the cases, so each one must add exactly one: after the fourth
  // it stands at 4.
  int failed = 0;
  for (const Case& c : cases) {
    std::string out = Run(c.args);
    EXPECT_NE(out.find(c.error), std::string::npos) << out;
    EXPECT_EQ(d->file.failed_loads, ++failed) << c.error;
  }
}

// The image type comes from the end of the file name, in either letter case: "out.JPEG" is taken.
// Dots in folder names do not count, so "dir.v2/out.tif" passes and "dir.png/out" is refused.
TEST_F(CmdLine, ShotFlagTakesAnImageFileAndEndsTheRunOnAMistake) {
  struct Case {
    std::vector<std::string> args;
    const char* error;   // null: the shot is due
    int exit_code;
  } cases[] = {
      {{"--shot", "out.png"}, nullptr, 0},
      {{"--shot", "out.JPEG", "-c", "4319"}, nullptr, 0},
      {{"--shot", "dir.v2/out.tif"}, nullptr, 0},
      {{"--shot", "out.gif"}, "err 5198 - --shot FILE must end in .jpg, .jpeg, .png, .tif or .tiff: out.gif", 1},
      {{"--shot", "dir.png/out"}, "err 5198", 1},
      {{"--shot"}, "err 5197 - flag '--shot' missing filename", 1},
      // Any command-line mistake, before or after --shot, ends the run without a picture.
      {{"-d", "--shot", "out.png"}, "err 6100 - flag '-d' missing path", 1},
      {{"-f", "--shot", "out.png"}, "err 5191", 1},
      {{"--shot", "out.png", "-x"}, "err 6103 - command line mistake, no shot written", 1},
      {{"-c", "abc", "--shot", "out.png"}, "err 6101", 1},
      {{"--shot", "out.png", "-c", "9999"}, "err 6103", 1},
      {{"--shot", "out.png", "-n", "1"}, "err 5189", 1},
  };
  for (const Case& c : cases) {
    // The shot, the quit request and the exit code are cleared for each case, since a mistake in
    // one would otherwise still show in the next.
    d->win.shot = NPshotState{};
    d->win.quit_requested = false;
    d->run.exit_code = 0;
    std::string out = Run(c.args);
    // The case ending in "-x" is the only one with an unknown flag, so 5188 is expected there and
    // nowhere else.
    if (c.args.back() != "-x") {
      EXPECT_EQ(out.find("err 5188"), std::string::npos) << out;
    }
    if (c.error) {
      EXPECT_NE(out.find(c.error), std::string::npos) << out;
      EXPECT_TRUE(d->win.quit_requested);
      // State 1 means the shot is due. After a mistake it must not be in that state, even when
      // --shot itself was well formed and the mistake came later.
      EXPECT_NE(d->win.shot.state, 1);
    } else {
      EXPECT_EQ(d->win.shot.state, 1) << c.args[1];
      EXPECT_FALSE(d->win.quit_requested);
      EXPECT_EQ(std::string(d->win.shot.path), c.args[1]);
    }
    EXPECT_EQ(d->run.exit_code, c.exit_code) << c.args.size();
  }
}

TEST_F(CmdLine, FolderOfADatasetPath) {
  char out[kNPmaxPath + 1];
  EXPECT_TRUE(npCommandLineFolder("usr/demo/*.*", "/w/", out));
  EXPECT_STREQ(out, "/w/usr/demo/");
  EXPECT_TRUE(npCommandLineFolder("*.*", "/w/", out));
  EXPECT_STREQ(out, "/w/");
  EXPECT_TRUE(npCommandLineFolder("/abs/set/*.*", "/w/", out));
  EXPECT_STREQ(out, "/abs/set/");
  EXPECT_TRUE(npCommandLineFolder("usr/demo/", "/w/", out));
  EXPECT_STREQ(out, "/w/usr/demo/");
}

}  // namespace

namespace {

// The mapping flags: read before any table loads, whatever their place among the flags; a file given
// before them is mapped by them, and a save after the load ("-c") writes the mapped glyphs.
TEST_F(CmdLine, MappingFlagsApplyToTheTableLoadedBeforeThem) {
  std::string file = npWriteFile(dir + "/wind.csv", "lon,lat,speed,direction\n1,2,5,270\n3,4,15,90\n5,6,10,180\n");
  // "--label" stands last with no column after it, to show that its error does not keep the two
  // mappings before it from being taken.
  std::vector<std::string> args = {"tavu", "-f", file, "--colour", "Direction:log", "--size", "speed", "--label"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  std::string early = Log([&] { npCommandLineEarly(static_cast<int>(argv.size()), argv.data(), d); });
  EXPECT_NE(early.find("err 6950 - flag '--label' missing a column name"), std::string::npos) << early;
  // The request keeps the column as typed, with a capital D. The loaded table's message further
  // down says "direction", so the name is matched to the header without regard to case.
  EXPECT_STREQ(d->table.request[kNProleColor].column, "Direction");
  EXPECT_EQ(d->table.request[kNProleColor].scale, kNPscaleLog);
  std::string out = Run({"-f", file, "--colour", "Direction:log", "--size", "speed", "-c", "4319"});
  EXPECT_EQ(out.find("err 5188"), std::string::npos) << out;   // the flags and their columns are known
  // The ranges come from the three rows: directions 270, 90 and 180 give 90 to 270, and speeds 5,
  // 15 and 10 give 5 to 15.
  EXPECT_NE(out.find("color: direction (log, sequential, 90 to 270)"), std::string::npos) << out;
  EXPECT_NE(out.find("size: speed (linear, 5 to 15)"), std::string::npos) << out;
  EXPECT_LT(out.find("color: direction"), out.find("Background "));   // the command after the mapping
  // A bad scale is one error; the flag's column is not taken.
  args = {"tavu", "--x", "income:sqrt"};
  argv.clear();
  for (auto& a : args) argv.push_back(a.data());
  early = Log([&] { npCommandLineEarly(static_cast<int>(argv.size()), argv.data(), d); });
  EXPECT_NE(early.find("err 6951 - flag '--x': \"income:sqrt\" is not COLUMN or COLUMN:log"), std::string::npos);
  // The column is still empty, so a refused scale leaves no half-made request behind for the x
  // role.
  EXPECT_STREQ(d->table.request[kNProleX].column, "");
}

}  // namespace

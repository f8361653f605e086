// Working paths: path utilities, the dataset directory rule, and the start-up globals step (first
// start writes the defaults, usr/csv is preferred, an empty file there falls through, the password
// may come from the environment).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <cstdlib>
#include <filesystem>
#include <string>
#include "data/data_fixture.h"
#include "data/nppaths.h"
#include "types/npmap.h"

namespace {

// The last name is removed together with separators that follow it, so "usr/demo//" gives "usr/",
// and the separator before it stays. Either slash counts as a separator. A bare name leaves an
// empty path and still succeeds, while an empty path or one of 261 characters returns 4299.
TEST(Paths, ParentOfAPath) {
  struct Case {
    std::string in, out;
    int result;
  } cases[] = {
      {"usr/demo/*.*", "usr/demo/", 0}, {"usr/demo/", "usr/", 0}, {"usr/demo//", "usr/", 0},
      {"a\\b\\c.csv", "a\\b\\", 0},     {"/x", "/", 0},           {"file", "", 0},
      {"", "", 4299},                   {std::string(261, 'a'), std::string(261, 'a'), 4299},
  };
  for (const Case& c : cases) {
    // The path is edited in place; 600 bytes let the 261-character case arrive uncut.
    char buf[600];
    snprintf(buf, sizeof buf, "%s", c.in.c_str());
    testing::internal::CaptureStdout();
    EXPECT_EQ(npPathParent(buf), c.result) << c.in;
    std::string out = testing::internal::GetCapturedStdout();
    // On a refusal the buffer must still hold the text it came with.
    EXPECT_EQ(std::string(buf), c.out) << c.in;
    if (c.result) {
      EXPECT_NE(out.find("err 4299 - invalid path"), std::string::npos);
    }
  }
  EXPECT_STREQ(npFileNameFromPath("usr/demo/*.*"), "*.*");
  EXPECT_STREQ(npFileNameFromPath("a\\b.csv"), "b.csv");
  EXPECT_STREQ(npFileNameFromPath("plain"), "plain");
  EXPECT_STREQ(npFileNameFromPath("dir/"), "");
}

// Gives each test an empty application folder and a ready map, so that Start() behaves as a first
// start unless the test has put globals files there.
class PathsStart : public DataTest {
 protected:
  std::string app;
  void SetUp() override {
    DataTest::SetUp();
    app = dir + "/app/";
    std::filesystem::create_directories(app);
    testing::internal::CaptureStdout();
    // The map belongs to the context, so it is set up after DataTest::SetUp has run and freed
    // before DataTest::TearDown.
    npMapInit(d);
    testing::internal::GetCapturedStdout();
  }
  void TearDown() override {
    npMapFree(d);
    DataTest::TearDown();
  }
  std::string Start() {
    // The working directory is a made-up path, so the tests can tell it apart from the application
    // folder, under which the files are looked for.
    return Log([&] { npInitPathsAt(app.c_str(), "/some/cwd/", d); });
  }
  // A globals table with one row, whose alpha_mode value tells the tests which file was read.
  std::string Globals(const std::string& alpha) {
    return "np_globals_id,map_path,item_id,element,type,permisions,name,desc,value\n"
           "1,\"np_gl\",1,\"alpha_mode\",\"i\",0,\"\",\"\",\"" + alpha + "\"\n";
  }
};

TEST_F(PathsStart, DatasetDirectoryRule) {
  Start();
  EXPECT_EQ(std::string(d->file.dataset_dir), app + "usr/global/");
  EXPECT_EQ(npSetDatasetDir("x/y", d), 0);
  EXPECT_STREQ(d->file.dataset_dir, "x/y/");
  // A path that ends in a backslash already counts as a directory, so no slash is added, unlike
  // "x/y".
  EXPECT_EQ(npSetDatasetDir("x\\y\\", d), 0);
  EXPECT_STREQ(d->file.dataset_dir, "x\\y\\");
  std::string out = Log([&] {
    EXPECT_EQ(npSetDatasetDir(std::string(260, 'a').c_str(), d), 8888);
    EXPECT_EQ(npSetDatasetDir("", d), 8888);
  });
  // Both refused paths, 260 characters and empty, leave the earlier directory in place.
  EXPECT_STREQ(d->file.dataset_dir, "x\\y\\");
  EXPECT_NE(out.find("err 8888 - datasetDir"), std::string::npos);
}

TEST_F(PathsStart, FirstStartWritesTheDefaults) {
  std::string out = Start();
  std::string file = app + "usr/global/csv/tavuglobals.csv";
  EXPECT_NE(out.find("CWD: /some/cwd/\n\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Save: " + file + "\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Bytes Written: "), std::string::npos) << out;
  std::string text = npReadFile(file);
  EXPECT_EQ(text.find("np_globals_id,map_path,item_id,element,type,permisions,name,desc,value\n"
                      "1,\"np_gl\",1,\"alpha_mode\",\"i\",0,\"\",\"\",\"1\"\n"),
            0u);
  // The last row is number 22 and carries item_count 22, so the count and the number of rows have
  // to change together when a default is added.
  const std::string last = "22,\"np_globals\",1,\"item_count\",\"i\",1,\"\",\"\",\"22\"\n";
  ASSERT_GT(text.size(), last.size());
  EXPECT_EQ(text.substr(text.size() - last.size()), last);
  EXPECT_NE(out.find("Bytes Written: " + std::to_string(text.size()) + "\n"), std::string::npos);
  struct stat st{};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  // The mask drops the file type bits; the owner alone may read or write the file.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The next start reads it back.
  out = Start();
  EXPECT_NE(out.find("Load: " + file), std::string::npos) << out;
  EXPECT_EQ(out.find("Save: "), std::string::npos) << out;
}

TEST_F(PathsStart, UsrCsvIsPreferredAndAnEmptyOneFallsThrough) {
  std::filesystem::create_directories(app + "usr/csv");
  std::filesystem::create_directories(app + "usr/global/csv");
  npWriteFile(app + "usr/global/csv/tavuglobals.csv", Globals("2"));
  npWriteFile(app + "usr/csv/tavuglobals.csv", Globals("3"));
  Start();
  // Both files exist, and 3 is the value in usr/csv while 2 is the one in usr/global/csv.
  EXPECT_EQ(d->win.alpha_mode, 3);
  npWriteFile(app + "usr/csv/tavuglobals.csv", "");
  std::string out = Start();
  EXPECT_EQ(d->win.alpha_mode, 2);
  EXPECT_NE(out.find(" warn 7218 - empty file"), std::string::npos);
  // Falling through ends at the file in usr/global/csv, so no defaults are written over it.
  EXPECT_EQ(out.find("Save: "), std::string::npos);
}

TEST_F(PathsStart, PasswordFromTheEnvironment) {
  setenv("TAVU_DB_PASSWORD", "from-env", 1);
  std::string out = Start();
  // The variable belongs to the whole process and is removed at once, so later tests do not start
  // with it.
  unsetenv("TAVU_DB_PASSWORD");
  EXPECT_STREQ(d->map.db_host.password, "from-env");
  // The password has to reach the host settings but must appear neither in the log nor in the
  // defaults file that this first start writes.
  EXPECT_EQ(out.find("from-env"), std::string::npos);
  EXPECT_EQ(npReadFile(app + "usr/global/csv/tavuglobals.csv").find("from-env"), std::string::npos);
}

}  // namespace

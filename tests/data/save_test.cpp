// Dataset save: the folder layout, the exact launcher, the thumbnail request, the dataset directory
// moving with the save, tags of every node with quotes doubled, no password in dataset globals,
// failures reported (folder that cannot be made, a file that cannot be written in full), presets.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <csignal>
#include <unistd.h>
#include <filesystem>
#include <map>
#include <string>
#include "data/data_fixture.h"
#include "data/nppaths.h"
#include "data/nppreset.h"
#include "data/npsave.h"
#include "types/npmap.h"

namespace {

class Save : public DataAppTest {
 protected:
  std::string WorkDir() override { return dir + "/"; }
  // Runs fn while files may grow to `bytes` only (a file size limit stands in for a full disk);
  // returns the log.
  template <class F>
  std::string OnAFullDisk(rlim_t bytes, F fn) {
    struct rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    struct rlimit small = saved;
    small.rlim_cur = bytes;
    auto old_handler = signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    std::string out = Log(fn);
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, old_handler);
    return out;
  }
  NPnode* Tagged(int64_t record, const char* title) {
    NPnode* n = Glyph(d->node.grid);
    NPsceneGuard hold(d);
    n->record_id = record;
    npNodeSetTagTitle(n, title, strlen(title), d);
    return n;
  }
};

TEST_F(Save, DatasetFolderLayout) {
  Tagged(7, "seven");
  snprintf(d->map.db_host.password, sizeof d->map.db_host.password, "pw-secret");
  const char* name = "tavu240305140709";
  std::string out = Log([&] { EXPECT_EQ(npSaveDataset(name, d), 5); });
  std::string folder = app + "usr/" + name + "/";
  for (const char* f : {"csv/tavu240305140709globals.csv", "csv/tavu240305140709node.csv",
                        "csv/tavu240305140709tag.csv", "tavu240305140709.bat", "tavu240305140709.sh"})
    EXPECT_TRUE(std::filesystem::exists(folder + f)) << f;
  std::string bat = npReadFile(folder + name + ".bat");
  EXPECT_EQ(bat.size(), 41u);
  EXPECT_EQ(bat, "REM open tavu dataset\n..\\..\\tavu -d *.* 0");
  EXPECT_EQ(access((folder + name + ".sh").c_str(), X_OK), 0);
  EXPECT_NE(npReadFile(folder + name + ".sh").find("exec '../../tavu' -d '*.*' 0"), std::string::npos);
  EXPECT_EQ(d->win.screenshot, 2);
  EXPECT_EQ(std::string(d->file.snapshot_path), folder + name);
  EXPECT_EQ(std::string(d->file.dataset_dir), folder);
  EXPECT_NE(out.find("Save: " + folder + "csv/" + name + "node.csv"), std::string::npos) << out;
  EXPECT_NE(out.find("Save: " + folder + name + ".bat"), std::string::npos) << out;
  EXPECT_EQ(npReadFile(folder + "csv/" + name + "globals.csv").find("pw-secret"), std::string::npos);
  EXPECT_EQ(npReadFile(folder + "csv/" + name + "tag.csv"),
            "np_tag_id,record_id,table_id,title,description\n1,7,0,\"seven\",\"\"\n");
  EXPECT_EQ(npReadFile(folder + "csv/" + name + "node.csv"), npTestSceneText(d));
  // A further single-table save lands in that dataset's csv folder; a second save overwrites.
  Log([&] { EXPECT_EQ(npMapSaveCSV("again", 38, d), 1); });
  EXPECT_TRUE(std::filesystem::exists(folder + "csv/againtag.csv"));
  Log([&] { EXPECT_EQ(npSaveDataset(name, d), 5); });
}

TEST_F(Save, TagsOfEveryNodeWithQuotesReadBackUnchanged) {
  const int count = 2000;
  for (int i = 1; i <= count; i++) Tagged(i, i == 5 ? "say \"hi\", twice" : "t");
  NPtextBuffer b{};
  npMapToCSV(&b, 38, false, d);
  std::string text(b.text, b.length);
  npTextBufferFree(&b);
  EXPECT_NE(text.find("\"say \"\"hi\"\", twice\""), std::string::npos);
  NPtagTable* table = npTagTableNew(d);
  size_t body = text.find('\n') + 1;
  EXPECT_EQ(npLoadTagBlock(text.data() + body, text.size() - body, table, d), count);
  bool found = false;
  for (int i = 0; i < table->count; i++)
    if (table->tags[i]->record_id == 5) {
      EXPECT_STREQ(table->tags[i]->title, "say \"hi\", twice");
      found = true;
    }
  EXPECT_TRUE(found);
  npTagTableFree(table);
}

TEST_F(Save, TagsBeyondTheFirst110000NodesAreSaved) {
  const int count = 110005;
  {
    NPsceneGuard hold(d);
    for (int i = 1; i <= count; i++) {
      NPnode* n = npNodeNew(kNPnodeGlyph, d->node.grid, d);
      ASSERT_NE(n, nullptr) << i;
      n->record_id = i;
      npNodeSetTagTitle(n, "t", 1, d);
    }
  }
  NPtextBuffer b{};
  npMapToCSV(&b, 38, false, d);
  std::string text(b.text, b.length);
  npTextBufferFree(&b);
  EXPECT_NE(text.find("\n110005,110005,0,\"t\",\"\"\n"), std::string::npos) << text.substr(text.size() - 200);
}

TEST_F(Save, SaveDialogChoiceBecomesADatasetFolder) {
  // The path a save dialog returns names the dataset folder; the launchers work from there too.
  std::string base = dir + "/chosen/";
  std::filesystem::create_directories(base);
  struct Case {
    std::string path;
    std::string name;  // "" when the save is refused
  } cases[] = {
      {base + "scene", "scene"},
      {base + "trailing/", "trailing"},
      {base + "table.csv", "table"},
      {"", ""},
      {"/", ""},
  };
  for (const Case& c : cases) {
    int parts = 0;
    std::string out = Log([&] { parts = npSaveDatasetPath(c.path.c_str(), d); });
    if (c.name.empty()) {
      EXPECT_EQ(parts, 0) << c.path;
      EXPECT_NE(out.find("err 4217"), std::string::npos) << out;
      continue;
    }
    EXPECT_EQ(parts, 5) << c.path << out;
    std::string folder = base + c.name + "/";
    EXPECT_EQ(std::string(d->file.dataset_dir), folder);
    EXPECT_TRUE(std::filesystem::exists(folder + "csv/" + c.name + "node.csv")) << c.path;
    EXPECT_EQ(std::string(d->file.snapshot_path), folder + c.name);
    // Outside usr/ the shell launcher names the program by its full path.
    EXPECT_NE(npReadFile(folder + c.name + ".sh").find("exec '" + app + "tavu' -d '*.*' 0"), std::string::npos);
  }
}

TEST_F(Save, FailuresAreReportedNotCountedAsSaved) {
  // The dataset folder cannot be made: a file is in its way.
  npWriteFile(app + "usr/blocked", "x");
  std::string out = Log([&] { EXPECT_EQ(npSaveDataset("blocked", d), 0); });
  EXPECT_NE(out.find("err 4218"), std::string::npos) << out;
  // Tables whose bytes do not all reach the disk (a file size limit stands in for a full disk): the
  // save reports the failure and the copy saved before stays whole, with no temporary left behind.
  std::filesystem::create_directories(app + "usr/full/csv");
  npSetDatasetDir((app + "usr/full/").c_str(), d);
  Log([&] {
    EXPECT_EQ(npMapSaveCSV("x", 35, d), 1);
    EXPECT_EQ(npMapSaveCSV("x", 36, d), 1);
  });
  std::string globals = npReadFile(app + "usr/full/csv/xglobals.csv");
  std::string nodes = npReadFile(app + "usr/full/csv/xnode.csv");
  for (int i = 0; i < 200; i++) Glyph(d->node.grid);
  out = OnAFullDisk(512, [&] {
    EXPECT_EQ(npMapSaveCSV("x", 35, d), 0);
    EXPECT_EQ(npMapSaveCSV("x", 36, d), 0);
  });
  EXPECT_NE(out.find("err 5415"), std::string::npos) << out;
  EXPECT_EQ(npReadFile(app + "usr/full/csv/xglobals.csv"), globals);
  EXPECT_EQ(npReadFile(app + "usr/full/csv/xnode.csv"), nodes);
  EXPECT_FALSE(std::filesystem::exists(app + "usr/full/csv/xglobals.csv.tmp"));
  EXPECT_FALSE(std::filesystem::exists(app + "usr/full/csv/xnode.csv.tmp"));
}

TEST_F(Save, ADatasetIsSavedWholeOrNotAtAll) {
  // A first save, then a changed scene saved while the disk takes files of 20 KB only (a file size
  // limit stands in for a full disk): the globals and tag tables would fit, the node table not.
  const char* name = "whole";
  Tagged(1, "first");
  Log([&] { ASSERT_EQ(npSaveDataset(name, d), 5); });
  std::string csv = app + "usr/" + name + "/csv/";
  std::map<std::string, std::string> before;
  for (const char* t : {"globals", "node", "tag"}) before[t] = npReadFile(csv + name + t + ".csv");
  for (int i = 0; i < 200; i++) Tagged(100 + i, "later");
  d->run.background = {0.5f, 0.25f, 0.125f, 1.0f};
  d->win.screenshot = 0;
  int parts = -1;
  std::string out = OnAFullDisk(20000, [&] { parts = npSaveDataset(name, d); });
  EXPECT_EQ(parts, 0) << out;
  EXPECT_NE(out.find("err 4224 - dataset not saved: " + app + "usr/" + name + "/"), std::string::npos) << out;
  for (const char* t : {"globals", "node", "tag"}) {
    EXPECT_EQ(npReadFile(csv + name + t + ".csv"), before[t]) << t;
    EXPECT_FALSE(std::filesystem::exists(csv + name + t + ".csv.tmp")) << t;
  }
  EXPECT_EQ(d->win.screenshot, 0);  // no thumbnail of a dataset that was not saved
  // With room again the same save goes through whole.
  Log([&] { EXPECT_EQ(npSaveDataset(name, d), 5); });
  EXPECT_NE(npReadFile(csv + name + "tag.csv"), before["tag"]);
}

TEST_F(Save, ALongTargetNameStillSavesThroughATemporary) {
  // A target path near the longest the program keeps: a failed save leaves the earlier copy, a
  // finished one replaces it; neither leaves the temporary behind.
  std::string folder = dir + "/";
  while (folder.size() < kNPmaxPath - 60) folder += std::string(40, 'd') + "/";
  std::filesystem::create_directories(folder);
  std::string path = folder + std::string(kNPmaxPath - folder.size() - 1, 'n');
  npWriteFile(path, "earlier\n");
  for (bool ok : {false, true}) {
    NPsaveFile save{};
    ASSERT_TRUE(npSaveOpen(&save, path.c_str(), false, true)) << ok;
    fputs("later\n", save.f);
    EXPECT_EQ(npSaveClose(&save, ok), ok ? 1 : 0);
    EXPECT_EQ(npReadFile(path), ok ? "later\n" : "earlier\n") << ok;
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp")) << ok;
  }
}

TEST_F(Save, SavingTheSelectionWithNothingSelectedIsRefused) {
  const char* name = "selection";
  Tagged(1, "one");
  Log([&] { ASSERT_EQ(npSaveDataset(name, d), 5); });
  std::string node = app + "usr/" + name + "/csv/" + name + "node.csv";
  std::string before = npReadFile(node);
  d->win.screenshot = 0;
  d->key.alt = true;  // Alt: the selected branches only
  int parts = -1;
  std::string out = Log([&] { parts = npSaveDataset(name, d); });
  EXPECT_EQ(parts, 0);
  EXPECT_NE(out.find("err 4223 - nothing selected to save"), std::string::npos) << out;
  EXPECT_EQ(npReadFile(node), before);
  EXPECT_EQ(d->win.screenshot, 0);
  // A selected branch is saved on its own.
  NPnode* keep = Tagged(2, "two");
  keep->selected = 1;
  Log([&] { EXPECT_EQ(npSaveDataset(name, d), 5); });
  d->key.alt = false;
  std::string saved = npReadFile(node);
  EXPECT_NE(saved, before);
  EXPECT_EQ(npRows(saved).size(), 2u);  // the header and the selected glyph
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
TEST_F(Save, ANodeTableWhoseBufferCannotGrowIsNotSaved) {
  // In a fresh process (this test run again, in the child role) whose data size is limited a little
  // above what it uses, the node table's buffer cannot grow part-way through the scene: the save
  // fails and the earlier table stays. A fresh process holds no freed memory the buffer could grow
  // into. (The sanitizers keep their own large mappings, so this runs in the plain build only.)
  const char* role = getenv("TAVU_TEST_SAVE_LIMIT");
  if (role) {
    npSetDatasetDir(role, d);
    for (int i = 0; i < 30000; i++) Tagged(1 + i, "row");
    mallopt(M_MMAP_THRESHOLD, 64 * 1024);  // large blocks get mappings of their own
    long data_kb = 0;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("VmData:", 0) == 0) data_kb = std::stol(line.substr(7));
    struct rlimit limit{};
    limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(data_kb + 1024) * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_DATA, &limit), 0);
    std::string out = Log([&] { EXPECT_EQ(npMapSaveCSV("grow", 36, d), 0); });
    EXPECT_NE(out.find("err 4496 - node table not written in full"), std::string::npos);
    return;
  }
  std::string set = dir + "/limited/";
  std::filesystem::create_directories(set + "csv");
  std::string path = set + "csv/grownode.csv";
  npWriteFile(path, "earlier\n");
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string filter = "--gtest_filter=Save.ANodeTableWhoseBufferCannotGrowIsNotSaved";
  fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    setenv("TAVU_TEST_SAVE_LIMIT", set.c_str(), 1);
    int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, STDOUT_FILENO);
    execl(self.c_str(), self.c_str(), filter.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(npReadFile(path), "earlier\n");
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}
#endif

TEST_F(Save, PresetSaveRemovesOnlyAnExistingLegacyCopy) {
  std::string out = Log([&] { npSavePreset("tavu0002", d); });
  EXPECT_EQ(out.find("Legacy Preset"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(app + "usr/tavu0002/csv/tavu0002node.csv"));
  for (const char* t : {"globals", "node", "tag"}) npWriteFile(app + "usr/csv/tavu0002" + t + ".csv", "x\n");
  out = Log([&] { npSavePreset("tavu0002", d); });
  EXPECT_NE(out.find("Legacy Preset Removed!!!"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(app + "usr/csv/tavu0002node.csv"));
}

TEST_F(Save, PresetLoadReadsTheSavedTablesAndEndsWhenNothingLoads) {
  Tagged(11, "eleven");
  Log([&] { npSavePreset("tavu0001", d); });
  int before = LiveNodes();
  std::string out = Log([&] { EXPECT_EQ(npLoadPreset("tavu0001", d), 0); });
  EXPECT_GT(LiveNodes(), before) << out;
  EXPECT_EQ(ByRecord(11).size(), 2u);
  // A preset that was never saved: nothing starts, the wait ends at once.
  out = Log([&] { EXPECT_EQ(npLoadPreset("tavu0003", d), 0); });
}

// A save that fails leaves nothing new: the folders it made itself are gone again (and the dataset
// directory is the one before), a folder that was there keeps what it held.
TEST_F(Save, AFailedSaveLeavesNothingNew) {
  for (int i = 0; i < 200; i++) Tagged(100 + i, "a node table larger than the disk takes");
  const struct {
    const char* what;
    bool existed;
  } cases[] = {{"new dataset", false}, {"existing folder", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string name = c.existed ? "kept" : "fresh";
    std::string folder = app + "usr/" + name + "/";
    if (c.existed) {
      std::filesystem::create_directories(folder);
      npWriteFile(folder + "notes.txt", "mine");
    }
    std::string dataset_before = d->file.dataset_dir;
    int parts = -1;
    std::string out = OnAFullDisk(20000, [&] { parts = npSaveDataset(name.c_str(), d); });
    EXPECT_EQ(parts, 0) << out;
    EXPECT_EQ(std::filesystem::exists(folder), c.existed);
    if (c.existed) {
      EXPECT_EQ(npReadFile(folder + "notes.txt"), "mine");
      EXPECT_FALSE(std::filesystem::exists(folder + "csv/"));  // the save made it: not one table left
    } else {
      EXPECT_EQ(std::string(d->file.dataset_dir), dataset_before);
    }
  }
}

// A folder's load passes over a save's temporaries and a model's companion files without a word.
TEST_F(Save, DirectoryWalkPassesOverTemporariesAndCompanionFiles) {
  std::string root = dir + "/quiet/";
  std::filesystem::create_directories(root);
  npWriteFile(root + "a.txt", "x");
  for (const char* name : {"node.csv.tmp", "skin.png.TMP", "cube.mtl"}) npWriteFile(root + name, "newmtl x\n");
  int handed = 0;
  std::string out = Log([&] { handed = npLoadDirTree(0, d, root.c_str(), "*.*"); });
  EXPECT_EQ(handed, 1) << out;
  for (const char* word : {".tmp", ".TMP", ".mtl"}) EXPECT_EQ(out.find(word), std::string::npos) << out;
}

TEST_F(Save, DirectoryWalkSkipsHiddenEntriesAndLinkedFolders) {
  std::string root = dir + "/walk/";
  std::filesystem::create_directories(root + "sub");
  std::filesystem::create_directories(root + ".hidden");
  std::filesystem::create_directories(dir + "/outside");
  npWriteFile(dir + "/outside/o.txt", "x");
  std::filesystem::create_directory_symlink(dir + "/outside", root + "linked");
  npWriteFile(root + "a.txt", "x");
  npWriteFile(root + "sub/b.txt", "x");
  npWriteFile(root + ".hidden/c.txt", "x");
  int handed = 0;
  std::string out = Log([&] { handed = npLoadDirTree(0, d, root.c_str(), "*.*"); });
  EXPECT_EQ(handed, 2) << out;
  EXPECT_EQ(out.find("o.txt"), std::string::npos) << out;
}

}  // namespace

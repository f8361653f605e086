// Global, file and service commands without a window: the wrap-around rules of the view settings
// with their messages, subsample limits, the link address rule, screenshot and save-scene requests.
#include <gtest/gtest.h>
#include <filesystem>
#include <string>
#include "data/data_fixture.h"
#include "data/nppaths.h"
#include "interact/npcmd.h"
#include "interact/npglobalcmd.h"
#include "node/nptagrec.h"
#include "types/npmap.h"

namespace {

// Runs global commands without a window and checks the context fields they change, the text they
// print and the files they write. The tests prepare fields of the shared context d where the
// starting value matters, call Cmd, then compare the fields and the returned text. Cmd sets the
// modifier keys in d before the dispatch and clears them afterwards, so shift or alt does not
// carry over into the next call. The link test calls npNodeURL directly instead, on one glyph that
// is rewritten for each row.
class GlobalCmd : public DataAppTest {
 protected:
  std::string Cmd(int command, bool shift = false, bool alt = false) {
    d->key.shift = shift;
    d->key.alt = alt;
    std::string out = Log([&] { npGlobalCommand(command, d); });
    d->key.shift = d->key.alt = false;
    return out;
  }
};

TEST_F(GlobalCmd, ViewSettingsWrapWithTheirMessages) {
  struct Case {
    int command;
    // Points into d and is taken once, when the table is built, so the loop has to run on this
    // same context and camera.
    int* field;
    int before, after;
    const char* message;
  } cases[] = {
      {kNPcmdHUDLevel, &d->console.hud_level, 3, 0, ""},
      {kNPcmdHUDLevel, &d->console.hud_level, 1, 2, ""},
      {kNPcmdAlphaMode, &d->win.alpha_mode, 3, 0, "alpha mode: 0 Transparency OFF\n"},
      {kNPcmdAlphaMode, &d->win.alpha_mode, 1, 2, "alpha mode: 2 Transparency Additive\n"},
      {kNPcmdNormalize, &d->win.normalize, 2, 0, "Disable Normalize: no rescaling\n"},
      {kNPcmdNormalize, &d->win.normalize, 0, 1, "Enable Normalize: rescale normals\n"},
      {kNPcmdShadeModel, &d->win.shade_model, 3, 1, "shader mode: 1\n"},
      {kNPcmdTagViewMode, &d->node.current_cam->tag_mode, 3, 0, "tag view mode: Hide All\n"},
      {kNPcmdTagViewMode, &d->node.current_cam->tag_mode, 1, 2, "tag view mode: Glyph Scale\n"},
  };
  for (const Case& c : cases) {
    *c.field = c.before;
    std::string out = Cmd(c.command);
    EXPECT_EQ(*c.field, c.after) << c.command << " from " << c.before;
    // Searching for an empty string succeeds at position 0, so the HUD rows pass here whatever is
    // printed.
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
  }
}

// A plain command doubles subsample, 8 to 16, and shift halves it, 8 to 4, within 1 to 4096. Alt
// moves the level instead, 5 to 6, and it stays put at 28, or at 1 with shift. At a limit the
// message still reports both values.
TEST_F(GlobalCmd, SubsampleStaysInItsRanges) {
  struct Case {
    int subsample, level;
    bool shift, alt;
    int want_subsample, want_level;
  } cases[] = {
      {1, 1, true, false, 1, 1},         {4096, 1, false, false, 4096, 1}, {8, 1, false, false, 16, 1},
      {8, 1, true, false, 4, 1},         {8, 28, false, true, 8, 28},      {8, 1, true, true, 8, 1},
      {8, 5, false, true, 8, 6},
  };
  for (const Case& c : cases) {
    d->win.subsample = c.subsample;
    d->win.subsample_level = c.level;
    std::string out = Cmd(kNPcmdSubsample, c.shift, c.alt);
    EXPECT_EQ(d->win.subsample, c.want_subsample);
    EXPECT_EQ(d->win.subsample_level, c.want_level);
    EXPECT_NE(out.find("subsample: " + std::to_string(c.want_subsample) + "  level: " +
                       std::to_string(c.want_level)),
              std::string::npos)
        << out;
  }
}

TEST_F(GlobalCmd, BackgroundAndFullscreenToggle) {
  EXPECT_NE(Cmd(kNPcmdBackground).find("Background White"), std::string::npos);
  EXPECT_FLOAT_EQ(d->run.background.g, 1.0f);
  EXPECT_NE(Cmd(kNPcmdBackground).find("Background Black"), std::string::npos);
  EXPECT_FLOAT_EQ(d->run.background.a, 0.0f);
  // Entering fullscreen stores the window's width, so a known size is set first and window_size_x
  // must then read 900.
  d->win.width = 900;
  d->win.height = 500;
  EXPECT_NE(Cmd(kNPcmdFullscreen).find("Fullscreen Window\n"), std::string::npos);
  EXPECT_EQ(d->win.fullscreen, 1);
  EXPECT_EQ(d->win.window_size_x, 900);
  EXPECT_NE(Cmd(kNPcmdFullscreen).find("Exit Fullscreen"), std::string::npos);
  EXPECT_EQ(d->win.fullscreen, 0);
}

// The title decides first: a quoted href gives its address, and a title that is itself an address
// is used as it stands. Otherwise the address is built from record_id, and np_table_id selects
// which form it takes.
TEST_F(GlobalCmd, LinkAddressOfANode) {
  NPnode* n = Glyph(d->node.grid);
  struct Case {
    const char* title;
    int64_t record;
    int table;
    const char* url;
  } cases[] = {
      {"<a href=\"https://example.org/a\">label</a>", 5, 0, "https://example.org/a"},
      {"www.example.org/x", 5, 0, "www.example.org/x"},
      {"http://example.org/y", 5, 0, "http://example.org/y"},
      {"plain title", 77, 0, "https://tavu.example.org/docs/id.html?id=77"},
      {"issue", 12, 42424242, "https://github.com/tavu-project/tavu/issues/12"},
  };
  for (const Case& c : cases) {
    {
      NPsceneGuard hold(d);
      npNodeSetTagTitle(n, c.title, strlen(c.title), d);
      n->record_id = c.record;
      n->np_table_id = c.table;
    }
    char url[512];
    EXPECT_EQ(npNodeURL(n, url, sizeof url, d), 0);
    EXPECT_STREQ(url, c.url);
  }
  // The node still holds the last row's values, whose address cannot fit in 8 bytes, so the call
  // must report failure with a non-zero result.
  char small[8];
  EXPECT_NE(npNodeURL(n, small, sizeof small, d), 0);
}

TEST_F(GlobalCmd, ScreenshotAndSaveSceneRequests) {
  Cmd(kNPcmdScreenshot);
  EXPECT_EQ(d->win.screenshot, 1);
  std::string out = Cmd(kNPcmdSaveScene);
  std::string folder = d->file.dataset_dir;
  EXPECT_EQ(folder.find(app + "usr/tavu"), 0u) << folder;
  // The save request replaces the 1 left by the screenshot command, so the order of the two
  // commands matters here.
  EXPECT_EQ(d->win.screenshot, 2);
  // Skips the 4 characters of "usr/" after app and drops the closing slash, hence 5 less in the
  // length; what remains is the folder's own name, which also begins the saved files' names.
  std::string name = folder.substr(app.size() + 4, folder.size() - app.size() - 5);
  EXPECT_EQ(name.size(), 16u) << name;
  EXPECT_TRUE(std::filesystem::exists(folder + "csv/" + name + "node.csv"));
  EXPECT_TRUE(std::filesystem::exists(folder + name + ".bat"));
}

}  // namespace

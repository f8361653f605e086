// The console line editor driven through its key entry point without a window: key sequences and the
// lines they leave, the modes and how each is left, text tag edit on the edited node's tag, how the
// input is laid into the 40-line ring, and the steps the database console calls.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include "console/console_fixture.h"
#include "console/npconsoleedit.h"
#include "db/npdbconsole.h"

namespace {

using Console = ConsoleTest;

struct EditCase {
  const char* name;
  int mode;           // console mode the keys are typed in
  std::string start;  // input before the keys (cursor at its end)
  bool selected;      // the input starts selected, as a loaded tag title is
  std::string keys;
  std::string line;   // input afterwards
  int cursor;
};

TEST_F(Console, KeySequencesAndTheLinesTheyLeave) {
  const std::string full(kNPconsoleTypedMax, 'a');
  const std::string title_full(kNPtagTitleMax, 't');
  const EditCase cases[] = {
      {"typing appends", 1, "", false, "abc", "abc", 3},
      {"insert after moving left", 1, "", false, "abc{L}{L}X", "aXbc", 2},
      {"backspace at the end", 1, "", false, "abc{BS}", "ab", 2},
      {"backspace inside closes the gap", 1, "", false, "abc{L}{BS}", "ac", 1},
      {"backspace at column 1 does nothing", 1, "ab", false, "{L}{L}{BS}", "ab", 0},
      {"backspace on an empty line", 1, "", false, "{BS}{BS}", "", 0},
      {"left stops at the start", 1, "ab", false, "{L}{L}{L}{L}", "ab", 0},
      {"right stops at the end", 1, "ab", false, "{L}{R}{R}{R}", "ab", 2},
      {"delete takes the character at the cursor", 1, "abc", false, "{L}{L}{DEL}", "ac", 1},
      {"delete at the end does nothing", 1, "abc", false, "{DEL}", "abc", 3},
      {"control characters type nothing", 1, "", false, "a\tb\x01", "ab", 2},
      {"a selected line is replaced by typing", 3, "Hello", true, "W", "W", 1},
      {"backspace empties a selected line", 3, "Hello", true, "{BS}", "", 0},
      {"delete empties a selected line", 3, "Hello", true, "{DEL}", "", 0},
      {"left keeps a selected line, cursor at its start", 3, "Hello", true, "{L}X", "XHello", 1},
      {"shift-left keeps a selected line, cursor one back", 3, "Hello", true, "{SL}X", "HellXo", 5},
      {"right drops the selection", 3, "Hello", true, "{R}!", "Hello!", 6},
      {"up and down move the cursor in tag edit", 3, "abc", false, "{U}{U}{D}X", "abXc", 3},
      {"a full line takes nothing at its end", 1, full, false, "zz", full, kNPconsoleTypedMax},
      {"typing inside a full line drops its last character", 1, full, false, "{L}{L}z",
       std::string(kNPconsoleTypedMax - 2, 'a') + "za", kNPconsoleTypedMax - 1},
      {"a tag title stops at its own limit", 3, title_full, false, "z", title_full, kNPtagTitleMax},
      {"the database console edits alike", 5, "", false, "12{BS}3", "13", 2},
  };
  for (const EditCase& k : cases) {
    SCOPED_TRACE(k.name);
    NPnode* g = Glyph(d->node.grid);
    npSelectNode(g, d);
    c->mode = k.mode;
    c->visible = 1;
    c->tag_node_id = g->id;
    snprintf(c->input, sizeof c->input, "%s", k.start.c_str());
    c->cursor = static_cast<int>(k.start.size());
    c->selected = k.selected;
    Keys(k.keys);
    EXPECT_EQ(std::string(c->input), k.line);
    EXPECT_EQ(c->cursor, k.cursor);
    EXPECT_EQ(c->input[kNPconsoleInputMax - 1], '\0');
    EXPECT_EQ(c->selected, 0);
    Posted();
  }
}

TEST_F(Console, CommandConsoleOpensWithItsBannerAndAPrompt) {
  Open();
  EXPECT_EQ(c->mode, kNPconsoleCommand);
  EXPECT_EQ(c->visible, 1);
  Frame();
  // The prompt posted last is the input line itself: one ">" line above it, no second one below.
  EXPECT_EQ(Tail(5), (std::vector<std::string>{
                         "", "+------------------------ COMMAND CONSOLE --------------------------+",
                         "+------- Type 'help' and press Enter to get list of commands -------+", ">", ">"}));
  EXPECT_EQ(c->block_lines, 1);
  Keys("ab");
  EXPECT_EQ(Tail(2), (std::vector<std::string>{">", ">ab"}));
}

TEST_F(Console, EscapeLeavesEveryModeForGameMode) {
  for (int mode : {kNPconsoleCommand, kNPconsoleTagEdit, kNPconsoleDatabase}) {
    SCOPED_TRACE(mode);
    NPnode* g = Glyph(d->node.grid, "title");
    npSelectNode(g, d);
    d->mouse.tool = mode == kNPconsoleTagEdit ? kNPtoolTag : kNPtoolCombo;
    if (mode == kNPconsoleDatabase) {
      c->mode = mode;
      c->visible = 1;
    } else {
      Open();
    }
    ASSERT_EQ(c->mode, mode);
    Posted();
    Keys("x{ESC}");
    EXPECT_EQ(c->mode, kNPconsoleOff);
    EXPECT_EQ(c->visible, 0);
    std::vector<std::string> out = Posted();
    ASSERT_GE(out.size(), 3u);
    EXPECT_EQ(out[0], "Leave Console");
    EXPECT_EQ(out[1], "Keyboard: Game Mode");
    EXPECT_EQ(out.back(), mode == kNPconsoleTagEdit ? "tool: Tag Style" : "tool: Combo");
    // Keys after leaving are no longer the console's.
    std::string before = c->input;
    Keys("zz");
    EXPECT_EQ(std::string(c->input), before);
  }
}

TEST_F(Console, UpRunsTheLineAndThenAnEmptyOne) {
  Open();
  Keys("xyz{U}");
  Keys("{U}");
  std::vector<std::string> out = Posted();
  std::vector<std::string> replies;
  for (const std::string& s : out)
    if (s.rfind("Unknown", 0) == 0) replies.push_back(s);
  EXPECT_EQ(replies, (std::vector<std::string>{"Unknown Command: xyz", "Unknown Command: "}));
  EXPECT_EQ(std::string(c->input), "");
}

TEST_F(Console, TextTagEditWritesTheEditedNodesTitle) {
  NPnode* g = Glyph(d->node.grid, "Hello");
  g->record_id = 0;
  npSelectNode(g, d);
  d->mouse.tool = kNPtoolTag;
  Open();
  EXPECT_EQ(c->mode, kNPconsoleTagEdit);
  EXPECT_EQ(c->selected, 1);
  EXPECT_EQ(std::string(c->input), "Hello");
  EXPECT_EQ(d->node.previous_node, g);
  std::vector<std::string> out = Posted();
  EXPECT_NE(std::find(out.begin(), out.end(), "+------------------------- TEXT TAG EDIT ---------------------------+"),
            out.end());
  EXPECT_NE(std::find(out.begin(), out.end(), "tool: Tag Edit"), out.end());
  // A node without a record id gets one; the tag carries it and the table id.
  EXPECT_GT(g->record_id, 0);
  EXPECT_EQ(g->tag->record_id, g->record_id);
  EXPECT_EQ(g->tag->table_id, g->np_table_id);
  Frame();
  EXPECT_EQ(Tail(2), (std::vector<std::string>{">record_id: " + std::to_string(g->record_id), ">Hello"}));

  Keys("W");
  EXPECT_STREQ(g->tag->title, "W");
  // The camera made current by a drag on the background is not the node being edited.
  NPnode* cam = d->node.current_cam;
  std::string cam_title = cam->tag->title;
  npSelectNode(cam, d);
  Keys("ay");
  EXPECT_STREQ(g->tag->title, "Way");
  EXPECT_EQ(std::string(cam->tag->title), cam_title);
  npSelectNode(g, d);

  Keys("{ENTER}");
  EXPECT_EQ(c->mode, kNPconsoleOff);
  out = Posted();
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out[0], "mode: Tag Style");
  EXPECT_STREQ(g->tag->title, "Way");
}

TEST_F(Console, PickingAnotherNodeCommitsAndLoadsItsTitle) {
  NPnode* a = Glyph(d->node.grid, "Alpha");
  NPnode* b = Glyph(d->node.grid, "Beta");
  npSelectNode(a, d);
  d->mouse.tool = kNPtoolTag;
  Open();
  Keys("{R}s");
  Posted();
  npQuiet([&] { npPickId(b->id, d); });
  EXPECT_STREQ(a->tag->title, "Alphas");
  EXPECT_EQ(c->mode, kNPconsoleTagEdit);
  EXPECT_EQ(c->tag_node_id, b->id);
  EXPECT_EQ(std::string(c->input), "Beta");
  EXPECT_EQ(c->selected, 1);
  std::vector<std::string> out = Posted();
  EXPECT_NE(std::find(out.begin(), out.end(), ">Alphas"), out.end());
  // Choosing another tool ends the edit; the title stays.
  d->mouse.tool = kNPtoolCombo;
  npQuiet([&] { npShowTool(d); });
  EXPECT_EQ(c->mode, kNPconsoleOff);
  EXPECT_STREQ(b->tag->title, "Beta");
}

TEST_F(Console, TagEditEndsWhenItsNodeIsDeleted) {
  NPnode* g = Glyph(d->node.grid, "gone");
  npSelectNode(g, d);
  d->mouse.tool = kNPtoolTag;
  Open();
  npNodeRemove(g, d);
  Posted();
  npQuiet([&] { npConsoleDraw(c, d); });
  EXPECT_EQ(Posted(), std::vector<std::string>{"err 5173 - null tag"});
  EXPECT_EQ(c->mode, kNPconsoleOff);
}

TEST_F(Console, LongInputIsLaidOverTwoRingLinesWithTheCursorOnItsRow) {
  Open();
  Frame();
  std::string line(85, 'q');
  line[78] = 'A';  // the last character of the first ring line
  line[79] = 'B';  // the first of the second
  Keys(line);
  EXPECT_EQ(Tail(2), (std::vector<std::string>{">" + line.substr(0, 79), line.substr(79)}));
  EXPECT_EQ(c->cursor_row, 0);
  EXPECT_EQ(c->cursor_col, 6);
  // The cursor moved back onto the first line: its cell there, one row up.
  for (int i = 0; i < 75; i++) Keys("{L}");
  EXPECT_EQ(c->cursor, 10);
  EXPECT_EQ(c->cursor_row, 1);
  EXPECT_EQ(c->cursor_col, 11);
  // Shrinking back to one line clears the line the input no longer needs.
  for (int i = 0; i < 75; i++) Keys("{R}");
  for (int i = 0; i < 7; i++) Keys("{BS}");
  EXPECT_EQ(Tail(2), (std::vector<std::string>{">", ">" + line.substr(0, 78)}));
  EXPECT_EQ(c->cursor_row, 0);
  EXPECT_EQ(c->cursor_col, 79);
}

TEST_F(Console, LinesArrivingWhileTypingGoAboveTheInput) {
  Open();
  Frame();
  Keys("ab");
  npQuiet([&] { npPostMsg("loaded 12 rows", kNPmsgInfo, d); });
  Frame();
  EXPECT_EQ(Tail(2), (std::vector<std::string>{"loaded 12 rows", ">ab"}));
  Keys("c");
  EXPECT_EQ(Tail(2), (std::vector<std::string>{"loaded 12 rows", ">abc"}));
  // A command's echo and replies go above; its fresh prompt becomes the input line.
  Keys("{ENTER}");
  Frame();
  EXPECT_EQ(Tail(4), (std::vector<std::string>{"loaded 12 rows", ">abc", "Unknown Command: abc", ">"}));
  EXPECT_EQ(c->block_lines, 1);
  // Leaving keeps what was typed as history, with the lines posted after it below.
  Keys("zz{ESC}");
  Frame();
  EXPECT_EQ(Tail(6), (std::vector<std::string>{
                         ">zz", "Leave Console", "Keyboard: Game Mode",
                         "L-drag background for Camera Examiner XY, L+R-drag for XZ, R-drag for Fly",
                         "L-click select, R-click multiple, L/R/L+R-drag to move, rotate, scale, ratio", "tool: Combo"}));
}

TEST_F(Console, DatabaseConsoleStepsReachedThroughTheOps) {
  EXPECT_EQ(c->ops.exit, &npConsoleExit);
  EXPECT_EQ(c->ops.echo, &npConsoleEcho);
  EXPECT_EQ(c->ops.new_line, &npConsoleNewLine);
  c->mode = kNPconsoleDatabase;
  c->visible = 1;
  Keys("use x");
  npQuiet([&] { c->ops.echo(c, d); });
  EXPECT_EQ(Posted(), std::vector<std::string>{">use x"});
  EXPECT_EQ(c->selected, 1);
  EXPECT_EQ(std::string(c->input), "use x");
  npQuiet([&] { c->ops.new_line(c, d); });
  EXPECT_EQ(Posted(), std::vector<std::string>{">"});
  EXPECT_EQ(std::string(c->input), "");
  EXPECT_EQ(c->cursor_col, 1);
  // Up and Down page through the list and show the page: without a list there is one page.
  Keys("{D}{U}");
  EXPECT_EQ(c->page, 0);
  std::vector<std::string> shown = Posted();
  EXPECT_EQ(std::count(shown.begin(), shown.end(), "'Esc' to exit console"), 2);
  // 45 databases make three pages; Down from the last shows the first, Up from the first the last.
  for (int i = 1; i <= 45; i++) c->menu->line[i] = strdup(("line " + std::to_string(i)).c_str());
  c->menu->count = 45;
  struct Step {
    const char* keys;
    int page;
  } steps[] = {{"{D}", 1}, {"{D}", 2}, {"{D}", 0}, {"{U}", 2}, {"{U}", 1}};
  for (const Step& k : steps) {
    Keys(k.keys);
    EXPECT_EQ(c->page, k.page) << k.keys;
    shown = Posted();
    EXPECT_NE(std::find(shown.begin(), shown.end(), "line " + std::to_string(k.page * 20 + 1)), shown.end());
  }
  npQuiet([&] { c->ops.exit(c, d); });
  EXPECT_EQ(c->mode, kNPconsoleOff);
  EXPECT_EQ(c->visible, 0);
  EXPECT_EQ(Posted(), (std::vector<std::string>{"Exit Console Mode", "Keyboard: Game Mode"}));
}

}  // namespace

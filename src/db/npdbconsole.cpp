// Database console. Contents: helpers and the console steps, the menu page, item names, the
// commands (set, select, csv, use, gitviz, save, drop, load by number).
#include "db/npdbconsole.h"
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include "core/npdata.h"
#include "db/npdb.h"
#include "db/npdbsql.h"
#include "gen/npgitviz.h"
#include "types/npparse.h"

namespace {

// ---- Helpers -------------------------------------------------------------------------------------

void npSay(const char* text, NPdata* data) { npPostMsg(text, kNPmsgConsole, data); }

// The console's own steps; before the console fills them in, their plain effect.
void npExit(NPconsoleData* c, NPdata* data) {
  // A hook that is set replaces the fallback entirely. The fallback hides the console and leaves
  // the typed input as it was.
  if (c->ops.exit) {
    c->ops.exit(c, data);
    return;
  }
  c->mode = 0;
  c->visible = 0;
}

// Ends a handled command with a fresh prompt. The fallback empties the input, so pointers a
// command holds into c->input must not be relied on after this call. The cursor goes back to input
// offset 0 but screen column 1, because the prompt takes column 0.
void npNewLine(NPconsoleData* c, NPdata* data) {
  if (c->ops.new_line) {
    c->ops.new_line(c, data);
    return;
  }
  npSay(">", data);
  c->input[0] = '\0';
  c->cursor = 0;
  c->cursor_col = 1;
}

// Used instead of npNewLine when a line was refused: the text stays in c->input, so it can still
// be seen after the error message.
void npEcho(NPconsoleData* c, NPdata* data) {
  if (c->ops.echo) {
    c->ops.echo(c, data);
    return;
  }
  npPostMsgF(kNPmsgConsole, data, ">%s", c->input);
  c->selected = 1;
}

// An empty string is not a number, so pressing Enter on a blank line is not read as item 0. The
// cast in the loop matters because isdigit is undefined for negative char values.
bool npAllDigits(const char* s) {
  if (!*s) return false;
  for (; *s; s++)
    if (!isdigit(static_cast<unsigned char>(*s))) return false;
  return true;
}

// A console without a menu counts as an empty one, which lets the range checks run without testing
// c->menu themselves.
int npMenuCount(NPconsoleData* c) { return c->menu ? c->menu->count : 0; }

// The database of menu item n (1 .. item count), or null.
NPdbItem* npMenuItem(int n, NPconsoleData* c, NPdata* data) {
  // Two bounds apply because the menu and the list are separate: n must be on the menu as last
  // filled and still inside the list. Slot 0 is never a menu item, so a dbCount of 4 allows items
  // 1 to 3. The result can still be null when the slot is empty.
  if (n < 1 || n > npMenuCount(c) || n >= data->db.dbCount) return nullptr;
  return data->db.dbList[n];
}

// Posts the hint only; the caller chooses between npEcho and npNewLine afterwards. With an empty
// menu the range reads 1 to 0.
void npUnknown(NPconsoleData* c, NPdata* data) {
  npPostMsgF(kNPmsgConsole, data, "unknown command or item # (range 1 to %d)", npMenuCount(c));
}

// Makes the database with this name active again after a command switched the connection away.
void npRestoreActive(const std::string& name, NPdata* data) {
  // An empty name means no database was active before, so there is nothing to go back to. The
  // comparison avoids a needless switch when the command worked on the active database itself.
  if (name.empty() || name == data->db.active_name) return;
  NPdbItem* item = npdbGetByName(name.c_str(), data);
  if (item) npdbUse(item, data);
}

// ---- Commands ----------------------------------------------------------------------------------

void npCsvCommand(NPconsoleData* c, const char* text, NPdata* data) {
  // Kept as a copy because text points into c->input, which npNewLine resets while the name is
  // still needed for the export and its messages.
  std::string name = text;
  NPdbItem* item = npdbGetByName(text, data);
  if (!item) {
    // The name lookup comes first, so a database actually named 12 wins over menu item 12. Text
    // that is not a number becomes 0, which npMenuItem rejects.
    int n = npAllDigits(text) ? npTextToInt(text) : 0;
    item = npMenuItem(n, c, data);
    if (!item) {
      npUnknown(c, data);
      npNewLine(c, data);
      return;
    }
    // From here on the database name replaces the typed number, so the protection check, the file
    // name and the messages all use the real name.
    name = item->name;
  }
  if (npdbIsProtected(name.c_str())) {
    npSay("Command Blocked : Protected DB", data);
    npNewLine(c, data);
    return;
  }
  // A non-zero result refuses the name before the connection is switched, so nothing has to be
  // restored on this path. The message shows at most 64 characters of the refused name.
  if (npdbCheckFileName(name.c_str(), data)) {
    npPostMsgF(kNPmsgConsole, data, "Saving CSV file %.64s.csv failed", name.c_str());
    npNewLine(c, data);
    return;
  }
  npPostMsgF(kNPmsgConsole, data, "Saving CSV file : %s.csv", name.c_str());
  // The prompt is renewed before the export starts, so the paths below only post their result and
  // must not call npNewLine again.
  npNewLine(c, data);
  // The export switches the connection to the exported database; the active one comes back after.
  std::string before = npdbHasActive(&data->db) ? data->db.active_name : "";
  int code = npdbUse(item, data);
  if (code) {
    npPrintF("\nUSE query failed");
    npPostMsgF(kNPmsgConsole, data, "Saving CSV file %s.csv failed", name.c_str());
    return;
  }
  NPdbHost* host = npdbFindConnectedHost(&data->db);
  // Loads the table records of the item, which the node table lookup below depends on. A failure
  // leaves table null and skips both the lookup and the export.
  code = npdbSetTables(host, item);
  if (code) npPrintF("\nnpdbGetTbls failed");
  NPdbTable* table = code ? nullptr : npdbFindNodeTbl(item, data);
  if (!code && !table) {
    npPrintF("\nnpdbFindNodeTbl failed");
    // Gives the missing node table a code of its own, so that the shared failure branch below
    // reports it like any other error.
    code = 5596;
  }
  if (!code) code = npdbTableToCSV(name.c_str(), table, data);
  if (code) {
    npPrintF("\nerr : %d ", code);
    npPostMsgF(kNPmsgConsole, data, "Saving CSV file %s.csv failed", name.c_str());
  } else {
    npPostMsgF(kNPmsgConsole, data, "Saved CSV file : %s.csv", name.c_str());
  }
  // Reached after success and failure alike, since the records may exist in both cases. table
  // points into what is freed here and must not be used afterwards.
  npdbTablesFree(item);
  npRestoreActive(before, data);
}

// Takes a name only and does not try the text as an item number. A failure keeps the typed line
// through npEcho, while success clears it.
void npUseCommand(NPconsoleData* c, const char* text, NPdata* data) {
  NPdbItem* item = npdbGetByName(text, data);
  if (!item) {
    npSay("database item name not found", data);
    npEcho(c, data);
    return;
  }
  if (npdbUse(item, data)) {
    npPostMsgF(kNPmsgConsole, data, "USE %s failed", item->name);
    npEcho(c, data);
    return;
  }
  npPostMsgF(kNPmsgConsole, data, "Active DB: %s", item->name);
  npNewLine(c, data);
}

// The protection check comes first, so a server database name is refused whether or not a host is
// connected. Note the opposite conventions: npdbSaveAs returns true on success, while npdbUse and
// npdbDrop return non-zero on failure. The prompt is renewed last because name still points into
// the input line.
void npSaveCommand(NPconsoleData* c, const char* name, NPdata* data) {
  NPdbHost* host = npdbFindConnectedHost(&data->db);
  if (npdbIsProtected(name)) {
    npPostMsgF(kNPmsgConsole, data, "SAVE %s COMMAND BLOCKED - protected server DB", name);
  } else if (!host) {
    npSay("err 5145 - no host connection, cannot save DB", data);
  } else {
    npPostMsgF(kNPmsgConsole, data, "Saving New Database %s", name);
    if (npdbSaveAs(host, name, data)) npSay("Done Saving!", data);
    else npPostMsgF(kNPmsgConsole, data, "err 5147 - failed to Save DB: %s", name);
  }
  npNewLine(c, data);
}

// Resolves the text to a listed name, checks it, drops the database, then rebuilds and reprints
// the menu so that the item numbers match the remaining list.
void npDropCommand(NPconsoleData* c, const char* text, NPdata* data) {
  const char* found = npdbConsoleItemName(c, text, data);
  if (!found) {
    // No npEcho here: npdbConsoleItemName has already posted the reason and echoed the line.
    npSay("cannot drop, no dbName", data);
    return;
  }
  // found points into the list item itself, and the name is printed again after npdbDrop has been
  // called on that item, so a copy is needed.
  std::string name = found;
  if (npdbIsProtected(name.c_str())) {
    npPostMsgF(kNPmsgConsole, data, "DROP %s COMMAND BLOCKED - protected server DB", name.c_str());
    npEcho(c, data);
    return;
  }
  NPdbItem* item = npdbGetByName(name.c_str(), data);
  if (!item || npdbDrop(item, data)) {
    npPostMsgF(kNPmsgConsole, data, "DROP %s failed", name.c_str());
    npNewLine(c, data);
    return;
  }
  // The numbers shown before the drop may no longer fit the list. When the menu cannot be
  // refilled, the console closes instead of offering stale numbers.
  if (npdbGetMenu(c->menu, data)) {
    npExit(c, data);
    return;
  }
  npConsoleMenu(c, data);
  npPostMsgF(kNPmsgConsole, data, "DROP %s", name.c_str());
  npSay("Database Destroyed!", data);
  npNewLine(c, data);
}

// The caller must have checked that npMenuItem(n) is not null; c->menu is read below without a
// test of its own.
void npLoadCommand(NPconsoleData* c, int n, NPdata* data) {
  NPdbItem* item = npMenuItem(n, c, data);
  npPostMsgF(kNPmsgConsole, data, "item %s", c->menu->line[n] ? c->menu->line[n] : "");
  // The console is hidden before the load begins, and it stays hidden even when the load fails.
  c->mode = 0;
  c->visible = 0;
  // The database is made active first, and the load runs only if that worked. An item that cannot
  // be found is reported as 5687.
  int code = item ? npdbUse(item, data) : 5687;
  if (!code) {
    // A menu callback set on the console takes the place of the standard loader. Its result is the
    // code reported below.
    code = c->menu_fn ? c->menu_fn(n, data) : npdbLoadMenuItem(n, data);
    // The list is read again by number, with a new range check, because the loader has run since
    // item was looked up.
    if (n < data->db.dbCount && data->db.dbList[n]) data->db.active = data->db.dbList[n];
  }
  if (code) npPostMsgF(kNPmsgConsole, data, "err %d - failed to load DB item: %d", code, n);
  npNewLine(c, data);
  npPostMsg("Exit Console - Keyboard: Game Mode", kNPmsgInfo, data);
}

}  // namespace

// Compares whole names, so mysql is protected but mysql_copy is not. A null name counts as not
// protected.
bool npdbIsProtected(const char* name) {
  static const char* const kProtected[] = {"information_schema", "mysql", "performance_schema", "sys"};
  for (const char* p : kProtected)
    if (name && !strcmp(name, p)) return true;
  return false;
}

// ---- Menu page -----------------------------------------------------------------------------------

void npConsoleMenu(NPconsoleData* c, NPdata* data) {
  data = npData(data);
  if (!c) {
    npPostMsg("err 5173 - null console ptr, npConsoleMenu", kNPmsgErr, data);
    return;
  }
  int count = npMenuCount(c);
  // Pages count from 0. Subtracting 1 keeps a full page from opening an empty one: with a page
  // size of P, P items give last page 0 and P + 1 items give 1.
  int last_page = count > 0 ? (count - 1) / kNPdbMenuPage : 0;
  // Paging past the end wraps to the first page. This also catches a page number left over from a
  // longer list, for example after a drop.
  if (c->page > last_page || c->page < 0) c->page = 0;
  // Items count from 1, so with a page size of P, page 0 covers 1 to P and page 1 starts at P + 1.
  // The last page is cut to the item count below.
  int first = c->page * kNPdbMenuPage + 1;
  int last = c->page * kNPdbMenuPage + kNPdbMenuPage;
  if (last > count) last = count;
  char status[kNPmsgLengthMax];
  if (npdbHasActive(&data->db))
    snprintf(status, sizeof status, "Active DB: %s", data->db.active_name);
  else
    snprintf(status, sizeof status, "%s", "No Active DB - load, save or use to make ACTIVE");
  static const char* const kBox[] = {
      "'Esc' to exit console",
      "+-----------------------------------------------------------------------------+",
      "|                         Database Command Console                            |",
      "+-----------------------------------------------------------------------------+",
      "| LOAD [name or #] load or sync update from DB    LOAD tavu_world             |",
      "| CSV  [name or #] Save a DB node table to CSV    CSV  tavu_world             |",
      "| SAVE [name or #] update or create new DB        SAVE my_tavu                |",
      "| DROP [name or #] will destroy a DB forever      DROP 42                     |",
      "| SYNC [name or #] update from DB at RATE [secs]  SYNC my_tavu RATE 3.5       |",
      "| AUTO [name or #] save scene to DB RATE          AUTO my_tavu RATE 15        |",
      "| USE  [name or #] switches Active DB             USE my_tavu                 |",
      "| SELECT nodes using WHERE syntax                 SEL branch_level=0, type=5  |",
      "| SET [fields] WHERE [conditions]                 SET topo=7 WHERE selected=1 |",
      "+-----------------------------------------------------------------------------+",
  };
  for (const char* line : kBox) npSay(line, data);
  const char* title0 = c->menu && c->menu->title[0] ? c->menu->title[0] : "Database";
  // This title spans two columns and carries its own bar, so a replacement needs a bar at the same
  // place to line up with the border below.
  const char* title1 = c->menu && c->menu->title[1] ? c->menu->title[1] : "Location               |   Nodes";
  npPostMsgF(kNPmsgConsole, data, "|   # | %-33s| %-35s|", title0, title1);
  npSay("+-----+----------------------------------+------------------------+-----------+", data);
  // With no menu or no items, first is 1 and last is 0, so the loop does not run and c->menu is
  // not read.
  for (int i = first; i <= last; i++)
    if (c->menu->line[i]) npSay(c->menu->line[i], data);
  npSay("+-----------------------------------------------------------------------------+", data);
  npPostMsgF(kNPmsgConsole, data, "| items %3d to %-3d (of %-3d) | %-47s |", first, last, count, status);
  npSay("+-----------------------------------------------------------------------------+", data);
  npSay("", data);
  npSay("...Enter item # or command - Press 'down-arrow' for next page - 'Esc' to exit", data);
  npSay(">", data);
  c->selected = 1;
  c->visible = 1;
}

// ---- Item names ----------------------------------------------------------------------------------

const char* npdbConsoleItemName(NPconsoleData* c, const char* text, NPdata* data) {
  data = npData(data);
  // Null means no name was found. For any text that was given, the reason has then been posted and
  // the line echoed, so callers should not echo again. A returned name belongs to the list item
  // and lasts only as long as that item does.
  if (!text) return nullptr;
  // A leading digit decides that the text is an item number, and names are not searched. So 42
  // means item 42, and 42abc is refused as neither.
  if (isdigit(static_cast<unsigned char>(text[0]))) {
    if (!npAllDigits(text)) {
      npSay("unknown menu item # or database name", data);
      npEcho(c, data);
      return nullptr;
    }
    int n = npTextToInt(text);
    NPdbItem* item = npMenuItem(n, c, data);
    if (item) return item->name;
    npPostMsgF(kNPmsgConsole, data, "item# %d not in range: 1 - %d", n, npMenuCount(c));
    npEcho(c, data);
    return nullptr;
  }
  const char* found = nullptr;
  // Starts at 1 because slot 0 is not a menu item. The match is exact, including case.
  for (int i = 1; i < data->db.dbCount; i++)
    if (data->db.dbList[i] && !strcmp(data->db.dbList[i]->name, text)) found = data->db.dbList[i]->name;
  if (!found) {
    const char* title = c->menu && c->menu->title[0] ? c->menu->title[0] : "Database";
    npPostMsgF(kNPmsgConsole, data, "%s Not Found: %s", title, text);
    npEcho(c, data);
  }
  return found;
}

// ---- Input -----------------------------------------------------------------------------------------

void npdbConsoleInput(NPconsoleData* c, NPdata* data) {
  data = npData(data);
  if (!c || !data) return;
  NPdbData* dbs = &data->db;
  // Every line handled leaves a fresh input: a new line, or the line echoed and selected so that the
  // next key replaces it. Nothing typed next is glued onto it.
  if (!dbs->active) {
    npSay("Active DB is null! press 'Esc' to exit", data);
    npEcho(c, data);
    return;
  }
  NPdbHost* host = npdbFindConnectedHost(dbs);
  if (!host) {
    npSay("Active DB host is null! press 'Esc' to exit", data);
    npEcho(c, data);
    return;
  }
  // Ties the active database to the connected host just found, so that the commands below work
  // through a live connection.
  dbs->active->host = host;
  if (!host->connected) {
    npSay("Active DB not connected! press 'Esc' to exit", data);
    npEcho(c, data);
    return;
  }
  char* in = c->input;
  // Lowers only the first word, in place, so commands match in any case while names and conditions
  // keep theirs: "USE My_Tavu" becomes "use My_Tavu".
  for (char* p = in; *p && *p != ' '; p++) *p = static_cast<char>(tolower(static_cast<unsigned char>(*p)));
  // Matches the start of the line. The trailing space in words such as "set " keeps "settle" from
  // matching; "exit" and "gitviz" have none, so text after them is ignored.
  auto starts = [in](const char* word) { return strncmp(in, word, strlen(word)) == 0; };

  if (starts("exit")) {
    npExit(c, data);
  } else if (starts("set ")) {
    const char* clause = in + 4;
    // The statement changes the database, not the scene. Only when it succeeds is a load update
    // requested, which brings the new values into the scene.
    int rc = npdbUpdateNodes(clause, data);
    npSay("UPDATE node_tbl", data);
    npPostMsgF(kNPmsgConsole, data, "SET %s", clause);
    if (rc) npPostMsgF(kNPmsgConsole, data, "err %d - UPDATE failed", rc);
    else npdbRequestUpdate(data);
    npNewLine(c, data);
  } else if (starts("sel ") || starts("select ")) {
    // Skips the command word with its space: 4 characters for "sel ", 7 for "select ".
    const char* condition = in + (starts("sel ") ? 4 : 7);
    npSay("UPDATE node_tbl", data);
    npSay("SET selected=1", data);
    npPostMsgF(kNPmsgConsole, data, "WHERE %s", condition);
    int rc = npdbSelectNodes(condition, data);
    if (rc) npPostMsgF(kNPmsgConsole, data, "err %d - UPDATE failed", rc);
    else npdbRequestUpdate(data);
    npNewLine(c, data);
  } else if (starts("csv ")) {
    npCsvCommand(c, in + 4, data);
  } else if (starts("use ")) {
    npUseCommand(c, in + 4, data);
  } else if (starts("gitviz")) {
    npGitvizRequest(data);
    npNewLine(c, data);
  } else if (!strcmp(in, "save")) {
    if (npdbHasActive(dbs)) {
      npdbPushScene(dbs->active, data);
    } else {
      npSay("cannot save update - No Active DB", data);
      npSay("LOAD, SAVE or USE a DB to make Active!", data);
    }
    npNewLine(c, data);
  } else if (starts("save ")) {
    npSaveCommand(c, in + 5, data);
  } else if (starts("drop ")) {
    npDropCommand(c, in + 5, data);
  } else if (npAllDigits(in) && npMenuItem(npTextToInt(in), c, data)) {
    npLoadCommand(c, npTextToInt(in), data);
  } else {
    npUnknown(c, data);
    npEcho(c, data);
  }
}

int npdbConsoleMenuCount(NPconsoleData* c, NPdata*) { return c ? npMenuCount(c) : 0; }

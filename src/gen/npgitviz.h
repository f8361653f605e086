// Issue feed: pages a repository's issues from the issue tracker's REST interface, reads them with
// jansson, downloads the authors' and assignees' avatars, and builds one glyph tree per issue under
// the current grid. A command or the console raises the trigger; the next frame starts a worker
// thread that does the transfers (pages, their reading, avatars) while the window keeps drawing; the
// frame after it has finished builds the trees on the main thread, under the scene lock.
#pragma once
#include <cstddef>
#include <cstdint>

struct NPdata;
struct NPnode;
struct NPtagTable;
struct NPgitWork;

constexpr int kNPgithubMaxUsers = 1000;
constexpr int kNPgitIssuesMax = 2000;
constexpr int kNPgitPagesMax = 10;
constexpr int kNPgitLabelsMax = 4;
constexpr int kNPgitPairsMax = 256;          // name/value pairs an object may hold
constexpr int kNPgitRepoMax = 201;           // owner/name, terminator included
constexpr const char* kNPgitApiDefault = "https://api.github.com";
constexpr const char* kNPgitPerPage = "200";
constexpr const char* kNPgitState = "all";

// Table ids of the tags and glyphs the feed makes; ids from 42424242 on mark issue-feed nodes.
enum {
  kNPgitTableDate = 42424243, kNPgitTableTitle = 42424244, kNPgitTableAuthor = 42424246,
  kNPgitTableBug = 42424247, kNPgitTableEnhancement = 42424248, kNPgitTableAssignee = 42424249,
  kNPgitTableAPriority = 42424250, kNPgitTable2ndPriority = 42424251, kNPgitTable1stPriority = 42424252,
  kNPgitTable2ndLabel = 42424253, kNPgitTable3rdPriority = 42424254, kNPgitTableHelpWanted = 42424255,
  kNPgitTableQuestion = 42424256, kNPgitTableWontfix = 42424257
};

// One fetched page. Texts are heap copies owned by the slot.
struct NPgitPage {
  char* url;
  int url_length;
  const char* state;                         // "all"
  const char* per_page;                      // "200"
  int page;                                  // -1 when empty
  char* response;                            // grown as data arrives, always terminated
  int64_t length;                            // -1 when empty
  int64_t capacity;                          // bytes allocated for response
  bool rate_limited;                         // the reply said the rate limit is exceeded
};

// A user (author or assignee). Texts are heap copies (null when the reply had none).
struct NPgitUser {
  char* login;
  int64_t id;
  char* avatar_url;
  char* avatar_path;                         // local avatar file, null until a plain login made one
  int texture;                               // avatar texture name, 0 until loaded
  char* gravatar_id;
  char* url;
  char* html_url;
  char* followers_url;
  char* gists_url;
  char* starred_url;
  char* subscriptions_url;
  char* organizations_url;
  char* repos_url;
  char* events_url;
  char* received_events_url;
  char* type;
  uint8_t site_admin;
};

struct NPgitLabel {
  char* url;
  char* name;
  char* color;
};

// The parts of a date; valid is false when the text was missing or not a date.
struct NPgitDate {
  bool valid;
  int year, month, day, hour, minute, second;
  int64_t time;                              // seconds since 1970 (UTC)
};

struct NPgitIssue {
  int index;
  NPgitLabel labels[kNPgitLabelsMax];
  int label_count;
  NPnode* node;                              // the issue glyph of the last run
  char* url;
  char* labels_url;
  char* comments_url;
  char* events_url;
  char* html_url;
  int64_t id;
  int64_t number;
  char* title;
  NPgitUser* user;                           // the author, null when none
  NPgitUser* assignee;
  char* state;                               // "open" or "closed"
  uint8_t locked;
  char* created_at;
  NPgitDate created;
  NPgitDate closed;
  char* updated_at;
  char* closed_at;
  char* body;
};

// The issue-feed state: one record, allocated at start-up and reused by every run.
struct NPgitviz {
  char repository[kNPgitRepoMax];            // copy of the repo setting, taken at the start of a run
  char api_base[512];                        // scheme, host and port of the REST interface
  uint8_t trigger;                           // 1: run on the next frame
  NPgitPage pages[kNPgitPagesMax];
  int page_index;                            // slot the page transfer writes into
  NPgitUser* users;                          // kNPgithubMaxUsers records
  int user_count;
  NPgitIssue* issues;                        // kNPgitIssuesMax records
  int issue_count;
  NPtagTable* tags;                          // the running run's tag table
  int64_t now;                               // the run's clock (seconds since 1970); 0 takes the real time
  // The fetch worker of the current run (npgitviz.cpp). While it runs it owns the pages, the user and
  // issue records and the transfer context; the frame loop takes them over once it has finished.
  NPgitWork* work;
};

// Start-up: allocates the state (9101 "npCalloc") and resets its records.
void npGitvizInit(NPdata* data);
// Frees the state and every text it holds (context teardown).
void npGitvizFree(NPdata* data);
// Raises the trigger: the next frame runs the feed.
void npGitvizRequest(NPdata* data);
// Frame step: starts the worker of a triggered feed (and clears the trigger); once the worker has
// finished, builds the trees of what it fetched. Returns at once while a fetch is in progress.
void npGitvizUpdate(NPdata* data);
// True while a run is fetching or waiting for the frame loop to build its trees.
bool npGitvizBusy(NPdata* data);
// Ends a running fetch (its transfers are aborted) and waits for the worker; nothing is built.
void npGitvizStop(NPdata* data);
// Pages the repository's issues and reads them into the issue records (the users and issues of
// earlier runs are cleared first), then downloads the avatars. The worker's body. 0 or an error code.
int npGitvizFetch(NPdata* data);
// HTTP write callback of the page transfers; returns the bytes taken (0 ends the transfer).
size_t npGitvizWrite(char* bytes, size_t size, size_t count, void* data);
// Downloads the user's avatar with the avatar handle; returns the file path, or null. Only a 2xx reply
// is an avatar: it replaces the earlier file whole once it is written; anything else leaves the
// earlier file as it was.
const char* npGitvizAvatar(NPgitUser* user, void* handle, NPdata* data);
// Builds the glyph tree of issue `index` under the current grid; caller holds the scene lock.
void npGitvizIssueToNodes(NPgitviz* state, int index, NPdata* data);

// Reads one page's JSON text and appends its issues to the records (after those already read).
// Returns the issues added, or -1 when the page is not an array of issues (reported, unless it is
// the rate-limited page).
int npGitvizReadPage(const char* text, size_t length, bool rate_limited, NPdata* data);
// Empties the issue and user records (their texts freed) before a run reads its pages.
void npGitvizClearIssues(NPgitviz* state);
// Splits an ISO 8601 date ("2020-01-31T12:00:00Z") into its parts. Returns false for anything else.
bool npGitvizDate(const char* text, NPgitDate* out);
// True when the repository setting is owner/name of letters, digits, ".", "_" and "-" (neither part
// empty, "." or "..").
bool npGitvizRepoValid(const char* repo);
// Builds the REST interface's base address from TAVU_ISSUE_API, else the public service, into out
// (scheme, host and optional port; no trailing "/"). Returns false after posting when the variable
// is not an http or https address.
bool npGitvizApiBase(char* out, size_t size, NPdata* data);
// The avatar file path of a login: usr/gitviz/images/<login>.png, only for plain names (no "/",
// "\\", "..", leading dot or control characters, at most 100 characters). Returns false otherwise.
bool npGitvizAvatarPath(const char* login, char* out, size_t size, NPdata* data);

// Issue feed. Contents: texts of the records, start-up and teardown, settings (repository, service
// address, avatar paths), dates, the JSON reader, paging, avatars, the glyph trees, the fetch
// worker and the frame step.
#include "gen/npgitviz.h"
#include <jansson.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <system_error>
#include <thread>
#include "core/npdata.h"
#include "data/nppaths.h"
#include "data/npsave.h"
#include "data/nptagtable.h"
#include "gen/nphttp.h"
#include "node/npnode.h"
#include "node/npnodetag.h"
#include "node/nppalette.h"
#include "node/nptagrec.h"

namespace {

// ---- Texts ---------------------------------------------------------------------------------------

// Replaces *slot with a copy of text (null for none).
void npGitText(char** slot, const char* text) {
  // The old text is freed before the copy is made, so the slot must hold null or a heap string,
  // and text must not point into the slot's own old value.
  free(*slot);
  *slot = text ? strdup(text) : nullptr;
}

// The user record's text fields, by the service's names, so that filling and freeing walk one table.
struct NPgitUserText {
  const char* name;
  // A pointer to member: u->*t.field reaches this text in whichever record u is.
  char* NPgitUser::*field;
};
// A text field without a row here is neither filled nor freed. avatar_path has none because it is
// a local path and not a member of the service's reply; npGitUserFree releases it by hand.
const NPgitUserText kNPgitUserTexts[] = {
    {"login", &NPgitUser::login},
    {"avatar_url", &NPgitUser::avatar_url},
    {"gravatar_id", &NPgitUser::gravatar_id},
    {"url", &NPgitUser::url},
    {"html_url", &NPgitUser::html_url},
    {"followers_url", &NPgitUser::followers_url},
    {"gists_url", &NPgitUser::gists_url},
    {"starred_url", &NPgitUser::starred_url},
    {"subscriptions_url", &NPgitUser::subscriptions_url},
    {"organizations_url", &NPgitUser::organizations_url},
    {"repos_url", &NPgitUser::repos_url},
    {"events_url", &NPgitUser::events_url},
    {"received_events_url", &NPgitUser::received_events_url},
    {"type", &NPgitUser::type},
};

// The same scheme for issues. Label texts are not in the table because they sit in an array of
// records inside the issue.
struct NPgitIssueText {
  const char* name;
  char* NPgitIssue::*field;
};
const NPgitIssueText kNPgitIssueTexts[] = {
    {"url", &NPgitIssue::url},
    {"labels_url", &NPgitIssue::labels_url},
    {"comments_url", &NPgitIssue::comments_url},
    {"html_url", &NPgitIssue::html_url},
    {"events_url", &NPgitIssue::events_url},
    {"title", &NPgitIssue::title},
    {"state", &NPgitIssue::state},
    {"created_at", &NPgitIssue::created_at},
    {"updated_at", &NPgitIssue::updated_at},
    {"closed_at", &NPgitIssue::closed_at},
    {"body", &NPgitIssue::body},
};

// The reset after the frees leaves null pointers, so the record can be freed again or filled anew.
void npGitUserFree(NPgitUser* u) {
  for (const NPgitUserText& t : kNPgitUserTexts) free(u->*t.field);
  free(u->avatar_path);
  *u = NPgitUser{};
}

void npGitIssueFree(NPgitIssue* is) {
  for (const NPgitIssueText& t : kNPgitIssueTexts) free(is->*t.field);
  // Goes over all label slots instead of label_count; the unused ones hold null, which free
  // accepts.
  for (NPgitLabel& l : is->labels) {
    free(l.url);
    free(l.name);
    free(l.color);
  }
  // The index is the slot's place in the array, set once by npGitvizInit, so it has to survive the
  // reset.
  int index = is->index;
  *is = NPgitIssue{};
  is->index = index;
}

// Serves as start-up, restart and teardown of the pages. A length of -1 means that nothing has
// arrived: npGitvizWrite counts it as zero bytes and npGitvizFetch stops at it.
void npGitPagesReset(NPgitviz* s) {
  for (NPgitPage& p : s->pages) {
    free(p.url);
    free(p.response);
    p = NPgitPage{};
    p.state = kNPgitState;
    p.per_page = kNPgitPerPage;
    p.page = -1;
    p.length = -1;
  }
}

// A JSON text member, or null.
const char* npJsonText(json_t* object, const char* name) { return json_string_value(json_object_get(object, name)); }

int64_t npJsonInt(json_t* object, const char* name) {
  // json_object_get lends its reference, so nothing is released here. A missing member and one
  // that is not an integer both give 0.
  json_t* v = json_object_get(object, name);
  return json_is_integer(v) ? static_cast<int64_t>(json_integer_value(v)) : 0;
}

// The folder the avatars go under (gitviz/images/ in it): the program's user folder, else "usr/".
const char* npGitUserDir(NPdata* data) { return data->file.user_path[0] ? data->file.user_path : "usr/"; }

// Spelled out as ASCII ranges, so the locale has no say in what passes.
bool npPlainChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
         c == '-';
}

}  // namespace

// ---- Start-up and teardown -----------------------------------------------------------------------

void npGitvizInit(NPdata* data) {
  data = npData(data);
  if (data->gen.gitviz) return;
  auto* s = static_cast<NPgitviz*>(calloc(1, sizeof(NPgitviz)));
  // Each allocation is tried only after the one before it succeeded, so testing issues alone
  // covers all three, and the frees below get either a valid pointer or null.
  NPgitUser* users = s ? static_cast<NPgitUser*>(calloc(kNPgithubMaxUsers, sizeof(NPgitUser))) : nullptr;
  NPgitIssue* issues = users ? static_cast<NPgitIssue*>(calloc(kNPgitIssuesMax, sizeof(NPgitIssue))) : nullptr;
  if (!issues) {
    free(users);
    free(s);
    npPostErr(9101, "npCalloc");
    return;
  }
  s->users = users;
  s->issues = issues;
  s->trigger = 0;
  // Zeroed memory is not enough for the pages: their page and length must start at -1.
  npGitPagesReset(s);
  for (int i = 0; i < kNPgitIssuesMax; i++) issues[i].index = i;
  s->user_count = 0;
  s->issue_count = 0;
  // Stored last, so a failed start leaves the context's pointer null, which the other functions
  // test for.
  data->gen.gitviz = s;
}

void npGitvizFree(NPdata* data) {
  data = npData(data);
  NPgitviz* s = data ? data->gen.gitviz : nullptr;
  if (!s) return;
  npGitvizStop(data);
  npGitPagesReset(s);
  for (int i = 0; i < kNPgithubMaxUsers; i++) npGitUserFree(&s->users[i]);
  for (int i = 0; i < kNPgitIssuesMax; i++) npGitIssueFree(&s->issues[i]);
  npTagTableFree(s->tags);
  free(s->users);
  free(s->issues);
  free(s);
  data->gen.gitviz = nullptr;
}

void npGitvizRequest(NPdata* data) {
  data = npData(data);
  // Only raises the flag. The download and the glyphs happen in the next npGitvizUpdate.
  if (data->gen.gitviz) data->gen.gitviz->trigger = 1;
}

void npGitvizClearIssues(NPgitviz* s) {
  for (int i = 0; i < s->issue_count; i++) npGitIssueFree(&s->issues[i]);
  s->issue_count = 0;
  // The users go with the issues: a run knows (and downloads the avatars of) only its own authors
  // and assignees, and the records never fill up over a session.
  for (int i = 0; i < s->user_count; i++) npGitUserFree(&s->users[i]);
  s->user_count = 0;
}

// ---- Settings ------------------------------------------------------------------------------------

bool npGitvizRepoValid(const char* repo) {
  if (!repo) return false;
  const char* slash = strchr(repo, '/');
  // Exactly one slash: "owner/name" passes, "a/b/c" does not. The length limit is what lets
  // npGitvizFetch copy the text without a check of its own.
  if (!slash || strchr(slash + 1, '/') || strlen(repo) >= static_cast<size_t>(kNPgitRepoMax)) return false;
  auto part = [](const char* a, size_t n) {
    // An empty part, "." or ".." would alter the path of the request address instead of naming
    // something in it.
    if (n == 0 || (n == 1 && a[0] == '.') || (n == 2 && a[0] == '.' && a[1] == '.')) return false;
    for (size_t i = 0; i < n; i++)
      if (!npPlainChar(a[i])) return false;
    return true;
  };
  return part(repo, static_cast<size_t>(slash - repo)) && part(slash + 1, strlen(slash + 1));
}

bool npGitvizApiBase(char* out, size_t size, NPdata* data) {
  const char* env = getenv("TAVU_ISSUE_API");
  // A variable that is set but empty counts as not set.
  const char* base = env && env[0] ? env : kNPgitApiDefault;
  // Trailing slashes are left out because npGitvizFetch appends "/repos/" itself.
  size_t n = strlen(base);
  while (n > 0 && base[n - 1] == '/') n--;
  // The length of the scheme prefix, or 0 when there is none; the character check starts behind
  // it.
  size_t scheme = !strncmp(base, "https://", 8) ? 8 : !strncmp(base, "http://", 7) ? 7 : 0;
  bool ok = scheme > 0 && n > scheme && n < size;
  // Host, port and an optional path: no query, fragment, user part, blanks or control characters.
  for (size_t i = scheme; ok && i < n; i++) {
    char c = base[i];
    ok = npPlainChar(c) || c == ':' || c == '/' || c == '[' || c == ']' || c == '~';
  }
  if (!ok) {
    npPostMsgF(kNPmsgErr, data, "err %d - %s: %.200s", 8952, "TAVU_ISSUE_API is not an http or https address",
               base);
    return false;
  }
  // out is written only on success; after a refusal it holds what it held before.
  memcpy(out, base, n);
  out[n] = '\0';
  return true;
}

bool npGitvizAvatarPath(const char* login, char* out, size_t size, NPdata* data) {
  data = npData(data);
  // The login comes from the service's reply and becomes a file name, so it is checked before any
  // path is built from it.
  if (!npPathNameSafe(login, 100)) {
    npPostMsgF(kNPmsgWarn, data, "err %d - %s: %.100s", 8502, "avatar login is not a plain name", login ? login : "");
    return false;
  }
  char name[128];
  snprintf(name, sizeof name, "%s.png", login);
  return npPathJoin(out, size, npGitUserDir(data), "gitviz/images/", name, 8503);
}

// ---- Dates ---------------------------------------------------------------------------------------

bool npGitvizDate(const char* text, NPgitDate* out) {
  *out = NPgitDate{};
  // The reset comes first, so a false return leaves an empty date and not an earlier one.
  if (!text) return false;
  int y, mo, d, h, mi, s, end = 0;
  char z = 0;
  // %n stores how many characters were read but does not count as a conversion, so a full match
  // returns 7. For "1970-01-02T00:00:00Z" end is 20, where the terminator must stand; any trailing
  // text fails.
  if (sscanf(text, "%4d-%2d-%2dT%2d:%2d:%2d%c%n", &y, &mo, &d, &h, &mi, &s, &z, &end) != 7 || z != 'Z' ||
      text[end] != '\0')
    return false;
  // Second 60 is let through for leap seconds.
  if (y < 1970 || y > 9999 || mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59 ||
      s < 0 || s > 60)
    return false;
  struct tm t {};
  // struct tm counts years from 1900 and months from 0. The example above comes out as a time of
  // 86400.
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  t.tm_sec = s;
  // The trailing Z names UTC: the text is read as such, whatever the local zone.
  *out = NPgitDate{true, y, mo, d, h, mi, s, static_cast<int64_t>(timegm(&t))};
  return true;
}

// ---- JSON reader ---------------------------------------------------------------------------------

namespace {

// The user record with the login, made from the object when there is none yet; null when the object
// has no login or the records are full.
NPgitUser* npGitUserOf(NPgitviz* s, json_t* object) {
  const char* login = json_is_object(object) ? npJsonText(object, "login") : nullptr;
  if (!login) return nullptr;
  // The first object seen with a login fills the record; later ones only find it and do not
  // refresh its texts.
  for (int i = 0; i < s->user_count; i++)
    if (s->users[i].login && !strcmp(s->users[i].login, login)) return &s->users[i];
  // With the records full, a new login gives null, and the issue is then treated as having no user
  // or assignee.
  if (s->user_count >= kNPgithubMaxUsers) return nullptr;
  // The array is never moved while the state lives, so issues can keep plain pointers to their
  // users.
  NPgitUser* u = &s->users[s->user_count++];
  npGitUserFree(u);
  for (const NPgitUserText& t : kNPgitUserTexts) npGitText(&(u->*t.field), npJsonText(object, t.name));
  u->id = npJsonInt(object, "id");
  u->site_admin = json_is_true(json_object_get(object, "site_admin")) ? 1 : 0;
  // Printed once, when the last slot has just been taken; later new logins are turned away without
  // a message.
  if (s->user_count == kNPgithubMaxUsers) npPrintF("kNPgithubMaxUsers Exceeded\n");
  return u;
}

// Expects a record cleared by npGitIssueFree: label_count is counted up from 0 here.
void npGitIssueFill(NPgitviz* s, NPgitIssue* is, json_t* object) {
  for (const NPgitIssueText& t : kNPgitIssueTexts) npGitText(&(is->*t.field), npJsonText(object, t.name));
  is->id = npJsonInt(object, "id");
  is->number = npJsonInt(object, "number");
  is->locked = json_is_true(json_object_get(object, "locked")) ? 1 : 0;
  is->user = npGitUserOf(s, json_object_get(object, "user"));
  // An assignee who opened no issue gets a record of its own, so that its name and avatar show.
  is->assignee = npGitUserOf(s, json_object_get(object, "assignee"));
  json_t* labels = json_object_get(object, "labels");
  size_t k;
  json_t* label;
  // Runs zero times when labels is missing or not an array. Labels beyond the limit are dropped,
  // and an entry that is not an object uses up no slot.
  json_array_foreach(labels, k, label) {
    if (is->label_count >= kNPgitLabelsMax) break;
    if (!json_is_object(label)) continue;
    NPgitLabel& l = is->labels[is->label_count++];
    npGitText(&l.url, npJsonText(label, "url"));
    npGitText(&l.name, npJsonText(label, "name"));
    npGitText(&l.color, npJsonText(label, "color"));
  }
  // An unreadable date does not reject the issue; created stays invalid and the glyph keeps its
  // default height.
  if (!npGitvizDate(is->created_at, &is->created)) npPrintF("\nInvalid Input");
  if (!is->closed_at) npPrintF("\nIssue has not been closed");
  else npGitvizDate(is->closed_at, &is->closed);
}

}  // namespace

int npGitvizReadPage(const char* text, size_t length, bool rate_limited, NPdata* data) {
  data = npData(data);
  NPgitviz* s = data->gen.gitviz;
  if (!s || !text) return -1;
  json_error_t error;
  // root is an owned reference, so each way out below has to release it. The text need not end in
  // a zero, since its length is given.
  json_t* root = json_loadb(text, length, 0, &error);
  if (!root) {
    npPostMsgF(kNPmsgErr, data, "err %d - %s: %.150s (line %d)", 8323, "issue page is not JSON", error.text,
               error.line);
    return -1;
  }
  // The service answers errors with an object carrying a message instead of a list. A rate limit
  // was already reported by npGitvizFetch, so it is not reported twice.
  if (!json_is_array(root)) {
    const char* message = json_is_object(root) ? npJsonText(root, "message") : nullptr;
    if (!rate_limited)
      npPostMsgF(kNPmsgErr, data, "err %d - %s: %.180s", 8321, "issue service replied",
                 message ? message : "no list of issues");
    json_decref(root);
    return -1;
  }
  int added = 0;
  size_t k;
  json_t* object;
  json_array_foreach(root, k, object) {
    if (!json_is_object(object)) continue;
    if (json_object_size(object) > static_cast<size_t>(kNPgitPairsMax)) {
      npPrintF("err 8322 - numNameValuePairs exceeds max\n");
      continue;
    }
    // Leaves the loop instead of returning, so the issues read so far are kept and root is still
    // released.
    if (s->issue_count >= kNPgitIssuesMax) {
      npPostErr(8944, "kNPgitIssuesMax");
      break;
    }
    NPgitIssue* is = &s->issues[s->issue_count];
    // The slot is cleared before filling, and issue_count grows only afterwards, so the count
    // covers finished records only.
    npGitIssueFree(is);
    npGitIssueFill(s, is, object);
    s->issue_count++;
    added++;
  }
  // The records hold their own copies of the texts, so the tree can go.
  json_decref(root);
  return added;
}

// ---- Paging --------------------------------------------------------------------------------------

size_t npGitvizWrite(char* bytes, size_t size, size_t count, void* user) {
  NPdata* data = npData(static_cast<NPdata*>(user));
  NPgitviz* s = data->gen.gitviz;
  // libcurl calls this several times per page with successive pieces, and page_index says which
  // page they belong to. Returning fewer bytes than were offered makes libcurl abort the transfer.
  if (!s || s->page_index < 0 || s->page_index >= kNPgitPagesMax) return 0;
  NPgitPage& p = s->pages[s->page_index];
  // Tested by division, because an overflowing product would already have wrapped.
  if (count && size > SIZE_MAX / count) return 0;
  size_t n = size * count;
  int64_t have = p.length < 0 ? 0 : p.length;
  // The limit itself still fits: with a page_max of 100 and 90 bytes held, 10 more are taken and
  // 11 are refused.
  if (static_cast<uint64_t>(have) + n > static_cast<uint64_t>(data->gen.http.page_max)) {
    npPostMsgF(kNPmsgErr, data, "err %d - %s %lld bytes: page %d", 7620, "issue page larger than",
               static_cast<long long>(data->gen.http.page_max), p.page);
    return 0;
  }
  // One byte more than the data, for the terminator written below.
  int64_t need = have + static_cast<int64_t>(n) + 1;
  if (need > p.capacity) {
    // Doubling keeps the number of reallocations low: a need of 200000 goes from 65536 through
    // 131072 to 262144.
    int64_t capacity = p.capacity ? p.capacity : 65536;
    while (capacity < need) capacity *= 2;
    // Kept in a separate pointer, because a failed realloc leaves the old block alive and
    // p.response must still own it.
    char* grown = static_cast<char*>(realloc(p.response, static_cast<size_t>(capacity)));
    if (!grown) {
      npPrintF("rR->response == NULL\n");
      return 0;
    }
    p.response = grown;
    p.capacity = capacity;
  }
  memcpy(p.response + have, bytes, n);
  p.length = have + static_cast<int64_t>(n);
  // Terminated after every piece, so npGitEmptyList and strstr can treat the reply as a string;
  // length does not count this byte.
  p.response[p.length] = '\0';
  return n;
}

namespace {

// An empty list: "[" and "]" with nothing but blanks around and between them.
bool npGitEmptyList(const char* text) {
  // Each test fails at the terminator, so p never runs past the end. "[ ]" is an empty list,
  // "[{}]" is not.
  const char* p = text;
  while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') p++;
  if (*p++ != '[') return false;
  while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') p++;
  if (*p++ != ']') return false;
  while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') p++;
  return *p == '\0';
}

}  // namespace

namespace {

// Takes the repository and the service address of the run from the settings. 0, or the code posted.
int npGitSettings(NPgitviz* s, NPdata* data) {
  if (!npGitvizRepoValid(data->run.issue_repo)) {
    npPostMsgF(kNPmsgErr, data, "err %d - %s: %.100s", 8950, "the repo setting must be owner/name",
               data->run.issue_repo);
    return 8950;
  }
  size_t repo_length = strlen(data->run.issue_repo);   // below kNPgitRepoMax: checked above
  memcpy(s->repository, data->run.issue_repo, repo_length + 1);
  if (!npGitvizApiBase(s->api_base, sizeof s->api_base, data)) return 8952;
  return 0;
}

int npGitAvatars(NPgitviz* s, NPdata* data);
int npGitFetchTaken(NPgitviz* s, NPdata* data);

}  // namespace

int npGitvizFetch(NPdata* data) {
  data = npData(data);
  NPgitviz* s = data->gen.gitviz;
  if (!s) return npPostErr(9101, "gitviz state");
  int code = npGitSettings(s, data);
  return code ? code : npGitFetchTaken(s, data);
}

namespace {

// The fetch with the repository and service address already taken from the settings (the worker
// reads no setting the main thread may change meanwhile).
int npGitFetchTaken(NPgitviz* s, NPdata* data) {
  npPrintF("repo: %s/%s\n", s->api_base, s->repository);
  npGitPagesReset(s);
  npGitvizClearIssues(s);
  NPhttpData& http = data->gen.http;
  int fetched = 0;
  for (int page = 1; page <= kNPgitPagesMax; page++) {
    NPgitPage& p = s->pages[page - 1];
    char url[kNPhttpURLMax];
    int n = snprintf(url, sizeof url, "%s/repos/%s/issues?state=%s&per_page=%s&page=%d", s->api_base,
                     s->repository, p.state, p.per_page, page);
    if (n < 0 || n >= static_cast<int>(sizeof url)) return npPostErr(7312, "request address too long");
    npGitText(&p.url, url);
    p.url_length = n;
    p.page = page;
    s->page_index = page - 1;
    if (!http.easy) return npCurlPerform(&http, data);   // reports the missing handle
    int r = npCurlRequest(static_cast<CURL*>(http.easy), url, npGitvizWrite, data, http.page_max,
                          kNPcurlPageCodes, data);
    if (r) return r;
    r = npCurlPerform(&http, data);
    if (r) return r;
    fetched = page;
    long status = npCurlStatus(static_cast<CURL*>(http.easy), data);
    bool answered = p.length > 0 && !npGitEmptyList(p.response);
    if (answered && strstr(p.response, "API rate limit exceeded")) {
      p.rate_limited = true;
      npPostMsg("GitHub API rate limit exceeded!!!", kNPmsgWarn, data);
      break;
    }
    // An error reply that says why (no such repository, refused) ends the paging, and the reader
    // reports it. Any other reply but a 2xx (a redirect, an error without a text) is no page of
    // issues: the run fails instead of taking it for an empty list.
    if (status >= 400 && answered) break;
    if (status != 0 && (status < 200 || status > 299)) {
      npPostMsgF(kNPmsgErr, data, "err %d - %s %ld: page %d", 6301, "issue service replied with HTTP status", status,
                 page);
      return 6301;
    }
    if (!answered) break;
  }
  for (int page = 1; page <= fetched; page++) {
    NPgitPage& p = s->pages[page - 1];
    if (p.length <= 0) break;
    if (npGitvizReadPage(p.response, static_cast<size_t>(p.length), p.rate_limited, data) < 0) break;
  }
  npPostMsgF(kNPmsgGitviz, data, "%s: %d", "repo issues", s->issue_count);
  return npGitAvatars(s, data);
}

}  // namespace

// ---- Avatars -------------------------------------------------------------------------------------

namespace {

// An avatar download: the open file and the bytes written so far, capped.
struct NPgitSink {
  FILE* file;
  int64_t written;
  int64_t max;
  // Lets npGitvizAvatar tell an image over the cap from other transfer failures.
  bool over;
};

size_t npGitvizFileWrite(char* bytes, size_t size, size_t count, void* user) {
  auto* sink = static_cast<NPgitSink*>(user);
  if (count && size > SIZE_MAX / count) return 0;
  size_t n = size * count;
  // A piece that would cross the cap is refused whole, so the file never grows beyond max.
  if (sink->written + static_cast<int64_t>(n) > sink->max) {
    sink->over = true;
    return 0;
  }
  // A short write returns fewer bytes than offered, which also makes libcurl stop.
  size_t put = fwrite(bytes, 1, n, sink->file);
  sink->written += static_cast<int64_t>(put);
  return put;
}

}  // namespace

const char* npGitvizAvatar(NPgitUser* user, void* handle, NPdata* data) {
  data = npData(data);
  if (!user) return nullptr;
  char path[kNPmaxPath + 1];
  if (!npGitvizAvatarPath(user->login, path, sizeof path, data)) return nullptr;
  npGitText(&user->avatar_path, path);
  if (!user->avatar_url) return nullptr;
  // Written beside the avatar and put in its place only when whole: a failed download keeps the
  // avatar an earlier run fetched.
  NPsaveFile save{};
  if (!npSaveOpen(&save, path, false, false)) {
    npPostErr(8495, "gitviz fopen");
    return nullptr;
  }
  NPgitSink sink{save.f, 0, data->gen.http.avatar_max, false};
  CURL* h = static_cast<CURL*>(handle);
  NPcurlFuncSet* fs = data->gen.http.funcs;
  int r = npCurlRequest(h, user->avatar_url, npGitvizFileWrite, &sink, sink.max, kNPcurlAvatarCodes, data);
  // An error status is a failed download, not an image.
  if (!r && fs->easy_setopt(h, CURLOPT_FAILONERROR, 1L) != CURLE_OK) r = npPostErrValue(8501, "CURLOPT_FAILONERROR", 0);
  if (!r) {
    r = npCurlPerformOn(h, data);
    if (r) {
      if (sink.over)
        npPostMsgF(kNPmsgErr, data, "err %d - %s %lld bytes: %.100s", 7621, "avatar larger than",
                   static_cast<long long>(sink.max), user->login);
      npPostErrValue(8501, "curl_easy_perform", r);
    }
  }
  // Only a 2xx reply with a body is an image (an error status already failed the transfer; a
  // redirect is not followed and brings no image either).
  long status = r ? 0 : npCurlStatus(h, data);
  if (status != 0 && (status < 200 || status > 299)) {
    npPostMsgF(kNPmsgErr, data, "err %d - %s %ld: %.100s", 6302, "avatar reply with HTTP status", status,
               user->login);
    r = 6302;
  } else if (!r && sink.written == 0) {
    npPostMsgF(kNPmsgErr, data, "err %d - %s: %.100s", 6304, "avatar reply is empty", user->login);
    r = 6304;
  }
  bool placed = npSaveClose(&save, r == 0) == 1;
  if (!r && !placed) r = npPostErr(8495, "gitviz fclose");
  return r ? nullptr : user->avatar_path;   // a partial or failed download is no avatar
}

namespace {

// The avatars of the run's users, with a handle of their own. 0, or 8496 without a handle.
int npGitAvatars(NPgitviz* s, NPdata* data) {
  CURL* avatars = npCurlEasyNew(data);
  if (!avatars) return 8496;
  const char* user = npGitUserDir(data);
  char dir[kNPmaxPath + 1];
  if (npPathJoin(dir, sizeof dir, user, "gitviz", nullptr, 8503)) npMakeDir(dir);
  if (npPathJoin(dir, sizeof dir, user, "gitviz/images", nullptr, 8503)) npMakeDir(dir);
  npPrintF("user avatars:\n");
  int fetched = 0;
  for (int i = 0; i < s->user_count && !npCurlAborted(data); i++) {
    const char* path = npGitvizAvatar(&s->users[i], avatars, data);
    if (path) fetched++;
    npPrintF("../%s\n", path ? path : "(none)");
  }
  // The count is of the avatars that arrived; the ones that did not are counted apart.
  npPrintF("\navatars complete %d\n", fetched);
  if (fetched < s->user_count) npPrintF("avatars failed %d\n", s->user_count - fetched);
  npCurlEasyFree(avatars, data);
  return 0;
}

}  // namespace

// ---- Glyph trees -------------------------------------------------------------------------------

namespace {

// Label name to label glyph settings; -1 keeps the glyph's value.
struct NPgitLabelLook {
  const char* name;
  int color_id;
  int table_id;
  int alpha;
  int red;
};
// Matched with strcmp, so case counts, and the first match wins. The "bug" row keeps the glyph's
// colour index and sets only its red value and alpha.
const NPgitLabelLook kNPgitLabelLooks[] = {
    {"enhancement", 1, kNPgitTableEnhancement, 200, -1},
    {"bug", -1, kNPgitTableAssignee, 200, 2},
    {"A priority", 9, kNPgitTableAPriority, 200, -1},
    {"B priority", 17, kNPgitTable2ndPriority, 200, -1},
    {"1st priority", 2, kNPgitTable1stPriority, 200, -1},
    {"2nd priority", 17, kNPgitTable2ndLabel, 200, -1},
    {"3rd priority", 4, kNPgitTable3rdPriority, 200, -1},
    {"help wanted", 9, kNPgitTableHelpWanted, 200, -1},
    {"question", 5, kNPgitTableQuestion, 200, -1},
    {"wontfix", 18, kNPgitTableWontfix, 100, -1},
};

// Adds a tag row to the run's table (when there is one).
void npGitTag(NPgitviz* s, const char* text, int table_id, int64_t record) {
  // The table exists only while npGitvizUpdate runs; at other times the rows are skipped.
  if (!s->tags) return;
  auto* t = static_cast<NPtag*>(npCalloc(1, sizeof(NPtag), 8416));
  if (!t) return;
  t->np_tag_id = s->tags->count + 1;
  t->record_id = record;
  t->table_id = table_id;
  // Longer texts are cut to kNPtagTitleMax bytes, and the terminator goes behind them.
  size_t n = strnlen(text, kNPtagTitleMax);
  memcpy(t->title, text, n);
  t->title[n] = '\0';
  t->title_length = static_cast<int32_t>(n);
  // On success the table owns the tag; a refused one is still ours to free.
  if (npTagTableAdd(s->tags, t) != 0) free(t);
}

// Makes text the node's tag, with the record and table it came from.
void npGitLink(NPnode* node, const char* text, int table_id, int64_t record) {
  if (!node || !node->tag) return;
  npNodeTagSetTitle(node->tag, text);
  node->tag->record_id = record;
  node->tag->table_id = table_id;
}

NPnode* npGitGlyph(NPnode* parent, int64_t record, int table_id, NPdata* data) {
  NPnode* n = npNodeNew(kNPnodeGlyph, parent, data);
  if (!n) return nullptr;
  n->record_id = record;
  n->np_table_id = table_id;
  return n;
}

// The user's avatar as a texture, loaded once; 0 when there is none.
int npGitAvatarTexture(NPgitUser* u, NPdata* data) {
  // Covers three cases at once: a texture already loaded is returned, and without a path or a
  // loader the result is 0.
  if (u->texture || !u->avatar_path || !data->gen.load_texture_file) return u->texture;
  // Opened only to see that the file exists, since the download may have failed and removed it.
  FILE* f = fopen(u->avatar_path, "rb");
  if (!f) return 0;
  fclose(f);
  u->texture = data->gen.load_texture_file(u->avatar_path, data);
  return u->texture;
}

}  // namespace

void npGitvizIssueToNodes(NPgitviz* s, int index, NPdata* data) {
  data = npData(data);
  // Checked against the array size, not issue_count.
  if (!s || index < 0 || index >= kNPgitIssuesMax) {
    npPostErr(5914, "kNPgitIssuesMax");
    return;
  }
  // A nonzero s->now takes the place of the clock, which fixes the height of open issues.
  int64_t now = s->now ? s->now : static_cast<int64_t>(time(nullptr));
  NPgitIssue& is = s->issues[index];
  const int64_t record = is.number;
  NPnode* grid = data->node.current_grid ? data->node.current_grid : data->node.grid;
  NPnode* glyph = npGitGlyph(grid, record, kNPgitTableDate, data);
  is.node = glyph;
  if (!glyph) return;
  glyph->np_geometry_id = 1;
  char date[kNPtagTitleMax + 1] = "";
  const char* created = is.created_at ? is.created_at : "(null)";
  const char* state = is.state ? is.state : "";
  // Any state other than "open" or "closed" leaves the date text empty and the glyph's colour and
  // height as they were.
  if (!strcmp(state, "open")) {
    snprintf(date, sizeof date, "Creation Date : %s", created);
    glyph->np_color_id = 1;
    glyph->color.r = 255, glyph->color.g = 0, glyph->color.b = 0;
    // Height is age in units of 1e7 seconds, about 116 days: an issue open for 30 days (2592000
    // seconds) gets about 0.26. Closed issues use the time from creation to closing.
    if (is.created.valid) glyph->scale.z = static_cast<float>(static_cast<double>(now - is.created.time) / 1e7);
  } else if (!strcmp(state, "closed")) {
    snprintf(date, sizeof date, "Creation Date : %s || Closed Date : %s", created,
             is.closed_at ? is.closed_at : "(null)");
    glyph->np_color_id = 3;
    glyph->color.r = 0, glyph->color.g = 0, glyph->color.b = 255;
    if (is.created.valid && is.closed.valid)
      glyph->scale.z = static_cast<float>(static_cast<double>(is.closed.time - is.created.time) / 1e7);
  }
  npGitLink(glyph, date, kNPgitTableDate, record);

  const char* login = is.user && is.user->login ? is.user->login : "";
  char opened[kNPtagTitleMax + 1];
  snprintf(opened, sizeof opened, "Opened By : %s", login);
  const char* title = is.title ? is.title : "";
  // All rows of one issue carry its number as their record, which ties them to each other and to
  // the glyphs.
  npGitTag(s, date, kNPgitTableDate, record);
  npGitTag(s, "enhancement", kNPgitTableEnhancement, record);
  npGitTag(s, "bug", kNPgitTableBug, record);
  npGitTag(s, "2nd Priority", kNPgitTable2ndPriority, record);
  npGitTag(s, opened, kNPgitTableAuthor, record);
  npGitTag(s, title, kNPgitTableTitle, record);
  // Set after npGitLink, which changes only the tag: the glyph points at the title table while its
  // tag stays with the date.
  glyph->np_table_id = kNPgitTableTitle;

  NPnode* author = npGitGlyph(glyph, record, kNPgitTableAuthor, data);
  // When nodes run out the function stops here or at a later check; the glyphs already made stay
  // in the scene.
  if (!author) return;
  author->np_geometry_id = 1;
  author->color = {255, 255, 255, 220};
  author->scale.z = 0.5f;
  npGitLink(author, opened, kNPgitTableAuthor, record);

  // Record and table stay 0 unless the issue turns out to have an assignee.
  NPnode* assignee = npGitGlyph(glyph, 0, 0, data);
  if (!assignee) return;
  assignee->translate.x -= 100.0f;
  assignee->np_geometry_id = 3;
  assignee->np_color_id = 19;
  assignee->color = {255, 255, 255, 220};
  if (is.assignee) {
    char assigned[kNPtagTitleMax + 1];
    snprintf(assigned, sizeof assigned, "Assigned To : %s", is.assignee->login);
    npGitTag(s, assigned, kNPgitTableAssignee, record);
    assignee->record_id = record;
    assignee->np_table_id = kNPgitTableAssignee;
    npGitLink(assignee, assigned, kNPgitTableAssignee, record);
  } else {
    // A different shape, and no tag text, marks an issue nobody is assigned to.
    assignee->np_geometry_id = 2;
  }

  NPnode* titled = npGitGlyph(glyph, record, kNPgitTableTitle, data);
  if (!titled) return;
  titled->translate.x -= 20.0f;
  titled->np_geometry_id = 7;
  npGitLink(titled, title, kNPgitTableTitle, record);

  for (int k = 0; k < is.label_count; k++) {
    const char* name = is.labels[k].name ? is.labels[k].name : "";
    // Labels hang under the title glyph, not under the issue's own. A label that matches no row
    // keeps table 0 and alpha 200.
    NPnode* g = npGitGlyph(titled, record, 0, data);
    if (!g) return;
    g->color.a = 200;
    for (const NPgitLabelLook& look : kNPgitLabelLooks) {
      if (strcmp(name, look.name) != 0) continue;
      if (look.color_id >= 0) g->np_color_id = look.color_id;
      g->np_table_id = look.table_id;
      g->color.a = static_cast<uint8_t>(look.alpha);
      if (look.red >= 0) g->color.r = static_cast<uint8_t>(look.red);
      break;
    }
    npPaletteNodeColor(g);
    // Each label glyph shows its own label's name.
    npGitLink(g, name, g->np_table_id, record);
  }

  if (!is.user) {
    npPrintF("user is null : %d\n", index);
    npPrintF("title is %s\n", title);
    return;
  }
  author->np_texture_id = npGitAvatarTexture(is.user, data);
  if (!is.assignee) return;
  int texture = npGitAvatarTexture(is.assignee, data);
  // Written only when there is a texture, so the glyph otherwise keeps the value it was made with.
  if (texture) assignee->np_texture_id = texture;
}

// ---- Fetch worker and frame step ----------------------------------------------------------------

struct NPgitWork {
  std::thread worker;
  std::atomic<bool> done{false};   // the worker has finished; result is set (release / acquire)
  int result = 0;                  // npGitvizFetch's code
};

namespace {

void npGitWorker(NPdata* data) {
  NPgitviz* s = data->gen.gitviz;
  NPgitWork* work = s->work;
  work->result = npGitFetchTaken(s, data);
  work->done.store(true, std::memory_order_release);
  data->os.thread_count--;
}

// Joins a worker and frees its record; returns its result.
int npGitJoin(NPgitviz* s) {
  s->work->worker.join();
  int result = s->work->result;
  delete s->work;
  s->work = nullptr;
  return result;
}

// Builds the trees of the fetched issues (main thread).
void npGitBuild(NPgitviz* s, NPdata* data) {
  npPrintF("getting issues...");
  for (int i = 0; i < s->issue_count; i++) {
    if (i % 10 == 0) npPrintF(" %d", i);
    NPsceneGuard hold(data);
    npGitvizIssueToNodes(s, i, data);
  }
  npPrintF(" %d\n", s->issue_count);
  npPrintF("GitViz Done!\n");
}

// Starts the worker of a run: its settings and the transfer handle are checked here first, so that
// a run that cannot fetch says so at once.
void npGitStart(NPgitviz* s, NPdata* data) {
  if (npGitSettings(s, data)) return;
  NPhttpData& http = data->gen.http;
  if (!http.easy) {
    npCurlPerform(&http, data);   // reports the missing handle
    return;
  }
  s->tags = npTagTableNew(data);
  if (!s->tags) {
    npPostErr(8415, "npCalloc");
    return;
  }
  s->work = new (std::nothrow) NPgitWork;
  if (s->work) {
    data->os.thread_count++;
    try {
      s->work->worker = std::thread(npGitWorker, data);
      return;
    } catch (const std::system_error&) {
      data->os.thread_count--;
    }
  }
  delete s->work;
  s->work = nullptr;
  npPostErr(6303, "issue feed thread");
  npTagTableFree(s->tags);
  s->tags = nullptr;
}

}  // namespace

bool npGitvizBusy(NPdata* data) {
  data = npData(data);
  return data->gen.gitviz && data->gen.gitviz->work;
}

void npGitvizStop(NPdata* data) {
  data = npData(data);
  NPgitviz* s = data ? data->gen.gitviz : nullptr;
  if (!s || !s->work) return;
  bool running = !s->work->done.load(std::memory_order_acquire);
  npCurlAbort(true, data);
  npGitJoin(s);
  npCurlAbort(false, data);
  npTagTableFree(s->tags);
  s->tags = nullptr;
  if (running) npPostMsg("issue feed stopped before its fetch finished", kNPmsgGitviz, data);
}

void npGitvizUpdate(NPdata* data) {
  data = npData(data);
  NPgitviz* s = data->gen.gitviz;
  if (!s) return;
  if (s->work) {
    if (!s->work->done.load(std::memory_order_acquire)) return;   // still fetching: the window goes on
    if (npGitJoin(s) == 0) npGitBuild(s, data);
    npTagTableFree(s->tags);
    s->tags = nullptr;
  }
  if (s->trigger != 1) return;
  s->trigger = 0;
  npGitStart(s, data);
}

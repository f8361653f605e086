// HTTP client binding: loading libcurl, the function set, transfer handles, request options with
// their limits, and the perform step.
#include "gen/nphttp.h"
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "core/npdata.h"

namespace {

// Names are tried in this order and the first that loads wins, so the GnuTLS build is used just
// when the plain one can't be loaded.
constexpr const char* kNPcurlNames[] = {"libcurl.so.4", "libcurl-gnutls.so.4"};
constexpr long kNPcurlGlobalAll = 3;   // CURL_GLOBAL_ALL
// A loader supplied in the OS function set takes precedence; the built-in one is used when the set
// or its entry is null. npCurlSymbol follows the same rule, so a host can replace both steps.
void* npCurlLoad(const char* name, NPdata* data) {
  NPosFuncSet* os = data->os.funcs;
  return os && os->loadLibrary ? os->loadLibrary(name) : npLoadLibrary(name);
}

void* npCurlSymbol(void* library, const char* name, NPdata* data) {
  NPosFuncSet* os = data->os.funcs;
  return os && os->getProcAddress ? os->getProcAddress(library, name) : npGetProcAddress(library, name);
}

// Looks the entry points up; 0, or the code posted for the first one missing (the status look-up is
// optional).
int npCurlBind(NPcurlFuncSet* f, NPdata* data) {
  struct Entry {
    const char* name;
    // Address of the member in NPcurlFuncSet that receives the symbol, which lets one loop fill
    // pointers of different function types.
    void** slot;
  };
  const Entry entries[] = {
      {"curl_global_init", reinterpret_cast<void**>(&f->global_init)},
      {"curl_global_cleanup", reinterpret_cast<void**>(&f->global_cleanup)},
      {"curl_easy_init", reinterpret_cast<void**>(&f->easy_init)},
      {"curl_easy_cleanup", reinterpret_cast<void**>(&f->easy_cleanup)},
      {"curl_easy_perform", reinterpret_cast<void**>(&f->easy_perform)},
      {"curl_easy_setopt", reinterpret_cast<void**>(&f->easy_setopt)},
      {"curl_easy_strerror", reinterpret_cast<void**>(&f->easy_strerror)},
  };
  for (const Entry& e : entries) {
    *e.slot = npCurlSymbol(f->library, e.name, data);
    // Stops at the first gap; later slots keep the null that calloc gave them, which is why other
    // functions test a pointer before calling it.
    if (!*e.slot) return npPostErr(5411, e.name);
  }
  // May stay null without failing the bind; npCurlStatus then reports 0.
  f->easy_getinfo = reinterpret_cast<decltype(f->easy_getinfo)>(npCurlSymbol(f->library, "curl_easy_getinfo", data));
  return 0;
}

// Progress callback of every transfer: a non-zero return ends it (the shutdown's abort flag).
int npCurlProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* h = static_cast<NPhttpData*>(user);
  // The flag is read, not cleared, so while it is set each further transfer ends too, until
  // npCurlAbort(false) resets it.
  return std::atomic_ref<int>(h->abort).load(std::memory_order_acquire) ? 1 : 0;
}

const char* npCurlText(NPcurlFuncSet* f, CURLcode code) {
  const char* text = f && f->easy_strerror ? f->easy_strerror(code) : nullptr;
  return text ? text : "unknown error";
}

}  // namespace

void npCurlInit(NPdata* data) {
  data = npData(data);
  NPhttpData& h = data->gen.http;
  // The limits are set before any loading, so they hold values even when the library is absent and
  // this function returns early.
  h.connect_timeout_ms = kNPhttpConnectTimeoutMs;
  h.total_timeout_ms = kNPhttpTotalTimeoutMs;
  h.page_max = kNPhttpPageMax;
  h.avatar_max = kNPhttpAvatarMax;
  const char* only = getenv("TAVU_CURL_LIB");
  void* library = nullptr;
  const char* tried = kNPcurlNames[0];
  // A non-empty TAVU_CURL_LIB replaces the built-in list: if that library fails to load, the
  // others are not tried.
  if (only && only[0]) {
    tried = only;
    library = npCurlLoad(only, data);
  } else {
    for (const char* name : kNPcurlNames) {
      tried = name;
      if ((library = npCurlLoad(name, data))) break;
    }
  }
  if (!library) {
    // Names the last candidate tried, so when both built-in names fail the message shows
    // libcurl-gnutls.so.4.
    npPrintF("err 9001 - failed to load %s\n", tried);
    return;
  }
  if (h.func_set_count >= kNPcurlFuncSet) {
    npPrintF("err 5523 - kNPcurlFuncSet max hit");
    return;
  }
  auto* f = static_cast<NPcurlFuncSet*>(calloc(1, sizeof(NPcurlFuncSet)));
  if (!f) {
    npPrintF("err 5524 - malloc failed NPdbFuncSet");
    return;
  }
  // The id is the count before the increment: the first set gets 0. npCurlClose does not lower the
  // count.
  f->id = h.func_set_count++;
  f->library = library;
  f->size = static_cast<int>(sizeof(NPcurlFuncSet));
  // Stored before binding, so npCurlClose can free the record even if a later step fails. A
  // non-null funcs therefore doesn't mean the client is usable; a non-null h.easy does.
  h.funcs = f;
  if (npCurlBind(f, data) != 0) return;
  if (f->global_init(kNPcurlGlobalAll) != CURLE_OK) {
    f->global_init = nullptr;   // nothing to clean up
    npPostErr(9003, "curl_global_init");
    return;
  }
  h.easy = f->easy_init();
  if (!h.easy) npPostErr(9003, "curl_easy_init");
}

void npCurlAbort(bool on, NPdata* data) {
  // Release here pairs with the acquire loads in npCurlProgress and npCurlAborted, as the flag may
  // be raised on one thread while a transfer runs on another.
  std::atomic_ref<int>(npData(data)->gen.http.abort).store(on ? 1 : 0, std::memory_order_release);
}

bool npCurlAborted(NPdata* data) {
  return std::atomic_ref<int>(npData(data)->gen.http.abort).load(std::memory_order_acquire) != 0;
}

void npCurlClose(NPdata* data) {
  data = npData(data);
  if (!data) return;
  NPhttpData& h = data->gen.http;
  NPcurlFuncSet* f = h.funcs;
  if (!f) return;
  // Handles go before global_cleanup, and both before the table holding their function pointers is
  // freed. Handles from npCurlEasyNew must be released earlier by the caller, because
  // npCurlEasyFree does nothing once funcs is null.
  if (h.easy && f->easy_cleanup) f->easy_cleanup(static_cast<CURL*>(h.easy));
  h.easy = nullptr;
  if (f->global_init && f->global_cleanup) f->global_cleanup();
  // The library stays loaded: its threads and atexit handlers may still refer to it.
  free(f);
  h.funcs = nullptr;
}

CURL* npCurlEasyNew(NPdata* data) {
  data = npData(data);
  NPcurlFuncSet* f = data->gen.http.funcs;
  // Requiring the shared handle checks that start-up went all the way through: easy_init may be
  // bound although global_init failed. The caller owns the new handle.
  CURL* handle = f && f->easy_init && data->gen.http.easy ? f->easy_init() : nullptr;
  if (!handle) npPostErr(8496, "curl_easy_init");
  return handle;
}

void npCurlEasyFree(CURL* handle, NPdata* data) {
  data = npData(data);
  NPcurlFuncSet* f = data->gen.http.funcs;
  if (handle && f && f->easy_cleanup) f->easy_cleanup(handle);
}

// Sets up a handle without starting the transfer; npCurlPerformOn does that. Returns 0, the
// CURLcode of the first option refused, or the result of the post when the handle or address is
// unusable. The address and error buffers in NPhttpData are shared by all handles, so requests
// must not overlap.
int npCurlRequest(CURL* handle, const char* url, NPhttpWriteFn write, void* user, int64_t max_bytes,
                  const NPcurlOptCodes& codes, NPdata* data) {
  data = npData(data);
  NPhttpData& h = data->gen.http;
  NPcurlFuncSet* f = h.funcs;
  if (!handle || !f) return npPostErrType(7617, "curl_handle", 0);
  // The terminator has to fit as well: the longest address accepted is one character shorter than
  // the buffer. A null address posts the same error.
  if (!url || strlen(url) >= sizeof h.url) return npPostErr(7312, "request address too long");
  snprintf(h.url, sizeof h.url, "%s", url);
  // Posts a failed option under the given code and passes the CURLcode on, so the || chains below
  // stop at the first failure. With codes.named false the message says "CURLcode" instead of the
  // option's name.
  auto check = [&](CURLcode r, int code, const char* name) {
    if (r == CURLE_OK) return 0;
    npPostErrValue(code, codes.named ? name : "CURLcode", static_cast<int>(r));
    return static_cast<int>(r);
  };
  int r;
  if ((r = check(f->easy_setopt(handle, CURLOPT_WRITEFUNCTION, write), codes.write_fn, "CURLOPT_WRITEFUNCTION")) ||
      (r = check(f->easy_setopt(handle, CURLOPT_URL, h.url), codes.url, "CURLOPT_URL")) ||
      (r = check(f->easy_setopt(handle, CURLOPT_WRITEDATA, user), codes.write_data, "CURLOPT_WRITEDATA")) ||
      (r = check(f->easy_setopt(handle, CURLOPT_USERAGENT, kNPcurlAgent), codes.agent, "CURLOPT_USERAGENT")))
    return r;
  // The limits. Libraries older than the text form of the protocol list take the bit mask
  // (CURLOPT_PROTOCOLS, by its number: the name is marked deprecated).
  CURLcode p = f->easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  // Just the unknown-option result leads to the older form; any other failure goes to the check
  // below. The mask is 1 | 2 = 3, cast to long because setopt is variadic and reads a long.
  if (p == CURLE_UNKNOWN_OPTION)
    p = f->easy_setopt(handle, static_cast<CURLoption>(CURLOPTTYPE_LONG + 181),
                       static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
  // The handle keeps a pointer to this buffer, so it must start terminated and outlive the
  // handle's use.
  h.error[0] = '\0';
  // With redirects off, a 3xx reply ends as a successful transfer, so callers need npCurlStatus to
  // tell it from a 2xx. NOSIGNAL matters because transfers may run off the main thread, and
  // NOPROGRESS must be 0 or the abort callback is never called.
  if ((r = check(p, 7317, "CURLOPT_PROTOCOLS")) ||
      (r = check(f->easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L), 7317, "CURLOPT_FOLLOWLOCATION")) ||
      (r = check(f->easy_setopt(handle, CURLOPT_NOSIGNAL, 1L), 7317, "CURLOPT_NOSIGNAL")) ||
      (r = check(f->easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, h.connect_timeout_ms), 7317,
                 "CURLOPT_CONNECTTIMEOUT_MS")) ||
      (r = check(f->easy_setopt(handle, CURLOPT_TIMEOUT_MS, h.total_timeout_ms), 7317, "CURLOPT_TIMEOUT_MS")) ||
      (r = check(f->easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(max_bytes)), 7317,
                 "CURLOPT_MAXFILESIZE_LARGE")) ||
      (r = check(f->easy_setopt(handle, CURLOPT_ERRORBUFFER, h.error), 7317, "CURLOPT_ERRORBUFFER")) ||
      // A transfer can be ended at any moment (quitting during a fetch); the library calls the
      // progress function at least once a second, also while nothing arrives.
      (r = check(f->easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, npCurlProgress), 7317, "CURLOPT_XFERINFOFUNCTION")) ||
      (r = check(f->easy_setopt(handle, CURLOPT_XFERINFODATA, &h), 7317, "CURLOPT_XFERINFODATA")) ||
      (r = check(f->easy_setopt(handle, CURLOPT_NOPROGRESS, 0L), 7317, "CURLOPT_NOPROGRESS")))
    return r;
  return 0;
}

// Returns 0, -1 when there is no usable handle, or the positive CURLcode. An HTTP error status
// such as 404 still counts as 0 here, since no option makes it a failure.
int npCurlPerformOn(CURL* handle, NPdata* data) {
  data = npData(data);
  NPhttpData& h = data->gen.http;
  NPcurlFuncSet* f = h.funcs;
  if (!handle || !f || !f->easy_perform) {
    npPostErrType(7617, "curl_handle", 0);
    return -1;
  }
  // Cleared each time, so a failure without details can't show the text of an earlier one.
  h.error[0] = '\0';
  CURLcode r = f->easy_perform(handle);
  h.last_result = static_cast<int>(r);
  if (r != CURLE_OK) {
    char text[kNPmsgLengthMax];
    // The detail is cut to 160 characters and follows the general text in parentheses; without
    // detail the general text stands alone.
    if (h.error[0])
      snprintf(text, sizeof text, "%s (%.160s)", npCurlText(f, r), h.error);
    else
      snprintf(text, sizeof text, "%s", npCurlText(f, r));
    npPostErrText(7618, "CURL:", text);
    return static_cast<int>(r);
  }
  return 0;
}

// Runs the transfer on the shared handle made by npCurlInit, which must have been set up with
// npCurlRequest first.
int npCurlPerform(NPhttpData* http, NPdata* data) {
  data = npData(data);
  if (!http || !http->easy) {
    npPostErrType(7617, "curl_handle", 0);
    return -1;
  }
  return npCurlPerformOn(static_cast<CURL*>(http->easy), data);
}

long npCurlStatus(CURL* handle, NPdata* data) {
  data = npData(data);
  NPcurlFuncSet* f = data->gen.http.funcs;
  // Must be a long, as getinfo writes one through the pointer. 0 stands for "no status": no
  // handle, no look-up function, a failed query or no reply received.
  long status = 0;
  if (!handle || !f || !f->easy_getinfo) return 0;
  if (f->easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK) return 0;
  return status;
}

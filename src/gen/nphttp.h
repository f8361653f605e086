// HTTP client binding: libcurl's easy interface loaded at run time (so that the program runs without
// it), the transfer context, and the perform step. Every transfer keeps the library's certificate
// checks, speaks http or https only, and has connect and total time-outs and a cap on the reply size.
// The transfer context belongs to one thread at a time: the main thread, or the issue feed's worker
// while a fetch runs.
#pragma once
#include <cstddef>
#include <cstdint>
#include <curl/curl.h>

struct NPdata;
struct NPhttpData;

constexpr int kNPcurlFuncSet = 64;                 // function sets that may exist
constexpr const char* kNPcurlAgent = "libcurl-agent/1.0";
constexpr long kNPhttpConnectTimeoutMs = 15000;
constexpr long kNPhttpTotalTimeoutMs = 60000;
constexpr int64_t kNPhttpPageMax = int64_t(64) << 20;    // an issue page (200 issues with long bodies)
constexpr int64_t kNPhttpAvatarMax = int64_t(8) << 20;   // one avatar image

// The bound library: its handle and the entry points looked up in it.
struct NPcurlFuncSet {
  int id;                                           // index among function sets
  uint8_t flag;
  void* library;                                    // the loaded library
  CURLcode (*global_init)(long flags);
  void (*global_cleanup)();
  CURL* (*easy_init)();
  void (*easy_cleanup)(CURL* handle);
  CURLcode (*easy_perform)(CURL* handle);
  const char* (*easy_strerror)(CURLcode code);
  CURLcode (*easy_setopt)(CURL* handle, CURLoption option, ...);
  CURLcode (*easy_getinfo)(CURL* handle, CURLINFO info, ...);   // optional: the reply's status
  int size;                                         // sizeof the record
};

// Receives size * count bytes of a reply; returns the bytes taken (fewer ends the transfer).
typedef size_t (*NPhttpWriteFn)(char* bytes, size_t size, size_t count, void* user);

// Start-up step: loads "libcurl.so.4", else "libcurl-gnutls.so.4" (the environment variable
// TAVU_CURL_LIB names the one library to try instead), looks up its entry points, runs its global
// set-up and makes the page transfer handle. Failures are reported and leave the context without a
// handle; the program goes on without HTTP.
void npCurlInit(NPdata* data);
// Raises (or lowers) the abort flag: every running and later transfer ends at once (aborted by
// callback) while it is raised. Any thread.
void npCurlAbort(bool on, NPdata* data);
bool npCurlAborted(NPdata* data);
// Releases the handle, the library's global state and the function set (context teardown).
void npCurlClose(NPdata* data);

// A further transfer handle (the avatars' own), or null after posting 8496 ("curl_easy_init").
CURL* npCurlEasyNew(NPdata* data);
void npCurlEasyFree(CURL* handle, NPdata* data);

// Error codes of the four request options; `named` posts the option's name ("CURLOPT_URL"), else
// "CURLcode".
struct NPcurlOptCodes {
  int write_fn, url, write_data, agent;
  bool named;
};
constexpr NPcurlOptCodes kNPcurlPageCodes = {7314, 7311, 7315, 7316, false};
constexpr NPcurlOptCodes kNPcurlAvatarCodes = {8498, 8497, 8499, 8500, true};

// Sets a request on handle: the write function, the address (a copy kept in the HTTP context), the
// write data and the user agent, then the limits: http and https only, no redirects, the time-outs,
// and the reply cap (max_bytes) where the library knows the size up front. A failing option posts
// its code with the library's code ("err %d - %s: %d") and returns that code; 0 when all are set.
int npCurlRequest(CURL* handle, const char* url, NPhttpWriteFn write, void* user, int64_t max_bytes,
                  const NPcurlOptCodes& codes, NPdata* data);
// Performs the page transfer: -1 without a handle (7617 "curl_handle"), else the library's result,
// stored in the context; a failure posts 7618 "CURL:" with the library's text.
int npCurlPerform(NPhttpData* http, NPdata* data);
// The same on any handle.
int npCurlPerformOn(CURL* handle, NPdata* data);
// HTTP status of the last transfer on handle, 0 when unknown.
long npCurlStatus(CURL* handle, NPdata* data);

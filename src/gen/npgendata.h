// Generators sub-record of the context: the HTTP context (the bound libcurl, the page transfer handle
// and the limits every transfer keeps; while an issue-feed fetch runs, its worker thread uses it), the issue-feed state, and the ids of the nodes the directory
// tree scene made (their links may open local files).
#pragma once
#include <cstdint>

struct NPdata;
struct NPcurlFuncSet;
struct NPgitviz;

constexpr int kNPhttpURLMax = 4096;      // longest request address, terminator included

struct NPhttpData {
  void* easy;                            // page transfer handle; null without the library or the handle
  char url[kNPhttpURLMax];               // copy of the current request's address (the option points at it)
  int last_result;                       // result code of the last perform
  NPcurlFuncSet* funcs;                  // the binding, or null
  int func_set_count;                    // function sets made (at most kNPcurlFuncSet)
  long connect_timeout_ms;               // connect time-out of every transfer
  long total_timeout_ms;                 // whole-transfer time-out
  int64_t page_max;                      // bytes an issue page may hold
  int64_t avatar_max;                    // bytes an avatar image may hold
  char error[256];                       // the library's text of the running transfer's failure
  int abort;                             // atomic: 1 ends the running transfers (shutdown)
};

struct NPgenData {
  NPhttpData http;
  NPgitviz* gitviz;                      // issue-feed state, made by npGitvizInit
  uint8_t* fileviz_ids;                  // one bit per node id made by the directory walk; null until one ran
  // Loads an image file as an unregistered texture (the avatars). Set at start-up by the media
  // layer above; null (or a result of 0) leaves the glyphs untextured.
  int (*load_texture_file)(const char* path, NPdata* data);
};

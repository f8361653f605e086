// HTTP binding and issue-feed sub-record of the context.
#pragma once

struct NPgenData {
  void* http_funcs;       // the HTTP function set, null until bound
  void* http_handle;
  void* issue_feed;       // issue-feed state
};

// Generators as a whole: releasing what the HTTP binding, the issue feed and the directory walks hold.
#pragma once
struct NPdata;

// Context teardown: the transfer handle and the library's global state, the issue-feed state, the
// marks of the directory walk's nodes.
void npGenFree(NPdata* data);

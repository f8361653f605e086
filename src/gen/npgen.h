// HTTP client binding and the issue-feed generator.
#pragma once
struct NPdata;
void npHttpInit(NPdata* data);
void npIssueFeedInit(NPdata* data);

// The directory-tree and issue-feed generators are not in this build yet.
constexpr bool kNPgenBuilt = false;
// Builds the directory-tree scene of folder; returns the number of nodes made.
int npFileVizBuild(const char* folder, NPdata* data);
void npGitvizRequest(NPdata* data);

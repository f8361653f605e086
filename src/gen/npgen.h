// HTTP client binding and the issue-feed generator.
#pragma once
struct NPdata;
void npHttpInit(NPdata* data);
void npIssueFeedInit(NPdata* data);

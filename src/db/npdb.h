// Database hosts, driver function sets and the database list.
#pragma once
struct NPdata;
void npdbInit(NPdata* data);
void npdbClose(NPdata* data);

// The database commands are not in this build yet.
constexpr bool kNPdbBuilt = false;
void npdbCommand(int command, bool shift, bool alt, NPdata* data);

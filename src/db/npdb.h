// Database hosts, driver function sets and the database list.
#pragma once
struct NPdata;
void npdbInit(NPdata* data);
void npdbClose(NPdata* data);

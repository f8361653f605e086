// Working paths and the globals file at start-up.
#pragma once
struct NPdata;
void npInitPaths(NPdata* data);

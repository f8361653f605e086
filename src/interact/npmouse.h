// Mouse tools, picking and region selection.
#pragma once
struct NPdata;
void npInitMouse(NPdata* data);
void npMouseDefaults(NPdata* data);

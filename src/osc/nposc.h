// OSC links: connection defaults and receiver threads.
#pragma once
struct NPdata;
void npOscInitDefaults(NPdata* data);
void npOscStartAll(NPdata* data);

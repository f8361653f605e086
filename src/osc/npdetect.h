// Detection feed: turns queued detection records into glyphs, once per frame on the main thread.
// Declared for the frame loop; an empty placeholder in npdetect.cpp until its subsystem lands.
#pragma once
struct NPdata;
void npOscTakeDetections(NPdata* data);

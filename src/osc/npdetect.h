// Detection feed: turns queued detection records into glyphs, once per frame on the main thread.
// Declared for the frame loop; the owning subsystem replaces the weak placeholder in npdetect.cpp.
#pragma once
struct NPdata;
void npOscTakeDetections(NPdata* data);

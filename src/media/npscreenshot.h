// Screenshots and thumbnails: the capture that replaces the frame's draw while one is requested.
// Declared for the frame loop; the owning subsystem replaces the weak placeholder in npscreenshot.cpp.
#pragma once
struct NPdata;
void npScreenGrab(NPdata* data);

// Channel store, track loading and playback.
#pragma once
struct NPdata;
void npChannelInit(NPdata* data);
void npChannelPlayDefaults(NPdata* data);

// Channel store, track loading and playback.
#pragma once
struct NPdata;
void npChannelInit(NPdata* data);
void npChannelPlayDefaults(NPdata* data);

// Channel playback, channel maps and subscriptions are not in this build yet: the commands that use
// them say so instead of doing nothing.
constexpr bool kNPchannelBuilt = false;
void npLoadChMap(NPdata* data);
void npSaveChMap(NPdata* data);
void npChannelCommand(int command, NPdata* data);

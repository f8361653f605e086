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
struct NPnode;
// Moves a node to the next (4324) or previous (4323) channel, subscribing it and posting it.
void npChSetNodeChannel(int command, NPnode* node, NPdata* data);
void npChSubscribeNode(NPnode* node, NPdata* data);
// Drops a node's channel subscription (before the node is deleted or frozen).
void npChUnsubscribeNode(NPnode* node, NPdata* data);

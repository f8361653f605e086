// Start-up step; filled in when its subsystem lands.
#include "channel/npchannel.h"
void npChannelInit(NPdata*) {}
void npChannelPlayDefaults(NPdata*) {}
void npLoadChMap(NPdata*) {}
void npSaveChMap(NPdata*) {}
void npChannelCommand(int, NPdata*) {}
void npChSetNodeChannel(int, NPnode*, NPdata*) {}
void npChSubscribeNode(NPnode*, NPdata*) {}
void npChUnsubscribeNode(NPnode*, NPdata*) {}

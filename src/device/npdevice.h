// Input device records and the stereo display.
#pragma once
struct NPdata;
void npInitDevices(NPdata* data);
void npStereoInit(NPdata* data);
void npStereoClose(NPdata* data);

// Device start-up steps called by the start-up order: the device records (the 3D mouse among them,
// all zero), and the stereo display's start-up and shutdown (device/npzspace.h).
#pragma once
struct NPdata;
void npInitDevices(NPdata* data);
// Starts the stereo display; 0 when stereo is active (see npZsInit for the other results).
int npStereoInit(NPdata* data);
void npStereoClose(NPdata* data);

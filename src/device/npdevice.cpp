// Device start-up steps: the device records, and the stereo display's start-up and shutdown.
#include "device/npdevice.h"
#include <cstring>
#include "core/npdata.h"
#include "device/npzspace.h"

void npInitDevices(NPdata* data) {
  data = npData(data);
  memset(&data->devices, 0, sizeof data->devices);
}

int npStereoInit(NPdata* data) { return npZsInit(data); }

void npStereoClose(NPdata* data) { npZsShutdown(data); }

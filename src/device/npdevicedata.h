// Input device and stereo display sub-records of the context.
#pragma once
#include "core/npconst.h"
#include "types/npvec.h"

struct NPdevice {
  int type;
  bool active;
  NPfloatXYZ translate, rotate;
  int buttons;
};

struct NPdeviceData {
  NPdevice device[kNPdeviceMax];
  int count;
};

struct NPstereoData {
  void* context;
  bool active;
};

// The stereo display's test runtime (see npzstest.h). Handles are the addresses of its own objects,
// and every call checks the handle it gets, so a binding that passes the wrong one fails as it would
// with the vendor's runtime. Everything the program and the runtime share is defined here again from
// the runtime's contract, not taken from the program.
#include "device/zsruntime/npzstest.h"
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// ---- The runtime's contract ---------------------------------------------------------------------

constexpr int32_t kInterfaceVersion = 1;

// One slot of an argument block: the arguments follow one another, one slot each; outputs are
// addresses the runtime writes to. A slot holds a 32-bit integer, a float or an address.
union Slot {
  int32_t i;
  float f;
  void* p;
};
constexpr int kSlots = 8;  // the longest block has four arguments

// The stylus pose record: an 8-byte time value, then a 4 x 4 matrix (column-major).
struct Pose {
  double time;
  float matrix[16];
};

// Function numbers.
enum {
  kInitialize = 0, kUpdate = 1, kShutdown = 2, kFindDisplay = 21, kDisplayPosition = 28, kCreateBuffer = 48,
  kBeginFrame = 52, kCreateViewport = 64, kViewportPosition = 66, kViewportSize = 68, kTransform = 81,
  kFrustum = 96, kEyeView = 105, kEyeProjection = 106, kFindStylus = 148, kStylusPose = 155,
  kStylusButton = 177, kStylusLed = 178, kStylusLedColor = 181, kStylusFeature = 183, kStylusFeedback = 186
};

// Result codes.
enum {
  kOk = 0, kNotImplemented = 1, kNotInitialized = 2, kAlreadyInitialized = 3, kInvalidParameter = 4,
  kInvalidContext = 5, kInvalidHandle = 6, kRuntimeIncompatible = 7
};

// ---- The script ----------------------------------------------------------------------------------

constexpr int kFunctions = 256;

struct Script {
  bool initialized;
  int fail[kFunctions];
  int count[kFunctions];
  Slot last[kFunctions][kSlots];
  float matrix[kNPzsTestMatrixCount][16];
  bool button[3];
  int display_x, display_y;
  double time;
  int updates;                       // tracking updates since the reset
  struct Press {
    int update, button, pressed;
  } presses[64];                     // button states scripted by the environment, by update
  int press_count;
  char log[1024];                    // file the calls are logged to, "" for none
};
Script gS;

// Handles: distinct objects of the runtime.
char gContext, gDisplay, gBuffer, gViewport, gFrustum, gStylus;

// Entries 0, 5, 10 and 15 are the diagonal of a 4 x 4 matrix, hence the test for multiples of 5.
void Identity(float* m) {
  for (int i = 0; i < 16; i++) m[i] = i % 5 == 0 ? 1.0f : 0.0f;
}

// out = a * b, column-major.
void Mul(float* out, const float* a, const float* b) {
  // The product is built in a local because out may be one of the inputs: kNPzsTransform passes
  // the same matrix as out and b.
  float r[16];
  for (int c = 0; c < 4; c++)
    for (int row = 0; row < 4; row++) {
      float v = 0;
      for (int k = 0; k < 4; k++) v += a[k * 4 + row] * b[c * 4 + k];
      r[c * 4 + row] = v;
    }
  memcpy(out, r, sizeof r);
}

// "function:code" pairs separated by commas; parsing stops at the first malformed pair.
void FailFromEnvironment() {
  const char* p = getenv("TAVU_ZSTEST_FAIL");
  // With "8:5,9" function 8 gets code 5, then 9 has no colon and parsing ends; pairs already read
  // stay in force.
  while (p && *p) {
    char* end = nullptr;
    long fn = strtol(p, &end, 10);
    if (end == p || *end != ':') return;
    p = end + 1;
    long code = strtol(p, &end, 10);
    if (end == p) return;
    // An out-of-range function number is skipped, but the pairs after it are still read.
    if (fn >= 0 && fn < kFunctions) gS.fail[fn] = (int)code;
    if (*end != ',') return;
    p = end + 1;
  }
}

// "update:button:pressed" triples separated by commas.
void ButtonsFromEnvironment() {
  const char* p = getenv("TAVU_ZSTEST_BUTTONS");
  while (p && *p && gS.press_count < 64) {
    int update = 0, button = 0, pressed = 0, used = 0;
    if (sscanf(p, "%d:%d:%d%n", &update, &button, &pressed, &used) != 3) return;
    gS.presses[gS.press_count++] = {update, button, pressed};
    p += used;
    if (*p != ',') return;
    p++;
  }
}

// "which:m0 .. m15" groups separated by semicolons.
void MatricesFromEnvironment() {
  const char* p = getenv("TAVU_ZSTEST_MATRIX");
  while (p && *p) {
    char* end = nullptr;
    long which = strtol(p, &end, 10);
    if (end == p || *end != ':') return;
    p = end + 1;
    float m[16];
    for (float& v : m) {
      v = strtof(p, &end);
      if (end == p) return;
      p = end;
    }
    if (which >= 0 && which < kNPzsTestMatrixCount) memcpy(gS.matrix[which], m, sizeof m);
    if (*p != ';') return;
    p++;
  }
}

// The scripted button states that take effect at this update.
void PressesAt(int update) {
  for (int k = 0; k < gS.press_count; k++)
    if (gS.presses[k].update == update && gS.presses[k].button >= 0 && gS.presses[k].button < 3)
      gS.button[gS.presses[k].button] = gS.presses[k].pressed != 0;
}

void Log(int fn, const Slot* a) {
  if (!gS.log[0] || (fn != kEyeView && fn != kEyeProjection && fn != kStylusLedColor && fn != kStylusButton)) return;
  FILE* f = fopen(gS.log, "a");
  if (!f) return;
  if (fn == kStylusLedColor)
    fprintf(f, "update %d fn %d %g %g %g\n", gS.updates, fn, a[1].f, a[2].f, a[3].f);
  else
    fprintf(f, "update %d fn %d %d\n", gS.updates, fn, a[1].i);
  fclose(f);
}

bool gScripted = false;

// Run before the entry point or a setter touches the script, so a value set before the first
// runtime call isn't wiped by a late first reset.
void EnsureScript() {
  if (!gScripted) zstestReset();
}

int Run(int fn, Slot* a) {
  if (fn != kInitialize && !gS.initialized) return kNotInitialized;
  switch (fn) {
    case kInitialize:
      if (gS.initialized) return kAlreadyInitialized;
      if (!a[0].p) return kInvalidParameter;
      *static_cast<void**>(a[0].p) = &gContext;
      gS.initialized = true;
      return kOk;
    case kUpdate:
      if (a[0].p != &gContext) return kInvalidContext;
      PressesAt(++gS.updates);
      return kOk;
    case kShutdown:
      if (a[0].p != &gContext) return kInvalidContext;
      gS.initialized = false;
      return kOk;
    case kFindDisplay:
    case kCreateBuffer:
    case kFindStylus: {
      if (a[0].p != &gContext) return kInvalidContext;
      if (!a[3].p) return kInvalidParameter;
      void* h = fn == kFindDisplay ? (void*)&gDisplay : fn == kCreateBuffer ? (void*)&gBuffer : (void*)&gStylus;
      *static_cast<void**>(a[3].p) = h;
      return kOk;
    }
    case kDisplayPosition:
      if (a[0].p != &gDisplay) return kInvalidHandle;
      *static_cast<int32_t*>(a[1].p) = gS.display_x;
      *static_cast<int32_t*>(a[2].p) = gS.display_y;
      return kOk;
    case kBeginFrame: return a[0].p == &gBuffer ? kOk : kInvalidHandle;
    case kCreateViewport:
      if (a[0].p != &gContext) return kInvalidContext;
      *static_cast<void**>(a[1].p) = &gViewport;
      return kOk;
    case kViewportPosition:
    case kViewportSize: return a[0].p == &gViewport ? kOk : kInvalidHandle;
    case kTransform: {
      if (a[0].p != &gViewport) return kInvalidHandle;
      if (a[1].i != 0 || a[2].i != 3 || !a[3].p) return kInvalidParameter;
      float* m = static_cast<float*>(a[3].p);
      Mul(m, gS.matrix[kNPzsTestSpace], m);
      return kOk;
    }
    case kFrustum:
      if (a[0].p != &gViewport) return kInvalidHandle;
      *static_cast<void**>(a[1].p) = &gFrustum;
      return kOk;
    case kEyeView:
    case kEyeProjection: {
      if (a[0].p != &gFrustum) return kInvalidHandle;
      if ((a[1].i != 0 && a[1].i != 1) || !a[2].p) return kInvalidParameter;
      int which = (fn == kEyeView ? kNPzsTestViewLeft : kNPzsTestProjLeft) + a[1].i;
      memcpy(a[2].p, gS.matrix[which], sizeof(float) * 16);
      return kOk;
    }
    case kStylusPose: {
      if (a[0].p != &gStylus) return kInvalidHandle;
      auto* pose = static_cast<Pose*>(a[1].p);
      gS.time += 1.0 / 60.0;
      pose->time = gS.time;
      memcpy(pose->matrix, gS.matrix[kNPzsTestPose], sizeof pose->matrix);
      return kOk;
    }
    case kStylusButton:
      if (a[0].p != &gStylus) return kInvalidHandle;
      if (a[1].i < 0 || a[1].i > 2 || !a[2].p) return kInvalidParameter;
      *static_cast<uint8_t*>(a[2].p) = gS.button[a[1].i] ? 1 : 0;
      return kOk;
    case kStylusLed:
    case kStylusLedColor:
    case kStylusFeature:
    case kStylusFeedback: return a[0].p == &gStylus ? kOk : kInvalidHandle;
    default: return kNotImplemented;
  }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t zsbbEntry(int32_t version, int32_t function, Slot* block) {
  EnsureScript();
  if (version != kInterfaceVersion) return kRuntimeIncompatible;
  if (!block || function < 0 || function >= kFunctions) return kInvalidParameter;
  gS.count[function]++;
  memcpy(gS.last[function], block, sizeof gS.last[function]);
  Log(function, block);
  if (gS.fail[function]) return gS.fail[function];
  return Run(function, block);
}

extern "C" {

void zstestReset() {
  memset(&gS, 0, sizeof gS);
  for (auto& m : gS.matrix) Identity(m);
  FailFromEnvironment();
  ButtonsFromEnvironment();
  MatricesFromEnvironment();
  const char* log = getenv("TAVU_ZSTEST_LOG");
  snprintf(gS.log, sizeof gS.log, "%s", log ? log : "");
  gScripted = true;
}

void zstestFail(int function, int code) {
  EnsureScript();
  if (function >= 0 && function < kFunctions) gS.fail[function] = code;
}

void zstestMatrix(int which, const float* m16) {
  EnsureScript();
  // The matrix is copied, so the caller may pass a temporary.
  if (which >= 0 && which < kNPzsTestMatrixCount && m16) memcpy(gS.matrix[which], m16, sizeof(float) * 16);
}

void zstestButton(int button, int pressed) {
  EnsureScript();
  if (button >= 0 && button < 3) gS.button[button] = pressed != 0;
}

void zstestDisplay(int x, int y) {
  EnsureScript();
  gS.display_x = x;
  gS.display_y = y;
}

int zstestCount(int function) { return function >= 0 && function < kFunctions ? gS.count[function] : 0; }

int zstestArgInt(int function, int slot) {
  return function >= 0 && function < kFunctions && slot >= 0 && slot < kSlots ? gS.last[function][slot].i : 0;
}

float zstestArgFloat(int function, int slot) {
  return function >= 0 && function < kFunctions && slot >= 0 && slot < kSlots ? gS.last[function][slot].f : 0;
}

int zstestInitialized() { return gS.initialized ? 1 : 0; }
}

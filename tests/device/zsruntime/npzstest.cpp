// The stereo display's test runtime (see npzstest.h). Handles are the addresses of its own objects,
// and every call checks the handle it gets, so a binding that passes the wrong one fails as it would
// with the vendor's runtime.
#include "device/zsruntime/npzstest.h"
#include <cstdlib>
#include <cstring>
#include "device/npzsbind.h"

namespace {

constexpr int kFunctions = 256;

// Plain data throughout, so zstestReset can clear it with one memset. The three per-function
// tables are indexed by function number, which zsbbEntry and the script functions check against
// kFunctions first.
struct Script {
  bool initialized;
  int fail[kFunctions];
  int count[kFunctions];
  NPzsArg last[kFunctions][kNPzsArgMax];
  float matrix[kNPzsTestMatrixCount][16];
  bool button[3];
  int display_x, display_y;
  double time;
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

bool gScripted = false;

// Run before the entry point or a setter touches the script, so a value set before the first
// runtime call isn't wiped by a late first reset.
void EnsureScript() {
  if (!gScripted) zstestReset();
}

// The behaviour when no failure is scripted. Before initialisation every other function is
// refused, whatever handle it brings.
int Run(int fn, NPzsArg* a) {
  if (fn != kNPzsInitialize && !gS.initialized) return kNPzsNotInitialized;
  switch (fn) {
    case kNPzsInitialize:
      if (gS.initialized) return kNPzsAlreadyInitialized;
      if (!a[0].p) return kNPzsInvalidParameter;
      *static_cast<void**>(a[0].p) = &gContext;
      gS.initialized = true;
      return kNPzsOk;
    case kNPzsUpdate: return a[0].p == &gContext ? kNPzsOk : kNPzsInvalidContext;
    case kNPzsShutdown:
      if (a[0].p != &gContext) return kNPzsInvalidContext;
      // Only the flag is cleared: counts, last arguments and scripted values outlive the shutdown
      // and can still be read.
      gS.initialized = false;
      return kNPzsOk;
    case kNPzsFindDisplay:
    case kNPzsCreateBuffer:
    case kNPzsFindStylus: {
      if (a[0].p != &gContext) return kNPzsInvalidContext;
      if (!a[3].p) return kNPzsInvalidParameter;
      void* h = fn == kNPzsFindDisplay ? (void*)&gDisplay : fn == kNPzsCreateBuffer ? (void*)&gBuffer : (void*)&gStylus;
      *static_cast<void**>(a[3].p) = h;
      return kNPzsOk;
    }
    case kNPzsDisplayPosition:
      if (a[0].p != &gDisplay) return kNPzsInvalidHandle;
      *static_cast<int32_t*>(a[1].p) = gS.display_x;
      *static_cast<int32_t*>(a[2].p) = gS.display_y;
      return kNPzsOk;
    case kNPzsBeginFrame: return a[0].p == &gBuffer ? kNPzsOk : kNPzsInvalidHandle;
    case kNPzsCreateViewport:
      if (a[0].p != &gContext) return kNPzsInvalidContext;
      *static_cast<void**>(a[1].p) = &gViewport;
      return kNPzsOk;
    case kNPzsViewportPosition:
    case kNPzsViewportSize: return a[0].p == &gViewport ? kNPzsOk : kNPzsInvalidHandle;
    case kNPzsTransform: {
      if (a[0].p != &gViewport) return kNPzsInvalidHandle;
      if (a[1].i != 0 || a[2].i != 3 || !a[3].p) return kNPzsInvalidParameter;
      float* m = static_cast<float*>(a[3].p);
      // The scripted transform is applied on the left, in place: a translation of -0.05 in y takes
      // a pose at y 0.07 to 0.02.
      Mul(m, gS.matrix[kNPzsTestSpace], m);
      return kNPzsOk;
    }
    case kNPzsFrustum:
      if (a[0].p != &gViewport) return kNPzsInvalidHandle;
      *static_cast<void**>(a[1].p) = &gFrustum;
      return kNPzsOk;
    case kNPzsEyeView:
    case kNPzsEyeProjection: {
      if (a[0].p != &gFrustum) return kNPzsInvalidHandle;
      if ((a[1].i != 0 && a[1].i != 1) || !a[2].p) return kNPzsInvalidParameter;
      // Relies on each right-eye matrix directly following the left one in the enum: projection 2
      // plus eye 1 gives 3, the right projection.
      int which = (fn == kNPzsEyeView ? kNPzsTestViewLeft : kNPzsTestProjLeft) + a[1].i;
      memcpy(a[2].p, gS.matrix[which], sizeof(float) * 16);
      return kNPzsOk;
    }
    case kNPzsStylusPose: {
      if (a[0].p != &gStylus) return kNPzsInvalidHandle;
      auto* pose = static_cast<NPzsPose*>(a[1].p);
      // Each pose request moves the clock on by a sixtieth of a second, so successive poses carry
      // increasing times, the first after a reset being 1/60.
      gS.time += 1.0 / 60.0;
      pose->time = gS.time;
      memcpy(pose->matrix, gS.matrix[kNPzsTestPose], sizeof pose->matrix);
      return kNPzsOk;
    }
    case kNPzsStylusButton:
      if (a[0].p != &gStylus) return kNPzsInvalidHandle;
      if (a[1].i < 0 || a[1].i > 2 || !a[2].p) return kNPzsInvalidParameter;
      *static_cast<uint8_t*>(a[2].p) = gS.button[a[1].i] ? 1 : 0;
      return kNPzsOk;
    case kNPzsStylusLed:
    case kNPzsStylusLedColor:
    case kNPzsStylusFeature:
    case kNPzsStylusFeedback: return a[0].p == &gStylus ? kNPzsOk : kNPzsInvalidHandle;
    default: return kNPzsNotImplemented;
  }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t zsbbEntry(int32_t version, int32_t function, NPzsArg* block) {
  EnsureScript();
  if (version != kNPzsVersion) return kNPzsRuntimeIncompatible;
  if (!block || function < 0 || function >= kFunctions) return kNPzsInvalidParameter;
  // Counted before the failure check, so calls made to fail are counted too; a wrong version or a
  // bad argument returns earlier and is not.
  gS.count[function]++;
  // Copies all kNPzsArgMax slots whatever the function uses, so the caller's block must be that
  // long. Pointer slots keep the address, not what it points to.
  memcpy(gS.last[function], block, sizeof gS.last[function]);
  // A scripted failure skips Run: no output is written and no state changes, so a failed shutdown
  // leaves the runtime initialised.
  if (gS.fail[function]) return gS.fail[function];
  return Run(function, block);
}

extern "C" {

void zstestReset() {
  memset(&gS, 0, sizeof gS);
  for (auto& m : gS.matrix) Identity(m);
  // Must follow the memset, which would erase these failures.
  FailFromEnvironment();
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

// Zero also comes back for a function not called since the reset, so check zstestCount to tell
// that from a real zero.
int zstestArgInt(int function, int slot) {
  return function >= 0 && function < kFunctions && slot >= 0 && slot < kNPzsArgMax ? gS.last[function][slot].i : 0;
}

float zstestArgFloat(int function, int slot) {
  return function >= 0 && function < kFunctions && slot >= 0 && slot < kNPzsArgMax ? gS.last[function][slot].f : 0;
}

int zstestInitialized() { return gS.initialized ? 1 : 0; }
}

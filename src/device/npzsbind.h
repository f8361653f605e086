// The stereo display's runtime binding: finding and loading the runtime library, its one entry point,
// calls with their argument blocks, and the texts of the runtime codes. Linux stands in for the
// registry with a setting: the library is loaded by name from the loader's path, or else from the
// folder named by the environment variable TAVU_ZSPACE_DIR. Main thread only.
#pragma once
#include <initializer_list>
#include "device/npdevicedata.h"

struct NPdata;

constexpr int kNPzsVersion = 1;                        // interface version passed with every call
constexpr const char* kNPzsLibrary = "libzSpace.so";   // the runtime library's file name
constexpr const char* kNPzsEntryName = "zsbbEntry";    // its entry point
constexpr const char* kNPzsDirSetting = "TAVU_ZSPACE_DIR";
constexpr int kNPzsPathMax = 4096;                     // bytes for the folder + "/" + file name

// Runtime codes; npZsErrorText gives their texts.
enum {
  kNPzsOk = 0, kNPzsNotImplemented = 1, kNPzsNotInitialized = 2, kNPzsAlreadyInitialized = 3,
  kNPzsInvalidParameter = 4, kNPzsInvalidContext = 5, kNPzsInvalidHandle = 6,
  kNPzsRuntimeIncompatible = 7, kNPzsRuntimeNotFound = 8, kNPzsSymbolNotFound = 9,
  kNPzsDisplayNotFound = 10, kNPzsDeviceNotFound = 11, kNPzsTargetNotFound = 12,
  kNPzsCapabilityNotFound = 13, kNPzsBufferTooSmall = 14
};
constexpr int kNPzsCodeCount = 15;

// Function numbers of the entry point and the arguments each takes (one slot each, in this order).
enum {
  kNPzsInitialize = 0,        // address of the state record (its first field receives the context)
  kNPzsUpdate = 1,            // context
  kNPzsShutdown = 2,          // context
  kNPzsFindDisplay = 21,      // context, 1, 0, address for the display
  kNPzsDisplayPosition = 28,  // display, address for x, address for y
  kNPzsCreateBuffer = 48,     // context, 0, 0, address for the stereo buffer
  kNPzsBeginFrame = 52,       // stereo buffer
  kNPzsCreateViewport = 64,   // context, address for the viewport
  kNPzsViewportPosition = 66, // viewport, x, y
  kNPzsViewportSize = 68,     // viewport, width, height
  kNPzsTransform = 81,        // viewport, from space (0), to space (3), address of a 4 x 4 matrix
  kNPzsFrustum = 96,          // viewport, address for the frustum
  kNPzsEyeView = 105,         // frustum, eye (0 left, 1 right), address of a 4 x 4 matrix
  kNPzsEyeProjection = 106,   // frustum, eye, address of a 4 x 4 matrix
  kNPzsFindStylus = 148,      // context, 1, 0, address for the target
  kNPzsStylusPose = 155,      // stylus, address of an NPzsPose
  kNPzsStylusButton = 177,    // stylus, button (0, 1, 2), address of a byte
  kNPzsStylusLed = 178,       // stylus, flag (1 on, 0 off)
  kNPzsStylusLedColor = 181,  // stylus, red, green, blue (floats 0..1)
  kNPzsStylusFeature = 183,   // stylus, flag
  kNPzsStylusFeedback = 186   // stylus, duration, duration (floats), count
};
constexpr int kNPzsArgMax = 8;  // slots of the longest argument block

inline NPzsArg npZsInt(int32_t v) { NPzsArg a{}; a.i = v; return a; }
inline NPzsArg npZsFloat(float v) { NPzsArg a{}; a.f = v; return a; }
inline NPzsArg npZsPtr(void* v) { NPzsArg a{}; a.p = v; return a; }

// Loads the runtime library and finds its entry point: 0, kNPzsRuntimeNotFound when the library is
// found neither by name nor in the setting's folder (or that path exceeds kNPzsPathMax), or
// kNPzsSymbolNotFound when it lacks the entry point (the library is released again). Posts nothing.
int npZsBind(NPdata* data);
// Releases the runtime library.
void npZsUnbind(NPdata* data);
// Calls function with the arguments (at most kNPzsArgMax); returns the runtime code, or
// kNPzsNotInitialized while no runtime is bound.
int npZsCall(int function, std::initializer_list<NPzsArg> args, NPdata* data);
// Writes the text of a runtime code into buffer and returns 0; returns kNPzsInvalidParameter for a
// null buffer or an unknown code and kNPzsBufferTooSmall for a length of 0 or less or a text that
// does not fit (buffer then holds an empty text when length allows).
int npZsErrorText(int code, char* buffer, int length);

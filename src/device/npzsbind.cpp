// The stereo display's runtime binding (see npzsbind.h).
#include "device/npzsbind.h"
#include <dlfcn.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "core/npdata.h"

namespace {

// Indexed directly by runtime code, so the order must follow the enum in the header.
constexpr const char* kNPzsText[kNPzsCodeCount] = {
    "Okay",           "Not Implemented",     "Not Initialized",   "Already Initialized",
    "Invalid Parameter", "Invalid Context",  "Invalid Handle",    "Runtime Incompatible",
    "Runtime Not Found", "Symbol Not Found", "Display Not Found", "Device Not Found",
    "Target Not Found",  "Capability Not Found", "Buffer Too Small"};

// dlopen without the platform set's error line: a missing runtime is the usual case and stays quiet.
void* npZsOpen(const char* path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }

}  // namespace

int npZsBind(NPdata* data) {
  data = npData(data);
  NPstereoData& s = data->stereo;
  // A repeated bind keeps the existing handle, so the single dlclose in npZsUnbind balances the
  // single load.
  if (s.library && s.entry) return kNPzsOk;
  void* lib = npZsOpen(kNPzsLibrary);
  if (!lib) {
    const char* dir = getenv(kNPzsDirSetting);
    if (!dir || !*dir) return kNPzsRuntimeNotFound;
    char path[kNPzsPathMax];
    int n = snprintf(path, sizeof path, "%s/%s", dir, kNPzsLibrary);
    // snprintf returns the length without the terminator, so a result equal to the buffer size
    // already means a cut path.
    if (n < 0 || n >= (int)sizeof path) return kNPzsRuntimeNotFound;
    lib = npZsOpen(path);
    if (!lib) return kNPzsRuntimeNotFound;
  }
  auto entry = reinterpret_cast<NPzsEntry>(dlsym(lib, kNPzsEntryName));
  if (!entry) {
    // The handle is not yet stored, so npZsUnbind could not release it later.
    dlclose(lib);
    return kNPzsSymbolNotFound;
  }
  // Both fields are set only after both lookups succeed, so a failed bind leaves the record
  // unchanged.
  s.library = lib;
  s.entry = entry;
  return kNPzsOk;
}

void npZsUnbind(NPdata* data) {
  data = npData(data);
  NPstereoData& s = data->stereo;
  if (s.library) dlclose(s.library);
  s.library = nullptr;
  // Clearing the entry makes npZsCall return kNPzsNotInitialized instead of jumping into an
  // unloaded library.
  s.entry = nullptr;
}

int npZsCall(int function, std::initializer_list<NPzsArg> args, NPdata* data) {
  data = npData(data);
  if (!data->stereo.entry) return kNPzsNotInitialized;
  // Slots past the given arguments stay zero.
  NPzsArg block[kNPzsArgMax] = {};
  int n = 0;
  for (const NPzsArg& a : args) {
    // Tested before the write, so a ninth argument ends the call before the runtime is entered.
    if (n == kNPzsArgMax) return kNPzsInvalidParameter;
    block[n++] = a;
  }
  return data->stereo.entry(kNPzsVersion, function, block);
}

int npZsErrorText(int code, char* buffer, int length) {
  if (!buffer) return kNPzsInvalidParameter;
  // Must precede the write of the empty text below, which needs at least one byte.
  if (length <= 0) return kNPzsBufferTooSmall;
  if (code < 0 || code >= kNPzsCodeCount) return kNPzsInvalidParameter;
  const char* text = kNPzsText[code];
  // Equality fails too, because the terminator needs a byte: "Okay" requires a length of 5.
  if ((int)strlen(text) >= length) {
    buffer[0] = '\0';
    return kNPzsBufferTooSmall;
  }
  memcpy(buffer, text, strlen(text) + 1);
  return kNPzsOk;
}

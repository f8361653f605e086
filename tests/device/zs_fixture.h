// Shared by the stereo display tests: the test runtime loaded by its full path for its script
// functions, and the program's binding pointed at the runtime's folder through its setting.
#pragma once
#include <dlfcn.h>
#include <cstdlib>
#include <string>
#include "device/npzsbind.h"
#include "device/zsruntime/npzstest.h"
#include "types/npmat.h"

// The script functions of the test runtime (see device/zsruntime/npzstest.h).
struct NPzsScript {
  void* lib = nullptr;
  void (*reset)() = nullptr;
  void (*fail)(int function, int code) = nullptr;
  void (*matrix)(int which, const float* m16) = nullptr;
  void (*button)(int button, int pressed) = nullptr;
  void (*display)(int x, int y) = nullptr;
  int (*count)(int function) = nullptr;
  int (*arg_int)(int function, int slot) = nullptr;
  float (*arg_float)(int function, int slot) = nullptr;
  int (*initialized)() = nullptr;

  // Loads the runtime, resets its script and points the binding's setting at its folder.
  bool Open() {
    std::string path = std::string(TAVU_ZSRUNTIME_DIR) + "/" + kNPzsLibrary;
    lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) return false;
    Bind(reset, "zstestReset");
    Bind(fail, "zstestFail");
    Bind(matrix, "zstestMatrix");
    Bind(button, "zstestButton");
    Bind(display, "zstestDisplay");
    Bind(count, "zstestCount");
    Bind(arg_int, "zstestArgInt");
    Bind(arg_float, "zstestArgFloat");
    Bind(initialized, "zstestInitialized");
    if (!reset || !initialized) return false;
    reset();
    setenv(kNPzsDirSetting, TAVU_ZSRUNTIME_DIR, 1);
    return true;
  }
  void Close() {
    unsetenv(kNPzsDirSetting);
    if (lib) dlclose(lib);
    lib = nullptr;
  }

 private:
  template <class F>
  void Bind(F& f, const char* name) {
    f = reinterpret_cast<F>(dlsym(lib, name));
  }
};

// Column-major 4 x 4 matrices for scripting the runtime; they are the program's matrices, so the
// matrix maths takes them as they are.
struct NPzsMat : NPmat4 {
  static NPzsMat Identity() {
    NPzsMat a{};
    npMatIdentity(&a);
    return a;
  }
  static NPzsMat Translate(float x, float y, float z) {
    NPzsMat a = Identity();
    a.m[12] = x;
    a.m[13] = y;
    a.m[14] = z;
    return a;
  }
  // glOrtho(l, r, b, t, n, f).
  static NPzsMat Ortho(float l, float r, float b, float t, float n, float f) {
    NPzsMat a = Identity();
    a.m[0] = 2 / (r - l);
    a.m[5] = 2 / (t - b);
    a.m[10] = -2 / (f - n);
    a.m[12] = -(r + l) / (r - l);
    a.m[13] = -(t + b) / (t - b);
    a.m[14] = -(f + n) / (f - n);
    return a;
  }
};

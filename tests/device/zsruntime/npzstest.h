// Scripting interface of the stereo display's test runtime: a stand-in for the vendor library that
// exports the runtime's one entry point, so that every path of the stereo display runs in tests.
// The runtime is written from the runtime's contract alone (its function numbers, argument blocks,
// pose record and codes are its own, not the program's), so that a program that drifts from the
// contract fails the tests. The tests reach these functions with dlsym on the loaded library; the
// runtime keeps its script in its own statics, shared with the program's binding while the library
// stays loaded.
#pragma once

// Matrices the runtime hands out: each eye's view and projection, the stylus pose, and the
// transform applied by the space conversion.
enum { kNPzsTestViewLeft = 0, kNPzsTestViewRight, kNPzsTestProjLeft, kNPzsTestProjRight, kNPzsTestPose,
       kNPzsTestSpace, kNPzsTestMatrixCount };

extern "C" {
// A fresh runtime: not initialised, everything succeeds, display and stylus are found, identity
// matrices, buttons up, counts cleared. For runs of the program the environment scripts it too:
//   TAVU_ZSTEST_FAIL    "function:code,..."  failures;
//   TAVU_ZSTEST_BUTTONS "update:button:pressed,..."  button states from the given tracking update on
//                       (the count of update calls, from 1);
//   TAVU_ZSTEST_MATRIX  "which:m0 m1 .. m15;..."  matrices (the enum above, column-major);
//   TAVU_ZSTEST_LOG     a file that gets one line per call of the eye matrices, the LED colour and
//                       the button reads: "update U fn F a1 a2 a3".
void zstestReset();
// From now on `function` returns `code` (0 lets it succeed again).
void zstestFail(int function, int code);
void zstestMatrix(int which, const float* m16);
void zstestButton(int button, int pressed);
void zstestDisplay(int x, int y);
// Calls of `function` since the reset, and the slots of its last call.
int zstestCount(int function);
int zstestArgInt(int function, int slot);
float zstestArgFloat(int function, int slot);
// True while the runtime is initialised (between functions 0 and 2).
int zstestInitialized();
}

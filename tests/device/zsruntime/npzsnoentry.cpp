// A library named like the stereo display's runtime that lacks its entry point.
extern "C" int zstestNotTheEntry() { return 0; }

// tavu: interactive 3D data visualisation workstation.
#include "core/npmain.h"

int main(int argc, char** argv) { return npMain(argc, argv); }

// Command-line flags: -f, -d, -c and -n, acted on once by the frame loop on its sixth pass.
// Declared for the frame loop; the owning subsystem replaces the weak placeholder in npcmdline.cpp.
#pragma once
struct NPdata;
void npCommandLine(int argc, char** argv, NPdata* data);

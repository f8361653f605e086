// Program start-up and shutdown around the GLUT main loop.
#pragma once
// Runs the whole program: both start-up phases, the window, the main loop and shutdown. Returns the
// process exit code.
int npMain(int argc, char** argv);
// Asks the main loop to end through the orderly shutdown (safe from a signal handler).
void npRequestQuit();

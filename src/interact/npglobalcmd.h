// Global, file and service commands: console, HUD level, tag view mode, background, channel playback
// speed, normalize, shade model, alpha mode, full screen, subsample, file dialogs, presets, scene
// save, screenshots, generators, link opening, database actions and test scenes.
#pragma once
struct NPdata;
// Applies one global, file or service command once (never fanned out). Main thread.
void npGlobalCommand(int command, NPdata* data);

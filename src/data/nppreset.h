// Presets "tavu0001" to "tavu0003" (saved as dataset folders, loaded from usr/csv/ when a legacy
// copy is there) and the directory walk that hands every file of a folder tree to its loader.
// Main thread: a preset load waits for its loading threads (with a time-out).
#pragma once
struct NPdata;

// Saves the scene as the dataset usr/name/ and removes a legacy copy of the preset from usr/csv/.
void npSavePreset(const char* name, NPdata* data);
// Loads the preset's globals, node and tag tables and waits until their loads have ended (also
// when they failed or never started), at most kNPpresetWait seconds; then the channel set.
// Returns 0, or 1 when the wait timed out.
int npLoadPreset(const char* name, NPdata* data);
constexpr double kNPpresetWait = 60.0;

// Hands every file below dir matching filter ("*.*" when null or empty) to its loader: images as
// textures, models imported, anything else to npLoadFile (while more than three worker threads run
// it waits). Hidden entries and symbolic links to folders are skipped. Returns the files handed on.
int npLoadDirTree(int kind, NPdata* data, const char* dir, const char* filter);

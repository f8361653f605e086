// Global, file and service commands: console, HUD level, tag view mode, background, channel speed,
// normalize, shade model, alpha mode, full screen, subsample; file dialogs, open file, save scene,
// presets, screenshots, generators, link opening, database actions and the test scenes.
#pragma once
struct NPdata;

// Runs one command of the global or the file and service group (main thread). Other constants
// are ignored.
void npGlobalCommand(int command, NPdata* data);

struct NPnode;
#include <cstddef>

// Web address of an issue tracker repository page; the record id follows "/issues/".
constexpr const char* kNPissueWebBase = "https://github.com/";

// The address a node's link opens: an anchor's href, a title starting "www." or "http", else the
// browser base address + record id (issue-feed nodes, table id 42424242 and up: the repository's
// issue page). Returns 0, or an error code when there is no node or the address does not fit.
int npNodeURL(const NPnode* node, char* out, size_t size, NPdata* data);

// Map items: the globals map and the OSC map that bind setting names to values in the context, the
// text form of a bound value, the globals file writer and reader, and the map-type name lookups.
// A globals file read while the window is up raises the map's window_pending flag; the frame loop
// applies the window settings on the main thread (render/npwindow.h).
#pragma once
#include <cstddef>

struct NPdata;
struct NPtextBuffer;

// Type codes used only by map items (the others are the record type codes).
constexpr int kNPmapCmdTrigger = 1;      // a command trigger: its value text is always "1"
constexpr int kNPmapIntXY = 35;          // two ints
constexpr int kNPmapCstr = 46;           // NUL-terminated characters

constexpr int kNPmapElementMax = 266;    // element and address comparisons stop here
constexpr int kNPmapStrMax = 16535;      // longest string a map item copies when the table is built
constexpr int kNPmapFileMax = 8388608;   // a globals file is read up to 8 MiB
constexpr int kNPglobalsRows = 22;       // globals rows 1..22 (item_count last)
constexpr int kNPoscMapRows = 27;        // OSC rows 0..26

// One row of a map table.
struct NPmapItem {
  void* data_ptr;        // the bound value inside the context
  int type_code;         // 1, 26, 27, 35, 36, 38, 39, 43, 45 or 46
  int element_id;        // informational identifier (140..172, 4367, 4375)
  int permissions;       // 1 on the item_count row; written, never enforced
  char* map_path;        // owner of the setting: "np_gl", "np_db", "np_cmd", ...
  int item_id;           // instance of the owner (command constant on command rows)
  char* element;         // element name within the map path
  char* type;            // type tag: one letter per component ("i", "f", "s")
  char* ext_map_path;    // "osc" on OSC rows
  int ext_item_id;
  char* ext_element;     // OSC address on OSC rows
  char* ext_type;        // OSC type tags
  char* name;            // always empty
  char* desc;            // always empty
  char* value;           // always empty: the value text comes from data_ptr
  int size;              // bytes of the bound value (string capacity with its terminator)
};

// Builds both tables (once, at start-up) and sets the defaults of the settings held for them.
// Prints the row counts. Ends the program (8787, 8788) when a table cannot be allocated.
void npMapInit(NPdata* data);
// Frees the tables (tests; the program keeps them until exit).
void npMapFree(NPdata* data);

// The name of a map type ("globals" for 35, "node" for 36, "tag" for 38), or null after posting
// " err 6627 - unknown mapType".
const char* npMapTypeName(int code, NPdata* data);
// The map type named by a file's first field ("np_globals_id" gives 35); 0 for text without the
// "np_" prefix, and 0 after posting 7822 for an unknown "np_" name.
int npMapNativeType(const char* text, NPdata* data);
// The map item an OSC address resolves to (OSC rows by prefix, in table order), or null.
struct NPmapItem* npMapElementToPtr(const char* address, NPdata* data);
// Writes the item's value text into buffer (at most size bytes, terminated); returns buffer.
char* npMapItemValueText(char* buffer, size_t size, const NPmapItem* item);

// Appends the text of the globals map to out. The password is written only when withSecret is set
// (the main globals file); dataset and preset copies leave it empty. Returns the bytes appended.
size_t npMapGlobalsCSV(NPtextBuffer* out, bool withSecret, NPdata* data);

// Reads a globals file. Returns 1 when at least one data row followed the header, else 0.
int npMapLoadCSV(const char* path, NPdata* data);
// The same on text already in memory (length bytes); the reader behind npMapLoadCSV.
int npMapLoadText(const char* text, size_t length, NPdata* data);
// The same for a table that is not the user's own globals file (own false: one opened with a
// dataset, a preset, -f or L): its database connection settings (host, user, password, driver, TLS,
// time-out) are left as they are, with a note naming them.
int npMapLoadCSVAs(const char* path, bool own, NPdata* data);
int npMapLoadTextAs(const char* text, size_t length, bool own, NPdata* data);

// Marks the calling thread as the main thread (start-up), the only one that may apply settings.
void npMapSetMainThread(NPdata* data);
// True on the thread marked by npMapSetMainThread.
bool npMapOnMainThread(NPdata* data);

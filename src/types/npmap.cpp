// Map items and the globals file.
// Sections: definition tables, bindings into the context, building the tables, name lookups, value
// text, the globals writer, the globals reader, the main thread.
#include "types/npmap.h"
#include <pthread.h>
#include <atomic>
#include <string>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "core/npdata.h"
#include "types/npparse.h"
#include "types/nptextbuffer.h"
#include "types/nptypes.h"


namespace {

// ---- Definition tables -----------------------------------------------------------------------

// Which value of the context a row is bound to.
enum NPbind {
  // The order of these values carries no meaning, but each needs its case in npBindPtr. A value
  // without one binds to null with size 0, and the globals reader then treats the row as an
  // unknown element.
  kBindNull, kBindAlphaMode, kBindBackground, kBindFullscreen, kBindWindowSize, kBindPosition,
  kBindHudLevel, kBindSubsample, kBindTool, kBindCamMode, kBindPickMode, kBindDbHost, kBindDbUser,
  kBindDbPassword, kBindDbType, kBindOscTxIp, kBindOscRxIp, kBindOscTxPort, kBindOscRxPort,
  kBindBrowserUrl, kBindRepo, kBindKeyLayout, kBindGlobalsCount, kBindOscCount, kBindCmdSlot,
  kBindLiveSlot, kBindBackR, kBindBackG, kBindBackB, kBindBackA, kBindDbConnect, kBindDbDatabase, kBindDbTls,
  kBindDbTlsCa, kBindDbTimeout,
};

// One constant row from which npMapItemFill builds a live NPmapItem. The fields up to permissions
// describe the setting as the globals file names it, the ext_ fields the address and tag on the
// OSC side. type is the tag text written to the file while type_code picks the format in
// npMapItemValueText, so the two have to agree.
struct NPmapDef {
  const char* map_path;
  int item_id;
  const char* element;
  const char* type;
  int type_code;
  int element_id;
  int permissions;
  const char* ext_map_path;
  int ext_item_id;
  const char* ext_element;
  const char* ext_type;
  NPbind bind;
  int capacity;              // string capacity in bytes (0: the size of the bound value)
};

constexpr int kElementCount = 172;   // the element id of the item_count rows

// A row's position here is the np_globals_id it gets in the written file: null is 0 and is not
// written, alpha_mode is 1, layout is 21. The item_count row must stay last, because npMapDefCount
// stops at its element id and rows after it would not be loaded.
const NPmapDef kNPglobalsDefs[] = {
    {"np", 0, "null", "i", 27, 140, 0, "", 0, "", "", kBindNull, 0},
    {"np_gl", 1, "alpha_mode", "i", 27, 141, 0, "", 0, "", "", kBindAlphaMode, 0},
    {"np_gl", 1, "background_rgba", "ffff", 45, 144, 0, "", 0, "", "", kBindBackground, 0},
    {"np_gl", 1, "fullscreen", "i", 27, 143, 0, "", 0, "", "", kBindFullscreen, 0},
    {"np_gl", 1, "window_size_xy", "ii", 35, 153, 0, "", 0, "", "", kBindWindowSize, 0},
    {"np_gl", 1, "position_xy", "ii", 35, 112, 0, "", 0, "", "", kBindPosition, 0},
    {"np_gl", 1, "hud_level", "i", 27, 156, 0, "", 0, "", "", kBindHudLevel, 0},
    {"np_gl", 1, "subsample", "i", 27, 149, 0, "", 0, "", "", kBindSubsample, 0},
    {"np_mouse", 1, "tool", "i", 27, 171, 0, "", 0, "", "", kBindTool, 0},
    {"np_mouse", 1, "cam_mode", "i", 27, 170, 0, "", 0, "", "", kBindCamMode, 0},
    {"np_mouse", 1, "pick_mode", "i", 27, 169, 0, "", 0, "", "", kBindPickMode, 0},
    {"np_db", 1, "host_ip", "s", 46, 158, 0, "", 0, "", "", kBindDbHost, 4096},
    {"np_db", 1, "user", "s", 46, 159, 0, "", 0, "", "", kBindDbUser, 256},
    {"np_db", 1, "password", "s", 46, 160, 0, "", 0, "", "", kBindDbPassword, 256},
    {"np_db", 1, "db_type", "s", 46, 161, 0, "", 0, "", "", kBindDbType, 64},
    {"np_osc", 1, "tx_ip", "s", 46, 162, 0, "", 0, "", "", kBindOscTxIp, 24},
    {"np_osc", 1, "rx_ip", "s", 46, 163, 0, "", 0, "", "", kBindOscRxIp, 24},
    {"np_osc", 1, "tx_port", "i", 27, 164, 0, "", 0, "", "", kBindOscTxPort, 0},
    {"np_osc", 1, "rx_port", "i", 27, 165, 0, "", 0, "", "", kBindOscRxPort, 0},
    {"np_browser", 1, "url", "s", 46, 166, 0, "", 0, "", "", kBindBrowserUrl, 4096},
    {"np_git", 1, "repo", "s", 46, 167, 0, "", 0, "", "", kBindRepo, 4096},
    {"np_key", 1, "layout", "i", 27, 168, 0, "", 0, "", "", kBindKeyLayout, 0},
    {"np_globals", 1, "item_count", "i", 27, kElementCount, 1, "", 0, "", "", kBindGlobalsCount, 0},
};

// The device name that ends the text-input address of the remote control surface.
#define NP_OSC_DEVICE "tavu-remote"

// Several rows may share one target. The np_cmd rows all write the same command slot and are told
// apart by item_id, the browser url rows fill one buffer, and back_color_r to back_color_a are the
// four components of the value that back_color_rgba covers whole.
const NPmapDef kNPoscDefs[] = {
    {"osc", 0, "null", "", 27, 140, 0, "osc", 0, "/np/null", "i", kBindNull, 0},
    {"np_cmd", 4267, "increase_x", "i", 1, 4367, 0, "osc", 0, "/2/push1", "f", kBindCmdSlot, 0},
    {"np_cmd", 4274, "decrease_x", "i", 1, 4367, 0, "osc", 0, "/2/push2", "f", kBindCmdSlot, 0},
    {"np_cmd", 4268, "increase_y", "i", 1, 4367, 0, "osc", 0, "/2/push3", "f", kBindCmdSlot, 0},
    {"np_cmd", 4269, "decrease_y", "i", 1, 4367, 0, "osc", 0, "/2/push4", "f", kBindCmdSlot, 0},
    {"np_cmd", 4330, "increase_z", "i", 1, 4367, 0, "osc", 0, "/2/push5", "f", kBindCmdSlot, 0},
    {"np_cmd", 4329, "decrease_z", "i", 1, 4367, 0, "osc", 0, "/2/push6", "f", kBindCmdSlot, 0},
    {"np_cmd", 4362, "fullscreen", "i", 1, 4367, 0, "osc", 0, "/2/push7", "f", kBindCmdSlot, 0},
    {"np_cmd", 4340, "rotate_y_right", "i", 1, 4367, 0, "osc", 0, "/2/push8", "f", kBindCmdSlot, 0},
    {"np_cmd", 4335, "rotate_x_up", "i", 1, 4367, 0, "osc", 0, "/2/push9", "f", kBindCmdSlot, 0},
    {"np_cmd", 4328, "rotate_x_down", "i", 1, 4367, 0, "osc", 0, "/2/push10", "f", kBindCmdSlot, 0},
    {"np_cmd", 4343, "rotate_z_ccw", "i", 1, 4367, 0, "osc", 0, "/2/push11", "f", kBindCmdSlot, 0},
    {"np_cmd", 4334, "rotate_z_cw", "i", 1, 4367, 0, "osc", 0, "/2/push12", "f", kBindCmdSlot, 0},
    {"np_cmd", 4253, "new", "i", 1, 4367, 0, "osc", 0, "/2/push13", "f", kBindCmdSlot, 0},
    {"np_cmd", 4354, "topo", "i", 1, 4367, 0, "osc", 0, "/2/push14", "f", kBindCmdSlot, 0},
    {"np_cmd", 4352, "geometry", "i", 1, 4367, 0, "osc", 0, "/2/push15", "f", kBindCmdSlot, 0},
    {"np_cmd", 4254, "delete", "i", 1, 4367, 0, "osc", 0, "/2/push16", "f", kBindCmdSlot, 0},
    {"np_cp", 0, "xyz", "f", 1, 4375, 0, "osc", 0, "/cp/", "f", kBindLiveSlot, 0},
    {"npe", 0, "xyz", "f", 1, 4375, 0, "osc", 0, "/npe/", "f", kBindLiveSlot, 0},
    {"np_browser", 1, "/np/browser/1/url", "s", 46, 166, 0, "osc", 0, "/mrmr/textinput/7/" NP_OSC_DEVICE, "s",
     kBindBrowserUrl, 4096},
    {"osc_np", 1, "/np/browser/1/url", "s", 46, 166, 0, "osc", 0, "/mrmr/textinput/7", "s", kBindBrowserUrl, 4096},
    {"np_globals", 1, "browser_url", "s", 46, 166, 0, "osc", 1, "/np/io/browser_url", "s", kBindBrowserUrl, 4096},
    {"np_gl", 1, "back_color_rgba", "ffff", 45, 144, 0, "osc", 0, "/3/xy", "ff", kBindBackground, 0},
    {"np_gl", 1, "back_color_r", "f", 26, 145, 0, "osc", 0, "/1/fader1", "f", kBindBackR, 0},
    {"np_gl", 1, "back_color_g", "f", 26, 146, 0, "osc", 0, "/1/fader2", "f", kBindBackG, 0},
    {"np_gl", 1, "back_color_b", "f", 26, 147, 0, "osc", 0, "/1/fader3", "f", kBindBackB, 0},
    {"np_gl", 1, "back_color_a", "f", 26, 148, 0, "osc", 0, "/1/fader4", "f", kBindBackA, 0},
    {"osc", 0, "item_count", "i", 27, kElementCount, 1, "osc", 0, "/np/map/osc/item_count", "i", kBindOscCount, 0},
};

// Connection options of database host 1: the reader knows them by name, the writer leaves them out,
// so globals files keep their rows while a user may add these.
const NPmapDef kNPdbOptionDefs[] = {
    {"np_db", 1, "connect", "i", 27, 0, 0, "", 0, "", "", kBindDbConnect, 0},
    {"np_db", 1, "database", "s", 46, 0, 0, "", 0, "", "", kBindDbDatabase, 64},
    {"np_db", 1, "tls", "i", 27, 0, 0, "", 0, "", "", kBindDbTls, 0},
    {"np_db", 1, "tls_ca", "s", 46, 0, 0, "", 0, "", "", kBindDbTlsCa, 4096},
    {"np_db", 1, "timeout", "i", 27, 0, 0, "", 0, "", "", kBindDbTimeout, 0},
};

// Used by npMapInit only while the context holds no browser address.
constexpr const char* kNPdefaultBrowserURL = "https://tavu.example.org/docs/id.html?id=";
constexpr const char* kNPdefaultRepo = "tavu-project/tavu";

// ---- Bindings --------------------------------------------------------------------------------

// The bound value of a row in this context and its size in bytes.
void* npBindPtr(NPbind bind, NPdata* d, int* size) {
  // The pointer loses its type here, so the size given with it is the only bound npMapStoreRow has
  // when it writes. A literal 4 or 8 has to match the field it stands beside.
  auto set = [size](void* p, int n) {
    *size = n;
    return p;
  };
  switch (bind) {
    case kBindNull: return set(&d->map.null_slot, 4);
    case kBindAlphaMode: return set(&d->win.alpha_mode, 4);
    case kBindBackground: return set(&d->run.background, sizeof(NPfloatRGBA));
    case kBindFullscreen: return set(&d->win.fullscreen, 4);
    // Two ints are reached through the address of the first, so the second has to follow
    // window_size_x directly in the struct. The position below relies on the same layout.
    case kBindWindowSize: return set(&d->win.window_size_x, 8);
    case kBindPosition: return set(&d->win.position_x, 8);
    case kBindHudLevel: return set(&d->console.hud_level, 4);
    case kBindSubsample: return set(&d->win.subsample, 4);
    case kBindTool: return set(&d->mouse.tool, 4);
    case kBindCamMode: return set(&d->mouse.cam_mode, 4);
    case kBindPickMode: return set(&d->mouse.pick_mode, 4);
    case kBindDbHost: return set(d->map.db_host.host_ip, sizeof d->map.db_host.host_ip);
    case kBindDbUser: return set(d->map.db_host.user, sizeof d->map.db_host.user);
    case kBindDbPassword: return set(d->map.db_host.password, sizeof d->map.db_host.password);
    case kBindDbType: return set(d->map.db_host.db_type, sizeof d->map.db_host.db_type);
    case kBindOscTxIp: return set(d->osc.link[0].tx_ip, sizeof d->osc.link[0].tx_ip);
    case kBindOscRxIp: return set(d->osc.link[0].rx_ip, sizeof d->osc.link[0].rx_ip);
    case kBindOscTxPort: return set(&d->osc.link[0].tx_port, 4);
    case kBindOscRxPort: return set(&d->osc.link[0].rx_port, 4);
    case kBindBrowserUrl: return set(d->run.browser_url, sizeof d->run.browser_url);
    case kBindRepo: return set(d->run.issue_repo, sizeof d->run.issue_repo);
    case kBindKeyLayout: return set(&d->key.layout, 4);
    case kBindGlobalsCount: return set(&d->map.globals_count, 4);
    case kBindOscCount: return set(&d->map.osc_count, 4);
    case kBindCmdSlot: return set(&d->osc_cmd.command, 4);
    case kBindLiveSlot: return set(&d->osc_cmd.value, 4);
    case kBindBackR: return set(&d->run.background.r, 4);
    case kBindBackG: return set(&d->run.background.g, 4);
    case kBindBackB: return set(&d->run.background.b, 4);
    case kBindBackA: return set(&d->run.background.a, 4);
    case kBindDbConnect: return set(&d->map.db_host.connect, 4);
    case kBindDbDatabase: return set(d->map.db_host.database, sizeof d->map.db_host.database);
    case kBindDbTls: return set(&d->map.db_host.tls, 4);
    case kBindDbTlsCa: return set(d->map.db_host.tls_ca, sizeof d->map.db_host.tls_ca);
    case kBindDbTimeout: return set(&d->map.db_host.timeout, 4);
  }
  *size = 0;
  // Null with size 0 marks a row without a target; the value text of such a row is empty.
  return nullptr;
}

// ---- Building the tables ---------------------------------------------------------------------

char* npMapStr(const char* text) { return npStrDup(text ? text : "", kNPmapStrMax); }

// Overwrites the item without freeing what it held, so it must be given zeroed or cleared items.
// All nine strings become heap copies, empty ones included, which lets npMapItemClear free them
// without asking where each came from.
void npMapItemFill(NPmapItem* item, const NPmapDef& def, NPdata* d) {
  int size = 0;
  // The item keeps an address inside the context, not a copy of the value. Later changes to the
  // setting show through it, and the context must not move while the tables exist.
  item->data_ptr = npBindPtr(def.bind, d, &size);
  // The capacity can only lower the size: 24 limits an address field that is larger, but a field
  // smaller than 24 keeps its own size, so a write stays inside the field.
  if (def.capacity > 0 && def.capacity < size) size = def.capacity;
  item->size = size;
  item->type_code = def.type_code;
  item->element_id = def.element_id;
  item->permissions = def.permissions;
  item->map_path = npMapStr(def.map_path);
  item->item_id = def.item_id;
  item->element = npMapStr(def.element);
  item->type = npMapStr(def.type);
  item->ext_map_path = npMapStr(def.ext_map_path);
  item->ext_item_id = def.ext_item_id;
  item->ext_element = npMapStr(def.ext_element);
  item->ext_type = npMapStr(def.ext_type);
  item->name = npMapStr("");
  item->desc = npMapStr("");
  item->value = npMapStr("");
}

// Frees the item's own strings but not data_ptr, which belongs to the context. Resetting the item
// leaves no dangling pointers, so clearing it twice does no harm.
void npMapItemClear(NPmapItem* item) {
  for (char* s : {item->map_path, item->element, item->type, item->ext_map_path, item->ext_element,
                  item->ext_type, item->name, item->desc, item->value})
    free(s);
  *item = NPmapItem{};
}

// Index of the first definition whose element id closes the table.
template <size_t N>
int npMapDefCount(const NPmapDef (&defs)[N]) {
  // The index of the item_count row equals the number of rows before it: 22 for the globals and 27
  // for OSC. A table without such a row counts in full.
  for (size_t i = 0; i < N; i++)
    if (defs[i].element_id == kElementCount) return static_cast<int>(i);
  return static_cast<int>(N);
}

// Fills only an empty setting, so text that was there before npMapInit ran, or that survives from
// an earlier run, is kept.
void npCopyDefault(char* dest, size_t size, const char* text) {
  if (dest[0] == '\0') snprintf(dest, size, "%s", text);
}

// Compares the bound address rather than the element name, so any row bound to the password buffer
// is recognised, whatever it is called.
bool npIsPassword(const NPmapItem* item, NPdata* d) {
  return item->data_ptr == static_cast<void*>(d->map.db_host.password);
}

// The settings that say where the database login goes and how: only the user's own globals file,
// the environment and the console set them, never a table that came with a dataset.
bool npIsConnectionSetting(const NPmapItem* item, NPdata* d) {
  // The test is by address as well, and so covers the rows of the globals table and of the option
  // table alike. This list is the only mark of such a setting; one added to the definitions has to
  // be added here too.
  const NPdbHostSettings& h = d->map.db_host;
  const void* p = item->data_ptr;
  return p == h.host_ip || p == h.user || p == h.password || p == h.db_type || p == &h.tls || p == h.tls_ca ||
         p == &h.timeout;
}

}  // namespace

// Builds the three tables from the definitions and then fills in defaults. The defaults may come
// last because the items point at the settings and see the text once it is written.
void npMapInit(NPdata* data) {
  NPdata* d = npData(data);
  if (!d) return;
  // Makes a repeated call start from nothing: the old tables are released and the counts are zero
  // again, which the additions below depend on. On the first call the table pointers must already
  // be null.
  npMapFree(d);
  NPmapData& m = d->map;
  if (!m.type_name) m.type_name = kNPmapTypeTable;
  // Counts up to the kNPmapCount entry that ends the type table; kNPmapTypeRows bounds the walk if
  // that entry is not met.
  int types = 0;
  while (types <= kNPmapTypeRows && m.type_name[types].type != kNPmapCount) types++;
  m.map_type_count = types;

  m.globals_count += npMapDefCount(kNPglobalsDefs);
  m.osc_count += npMapDefCount(kNPoscDefs);
  // One more than the count, because the item_count row itself is kept at index globals_count.
  // With 22 counted rows the array has 23 items, 0 to 22.
  m.globals = static_cast<NPmapItem*>(calloc(static_cast<size_t>(m.globals_count) + 1, sizeof(NPmapItem)));
  // There is no running without the tables. A POSIX parent process sees only the low eight bits of
  // these exit codes: 83 for 8787, 84 for 8788 and 85 for 8789.
  if (!m.globals) exit(8787);
  m.osc = static_cast<NPmapItem*>(calloc(static_cast<size_t>(m.osc_count), sizeof(NPmapItem)));
  if (!m.osc) exit(8788);
  for (int i = 0; i <= m.globals_count; i++) npMapItemFill(&m.globals[i], kNPglobalsDefs[i], d);
  // Unlike the globals, the OSC table stops before its item_count row, so its valid indexes are 0
  // to osc_count - 1.
  for (int i = 0; i < m.osc_count; i++) npMapItemFill(&m.osc[i], kNPoscDefs[i], d);
  constexpr int kOptions = static_cast<int>(sizeof kNPdbOptionDefs / sizeof kNPdbOptionDefs[0]);
  // Kept apart from the globals table so that npMapGlobalsCSV does not write these rows and
  // globals_count does not include them. npMapFindElement still finds them by name.
  m.db_options = static_cast<NPmapItem*>(calloc(kOptions, sizeof(NPmapItem)));
  if (!m.db_options) exit(8789);
  m.db_option_count = kOptions;
  for (int i = 0; i < kOptions; i++) npMapItemFill(&m.db_options[i], kNPdbOptionDefs[i], d);

  // Settings whose home is this table: database host 1, the browser address, the issue repository.
  npCopyDefault(m.db_host.host_ip, sizeof m.db_host.host_ip, "127.0.0.1");
  // The password gets no default; it stays empty until a globals file or other code sets it.
  npCopyDefault(m.db_host.user, sizeof m.db_host.user, "root");
  npCopyDefault(m.db_host.db_type, sizeof m.db_host.db_type, "mysql");
  npCopyDefault(d->run.browser_url, sizeof d->run.browser_url, kNPdefaultBrowserURL);
  npCopyDefault(d->run.issue_repo, sizeof d->run.issue_repo, kNPdefaultRepo);

  npPrintF("globals map rows: %d\n", m.globals_count);
  npPrintF("osc map rows: %d\n", m.osc_count);
}

// Releases the tables but not the settings they point to. It may be called on a context whose
// tables were never built or are already freed, since each pointer is tested and then set to null.
void npMapFree(NPdata* data) {
  NPdata* d = npData(data);
  if (!d) return;
  NPmapData& m = d->map;
  if (m.globals) {
    // Runs up to and including globals_count to reach the item_count row. The count must still be
    // the one npMapInit computed, which is why the reader never lets a file write it.
    for (int i = 0; i <= m.globals_count; i++) npMapItemClear(&m.globals[i]);
    free(m.globals);
  }
  if (m.osc) {
    for (int i = 0; i < m.osc_count; i++) npMapItemClear(&m.osc[i]);
    free(m.osc);
  }
  if (m.db_options) {
    for (int i = 0; i < m.db_option_count; i++) npMapItemClear(&m.db_options[i]);
    free(m.db_options);
  }
  m.globals = nullptr;
  m.osc = nullptr;
  m.db_options = nullptr;
  // npMapInit adds to the first two counts instead of assigning them, so a value left here would
  // make the next tables too long.
  m.globals_count = 0;
  m.osc_count = 0;
  m.db_option_count = 0;
}

// ---- Name lookups ----------------------------------------------------------------------------

const char* npMapTypeName(int code, NPdata* data) {
  // Searches the context's type table when it has one and the built-in table otherwise, so it also
  // works before npMapInit. An unknown code is posted and gives null, which callers have to
  // handle.
  NPdata* d = npData(data);
  const NPfieldDesc* table = d && d->map.type_name ? d->map.type_name : kNPmapTypeTable;
  for (int i = 0; i <= kNPmapTypeRows && table[i].type != kNPmapCount; i++)
    if (table[i].type == code) return table[i].name;
  npPostMsg(" err 6627 - unknown mapType", kNPmsgErr, d);
  return nullptr;
}

int npMapNativeType(const char* text, NPdata* data) {
  // Text that does not begin with np_ is no native header and gives 0 silently; only an np_ name
  // missing from the list is posted as an error.
  if (!text || strncmp(text, "np_", 3) != 0) return 0;
  static constexpr struct {
    const char* name;
    int type;
  } kNames[] = {{"_id", 1},       {"globals_id", 35}, {"node_id", 36}, {"tag_id", 38}, {"map_id", 45},
                {"osc_id", 49},   {"json_id", 46},    {"snmp_id", 50}, {"kml_id", 48}, {"xml_id", 47}};
  // The names are compared as prefixes of what follows np_: np_globals_id leaves globals_id and
  // gives 35, and anything after the matched name is ignored.
  const char* rest = text + 3;
  for (const auto& n : kNames)
    if (strncmp(rest, n.name, strlen(n.name)) == 0) return n.type;
  char shown[32];
  snprintf(shown, sizeof shown, "%.20s...", text);
  npPostErrText(7822, "unknown native mapType:", shown);
  (void)data;
  return 0;
}

NPmapItem* npMapElementToPtr(const char* address, NPdata* data) {
  NPdata* d = npData(data);
  if (!address) {
    npPostErrType(4430, "npMapElementToPtr", 0);
    return nullptr;
  }
  NPmapData& m = d->map;
  for (int i = 0; m.globals && i < m.globals_count; i++) {
    const char* ext = m.globals[i].ext_element;
    if (ext && strncmp(ext, address, kNPmapElementMax) == 0) return &m.globals[i];
  }
  for (int i = 0; m.osc && i < m.osc_count; i++) {
    const char* ext = m.osc[i].ext_element;
    if (!ext) continue;
    size_t n = strnlen(ext, kNPmapElementMax);
    if (strncmp(ext, address, n) == 0) return &m.osc[i];
  }
  // An address nobody knows is only printed, and the caller gets null.
  npPrintF("Unknown OSC Address: %s\n", address);
  return nullptr;
}

// ---- Value text ------------------------------------------------------------------------------

char* npMapItemValueText(char* buffer, size_t size, const NPmapItem* item) {
  // With no room for even a terminator the buffer is handed back untouched. In the other cases it
  // is terminated at once, so a missing item, a null data_ptr or an unlisted type code gives an
  // empty string.
  if (!buffer || size == 0) return buffer;
  buffer[0] = '\0';
  if (!item || !item->data_ptr) return buffer;
  const void* p = item->data_ptr;
  // Both helpers read the k-th four-byte component behind data_ptr. A type code must therefore not
  // ask for more components than the bound value has.
  auto f = [p](int k) { return static_cast<double>(static_cast<const float*>(p)[k]); };
  auto i = [p](int k) { return static_cast<const int32_t*>(p)[k]; };
  switch (item->type_code) {
    case kNPmapCmdTrigger: snprintf(buffer, size, "1"); break;
    case kNPfloat: snprintf(buffer, size, "%f", f(0)); break;
    case kNPint: snprintf(buffer, size, "%d", i(0)); break;
    case kNPmapIntXY: snprintf(buffer, size, "%d,%d", i(0), i(1)); break;
    case kNPintXYZ: snprintf(buffer, size, "%d,%d,%d", i(0), i(1), i(2)); break;
    case kNPfloatXY: snprintf(buffer, size, "%f,%f", f(0), f(1)); break;
    case kNPfloatXYZ: snprintf(buffer, size, "%f,%f,%f", f(0), f(1), f(2)); break;
    case kNPubyteRGBA: {
      auto* b = static_cast<const uint8_t*>(p);
      snprintf(buffer, size, "%d,%d,%d,%d", b[0], b[1], b[2], b[3]);
      break;
    }
    case kNPfloatRGBA: snprintf(buffer, size, "%f,%f,%f,%f", f(0), f(1), f(2), f(3)); break;
    case kNPmapCstr: {
      // The length is searched in at most size - 1 bytes, so a buffer that lost its terminator is
      // not read past its end. A size of 0 is taken as 1 and prints nothing.
      int cap = item->size > 0 ? item->size : 1;
      snprintf(buffer, size, "%.*s", static_cast<int>(strnlen(static_cast<const char*>(p), cap - 1)),
               static_cast<const char*>(p));
      break;
    }
    default: break;
  }
  return buffer;
}

// ---- CSV writer ------------------------------------------------------------------------------

size_t npMapGlobalsCSV(NPtextBuffer* out, bool withSecret, NPdata* data) {
  // Appends to whatever the buffer already holds and returns only the bytes added here. If an
  // append fails midway, the rows written so far stay and are counted.
  NPdata* d = npData(data);
  if (!out) return 0;
  size_t start = out->length;
  // When the file is read back only the first name on this line matters, as it tells the kind of
  // table. The columns are then taken by position, so their order must not change.
  const char kHeader[] = "np_globals_id,map_path,item_id,element,type,permisions,name,desc,value\n";
  if (!npTextBufferAppend(out, kHeader, sizeof kHeader - 1, 6770)) return 0;
  NPmapData& m = d->map;
  // Row 0, the null row, is left out and the item_count row is included as the last one, its value
  // read from globals_count itself.
  for (int i = 1; m.globals && i <= m.globals_count; i++) {
    const NPmapItem& it = m.globals[i];
    // Larger than the longest string capacity in the table, 4096 bytes, so no setting is cut here.
    // The line buffer below leaves 400 bytes more for the other columns.
    char text[4200];
    // The row is still written, with an empty value. Reading it back leaves the current password
    // alone, because npMapStoreRow ignores an empty one.
    if (!withSecret && npIsPassword(&it, d))
      text[0] = '\0';
    else
      npMapItemValueText(text, sizeof text, &it);
    char line[4600];
    int n = snprintf(line, sizeof line, "%d,\"%s\",%d,\"%s\",\"%s\",%d,\"%s\",\"%s\",\"%s\"\n", i, it.map_path,
                     it.item_id, it.element, it.type, it.permissions, it.name, it.desc, text);
    // snprintf returns the length the full line would have had, so a cut line is appended only as
    // far as the buffer really holds it.
    if (n < 0 || !npTextBufferAppend(out, line, static_cast<size_t>(n) < sizeof line ? n : sizeof line - 1, 6770))
      break;
  }
  return out->length - start;
}

// ---- The globals reader ----------------------------------------------------------------------

namespace {

// Finds the globals row (1 .. count - 1, item_count excluded) or else the OSC row named element.
NPmapItem* npMapFindElement(const char* element, NPdata* d) {
  // The order decides between equal names: fullscreen is both a setting and an OSC command, and a
  // globals file must reach the setting. Leaving out item_count keeps a file from changing
  // globals_count, which bounds the loops over the table and its release.
  NPmapData& m = d->map;
  for (int i = 1; m.globals && i < m.globals_count; i++)
    if (m.globals[i].element && strncmp(m.globals[i].element, element, kNPmapElementMax) == 0)
      return &m.globals[i];
  for (int i = 0; m.osc && i < m.osc_count; i++)
    if (m.osc[i].element && strncmp(m.osc[i].element, element, kNPmapElementMax) == 0) return &m.osc[i];
  for (int i = 0; m.db_options && i < m.db_option_count; i++)
    if (strncmp(m.db_options[i].element, element, kNPmapElementMax) == 0) return &m.db_options[i];
  return nullptr;
}

// Copies a field of a row, without its leading quote and ending before its closing quote.
void npFieldText(const char* begin, const char* end, char* out, size_t size) {
  // A field "tool" in quotes comes out as tool, and an unquoted one is copied up to end. Too long
  // a field is cut to size - 1 characters, and an empty range gives an empty string.
  if (begin < end && *begin == '"') begin++;
  const char* q = static_cast<const char*>(memchr(begin, '"', static_cast<size_t>(end - begin)));
  if (q) end = q;
  size_t n = static_cast<size_t>(end - begin);
  if (n >= size) n = size - 1;
  memcpy(out, begin, n);
  out[n] = '\0';
}

// Stores the value of one row into item with the row's tag; echoes what was stored into echo.
void npMapStoreRow(NPmapItem* item, const char* tag, const char* value, const char* line_end, std::string& echo,
                   NPdata* d) {
  // Room for the longest number: the largest float printed with %f takes 39 digits, a point and
  // six decimals, 48 characters with the space and a sign.
  char piece[64];
  // The echo goes to the printed log, so a password shows as asterisks in each of the branches
  // below.
  bool secret = npIsPassword(item, d);
  auto* base = static_cast<unsigned char*>(item->data_ptr);
  size_t tag_len = strlen(tag);
  // The tag in the file, not the item's own type, decides how the value is read. A run of s counts
  // as one string, i and f may be mixed, and an empty tag is neither, so it ends in the error
  // branch with the setting unchanged.
  bool all_s = tag_len > 0 && strspn(tag, "s") == tag_len;
  bool numeric = tag_len > 0 && strspn(tag, "if") == tag_len;
  if (all_s) {
    // One string: the value up to the next double quote (or the line end), cut to the capacity.
    const char* q = value;
    while (q < line_end && *q != '"') q++;
    size_t n = static_cast<size_t>(q - value);
    if (secret && n == 0) {
      echo += " ********";  // an empty password leaves the current one
      return;
    }
    // Without this a size of 0 would turn the size - 1 below into a huge unsigned limit.
    if (item->size <= 0) return;
    if (n > static_cast<size_t>(item->size - 1)) n = static_cast<size_t>(item->size - 1);
    memcpy(base, value, n);
    base[n] = '\0';
    if (secret) {
      echo += " ********";
    } else {
      snprintf(piece, sizeof piece, " %.20s", reinterpret_cast<const char*>(base));
      echo += piece;
    }
    return;
  }
  if (!numeric) {
    npPrintF("err 8333 - unknown type tag: %.20s\n", tag);
    return;
  }
  // One component per letter, never past the bound value.
  size_t slots = static_cast<size_t>(item->size) / 4;
  // Handed to the parse calls by address, so that each component is read from where the one before
  // it stopped.
  const char* cursor = value;
  bool is_pick = item->data_ptr == static_cast<void*>(&d->mouse.pick_mode);
  bool is_subsample = item->data_ptr == static_cast<void*>(&d->win.subsample);
  // The shorter of tag and value wins: the tag iii on the 8-byte window size stores two ints and
  // drops the third, and a tag i on the background changes only its first component.
  for (size_t k = 0; k < tag_len && k < slots; k++) {
    if (tag[k] == 'i') {
      int32_t v = npParseInt(&cursor);
      // A pick mode outside 1 to 4 falls back to 1 instead of being moved to the nearest valid
      // value.
      if (is_pick && (v < 1 || v > 4)) v = 1;
      // Clamped to the range 1 to 4096: 0 becomes 1 and 9000 becomes 4096.
      if (is_subsample) v = v < 1 ? 1 : (v > 4096 ? 4096 : v);
      // Copied as bytes because base is untyped memory; a cast to int or float would bring in
      // alignment and aliasing rules.
      memcpy(base + 4 * k, &v, 4);
      snprintf(piece, sizeof piece, secret ? " ********" : " %d", v);
    } else {
      float v = npParseFloat(&cursor);
      memcpy(base + 4 * k, &v, 4);
      snprintf(piece, sizeof piece, secret ? " ********" : " %f", static_cast<double>(v));
    }
    echo += piece;
  }
  // A text setting written with number tags stays terminated.
  if (item->type_code == kNPmapCstr && item->size > 0) base[item->size - 1] = '\0';
}

}  // namespace

// Text read this way counts as the user's own, so it may set the database connection.
int npMapLoadText(const char* text, size_t length, NPdata* data) { return npMapLoadTextAs(text, length, true, data); }

// Skips the header line, then looks up each row by its element name and stores its value through
// the item's pointer. Row numbers, map paths and item ids in the file are not used, so rows may
// come in any order or be missing. With own false, connection settings are skipped and reported
// together at the end.
int npMapLoadTextAs(const char* text, size_t length, bool own, NPdata* data) {
  NPdata* d = npData(data);
  std::string ignored;   // connection settings of an opened table, left as they were
  if (!text || length == 0) {
    npPrintF(" warn 7218 - empty file\n");
    return 0;
  }
  // The byte order mark is skipped first, since it would otherwise stand before the header's np_
  // and hide the table type.
  size_t start = npSkipBOM(text, length);
  start += npSkipSpace(text + start, length - start);
  if (start >= length) {
    npPostErr(8311, "file buffer is blank");
    return 0;
  }
  char first[64];
  {
    size_t n = 0;
    while (start + n < length && n < sizeof first - 1 && text[start + n] != ',' && text[start + n] != '\n' &&
           text[start + n] != '\r' && text[start + n] != '\0')
      n++;
    memcpy(first, text + start, n);
    first[n] = '\0';
  }
  // The type does not decide whether rows are read; it only matters for the window flag raised at
  // the end.
  int map_type = npMapNativeType(first, d);
  // Moved back to just after the last line end, so an unfinished last line is not read as a
  // setting with a shortened value. Text without any line end is refused.
  size_t end = length;
  while (end > start && text[end - 1] != '\r' && text[end - 1] != '\n') end--;
  if (end <= start) {
    npPrintF("err 8312 - no EOL in file chunk\n");
    return 0;
  }
  // Starts behind the header line, which is not counted as a row.
  size_t pos = start + npLineLength(text + start, end - start);
  int rows = 0;
  {
    NPsceneGuard guard(d);  // the frame loop reads these settings while it draws
    while (pos < end) {
      size_t n = npLineLength(text + pos, end - pos);
      const char* line = text + pos;
      const char* line_end = line + n;
      while (line_end > line && (line_end[-1] == '\n' || line_end[-1] == '\r')) line_end--;
      pos += n;
      // A written table ends with its item_count row, which npMapFindElement does not find. The
      // last line may therefore be unknown without a warning.
      bool last = pos >= end;
      if (line_end == line) continue;  // a blank line
      rows++;
      // Field starts by commas, quotes not considered: 4th element, 5th tag, 9th value to the line end.
      const char* field[9] = {line};
      int fields = 1;
      // Stops at the ninth field, so commas inside the value are kept. In
      // 4,"np_gl",1,"window_size_xy","ii",0,"","","1280,800" field[3] is the element, field[4] the
      // tag and field[8] the whole of "1280,800".
      for (const char* c = line; c < line_end && fields < 9; c++)
        if (*c == ',') field[fields++] = c + 1;
      char element[kNPmapElementMax + 1] = "";
      char tag[32] = "";
      // The next field begins one past the comma, so its start minus one is where this field ends.
      // With no next field it runs to the line end.
      if (fields > 4) npFieldText(field[3], field[4] - 1, element, sizeof element);
      else if (fields == 4) npFieldText(field[3], line_end, element, sizeof element);
      if (fields > 5) npFieldText(field[4], field[5] - 1, tag, sizeof tag);
      else if (fields == 5) npFieldText(field[4], line_end, tag, sizeof tag);
      const char* value = fields == 9 ? field[8] : line_end;
      if (value < line_end && *value == '"') value++;
      NPmapItem* item = element[0] ? npMapFindElement(element, d) : nullptr;
      if (!item || !item->data_ptr) {
        if (!last) npPrintF("warn 8324 - unknown npMapItemPtr element\n");
        continue;
      }
      // Tested before storing because value then points at the line end, where a number would be
      // parsed from whatever follows.
      if (fields < 9) {
        // No value field at all: the setting keeps its value rather than reading as 0.
        npPostErrText(8325, "globals row without a value:", element);
        continue;
      }
      // Comes before the store, so a refused setting keeps its value and only its name is
      // remembered. The size test keeps a table with many such rows from growing the message
      // without bound.
      if (!own && npIsConnectionSetting(item, d)) {
        if (ignored.size() < 200) ignored += ignored.empty() ? element : std::string(" ") + element;
        continue;
      }
      std::string echo;
      npMapStoreRow(item, tag, value, line_end, echo, d);
      npPrintF("%s\n", echo.c_str());
    }
    // The window takes the new settings in the next frame, on the main thread. The flag is raised
    // while the values are still guarded, so the frame loop never records the window's present
    // position over a position read here before it was applied.
    if (map_type == kNPmapGlobals && d->start.display_ready && d->win.id != 0)
      std::atomic_ref<int>(d->map.window_pending).store(1);
  }
  if (!ignored.empty())
    npPostMsgF(kNPmsgWarn, d, "note: database connection settings come from your own globals file only; "
                              "ignored in an opened table: %.200s", ignored.c_str());
  npPostMsg("", kNPmsgFile, d);
  // Success means that at least one non-blank line followed the header, even if none of them
  // matched a setting.
  return rows > 0 ? 1 : 0;
}

int npMapLoadCSV(const char* path, NPdata* data) { return npMapLoadCSVAs(path, true, data); }

// Reads the file into memory in one piece and passes own on unchanged. It returns 0 when there is
// no memory or the file does not open, otherwise the reader's result.
int npMapLoadCSVAs(const char* path, bool own, NPdata* data) {
  NPdata* d = npData(data);
  // The extra byte holds the terminator set after reading, even when the file fills the buffer.
  auto* buffer = static_cast<char*>(malloc(static_cast<size_t>(kNPmapFileMax) + 1));
  if (!buffer) {
    npPostErrText(0, "npMalloc", "");
    return 0;
  }
  FILE* file = npFileOpen(path, "rb");
  if (!file) {
    free(buffer);
    return 0;
  }
  // A longer file is cut at kNPmapFileMax bytes. The line broken by the cut is then dropped by the
  // search for the last line end, and the complete rows before it still load.
  size_t n = fread(buffer, 1, kNPmapFileMax, file);
  npFileClose(file);
  buffer[n] = '\0';
  int result = npMapLoadTextAs(buffer, n, own, d);
  free(buffer);
  return result;
}

// ---- Main thread -----------------------------------------------------------------------------

void npMapSetMainThread(NPdata* data) {
  NPdata* d = npData(data);
  // Has to be called on the main thread itself, since it records whichever thread runs it. The
  // cast needs a platform where pthread_t is an integer or converts like one.
  d->map.main_thread = static_cast<uint64_t>(pthread_self());
  d->map.main_thread_set = true;
}

bool npMapOnMainThread(NPdata* data) {
  NPdata* d = npData(data);
  // False on every thread until npMapSetMainThread has run, so a context without a recorded thread
  // does not match by chance.
  return d->map.main_thread_set && static_cast<uint64_t>(pthread_self()) == d->map.main_thread;
}

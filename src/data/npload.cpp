// Dataset loading. Contents: file kinds, npLoadFile, load records and the id map, the loading
// thread (blocks and carry), block readers, npMapImportNodeNew, orphans, npLoadSync and the
// node/tag handshake of a dataset folder.
#include "data/npload.h"
#include <sys/stat.h>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <thread>
#include <vector>
#include "channel/npchfile.h"
#include "core/npdata.h"
#include "data/npnodecsv.h"
#include "data/nppoints.h"
#include "table/nptable.h"
#include "table/nptablefile.h"
#include "data/nptagtable.h"
#include "node/npcamera.h"
#include "node/npnode.h"
#include "node/npnodeops.h"
#include "types/npmap.h"
#include "types/npparse.h"
#include "types/nptypes.h"

namespace {

// True for the user's own globals file: a globals table in the program's usr/csv/ or
// usr/global/csv/ folder (compared as real paths). Any other one came with a dataset or a preset.
bool npLoadIsOwnGlobals(const char* path, NPdata* data) {
  char real[PATH_MAX];
  if (!path || !realpath(path, real)) return false;
  std::string folder = real;
  folder.erase(folder.rfind('/') + 1);
  for (const char* sub : {"usr/csv/", "usr/global/csv/"}) {
    std::string own = std::string(data->file.app_path) + sub;
    char own_real[PATH_MAX];
    if (realpath(own.c_str(), own_real) && folder == std::string(own_real) + "/") return true;
  }
  return false;
}

inline int npAtomicAdd(int& v, int d) { return std::atomic_ref<int>(v).fetch_add(d) + d; }
inline int npAtomicGet(int& v) { return std::atomic_ref<int>(v).load(); }
inline void npAtomicSet(int& v, int x) { std::atomic_ref<int>(v).store(x); }

// ---- File kinds ----------------------------------------------------------------------------------

struct NPfileExt {
  const char* ext;
  int kind;
  int category;
};

const NPfileExt kNPfileExts[] = {
    {"dds", 67, 4}, {"bmp", 65, 4}, {"gif", 70, 4}, {"jpg", 76, 4}, {"jpeg", 76, 4}, {"png", 90, 4},
    {"jp2", 74, 4}, {"psd", 93, 4}, {"raw", 95, 4}, {"tga", 97, 4}, {"tif", 98, 4}, {"tiff", 98, 4},
    {"cut", 66, 4}, {"exr", 68, 4}, {"rfg3", 69, 4}, {"hdr", 71, 4}, {"ico", 72, 4}, {"iff", 73, 4},
    {"jng", 77, 4}, {"ms-photo", 78, 4}, {"koa", 79, 4}, {"mng", 81, 4}, {"pcx", 85, 4}, {"pbm", 82, 4},
    {"pgm", 82, 4}, {"ppm", 82, 4}, {"pict", 87, 4}, {"ras", 94, 4}, {"sgi", 96, 4}, {"wbmp", 99, 4},
    {"webp", 100, 4}, {"xbm", 101, 4}, {"xpm", 102, 4},
    {"csv", 12, 5},
    {"h", 7, 3}, {"c", 8, 3}, {"cpp", 9, 3}, {"py", 10, 3}, {"pyc", 11, 3}, {"pyd", 11, 3}, {"pyo", 11, 3},
    {"txt", 13, 6}, {"bat", 4, 6},
    {"xml", 14, 7}, {"json", 15, 7},
    {"exe", 1, 2}, {"dll", 2, 2},
    {"kml", 60, 8}, {"dae", 16, 8}, {"obj", 17, 8}, {"stl", 18, 8}, {"ply", 19, 8}, {"fbx", 20, 8},
    {"gltf", 21, 8}, {"glb", 21, 8}, {"blend", 22, 8}, {"3ds", 23, 8}, {"ase", 24, 8}, {"ifc", 25, 8},
    {"xgl", 26, 8}, {"zgl", 26, 8}, {"dxf", 27, 8}, {"lwo", 28, 8}, {"lws", 29, 8}, {"lxo", 30, 8},
    {"x", 31, 8}, {"ac", 32, 8}, {"ms3d", 33, 8}, {"cob", 34, 8}, {"bvh", 35, 8}, {"csm", 36, 8},
    {"irrmesh", 38, 8}, {"irr", 39, 8}, {"mdl", 40, 8}, {"md2", 41, 8}, {"md3", 42, 8}, {"pk3", 43, 8},
    {"mdc", 44, 8}, {"smd", 46, 8}, {"vta", 46, 8}, {"ogex", 47, 8}, {"3d", 48, 8}, {"b3d", 49, 8},
    {"q3d", 50, 8}, {"q3s", 50, 8}, {"nff", 51, 8}, {"off", 53, 8}, {"praw", 54, 8}, {"ter", 55, 8},
    {"3mdl", 56, 8}, {"hmp", 57, 8}, {"nod", 58, 8}, {"zae", 59, 8},
    {"aif", 61, 9}, {"aiff", 61, 9},
    {"mxf", 107, 11},
};
constexpr int kNPmd5Kind = 45;   // any extension beginning with "md5" is a model

}  // namespace

int npFileKind(const char* path, int* category) {
  if (!path) return 0;
  size_t n = strnlen(path, kNPmaxPath + 1);
  if (n > static_cast<size_t>(kNPmaxPath)) {
    npPostErr(2341, "kNPmaxPath");
    if (category) *category = kNPfileCatUnknown;
    return 0;
  }
  const char* dot = strrchr(path, '.');
  if (!dot) return 0;
  char ext[kNPmaxPath + 1];
  size_t k = 0;
  for (const char* p = dot + 1; *p && k < sizeof ext - 1; p++)
    ext[k++] = (*p >= 'A' && *p <= 'Z') ? static_cast<char>(*p - 'A' + 'a') : *p;
  ext[k] = '\0';
  int kind = 0, cat = kNPfileCatUnknown;
  if (!strncmp(ext, "md5", 3)) {
    kind = kNPmd5Kind;
    cat = kNPfileCatModel;
  } else {
    for (const NPfileExt& e : kNPfileExts) {
      if (!strcmp(ext, e.ext)) {
        kind = e.kind;
        cat = e.category;
        break;
      }
    }
  }
  if (category) *category = cat;
  return kind;
}

bool npLoadPassedOver(const char* name) {
  if (!name) return false;
  size_t n = strlen(name);
  return n > 4 && (!strcasecmp(name + n - 4, ".tmp") || !strcasecmp(name + n - 4, ".mtl"));
}

// ---- Load records ------------------------------------------------------------------------------

NPloadState* npLoadStateNew(const char* path, NPdata* data) {
  data = npData(data);
  auto* s = static_cast<NPloadState*>(npCalloc(1, sizeof(NPloadState), 4372));
  if (!s) return nullptr;
  s->data = data;
  if (path) {
    snprintf(s->path, sizeof s->path, "%s", path);
    snprintf(s->dir, sizeof s->dir, "%s", path);
    char* slash = strrchr(s->dir, '/');
    char* back = strrchr(s->dir, '\\');
    if (back && (!slash || back > slash)) slash = back;
    if (slash) slash[1] = '\0';
    else s->dir[0] = '\0';
    // The folder as the system resolves it, so that "a/" and "./a/" (or a link to it) pair their
    // node and tag tables; the text as given when it cannot be resolved or is too long.
    char resolved[PATH_MAX];
    if (realpath(s->dir[0] ? s->dir : ".", resolved) && strlen(resolved) + 1 < sizeof s->dir)
      snprintf(s->dir, sizeof s->dir, "%s%s", resolved, resolved[strlen(resolved) - 1] == '/' ? "" : "/");
  }
  s->alt = data->key.alt;
  {
    NPsceneGuard hold(data);
    NPnode* g = data->node.load_grid;
    s->target_grid_id = g ? g->id : 0;
    NPnode* cam = data->node.camera;
    for (int k = 0; cam && k < 3 && k < cam->child_count; k++) {
      NPnode* c = cam->child[k];
      if (c && c->type == kNPnodeCamera) {
        s->cams[k] = c;
        s->cam_ids[k] = c->id;
      }
    }
  }
  return s;
}

namespace {

void npLoadFreeIdMap(NPloadState* s) {
  free(s->id_map);
  free(s->file_of);
  free(s->orphan_id);
  free(s->orphan_parent_id);
  s->id_map = nullptr;
  s->file_of = nullptr;
  s->orphan_id = s->orphan_parent_id = nullptr;
  s->orphan_count = 0;
}

// A node table's place in its folder's node/tag handshake (defined with the handshake below).
void npLoadNodesEnter(NPloadState* s, NPdata* data);
void npLoadNodesLeave(NPloadState* s, NPdata* data);
void npLoadKindKnown(NPloadState* s, bool node_table, NPdata* data);

// Lowers this load's share of the loading count, once, whatever path the load ends on.
void npLoadLower(NPloadState* s, NPdata* data) {
  if (!s->loading_raised) return;
  s->loading_raised = false;
  data->node.loads_in_flight.fetch_sub(1);
}

void npLoadRaise(NPloadState* s, NPdata* data) {
  if (s->loading_raised) return;
  s->loading_raised = true;
  data->node.loads_in_flight.fetch_add(1);
}

// The grid recorded when the load began, or the main grid when it is gone. Scene lock held.
NPnode* npLoadTargetLookup(NPloadState* s, NPdata* data) {
  data = npData(data);
  int id = s ? s->target_grid_id : 0;
  if (id > 0 && id < kNPnodeMax && data->node.id[id]) return data->node.id[id];
  return data->node.grid;
}

void npLoadParseFree(NPloadParse* parse);
void npLoadProgressEnd(NPloadState* s, NPdata* data);

}  // namespace

void npLoadStateFree(NPloadState* s) {
  if (!s) return;
  NPdata* data = npData(s->data);
  npLoadSceneLeave(s, data);
  if (s->kind_pending) npLoadKindKnown(s, false, data);  // ended before its header was read
  if (s->group_pending) {  // a node load that ended before it was attached
    NPsceneGuard hold(data);
    npLoadNodesLeave(s, data);
  }
  if (s->file) fclose(s->file);
  npLoadFreeIdMap(s);
  npLoadLower(s, data);
  npLoadProgressEnd(s, data);
  // Nodes never published belong to no one else: free them with the load.
  for (int i = 0; i < s->made_count; i++)
    if (s->made[i]) npNodeFreeRecord(s->made[i], data);
  free(s->made);
  free(s->root_ids);
  free(s->deferred);
  free(s->node_ids);
  npTagTableFree(s->tags);
  npLoadParseFree(s->parse);
  npPointsFree(s->points);
  free(s);
}

int npLoadPrepareIdMap(NPloadState* s, NPdata* data) {
  data = npData(data);
  s->target_used = false;
  s->orphan_count = 0;
  s->max_file_id = 0;
  npLoadFreeIdMap(s);
  s->id_map = static_cast<NPnode**>(npCalloc(kNPnodeMax, sizeof(NPnode*), 4207));
  if (!s->id_map) return 4207;
  s->orphan_parent_id = static_cast<int*>(npCalloc(kNPnodeMax, sizeof(int), 4208));
  if (!s->orphan_parent_id) return 4208;
  s->orphan_id = static_cast<int*>(npCalloc(kNPnodeMax, sizeof(int), 4209));
  if (!s->orphan_id) return 4209;
  s->file_of = static_cast<int*>(npCalloc(kNPnodeMax, sizeof(int), 4210));
  if (!s->file_of) return 4210;
  s->target_for = s->target_grid_id;
  if (s->target_grid_id == 0) {
    // The main grid: a fixed node, found without the scene lock.
    s->target = data->node.grid;
    s->target_level = 0;
    return 0;
  }
  NPsceneGuard hold(data);
  s->target = npLoadTargetLookup(s, data);
  s->target_level = s->target ? s->target->branch_level : 0;
  return 0;
}

NPnode* npLoadTargetGrid(NPloadState* s, NPdata* data) {
  if (s && s->target) return s->target;
  return npLoadTargetLookup(s, data);
}

void npLoadSceneLeave(NPloadState* s, NPdata* data) {
  if (!s || !s->scene_held) return;
  s->scene_held = false;
  s->scene_run = 0;
  npSceneUnlock(npData(data));
}

struct NPloadDeferred {
  NPnode* node;
  NPnodeRow row;
  int version;
};

bool npLoadDefer(NPloadState* s, NPnode* node, const NPnodeRow* row, int version) {
  if (!s || s->scene_held) return false;
  if (s->deferred_count >= s->deferred_capacity) {
    int want = s->deferred_capacity ? 2 * s->deferred_capacity : 16;
    auto* grown = static_cast<NPloadDeferred*>(realloc(s->deferred, sizeof(NPloadDeferred) * static_cast<size_t>(want)));
    if (!grown) return false;
    s->deferred = grown;
    s->deferred_capacity = want;
  }
  s->deferred[s->deferred_count++] = {node, *row, version};
  return true;
}

namespace {

// The unpublished node of the load with this id, or null.
NPnode* npLoadMadeGet(const NPloadState* s, int id) {
  long at = static_cast<long>(id) - s->made_first;
  return s->made && at >= 0 && at < s->made_count ? s->made[at] : nullptr;
}

}  // namespace

bool npLoadPending(const NPloadState* s, const NPnode* node) {
  return s && node && npLoadMadeGet(s, node->id) == node;
}

// ---- Node rows -----------------------------------------------------------------------------------

void npLoadSceneEnter(NPloadState* s, NPdata* data) {
  s->scene_row = true;
  if (s->scene_held) return;
  npSceneLock(npData(data));
  s->scene_held = true;
  s->scene_run = 0;
}

namespace {

inline bool npFileIdInRange(int id) { return id >= 1 && id < kNPnodeMax; }

// Enters a new node in the load's table of unpublished nodes. False after posting 4211.
bool npLoadMadeAdd(NPloadState* s, NPnode* node) {
  if (s->made_count == 0) s->made_first = node->id;
  long at = static_cast<long>(node->id) - s->made_first;
  if (at < 0) {
    // Ids of deleted nodes are drawn again once the counter has reached the end: the table then
    // starts lower, its entries move up.
    long shift = -at;
    long want = s->made_capacity ? s->made_capacity : 65536;
    while (want < s->made_count + shift) want *= 2;
    NPnode** grown = s->made;
    if (want > s->made_capacity) {
      grown = static_cast<NPnode**>(npRealloc(s->made, sizeof(NPnode*) * static_cast<size_t>(want), 4211));
      if (!grown) return false;
      memset(grown + s->made_capacity, 0, sizeof(NPnode*) * static_cast<size_t>(want - s->made_capacity));
      s->made = grown;
      s->made_capacity = static_cast<int>(want);
    }
    memmove(grown + shift, grown, sizeof(NPnode*) * static_cast<size_t>(s->made_count));
    memset(grown, 0, sizeof(NPnode*) * static_cast<size_t>(shift));
    s->made_count += static_cast<int>(shift);
    s->made_first = node->id;
    at = 0;
  }
  if (at >= s->made_capacity) {
    long want = s->made_capacity ? s->made_capacity : 65536;
    while (want <= at) want *= 2;
    auto* grown = static_cast<NPnode**>(npRealloc(s->made, sizeof(NPnode*) * static_cast<size_t>(want), 4211));
    if (!grown) return false;
    memset(grown + s->made_capacity, 0, sizeof(NPnode*) * static_cast<size_t>(want - s->made_capacity));
    s->made = grown;
    s->made_capacity = static_cast<int>(want);
  }
  s->made[at] = node;
  if (at >= s->made_count) s->made_count = static_cast<int>(at + 1);
  return true;
}

void npLoadMadeDrop(NPloadState* s, int id) {
  long at = static_cast<long>(id) - s->made_first;
  if (s->made && at >= 0 && at < s->made_count) s->made[at] = nullptr;
}

// A new node of the load, off the graph (see npNodeMake); null after posting the error.
NPnode* npLoadMake(NPloadState* s, int type, NPdata* data) {
  NPnode* node = npNodeMake(type, s->target == data->node.grid, data);
  if (!node) return nullptr;
  if (!npLoadMadeAdd(s, node)) {
    npNodeFreeRecord(node, data);
    return nullptr;
  }
  return node;
}

// Hangs an unpublished node under the load target: its parent and level are set now, the target
// lists it when the load is published. False after posting 4212.
bool npLoadAddRoot(NPloadState* s, NPnode* node) {
  if (s->root_count >= s->root_capacity) {
    int want = s->root_capacity ? 2 * s->root_capacity : 4096;
    auto* grown = static_cast<int*>(npRealloc(s->root_ids, sizeof(int) * static_cast<size_t>(want), 4212));
    if (!grown) return false;
    s->root_ids = grown;
    s->root_capacity = want;
  }
  s->root_ids[s->root_count++] = node->id;
  node->parent = s->target;
  node->branch_level = node->type == kNPnodeGrid ? 0 : s->target_level + 1;
  return true;
}

// Hangs a new node (no children yet) under an unpublished parent of the load, as npNodeAttach does:
// only this thread reaches either. False when the child array cannot grow (4451 posted).
bool npLoadAttachPending(NPnode* parent, NPnode* node) {
  if (parent->child_count >= parent->child_capacity && npNodeSetChildCapacity(parent, parent->child_count + 1) != 0)
    return false;
  node->parent = parent;
  parent->child[parent->child_count++] = node;
  node->branch_level = node->type == kNPnodeGrid ? 0 : parent->branch_level + 1;
  return true;
}

// A new node under the load target, or null after posting the error.
NPnode* npLoadMakeRoot(NPloadState* s, int type, NPdata* data) {
  NPnode* node = npLoadMake(s, type, data);
  if (node && !npLoadAddRoot(s, node)) {
    npLoadMadeDrop(s, node->id);
    npNodeFreeRecord(node, data);
    return nullptr;
  }
  return node;
}

// Under the scene lock: when the load target has been deleted since the load began, the main grid
// takes its place, also for the nodes already hung under it.
void npLoadCheckTarget(NPloadState* s, NPdata* data) {
  NPnode* target = npLoadTargetLookup(s, data);
  if (target == s->target) return;
  s->target = target;
  s->target_level = target ? target->branch_level : 0;
  for (int i = 0; i < s->root_count; i++) {
    NPnode* n = npLoadMadeGet(s, s->root_ids[i]);
    if (!n) continue;
    n->parent = target;
    npNodeUpdateLevels(n);
  }
}

// Deletes a node the load made, with its subtree, clearing the id-map entries of every node in it
// (links touching the subtree included) so that no entry points at a freed node. Scene lock held.
void npLoadDeleteNode(NPloadState* s, NPnode* node, NPdata* data) {
  if (!node) return;
  std::vector<NPnode*> stack{node};
  while (!stack.empty()) {
    NPnode* n = stack.back();
    stack.pop_back();
    if (s->file_of && n->id > 0 && n->id < kNPnodeMax) {
      int fid = s->file_of[n->id];
      if (fid > 0 && s->id_map[fid] == n) s->id_map[fid] = nullptr;
      s->file_of[n->id] = 0;
    }
    if (npLoadPending(s, n)) npLoadMadeDrop(s, n->id);
    for (int k = 0; k < n->child_count; k++)
      if (n->child[k]) stack.push_back(n->child[k]);
  }
  if (data->node.link_end == node) data->node.link_end = nullptr;
  data->node.link_end = nullptr;
  if (node->type == kNPnodeLink && node->child_count == 0 && !node->link_b) node->parent = nullptr;
  npNodeRemove(node, data);
}

}  // namespace

NPnode* npMapImportNodeNew(NPloadState* s, int fileId, int type, int parentFileId, NPdata* data) {
  data = npData(data);
  NPnodeData& nd = data->node;
  if (!s || !s->id_map) {
    npPostErrType(4229, "npMapImportNodeNew", 1);
    return nullptr;
  }
  if (parentFileId == 0 && type == kNPnodeDefault && fileId != 1) {
    npPostErrValue(4222, "kNPnodeDefault id", fileId);
    return nullptr;
  }
  if (parentFileId < 0 || parentFileId >= kNPnodeMax) {
    npPostErrValue(4240, "out of range node_id", parentFileId);
    npPostErr(4230, "out of range id");
    return nullptr;
  }
  if (!npFileIdInRange(fileId)) {
    npPostErr(4230, "out of range id");
    return nullptr;
  }
  if (s->id_map[fileId]) {
    npPostErrValue(4234, "duplicate node_id", fileId);
    return nullptr;
  }
  // A load record used for several loads (the database's) may name another target grid each time.
  if (s->target_for != s->target_grid_id) {
    npLoadSceneEnter(s, data);
    s->target = npLoadTargetLookup(s, data);
    s->target_level = s->target ? s->target->branch_level : 0;
    s->target_for = s->target_grid_id;
  }
  NPnode* node = nullptr;
  if (parentFileId == 0) {
    switch (type) {
      case kNPnodeDefault:
        s->scene_fixed = true;  // root 0, the main camera and the main grid never change
        node = nd.root[0];
        break;
      case kNPnodeCamera:
        s->scene_fixed = true;
        node = nd.camera;
        npAtomicSet(data->file.camera_from_file, 1);  // the frame loop keeps the view the row gives
        break;
      case kNPnodeGlyph: node = npLoadMakeRoot(s, kNPnodeGlyph, data); break;
      case kNPnodeGrid:
        if (!s->target_used) {
          if (s->target == nd.grid) s->scene_fixed = true;
          else npLoadSceneEnter(s, data);
          node = npLoadTargetGrid(s, data);
          s->target_used = true;
        } else {
          node = npLoadMakeRoot(s, kNPnodeGrid, data);
        }
        break;
      default:
        npPostErrValue(4846, "unknown type, node id", fileId);
        return nullptr;
    }
  } else if (type == kNPnodeCamera && fileId >= 3 && fileId <= 5 && s->cams[fileId - 3]) {
    // One of the main camera's cameras, as they were when the load began.
    s->scene_fixed = true;
    node = s->cams[fileId - 3];
  } else if (type == kNPnodeCamera) {
    npLoadSceneEnter(s, data);
    NPnode* cam = nd.camera;
    if (cam && fileId >= 3 && fileId <= 5 && fileId - 3 < cam->child_count && cam->child[fileId - 3] &&
        cam->child[fileId - 3]->type == kNPnodeCamera)
      node = cam->child[fileId - 3];
    else
      node = npNodeNew(kNPnodeCamera, cam, data);
  } else if (type < kNPnodeDefault || type > kNPnodeLink) {
    // HUD items, the clipboard and the invalid types never come from a file.
    npPostErrValue(4846, "unknown type, node id", fileId);
    return nullptr;
  } else if (s->id_map[parentFileId] && s->id_map[parentFileId]->type == kNPnodeLink) {
    // A link has no children of its own; the writer never lists a row under one.
    npPostErrValue(4837, "link as parent_id", parentFileId);
    return nullptr;
  } else if (type == kNPnodeLink) {
    node = npLoadMake(s, kNPnodeLink, data);  // connected once both ends are known
  } else {
    NPnode* parent = s->id_map[parentFileId];
    if (!parent) {
      node = npLoadMake(s, type, data);  // an orphan until its parent is read
    } else if (npLoadPending(s, parent)) {
      node = npLoadMake(s, type, data);
      if (node && !npLoadAttachPending(parent, node)) {
        npPostErr(4411, "failed new node");
        npLoadMadeDrop(s, node->id);
        npNodeFreeRecord(node, data);
        node = nullptr;
      }
    } else if (parent == s->target) {
      node = npLoadMakeRoot(s, type, data);
    } else {
      npLoadSceneEnter(s, data);
      node = npNodeNew(type, parent, data);
    }
  }
  if (!node) return nullptr;
  s->id_map[fileId] = node;
  if (node->id > 0 && node->id < kNPnodeMax) s->file_of[node->id] = fileId;
  if (fileId > s->max_file_id) s->max_file_id = fileId;
  // The fixed nodes: root 0 and the camera and grid pointers never change once the scene is built.
  bool fixed = node == nd.root[0] || node == nd.camera || node == nd.grid;
  if ((!node->parent || node->type == kNPnodeLink) && !fixed) {
    if (s->orphan_count < kNPnodeMax) {
      s->orphan_id[s->orphan_count] = fileId;
      s->orphan_parent_id[s->orphan_count] = parentFileId;
      s->orphan_count++;
    }
  }
  return node;
}

// ---- Parsing on several threads -------------------------------------------------------------------
// A block is cut at line ends into chunks; helper threads and the building thread parse chunks in
// any order, while the building thread turns the rows into nodes chunk by chunk in file order.

struct NPloadChunk {
  const char* begin;
  const char* end;
  std::vector<NPnodeRow> rows;   // capacity kept from block to block
  int count;
  std::atomic<int> done;
};

struct NPloadParse {
  static constexpr int kChunks = 256;
  NPloadChunk chunk[kChunks];
  int count = 0;
  int version = 4;
  NPpointsLoad* points = nullptr;  // a table of points: one chunk, read in order on the building thread
  NPdata* data = nullptr;
  std::atomic<int> next{0};
};

namespace {

constexpr size_t kNPparseChunkMin = 65536;     // bytes per chunk at least
constexpr size_t kNPparseThreadsMin = 262144;  // blocks shorter than this are parsed on one thread

// Parses the rows of one chunk exactly as a one-pass read of the block would: empty lines and NULs
// separate rows, each row ends at its line end.
void npLoadParseChunk(NPloadParse* P, NPloadChunk& c) {
  const char* p = c.begin;
  const char* end = c.end;
  int count = 0;
  while (p < end) {
    if (*p == '\n' || *p == '\r' || *p == '\0') {  // an empty line holds no row
      p += (*p == '\0') ? 1 : npLineLength(p, static_cast<size_t>(end - p));
      continue;
    }
    if (count >= static_cast<int>(c.rows.size())) c.rows.resize(c.rows.size() ? 2 * c.rows.size() : 256);
    NPnodeRow& row = c.rows[count++];
    const char* r = p;
    if (!P->points) npNodeRowParse(&r, P->version, &row);
    else if (!npPointsRowParse(&r, end, P->points, &row, P->data)) count--;  // counted by the points reader
    while (r < end && *r != '\n' && *r != '\r' && *r != '\0') r++;
    p = r < end ? r + npLineLength(r, static_cast<size_t>(end - r)) : end;
    if (r < end && *r == '\0') p = r + 1;
  }
  c.count = count;
  c.done.store(1, std::memory_order_release);
}

// Claims and parses the next unclaimed chunk; false when none is left.
bool npLoadParseNext(NPloadParse* P) {
  int k = P->next.fetch_add(1);
  if (k >= P->count) return false;
  npLoadParseChunk(P, P->chunk[k]);
  return true;
}

// Where a chunk may begin at or after at: just past a line end, so that a row is never split.
const char* npLoadChunkStart(const char* at, const char* end) {
  while (at < end && *at != '\n' && *at != '\r') at++;
  if (at >= end) return end;
  if (*at == '\r' && at + 1 < end && at[1] == '\n') at++;
  return at + 1;
}

}  // namespace

namespace {

void npLoadParseFree(NPloadParse* parse) { delete parse; }

}  // namespace

// ---- Progress ------------------------------------------------------------------------------------

namespace {

// Every kNPloadProgressPeriod seconds of a long load: a log line with the rows read and their rate,
// and the same figures for the HUD (summed over the loads in progress).
void npLoadProgress(NPloadState* s, NPdata* data) {
  double now = npGetTime();
  if (s->progress_start == 0.0) {
    s->progress_start = s->progress_last = now;
    return;
  }
  if (now - s->progress_last < kNPloadProgressPeriod) return;
  s->progress_last = now;
  double rate = s->row_count / (now - s->progress_start);
  int r = rate < 2e9 ? static_cast<int>(rate) : 2000000000;
  npAtomicAdd(data->file.load_rows, s->row_count - s->progress_rows);
  npAtomicAdd(data->file.load_rate, r - s->progress_rate);
  s->progress_rows = s->row_count;
  s->progress_rate = r;
  npPostMsgF(kNPmsgLoad, data, "rows loaded: %d  %d rows/s", s->row_count, r);
}

void npLoadProgressEnd(NPloadState* s, NPdata* data) {
  if (!s->progress_rows && !s->progress_rate) return;
  npAtomicAdd(data->file.load_rows, -s->progress_rows);
  npAtomicAdd(data->file.load_rate, -s->progress_rate);
  s->progress_rows = s->progress_rate = 0;
}

}  // namespace

// ---- Node blocks -----------------------------------------------------------------------------------

int npLoadNodeBlock(const char* text, size_t length, int version, NPloadState* s, NPdata* data) {
  data = npData(data);
  if (!text || length == 0 || !s) return 0;
  if (!s->parse) {
    s->parse = new (std::nothrow) NPloadParse;
    if (!s->parse) {
      npPostErr(4985, "npCalloc");
      return 0;
    }
  }
  NPloadParse* P = s->parse;
  const char* p = text;
  const char* end = text + length;
  if (*p == '\r' || *p == '\n') p += npLineLength(p, length);
  npPrintF("Parsing nodes...\n raw block data: %.48s\n", p);
  if (s->progress_start == 0.0) npLoadProgress(s, data);

  // Cut the block into chunks and start the helpers.
  size_t bytes = static_cast<size_t>(end - p);
  size_t per = std::max(kNPparseChunkMin, bytes / NPloadParse::kChunks + 1);
  if (s->points) per = bytes;  // its reader keeps state from row to row, and quotes may hold line ends
  P->version = version;
  P->points = s->points;
  P->data = data;
  P->count = 0;
  for (const char* at = p; at < end && P->count < NPloadParse::kChunks;) {
    const char* stop = static_cast<size_t>(end - at) <= per ? end : npLoadChunkStart(at + per, end);
    if (P->count == NPloadParse::kChunks - 1) stop = end;
    NPloadChunk& c = P->chunk[P->count++];
    c.begin = at;
    c.end = stop;
    c.count = 0;
    c.done.store(0, std::memory_order_relaxed);
    at = stop;
  }
  P->next.store(0);
  std::vector<std::thread> helpers;
  if (bytes >= kNPparseThreadsMin && P->count > 1) {
    unsigned hw = std::thread::hardware_concurrency();
    int most = s->parse_threads > 0 ? s->parse_threads : kNPloadParseThreads;
    int want = std::min<int>(hw ? static_cast<int>(hw) : 1, most) - 1;
    want = std::min(want, P->count - 1);
    try {
      for (int i = 0; i < want; i++) helpers.emplace_back([P] { while (npLoadParseNext(P)) {} });
    } catch (const std::exception&) {
      // Fewer helpers (or none): the building thread parses what they leave.
    }
  }

  int rows = 0, errors = 0;
  for (int k = 0; k < P->count; k++) {
    NPloadChunk& c = P->chunk[k];
    while (!c.done.load(std::memory_order_acquire))
      if (!npLoadParseNext(P)) std::this_thread::yield();
    for (int i = 0; i < c.count; i++) {
      int status = 0;
      s->scene_row = false;
      s->scene_fixed = false;
      int deferred = s->deferred_count;
      NPnode* node = npNodeFromRow(&c.rows[i], version, &status, s, data);
      // A fixed node whose row waits: the progress line shows the values the row will give it.
      // (Only fields the frame loop never writes are read from the node: it is in the scene.)
      const NPnode* shown = node;
      NPnode look{};
      if (node && s->deferred_count > deferred) {
        look.id = node->id;
        look.type = node->type;
        look.branch_level = node->branch_level;
        look.np_topo_id = status < 0 || !npLoadGridRule(node, s, data) ? c.rows[i].v.np_topo_id : 8;
        look.record_id = c.rows[i].v.record_id;
        shown = &look;
      }
      if (s->scene_held && (!s->scene_row || ++s->scene_run >= kNPloadSceneRun)) {
        npLoadSceneLeave(s, data);
        npSceneYield(data);
      }
      rows++;
      s->row_count++;
      if (status < 0) {
        errors++;
        if (++s->bad_end_count <= 3) npPostErrValue(4257, "unexpected endline id:", node ? node->id : 0);
      } else if (!node) {
        errors++;
      }
      if ((s->row_count & 4095) == 0) npLoadProgress(s, data);
      if (!node) continue;
      bool last = k == P->count - 1 && i == c.count - 1;
      if (s->row_count <= 3 || last) {
        npPrintF("%s  new id: %d type: %d level: %d topo: %d record_id: %lld\n", last && s->row_count > 3 ? "\n" : "",
                 shown->id, shown->type, shown->branch_level, shown->np_topo_id, (long long)shown->record_id);
        if (s->row_count == 3) npPrintF("  id...");
      } else if (s->row_count % 1000 == 0) {
        npPrintF(" %d", node->id);
      }
    }
  }
  npLoadSceneLeave(s, data);
  for (std::thread& t : helpers) t.join();
  s->error_count += errors;
  if (errors) npPostMsgF(kNPmsgLoad, data, "%s: %d", "err count", errors);
  return rows;
}

// ---- Orphans ---------------------------------------------------------------------------------------

namespace {

inline NPnode* npIdMapGet(NPloadState* s, int fileId) {
  return npFileIdInRange(fileId) ? s->id_map[fileId] : nullptr;
}

// True when candidate lies inside node's branch (candidate is node or one of its descendants).
bool npInBranch(const NPnode* candidate, const NPnode* node) {
  for (const NPnode* p = candidate; p; p = p->parent)
    if (p == node) return true;
  return false;
}

}  // namespace

void npLoadAttachOrphans(NPloadState* s, NPdata* data) {
  data = npData(data);
  if (!s || !s->id_map) return;
  constexpr int kGroup = 1024;
  int linked = 0;
  for (int at = 0; at < s->orphan_count; at += kGroup) {
    npSceneYield(data);
    NPsceneGuard hold(data);
    npLoadCheckTarget(s, data);
    int stop = std::min(s->orphan_count, at + kGroup);
    for (int i = at; i < stop; i++) {
      int fid = s->orphan_id[i], pid = s->orphan_parent_id[i];
      if (fid == 0 || pid == 0) {
        npPostErrValue(4244, "missing orphan", fid);
        NPnode* stray = npIdMapGet(s, fid);
        if (stray && stray->type == kNPnodeLink) npLoadDeleteNode(s, stray, data);
        continue;
      }
      NPnode* node = npIdMapGet(s, fid);
      if (!node) {
        npPostErrValue(4246, "missing node_id", fid);
        continue;
      }
      NPnode* parent = npIdMapGet(s, pid);
      if (!parent) {
        npPostErrValue(4839, "missing parent_id", pid);
        npLoadDeleteNode(s, node, data);
        continue;
      }
      if (node->type == kNPnodeLink) {
        int cid = node->child_id;
        NPnode* b = npIdMapGet(s, cid);
        if (!b) {
          npPostErrValue(4840, "missing link childID", cid);
          npLoadDeleteNode(s, node, data);
          continue;
        }
        int linkId = node->id;
        node->parent = nullptr;
        data->node.link_end = nullptr;
        if (!npNodeLink(node, parent, b, data)) {
          // The refused link has been deleted: its id-map entry goes with it. A link that is made
          // keeps its entry, so that its tag is matched with the load's other nodes.
          npLoadMadeDrop(s, linkId);
          s->id_map[fid] = nullptr;
          if (linkId > 0 && linkId < kNPnodeMax) s->file_of[linkId] = 0;
          npPostErrValue(4842, "discarding link", fid);
          continue;
        }
        linked++;
        if (linked <= 5 || i == s->orphan_count - 1)
          npPostMsgF(kNPmsgLoad, data, "  link id: %d parent_id: %d child_id: %d", linkId, parent->id, b->id);
        continue;
      }
      if (parent->type == kNPnodeLink) {
        npPostErrValue(4837, "link as parent_id", pid);
        npLoadDeleteNode(s, node, data);
        continue;
      }
      if (npInBranch(parent, node)) {
        npPostErrValue(4838, "cyclic parent_id", fid);
        npLoadDeleteNode(s, node, data);
        continue;
      }
      if (parent == s->target && npLoadPending(s, node)) {
        if (npLoadAddRoot(s, node)) npNodeUpdateLevels(node);
        else npLoadDeleteNode(s, node, data);
        continue;
      }
      if (npNodeAttach(parent, node, data) != 0) npLoadDeleteNode(s, node, data);
    }
  }
}

// ---- Publishing ------------------------------------------------------------------------------------

namespace {

// npLoadPublish, running then() at the end of its last locked section, so that the steps that follow
// the attaching (and take the scene lock) need no section of their own: a frame of the freshly
// attached table may be long to wait for.
template <typename F>
void npLoadPublishThen(NPloadState* s, int currentId, bool cameraRow, NPdata* data, F then) {
  NPnodeData& nd = data->node;
  // Enters made[at, stop) in the id table.
  auto enter = [&](int at, int stop) {
    int top = 0;
    for (int i = at; i < stop; i++) {
      NPnode* n = s->made[i];
      if (!n) continue;
      nd.id[s->made_first + i] = n;
      top = s->made_first + i;
    }
    if (top > nd.max_id) nd.max_id = top;
  };
  // A very large table enters its nodes in the id table first, a bounded span per section: they
  // become reachable by id, but no drawn list holds them yet. Any other goes in one section.
  constexpr int kSpan = 1 << 20;
  bool whole = s->made_count <= kSpan;
  if (!whole) {
    for (int at = 0; at < s->made_count; at += kSpan) {
      npSceneYield(data);
      NPsceneGuard hold(data);
      enter(at, std::min(s->made_count, at + kSpan));
    }
  }
  // The nodes under the load target, in one section: from here on every node of the load is in the
  // scene and belongs to it.
  npSceneYield(data);
  {
    NPsceneGuard hold(data);
    // The rows of the fixed nodes, in file order (a camera deleted meanwhile is left out).
    for (int i = 0; i < s->deferred_count; i++) {
      NPloadDeferred& r = s->deferred[i];
      bool gone = false;
      for (int k = 0; k < 3; k++)
        if (r.node == s->cams[k] && (s->cam_ids[k] >= kNPnodeMax || nd.id[s->cam_ids[k]] != r.node)) gone = true;
      if (!gone) npNodeRowApply(r.node, &r.row, r.version, false, s, data);
    }
    s->deferred_count = 0;
    if (whole) enter(0, s->made_count);
    npLoadCheckTarget(s, data);
    NPnode* target = s->target ? s->target : nd.grid;
    int count = 0;
    for (int i = 0; i < s->root_count; i++) {
      int id = s->root_ids[i];
      NPnode* n = npLoadMadeGet(s, id);
      // A node deleted through the id table between the sections is skipped.
      if (n && (whole || nd.id[id] == n)) s->root_ids[count++] = id;
    }
    auto node = [&](int i) { return s->made[s->root_ids[i] - s->made_first]; };
    if (target == nd.grid) {
      if (nd.root_count + count > kNPnodeMax) {
        npPostErr(2829, "root list full");
        count = kNPnodeMax - nd.root_count;
      }
      for (int i = 0; i < count; i++) nd.root[nd.root_count++] = node(i);
    } else if (count > 0 && npNodeSetChildCapacity(target, target->child_count + count) == 0) {
      for (int i = 0; i < count; i++) target->child[target->child_count++] = node(i);
    } else if (count > 0) {
      npPostErr(2829, "npNodeAttach");
    }
    NPnode* cam = nd.camera;
    float orbit = cam ? cam->proximity.x : 0.0f;
    if (currentId > 0 && currentId < kNPnodeMax && nd.id[currentId]) {
      npSelectNode(nd.id[currentId], data);
      npTableLoadMadeCurrent(nd.id[currentId], data);   // a kept table read before: its row waits for a pick
    }
    // A table that placed the main camera opens with that view: the new current node leaves it.
    if (cameraRow && cam) {
      cam->proximity.x = orbit;
      // Held at once: frames that run before the frame loop takes the request would otherwise glide
      // the camera towards the new current node, and the dataset would open off its saved view.
      npCameraHoldView(data);
      npAtomicSet(data->file.camera_from_file, 1);
    }
    then();
  }
  // The load's nodes are the scene's now: nothing of them stays with the load.
  s->root_count = 0;
  if (s->made_count > 0) memset(s->made, 0, sizeof(NPnode*) * static_cast<size_t>(s->made_count));
  s->made_count = 0;
}

}  // namespace

void npLoadPublish(NPloadState* s, int currentId, NPdata* data) {
  data = npData(data);
  if (!s) return;
  npLoadPublishThen(s, currentId, false, data, [] {});
}

// ---- Node/tag handshake ----------------------------------------------------------------------------

// Waiting halves of a dataset folder's node/tag match, guarded by the scene lock.
struct NPloadGroup {
  NPloadGroup* next;
  char dir[kNPmaxPath + 1];
  int* node_ids;        // nodes-ready: the nodes of the node tables loaded from dir
  int node_count;
  bool nodes_ready;
  int pending_nodes;    // node tables of dir started and not yet attached
  int pending_loads;    // tables of dir started whose kind is not read yet: any may be a node table
  NPtagTable* tags;     // tags-ready: the tag table waiting for its nodes
};

namespace {

NPloadGroup* npLoadGroupFind(NPdata* data, const char* dir, bool create) {
  for (NPloadGroup* g = data->file.load_groups; g; g = g->next)
    if (!strcmp(g->dir, dir)) return g;
  if (!create) return nullptr;
  auto* g = static_cast<NPloadGroup*>(npCalloc(1, sizeof(NPloadGroup), 4376));
  if (!g) return nullptr;
  snprintf(g->dir, sizeof g->dir, "%s", dir);
  g->next = data->file.load_groups;
  data->file.load_groups = g;
  return g;
}

void npLoadGroupRemove(NPdata* data, NPloadGroup* group) {
  for (NPloadGroup** at = &data->file.load_groups; *at; at = &(*at)->next) {
    if (*at == group) {
      *at = group->next;
      free(group->node_ids);
      npTagTableFree(group->tags);
      free(group);
      return;
    }
  }
}

// Frees a group that no load waits in or counts in any more.
void npLoadGroupDropIfIdle(NPdata* data, NPloadGroup* g) {
  if (g && !g->tags && !g->nodes_ready && g->pending_nodes == 0 && g->pending_loads == 0) npLoadGroupRemove(data, g);
}

// Hands over the node ids a group holds for its tags (the group keeps none).
static void npLoadGroupTakeNodes(NPloadGroup* g, int** ids, int* count) {
  *ids = g->node_ids;
  *count = g->node_count;
  g->node_ids = nullptr;
  g->node_count = 0;
  g->nodes_ready = false;
}

// No table of the folder may still turn out to be a node table.
bool npLoadGroupSettled(const NPloadGroup* g) { return g->pending_nodes == 0 && g->pending_loads == 0; }

// Appends every tag of from to into (from is emptied).
void npTagTableMerge(NPtagTable* into, NPtagTable* from) {
  for (int i = 0; i < from->count; i++) {
    if (npTagTableAdd(into, from->tags[i]) != 0) free(from->tags[i]);
    from->tags[i] = nullptr;
  }
  from->count = 0;
}

// Counts a node table in progress in its folder, so that the folder's tags wait for it.
void npLoadNodesEnter(NPloadState* s, NPdata* data) {
  NPsceneGuard hold(data);
  NPloadGroup* g = npLoadGroupFind(data, s->dir, true);
  if (!g || s->group_pending) return;
  g->pending_nodes++;
  s->group_pending = true;
}

// Lowers the folder's count of node tables in progress once for this load. Scene lock held.
void npLoadNodesLeave(NPloadState* s, NPdata* data) {
  if (!s->group_pending) return;
  s->group_pending = false;
  NPloadGroup* g = npLoadGroupFind(data, s->dir, false);
  if (g && g->pending_nodes > 0) g->pending_nodes--;
}

// Tags waiting in a folder that has no node table of its own in progress or attached: they belong
// to the next node table that is attached, whichever folder it came from.
NPloadGroup* npLoadStrayTags(NPdata* data) {
  for (NPloadGroup* g = data->file.load_groups; g; g = g->next)
    if (g->tags && !g->nodes_ready && npLoadGroupSettled(g)) return g;
  return nullptr;
}

// A node table of the folder is attached: takes the waiting tags to be matched now (its folder's,
// else stray tags of another folder), or leaves the nodes for the tag table to come. Scene lock held.
NPtagTable* npLoadNodesReadyLocked(NPloadState* s, NPdata* data) {
  npLoadNodesLeave(s, data);
  NPloadGroup* g = npLoadGroupFind(data, s->dir, true);
  if (!g) return nullptr;
  NPloadGroup* stray = g->tags ? nullptr : npLoadStrayTags(data);
  if (g->tags || stray) {
    NPloadGroup* from = g->tags ? g : stray;
    NPtagTable* tags = from->tags;
    from->tags = nullptr;
    npLoadGroupDropIfIdle(data, from);
    if (g != from) npLoadGroupDropIfIdle(data, g);
    return tags;
  }
  auto* ids = static_cast<int*>(npRealloc(g->node_ids, sizeof(int) * (size_t)(g->node_count + s->node_id_count + 1), 4377));
  if (!ids) return nullptr;
  memcpy(ids + g->node_count, s->node_ids, sizeof(int) * (size_t)s->node_id_count);
  g->node_ids = ids;
  g->node_count += s->node_id_count;
  g->nodes_ready = true;
  return nullptr;
}

// A folder whose node tables are attached and wait for tags, when no node table of it is still in
// progress; a tag table without node tables of its own folder matches these.
NPloadGroup* npLoadWaitingNodes(NPdata* data, const NPloadGroup* except) {
  for (NPloadGroup* g = data->file.load_groups; g; g = g->next)
    if (g != except && g->nodes_ready && !g->tags && npLoadGroupSettled(g)) return g;
  return nullptr;
}

// A tag table of the folder is read: match it with the folder's nodes now, with the waiting nodes
// of another folder when its own folder has no node table in progress or attached, or wait.
void npLoadTagsReady(NPloadState* s, NPdata* data) {
  int* ids = nullptr;
  int count = 0;
  {
    NPsceneGuard hold(data);
    NPloadGroup* g = npLoadGroupFind(data, s->dir, true);
    if (!g) return;
    NPloadGroup* other = g->nodes_ready || !npLoadGroupSettled(g) ? nullptr : npLoadWaitingNodes(data, g);
    if (g->nodes_ready || other) {
      NPloadGroup* from = g->nodes_ready ? g : other;
      npLoadGroupTakeNodes(from, &ids, &count);
      npLoadGroupDropIfIdle(data, from);
      if (from != g) npLoadGroupDropIfIdle(data, g);
    } else {
      if (!s->tags) s->tags = npTagTableNew(data);
      if (!s->tags) return;
      if (g->tags) {
        npTagTableMerge(g->tags, s->tags);
      } else {
        g->tags = s->tags;
        s->tags = nullptr;
      }
      npPostMsg("Tags READY (awaiting nodes)...", kNPmsgLoad, data);
      return;
    }
  }
  if (s->tags) npSyncTags(s->tags, ids, count, data);
  free(ids);
}

// Counts a table in its folder's group from its start until its kind is read, so that the folder's
// tags and nodes never pair with another folder's while one of its own tables may still be a node
// table. Called on the thread that starts the load, before the load's thread runs.
void npLoadKindEnter(NPloadState* s, NPdata* data) {
  NPsceneGuard hold(data);
  NPloadGroup* g = npLoadGroupFind(data, s->dir, true);
  if (!g) return;
  g->pending_loads++;
  s->kind_pending = true;
}

// The table's kind is read (or the load ended first). A node table now counts as one in progress;
// any other table no longer holds its folder back, so tags or nodes of the folder that waited only
// for it pair with another folder's waiting half now.
void npLoadKindKnown(NPloadState* s, bool node_table, NPdata* data) {
  NPtagTable* tags = nullptr;
  int* ids = nullptr;
  int count = 0;
  {
    NPsceneGuard hold(data);
    bool counted = s->kind_pending;
    s->kind_pending = false;
    if (node_table) npLoadNodesEnter(s, data);
    NPloadGroup* g = counted ? npLoadGroupFind(data, s->dir, false) : nullptr;
    if (!g) return;
    if (g->pending_loads > 0) g->pending_loads--;
    if (node_table) return;
    if (!npLoadGroupSettled(g)) return;
    NPloadGroup* tags_from = nullptr;
    NPloadGroup* nodes_from = nullptr;
    if (g->tags && !g->nodes_ready) {
      tags_from = g;
      nodes_from = npLoadWaitingNodes(data, g);
    } else if (g->nodes_ready && !g->tags) {
      nodes_from = g;
      for (NPloadGroup* o = data->file.load_groups; o && !tags_from; o = o->next)
        if (o != g && o->tags && !o->nodes_ready && npLoadGroupSettled(o)) tags_from = o;
    }
    if (!tags_from || !nodes_from) {
      npLoadGroupDropIfIdle(data, g);
      return;
    }
    tags = tags_from->tags;
    tags_from->tags = nullptr;
    npLoadGroupTakeNodes(nodes_from, &ids, &count);
    npLoadGroupDropIfIdle(data, tags_from);
    npLoadGroupDropIfIdle(data, nodes_from);
  }
  npSyncTags(tags, ids, count, data);
  npTagTableFree(tags);
  free(ids);
}

}  // namespace

void npLoadGroupsFree(NPdata* data) {
  data = npData(data);
  if (!data) return;
  while (data->file.load_groups) npLoadGroupRemove(data, data->file.load_groups);
}

// ---- Sync --------------------------------------------------------------------------------------------

void npLoadSync(NPloadState* s, NPdata* data) {
  data = npData(data);
  if (!s) return;
  switch (s->map_type) {
    case kNPmapNode: {
      npPrintF("Attach Nodes...\n");
      npLoadAttachOrphans(s, data);
      npPointsFinish(s, data);
      int currentId = 0;
      bool cameraRow = false;
      if (s->id_map) {
        // The nodes of this load in file-id order. The new ones are not published yet, so only this
        // thread reaches them; the others are fixed nodes, whose type never changes.
        int count = 0;
        free(s->node_ids);
        s->node_ids = static_cast<int*>(npMalloc(sizeof(int) * (size_t)(s->max_file_id + 1), 4378));
        for (int fid = 1; fid <= s->max_file_id; fid++) {
          NPnode* n = s->id_map[fid];
          if (!n) continue;
          cameraRow = cameraRow || n == data->node.camera;
          if (!currentId && (n->type == kNPnodeGlyph || (n->type == kNPnodeGrid && n != data->node.grid)))
            currentId = n->id;
          if (s->node_ids) s->node_ids[count++] = n->id;
        }
        s->node_id_count = s->node_ids ? count : 0;
      }
      // In the last section of the publishing: the loading count, the channels, the tag handshake.
      NPtagTable* tags = nullptr;
      npLoadPublishThen(s, currentId, cameraRow, data, [&] {
        npLoadLower(s, data);
        npPostMsg("Sync Channels...", kNPmsgLoad, data);
        npChSyncNodes(data);
        if (!s->points) tags = npLoadNodesReadyLocked(s, data);
      });
      npLoadFreeIdMap(s);
      if (s->points) {
        npPointsSync(s, data);
      } else if (tags) {
        npSyncTags(tags, s->node_ids, s->node_id_count, data);
        npTagTableFree(tags);
      }
      break;
    }
    case kNPmapTag:
      npLoadTagsReady(s, data);
      break;
    case kNPmapChannel:
    case kNPmapTrack:
      npChFileLoad(s->path, s->map_type, data);
      break;
    default:
      if (s->map_type == kNPmapNull && (s->kind_refused || s->table_file)) break;   // reported by its own reader
      npPostErrValue(4367, "unknown map type", s->map_type);
      break;
  }
}

// ---- Blocks ------------------------------------------------------------------------------------------

namespace {

// Calls fn(line, length) for each line of text (without its line end).
template <typename F>
void npForEachLine(const char* text, size_t length, F fn) {
  size_t i = 0;
  while (i < length) {
    size_t n = npLineLength(text + i, length - i);
    size_t body = n;
    while (body > 0 && (text[i + body - 1] == '\n' || text[i + body - 1] == '\r')) body--;
    fn(text + i, body);
    i += n;
  }
}

}  // namespace

int npLoadBlock(NPloadState* s, const char* text, size_t length, NPdata* data) {
  data = npData(data);
  if (!s || !text || length == 0) return 0;
  int rows = 0;
  switch (s->map_type) {
    case kNPmapNode:
      return npLoadNodeBlock(text, length, s->version, s, data);
    case kNPmapTag:
      if (!s->tags) s->tags = npTagTableNew(data);
      if (!s->tags) return 0;
      rows = npLoadTagBlock(text, length, s->tags, data);
      s->row_count += rows;
      return rows;
    case kNPmapModels: {
      size_t skipped = 0;
      while (skipped < length && (text[skipped] == '\r' || text[skipped] == '\n')) skipped++;
      npPrintF("29387498234 npLoadModelCSV count : %d\n", static_cast<int>(skipped));
      int line = 0;
      npForEachLine(text + skipped, length - skipped, [&](const char*, size_t) {
        npPrintF("756 npCSVtoModel\n");
        npPrintF("756 npCSVtoModel After\n");
        if (++line == 3) npPrintF("... ");
      });
      return 0;
    }
    case kNPmapTextures: {
      int line = 0;
      npForEachLine(text, length, [&](const char*, size_t) {
        if (++line == 3) npPrintF("... ");
      });
      return 0;
    }
    case kNPmapTexZ:
      npForEachLine(text, length, [&](const char*, size_t) { npPostErrType(2340, "texZ", 0); });
      npPrintF("TexZ Count: %d\n", 0);
      return 0;
    default:
      return 0;
  }
}

// ---- Loading thread -----------------------------------------------------------------------------------

namespace {

// Index of the last line end in text, or length when there is none.
size_t npLastLineEnd(const char* text, size_t length) {
  for (size_t i = length; i > 0; i--)
    if (text[i - 1] == '\n' || text[i - 1] == '\r') return i - 1;
  return length;
}

// Index of the first line end in text, or length when there is none.
size_t npFirstLineEnd(const char* text, size_t length) {
  for (size_t i = 0; i < length; i++)
    if (text[i] == '\n' || text[i] == '\r') return i;
  return length;
}

// Where a block is cut into rows parsed now and a rest carried to the next block: after the last
// line end, or for tag tables after the last whole tag row (a quoted title may hold line ends).
// text is terminated at length. Returns the characters before the cut.
size_t npBlockCut(const NPloadState* s, const char* text, size_t length) {
  if (s->map_type == kNPmapTag) return npTagRowsEnd(text, length, INT32_MAX);
  if (s->points) return npPointsRowsEnd(text, length, INT32_MAX);
  size_t last = npLastLineEnd(text, length);
  return last < length ? last + 1 : 0;
}

// npBlockJoin's answer when the whole new block belongs to the row begun in the carry.
constexpr size_t kNPjoinWholeBlock = SIZE_MAX;

// The characters of a new block that complete the row begun in the carry: its first line, or for
// tag tables the rest of the first tag row, whose quoted title may go on over several lines. When
// the title is still open at the end of a block shorter than the title may run, the row takes the
// whole block and waits for the next one (kNPjoinWholeBlock), as one large block would have it.
size_t npBlockJoin(const NPloadState* s, char* carry, size_t carryLength, const char* block, size_t n,
                   size_t firstLine) {
  if (s->map_type != kNPmapTag && !s->points) return firstLine;
  size_t take = std::min({n, kNPloadBlock - carryLength, kNPtagQuoteScan});
  memcpy(carry + carryLength, block, take);
  carry[carryLength + take] = '\0';
  size_t end = s->points ? npPointsRowsEnd(carry, carryLength + take, 1) : npTagRowsEnd(carry, carryLength + take, 1);
  if (end > carryLength) return end - carryLength;
  return take == n ? kNPjoinWholeBlock : firstLine;
}

// Parses whole lines [text, text + length); the character after them must be a NUL or a line end
// has to close the last one.
void npLoadLines(NPloadState* s, char* text, size_t length, NPdata* data) {
  if (length == 0) return;
  npLoadBlock(s, text, length, data);
}

// Parses the whole rows of block[start, n) (block is terminated at n) and moves the unfinished rest
// into carry. Returns the length carried.
size_t npLoadBlockRows(NPloadState* s, char* block, size_t start, size_t n, char* carry, NPdata* data) {
  size_t cut = start + npBlockCut(s, block + start, n - start);
  if (cut > start) {
    char keep = block[cut];
    block[cut] = '\0';
    npLoadLines(s, block + start, cut - start, data);
    block[cut] = keep;
  }
  memcpy(carry, block + cut, n - cut);
  return n - cut;
}

}  // namespace

void npLoadCSVRun(NPloadState* s) {
  if (!s) return;
  NPdata* data = npData(s->data);
  // A damaged table posts the first few errors of each kind, then one line counting the rest.
  NPmsgLimit limit{};
  npMsgLimitBegin(&limit);
  double start = npGetTime();
  char* block = static_cast<char*>(npCalloc(kNPloadBlock + 1, 1, 4986));
  char* carry = block ? static_cast<char*>(npCalloc(kNPloadBlock + 1, 1, 4988)) : nullptr;
  bool timed = true;     // parse time and the step after parsing are reported
  bool counted = false;  // the table was read: post its counts
  bool failed = false;   // nothing could be read from it
  if (!block || !carry || !s->file) {
    timed = false;
    failed = true;
  } else {
    size_t blockSize = (s->block_size > 0 && s->block_size < kNPloadBlock) ? s->block_size : kNPloadBlock;
    // The first block holds at least the start the table kind is told by, whatever the block size.
    size_t firstSize = std::max(blockSize, kNPloadKindBytes);
    size_t n = fread(block, 1, firstSize, s->file);
    s->byte_count += static_cast<int64_t>(n);
    block[n] = '\0';
    if (n == 0) {
      npPrintF(" warn 7218 - empty file\n");
    } else {
      int type = 0, version = 0;
      size_t pos = npLoadTableKind(s, block, n, &type, &version, data);  // also plain tables of points
      s->map_type = type;
      s->version = version;
      bool parse = true;
      if (type == kNPmapNull && s->table_file) {
        fclose(s->file);
        s->file = nullptr;
        if (npTableFileLoad(s->path, data) != 0) failed = true;
        timed = false;
        parse = false;
      } else if (type == kNPmapNull) {
        if (!s->kind_refused) npPostErr(4977, "unknown table");
        parse = false;
        failed = true;
      } else if (type == kNPmapGlobals) {
        fclose(s->file);
        s->file = nullptr;
        npMapLoadCSVAs(s->path, npLoadIsOwnGlobals(s->path, data), data);
        timed = false;
        parse = false;
      } else if (type == kNPmapNode || type == kNPmapModels || type == kNPmapTextures) {
        if (type == kNPmapNode && npLoadPrepareIdMap(s, data) != 0) {
          timed = false;
          parse = false;
          failed = true;
          s->map_type = kNPmapNull;
        } else {
          npLoadRaise(s, data);
          if (type == kNPmapNode) npLoadKindKnown(s, true, data);
          npAtomicSet(data->file.models_ready, 0);
          npAtomicSet(data->file.textures_ready, 0);
        }
      }
      if (s->kind_pending) npLoadKindKnown(s, false, data);  // not a node table
      if (parse) {
        counted = true;
        bool full = n == firstSize;
        size_t carryLength = 0;
        bool headerPending = true;   // the header line has not been passed yet
        bool dropping = false;       // the carried line outgrew the buffer: skip to its end
        // First block: skip blanks, the header line, then parse up to the last line end.
        size_t first = npFirstLineEnd(block + pos, n - pos) + pos;
        if (first < n) {
          headerPending = false;
          size_t bodyStart = first + npLineLength(block + first, n - first);
          carryLength = npLoadBlockRows(s, block, bodyStart, n, carry, data);
        } else {
          carryLength = n - pos;  // the header line goes on in the next block
          memcpy(carry, block + pos, carryLength);
        }
        while (full) {
          n = fread(block, 1, blockSize, s->file);
          s->byte_count += static_cast<int64_t>(n);
          block[n] = '\0';
          full = n == blockSize;
          if (n == 0) {
            npPrintF(" warn 7218 - empty file\n");
            break;
          }
          size_t f = npFirstLineEnd(block, n);
          size_t lineLength = f + (f < n ? npLineLength(block + f, n - f) : 0);
          if (f < n && !dropping && !headerPending) lineLength = npBlockJoin(s, carry, carryLength, block, n, lineLength);
          if (f == n || lineLength == kNPjoinWholeBlock) {  // the block all belongs to the carried row
            // The header line is passed over, not parsed: one longer than a block is dropped to its
            // end without a word (a track table's header can hold millions of names).
            if (!dropping && headerPending && carryLength + n >= kNPloadBlock) dropping = true;
            if (!dropping && carryLength + n >= kNPloadBlock) {
              npPostErr(4979, "splitBlock");
              dropping = true;
            }
            if (!dropping) {
              memcpy(carry + carryLength, block, n);
              carryLength += n;
            }
            continue;
          }
          if (!dropping && !headerPending && carryLength + lineLength >= kNPloadBlock) {
            npPostErr(4979, "splitBlock");
            dropping = true;
          }
          if (headerPending) dropping = true;  // the end of the header line: nothing to parse
          if (!dropping) {
            memcpy(carry + carryLength, block, lineLength);
            carry[carryLength + lineLength] = '\0';
            if (headerPending) headerPending = false;
            else npLoadLines(s, carry, carryLength + lineLength, data);
          }
          dropping = false;
          headerPending = false;
          carryLength = npLoadBlockRows(s, block, lineLength, n, carry, data);
        }
        // A last line without a line end is still a row.
        if (carryLength > 0 && !dropping && !headerPending) {
          carry[carryLength] = '\0';
          npLoadLines(s, carry, carryLength, data);
        }
      }
    }
    if (s->file) {
      int r = fclose(s->file);
      s->file = nullptr;
      if (r != 0) npPostErrValue(4286, "fclose", r);
    }
    if (counted) {
      npPrintF("\n");
      if (s->map_type == kNPmapNode) {
        if (s->orphan_count) npPostMsgF(kNPmsgLoad, data, "%s: %d", "nodes to attach", s->orphan_count);
        npPostMsgF(kNPmsgLoad, data, "%s: %d", "node total", s->row_count);
      } else if (s->map_type == kNPmapTag) {
        npPostMsgF(kNPmsgLoad, data, "%s: %d", "tag count", s->row_count);
      } else {
        npPostMsgF(kNPmsgLoad, data, "%s: %d", "row count", s->row_count);
      }
      npPostMsgF(kNPmsgLoad, data, "%s: %d", "byte count", static_cast<int>(s->byte_count));
    }
    if (timed) {
      npPostMsgF(kNPmsgInfo, data, "parse time: %.4f secs", npGetTime() - start);
      double t = npGetTime();
      npLoadSync(s, data);
      double dt = npGetTime() - t;
      if (dt >= 0.0001) npPostMsgF(kNPmsgInfo, data, "sync time: %.4f secs", dt);
      if (s->map_type == kNPmapModels) npAtomicSet(data->file.models_ready, 1);
      if (s->map_type == kNPmapTextures) npAtomicSet(data->file.textures_ready, 1);
    }
  }
  free(block);
  free(carry);
  if (failed) npAtomicAdd(data->file.failed_loads, 1);
  npMsgLimitEnd(&limit, data);
  npLoadStateFree(s);  // lowers the loading count if this load still holds it
  // The first load to finish clears the first-load flag; the running-thread count is lowered by
  // the thread start-up wrapper for every load alike.
  int expected = 0;
  std::atomic_ref<int>(data->file.first_load_done).compare_exchange_strong(expected, 1);
}

void npLoadCSVThread(void* arg) {
  auto* s = static_cast<NPloadState*>(arg);
  NPdata* data = s ? npData(s->data) : nullptr;
  npLoadCSVRun(s);
  if (data) npAtomicAdd(data->file.csv_loads, -1);
}

int npLoadWait(double timeout, NPdata* data) {
  data = npData(data);
  double until = npGetTime() + timeout;
  while (npAtomicGet(data->file.csv_loads) > 0) {
    if (npGetTime() > until) return 1;
    npSleep(0.002);
  }
  return 0;
}

// ---- Opening files -------------------------------------------------------------------------------------

namespace {

// A launcher script whose name begins with "tavu" stands for its dataset folder: the folder becomes
// the dataset directory and every file of its csv folder is loaded, at most three loads at a time.
void npLoadLauncher(const char* path, NPdata* data) {
  const char* name = path;
  for (const char* p = path; *p; p++)
    if (*p == '/' || *p == '\\') name = p + 1;
  if (strncmp(name, "tavu", 4) != 0) return;
  size_t dirLength = static_cast<size_t>(name - path);
  char dir[kNPmaxPath + 1];
  if (dirLength + 4 > static_cast<size_t>(kNPmaxPath)) {
    npPostErr(2341, "kNPmaxPath");
    return;
  }
  memcpy(dir, path, dirLength);
  dir[dirLength] = '\0';
  snprintf(data->file.dataset_dir, sizeof data->file.dataset_dir, "%s", dir);
  memcpy(dir + dirLength, "csv/", 5);
  npPostMsgF(kNPmsgInfo, data, "%.254s%.254s", "Load dataset: ", dir);
  NPdirListing listing{};
  if (npDirFirst(&listing, dir, "*") != 1) {
    npDirClose(&listing);
    return;
  }
  do {
    if (listing.is_dir || !listing.name || listing.name[0] == '.') continue;
    char file[kNPmaxPath + 1];
    int n = snprintf(file, sizeof file, "%s%s", dir, listing.name);
    if (n < 0 || n > kNPmaxPath) {
      npPostErr(2341, "kNPmaxPath");
      continue;
    }
    while (data->os.thread_count.load() > 3) npSleep(0.1);
    npLoadFile(file, data);
  } while (npDirNext(&listing) == 1);
  npDirClose(&listing);
}

}  // namespace

int npLoadFile(const char* path, NPdata* data) {
  data = npData(data);
  if (!path) return 1;
  bool alt = data->key.alt;
  struct stat st{};
  if (stat(path, &st) != 0) return 1;  // nothing there: no message
  FILE* file = npFileOpen(path, "rb");  // refuses a FIFO or device without waiting on it
  if (!file) {
    npAtomicAdd(data->file.failed_loads, 1);
    return 2;
  }
  npPostMsgF(kNPmsgInfo, data, "%.254s%.254s", "Open: ", path);
  NPloadState* s = npLoadStateNew(path, data);
  if (!s) {
    fclose(file);
    npAtomicAdd(data->file.failed_loads, 1);
    return 4372;
  }
  s->file = file;
  s->alt = alt;
  int category = 0;
  int kind = npFileKind(path, &category);
  auto giveTexture = [&](int texture, bool cameraToo) {
    NPsceneGuard hold(data);
    NPnode* current = data->node.current_node;
    if (alt && current && (cameraToo || current->type != kNPnodeCamera)) {
      npPrintF(" texID: %d %d\n", current->np_texture_id, texture);
      current->np_texture_id = texture;
    }
  };
  auto afterModel = [&](NPmodel* model) {
    NPsceneGuard hold(data);
    NPnode* current = data->node.current_node;
    if (alt && current && current->type == kNPnodeGlyph) {
      const NPmediaHooks& media = data->file.media;
      current->np_geometry_id = media.model_geometry ? media.model_geometry(model) : 0;
      int texture = media.model_texture ? media.model_texture(model) : 0;
      if (texture) current->np_texture_id = texture;
      npPrintF(" geo: %d tex: %d\n", current->np_geometry_id + 9978, current->np_texture_id);
    }
  };
  switch (category) {
    case kNPfileCatImage: {
      npLoadStateFree(s);
      int texture = npLoadImageFile(path, data);
      if (texture) giveTexture(texture, true);
      return 0;
    }
    case kNPfileCatTable:
      npAtomicAdd(data->file.csv_loads, 1);
      npLoadKindEnter(s, data);
      if (npBeginThread(npLoadCSVThread, s, data) != 0) {
        npAtomicAdd(data->file.csv_loads, -1);
        npAtomicAdd(data->file.failed_loads, 1);
        npPostErr(4373, "npBeginThread");
        npLoadStateFree(s);
      }
      return 0;
    case kNPfileCatModel: {
      npLoadStateFree(s);
      NPmodel* model = npLoadModelFile(path, data);
      if (model) afterModel(model);
      return 0;
    }
    default:
      break;
  }
  npLoadStateFree(s);
  if (category == kNPfileCatText && kind == 4) {
    npLoadLauncher(path, data);
    return 0;
  }
  int texture = npLoadImageFile(path, data);
  if (texture) {
    giveTexture(texture, false);
    return 0;
  }
  NPmodel* model = npLoadModelFile(path, data);
  if (model) {
    afterModel(model);
    return 0;
  }
  npPostMsg("unknown file", kNPmsgFile, data);
  return 0;
}

int npLoadImageFile(const char* path, NPdata* data) {
  data = npData(data);
  return data->file.media.load_texture ? data->file.media.load_texture(path, data) : 0;
}

NPmodel* npLoadModelFile(const char* path, NPdata* data) {
  data = npData(data);
  return data->file.media.import_model ? data->file.media.import_model(path, data) : nullptr;
}

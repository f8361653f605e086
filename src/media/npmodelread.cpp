// Reading model files: the importer's assertion hook, the import properties, the check of a PLY
// header, reading the imported scene (bounds, meshes, materials, texture name), and the child
// process that runs the importer and hands the meshes back through a pipe.
#include <assimp/cfileio.h>
#include <assimp/cimport.h>
#include <assimp/material.h>
#include <assimp/scene.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <exception>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>
#include "core/npdata.h"
#include "data/nppaths.h"
#include "media/npmodel.h"
#include "platform/npos.h"

// ---- Reading a file ----------------------------------------------------------------------------

// The importer checks its own state as it works (the packaged library keeps those checks on), and a
// failed check ends the whole program by default. Its assertion hook is defined here instead: a
// failed check throws, the importer catches that in its read and reports it as the import's error,
// so a malformed file is refused (4088) and the program goes on.
namespace Assimp {
void aiAssertViolation(const char* expression, const char* file, int line) {
  char what[256];
  snprintf(what, sizeof what, "importer check failed: %.120s (%.80s:%d)", expression ? expression : "",
           file ? file : "", line);
  throw std::runtime_error(what);
}
}  // namespace Assimp

namespace {

// Triangulate, remove components, smooth normals, pre-transform vertices, sort by primitive type,
// find invalid data, generate and transform texture coordinates (0xE8158); and validate the scene
// first (0x400), so that a file whose faces name vertices it does not have is refused instead of
// crashing the later steps.
constexpr unsigned int kNPmodelImportFlags = 0xE8158 | 0x400;

// Runs one import with the program's properties. Assimp reports refusals through its error string;
// anything it throws is caught here, so no exception leaves the call. Null with *code 4088 (refused)
// or 4081 (threw) and the reason in error.
template <class F>
const aiScene* npModelImport(F import, int* code, char* error, size_t error_size) {
  *code = 0;
  error[0] = '\0';
  aiPropertyStore* store = aiCreatePropertyStore();
  if (!store) {
    *code = 4081;
    snprintf(error, error_size, "no import properties");
    return nullptr;
  }
  aiSetImportPropertyInteger(store, "IMPORT_TER_MAKE_UVS", 1);
  aiSetImportPropertyInteger(store, "PP_SBP_REMOVE", 3);     // drop point and line primitives
  // Remove normals (rebuilt smooth), bone weights, animations, embedded textures, lights, cameras.
  aiSetImportPropertyInteger(store, "PP_RVC_FLAGS", 0x3E2);
  const aiScene* scene = nullptr;
  try {
    scene = import(store, kNPmodelImportFlags);
    if (!scene) {
      *code = 4088;
      snprintf(error, error_size, "%s", aiGetErrorString());
    }
  } catch (const std::exception& e) {
    *code = 4081;
    snprintf(error, error_size, "%s", e.what());
  } catch (...) {
    *code = 4081;
    snprintf(error, error_size, "unknown exception");
  }
  aiReleasePropertyStore(store);
  return scene;
}

// Bytes of one value of a PLY property type, 0 for an unknown type.
int npPlyTypeSize(const std::string& t) {
  if (t == "char" || t == "uchar" || t == "int8" || t == "uint8") return 1;
  if (t == "short" || t == "ushort" || t == "int16" || t == "uint16") return 2;
  if (t == "int" || t == "uint" || t == "float" || t == "int32" || t == "uint32" || t == "float32") return 4;
  if (t == "double" || t == "float64") return 8;
  return 0;
}

}  // namespace

int npModelCheckHead(const unsigned char* head, size_t head_size, uint64_t file_size, const char* what,
                     bool ply_named) {
  // The importer takes files named as PLY, and those that begin with the word in any case, as PLY.
  if (!ply_named && (head_size < 3 || strncasecmp(reinterpret_cast<const char*>(head), "ply", 3) != 0)) return 0;
  // The importer's PLY reader trusts its header: one that does not end never returns, a malformed
  // one can crash it, and element counts are reserved before the data is read, so a short file
  // claiming millions would take gigabytes. The header is checked line by line here first.
  auto malformed = [&] { return npPostErrText(4089, "model file with a malformed PLY header:", what); };
  const uint64_t kHuge = UINT64_C(1) << 62;
  bool binary = false, format_seen = false, element_seen = false, ended = false;
  uint64_t need = 0, count = 0;
  size_t pos = 0, body = 0;
  for (int line_no = 0; pos < head_size && !ended; line_no++) {
    size_t eol = pos;
    while (eol < head_size && head[eol] != '\n') eol++;
    if (eol == head_size) break;  // the header goes on beyond the part that was read
    std::string line(reinterpret_cast<const char*>(head) + pos, eol - pos);
    pos = body = eol + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    for (char c : line)
      if (static_cast<unsigned char>(c) < 32 ? c != '\t' : static_cast<unsigned char>(c) > 126) return malformed();
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    const std::string first = words.empty() ? "" : words[0];
    if (line_no == 0) {
      if (line != "ply") return malformed();
      continue;
    }
    if (first == "comment" || first == "obj_info") continue;
    if (first == "end_header" && words.size() == 1) {
      ended = true;
    } else if (first == "format" && words.size() == 3 && !format_seen && !element_seen) {
      if (words[1] != "ascii" && words[1] != "binary_little_endian" && words[1] != "binary_big_endian") return malformed();
      binary = words[1] != "ascii";
      format_seen = true;
    } else if (first == "element" && words.size() == 3 && format_seen) {
      const std::string& n = words[2];
      if (n.empty() || n.size() > 20 || n.find_first_not_of("0123456789") != std::string::npos) return malformed();
      count = std::min<uint64_t>(kHuge, strtoull(n.c_str(), nullptr, 10));
      element_seen = true;
    } else if (first == "property" && element_seen &&
               (words.size() == 3 || (words.size() == 5 && words[1] == "list"))) {
      bool list = words.size() == 5;
      int size = npPlyTypeSize(words[1 + list]);
      if (!size || (list && !npPlyTypeSize(words[3]))) return malformed();
      // Each value takes at least its size in a binary file (an empty list still has its count)
      // and two bytes (a digit and a separator) in a text file.
      uint64_t bytes = binary ? static_cast<uint64_t>(size) : 2;
      need = std::min(kHuge, need + std::min(kHuge / bytes, count) * bytes);
    } else {
      return malformed();
    }
  }
  if (!ended) return npPostErrText(4089, "model file without the end of its PLY header:", what);
  if (!element_seen) return malformed();
  uint64_t have = file_size > body ? file_size - body : 0;
  if (!binary && need > 0) need--;  // the last value needs no separator after it
  if (need > have) return npPostErrText(4089, "model file shorter than its header says:", what);
  return 0;
}

// ---- Reading the scene ----------------------------------------------------------------------------

namespace {

// The scene's nodes in drawing order (a node, then its children's subtrees in order), without
// recursion so that a deep node tree cannot overflow the stack.
std::vector<const aiNode*> npModelNodes(const aiScene* scene) {
  std::vector<const aiNode*> order, stack;
  if (scene->mRootNode) stack.push_back(scene->mRootNode);
  while (!stack.empty()) {
    const aiNode* n = stack.back();
    stack.pop_back();
    order.push_back(n);
    for (unsigned int i = n->mNumChildren; i-- > 0;)
      if (n->mChildren[i]) stack.push_back(n->mChildren[i]);
  }
  return order;
}

const aiMesh* npNodeMesh(const aiScene* scene, const aiNode* node, unsigned int i) {
  unsigned int m = node->mMeshes[i];
  return m < scene->mNumMeshes ? scene->mMeshes[m] : nullptr;
}

struct NPbox {
  NPfloatXYZ min, max;
  void Add(const aiVector3D& v) {
    min = {fminf(min.x, v.x), fminf(min.y, v.y), fminf(min.z, v.z)};
    max = {fmaxf(max.x, v.x), fmaxf(max.y, v.y), fmaxf(max.z, v.z)};
  }
};

// The first vertex of a node's first mesh, when it has one.
bool npFirstVertex(const aiScene* scene, const aiNode* node, aiVector3D* out) {
  if (node->mNumMeshes == 0) return false;
  const aiMesh* mesh = npNodeMesh(scene, node, 0);
  if (!mesh || mesh->mNumVertices == 0 || !mesh->mVertices) return false;
  *out = mesh->mVertices[0];
  return true;
}

// Extends the running box (which starts as the origin) by each node whose own box is wider than
// 0.00001 along some axis. The root's box starts at its first vertex (or that of its first child
// with meshes), every other node's at the origin.
void npModelBounds(const aiScene* scene, const std::vector<const aiNode*>& nodes, NPmodelBuild* b) {
  NPbox run{{0, 0, 0}, {0, 0, 0}};
  for (const aiNode* node : nodes) {
    aiVector3D seed(0, 0, 0);
    if (node == scene->mRootNode && !npFirstVertex(scene, node, &seed)) {
      for (unsigned int c = 0; c < node->mNumChildren; c++)
        if (node->mChildren[c] && node->mChildren[c]->mNumMeshes > 0) {
          npFirstVertex(scene, node->mChildren[c], &seed);
          break;
        }
    }
    NPbox box{{seed.x, seed.y, seed.z}, {seed.x, seed.y, seed.z}};
    for (unsigned int i = 0; i < node->mNumMeshes; i++) {
      const aiMesh* mesh = npNodeMesh(scene, node, i);
      if (!mesh || !mesh->mVertices) continue;
      b->vertex_total += static_cast<int>(mesh->mNumVertices);
      for (unsigned int v = 0; v < mesh->mNumVertices; v++) box.Add(mesh->mVertices[v]);
      b->vertex_counts[b->vertex_count_n++] = static_cast<int>(mesh->mNumVertices);
    }
    const float kDegenerate = 0.00001f;
    if (box.max.x - box.min.x > kDegenerate || box.max.y - box.min.y > kDegenerate ||
        box.max.z - box.min.z > kDegenerate) {
      run.max = {fmaxf(run.max.x, box.max.x), fmaxf(run.max.y, box.max.y), fmaxf(run.max.z, box.max.z)};
      run.min = {fminf(run.min.x, box.min.x), fminf(run.min.y, box.min.y), fminf(run.min.z, box.min.z)};
    }
  }
  b->min = run.min;
  b->max = run.max;
}

void npReadMaterial(const aiMaterial* mat, NPmodelMaterial* out) {
  *out = NPmodelMaterial{};
  if (!mat) return;
  struct {
    const char* key;
    unsigned int bit;
    float* rgba;
  } colors[] = {{"$clr.diffuse", kNPmatDiffuse, out->diffuse},
                {"$clr.specular", kNPmatSpecular, out->specular},
                {"$clr.ambient", kNPmatAmbient, out->ambient},
                {"$clr.emissive", kNPmatEmissive, out->emissive}};
  for (auto& c : colors) {
    aiColor4D v;
    if (aiGetMaterialColor(mat, c.key, 0, 0, &v) != AI_SUCCESS) continue;
    c.rgba[0] = v.r;
    c.rgba[1] = v.g;
    c.rgba[2] = v.b;
    c.rgba[3] = v.a;
    out->keys |= c.bit;
  }
  float shininess = 0.0f;
  unsigned int one = 1;
  if (aiGetMaterialFloatArray(mat, "$mat.shininess", 0, 0, &shininess, &one) == AI_SUCCESS) {
    float strength = 0.0f;
    one = 1;
    if (aiGetMaterialFloatArray(mat, "$mat.shinpercent", 0, 0, &strength, &one) == AI_SUCCESS) shininess *= strength;
    // GL refuses shininess outside 0..128 every time the list is drawn.
    if (!(shininess >= 0.0f)) shininess = 0.0f;
    out->shininess = fminf(shininess, 128.0f);
    out->keys |= kNPmatShininess;
  }
  // Without a shininess (none given, or 0) the specular term is at full strength over the whole
  // face, which washes the model out to white under the lights (the importer's default material for
  // STL and PLY has a white specular and no shininess): such a material keeps GL's default of no
  // specular, so the model takes the glyph's colour.
  if (!(out->keys & kNPmatShininess) || out->shininess <= 0.0f)
    out->keys &= ~static_cast<unsigned int>(kNPmatSpecular);
  int flag = 0;
  one = 1;
  if (aiGetMaterialIntegerArray(mat, "$mat.wireframe", 0, 0, &flag, &one) == AI_SUCCESS) {
    out->wireframe = flag != 0;
    out->keys |= kNPmatWireframe;
  }
  flag = 0;
  one = 1;
  if (aiGetMaterialIntegerArray(mat, "$mat.twosided", 0, 0, &flag, &one) == AI_SUCCESS) {
    out->two_sided = flag != 0;
    out->keys |= kNPmatTwoSided;
  }
}

// Expands one mesh per face corner. Faces that are not triangles or that name a vertex the mesh
// does not have are left out. False after posting an allocation failure (the mesh is skipped).
bool npModelMeshArrays(const aiScene* scene, const aiMesh* mesh, NPmodelMesh* out) {
  *out = NPmodelMesh{};
  if (!mesh->mVertices || !mesh->mFaces || mesh->mNumFaces == 0) return true;
  if (mesh->mNumFaces > static_cast<unsigned int>(INT_MAX / 9)) return true;
  size_t faces = mesh->mNumFaces;
  const aiVector3D* uv = mesh->mTextureCoords[0];
  const aiVector3D* normal = mesh->mNormals;
  out->positions = static_cast<float*>(npCalloc(faces * 9, sizeof(float), 8888));
  if (normal) out->normals = static_cast<float*>(npCalloc(faces * 9, sizeof(float), 8888));
  if (uv) out->uvs = static_cast<float*>(npCalloc(faces * 6, sizeof(float), 8888));
  if (!out->positions || (normal && !out->normals) || (uv && !out->uvs)) {
    free(out->positions);
    free(out->normals);
    free(out->uvs);
    *out = NPmodelMesh{};
    return false;
  }
  int corners = 0;
  for (size_t f = 0; f < faces; f++) {
    const aiFace& face = mesh->mFaces[f];
    if (face.mNumIndices != 3 || !face.mIndices) continue;
    if (face.mIndices[0] >= mesh->mNumVertices || face.mIndices[1] >= mesh->mNumVertices ||
        face.mIndices[2] >= mesh->mNumVertices)
      continue;
    for (int k = 0; k < 3; k++, corners++) {
      unsigned int v = face.mIndices[k];
      if (uv) {
        out->uvs[corners * 2] = uv[v].x;
        out->uvs[corners * 2 + 1] = uv[v].y;
      }
      if (normal) memcpy(out->normals + corners * 3, &normal[v].x, 3 * sizeof(float));
      memcpy(out->positions + corners * 3, &mesh->mVertices[v].x, 3 * sizeof(float));
    }
  }
  out->corners = corners;
  out->has_colors = mesh->mColors[0] != nullptr;
  const aiMaterial* mat = mesh->mMaterialIndex < scene->mNumMaterials && scene->mMaterials
                              ? scene->mMaterials[mesh->mMaterialIndex]
                              : nullptr;
  npReadMaterial(mat, &out->material);
  return true;
}

}  // namespace

bool npModelHasFaces(const aiScene* scene) {
  if (!scene || !scene->mMeshes) return false;
  for (unsigned int i = 0; i < scene->mNumMeshes; i++)
    if (scene->mMeshes[i] && scene->mMeshes[i]->mNumFaces > 0 && scene->mMeshes[i]->mVertices) return true;
  return false;
}

int npModelBuildScene(const aiScene* scene, NPmodelBuild* b) {
  *b = NPmodelBuild{};
  std::vector<const aiNode*> nodes = npModelNodes(scene);
  int refs = 0;
  for (const aiNode* node : nodes) refs += static_cast<int>(node->mNumMeshes);
  if (refs > 0) {
    b->vertex_counts = static_cast<int*>(npCalloc(static_cast<size_t>(refs), sizeof(int), 8888));
    b->meshes = static_cast<NPmodelMesh*>(npCalloc(static_cast<size_t>(refs), sizeof(NPmodelMesh), 8888));
    if (!b->vertex_counts || !b->meshes) return 8888;
  }
  npModelBounds(scene, nodes, b);
  b->center = {(b->max.x + b->min.x) * 0.5f, (b->max.y + b->min.y) * 0.5f, (b->max.z + b->min.z) * 0.5f};
  float ex = fabsf(b->max.x - b->min.x), ey = fabsf(b->max.y - b->min.y), ez = fabsf(b->max.z - b->min.z);
  if (ex > ey && ex > ez) b->scale = 2.0f / ex;
  else if (ey > ez) b->scale = 2.0f / ey;
  else b->scale = ez == 0.0f ? 1.0f : 2.0f / ez;
  for (const aiNode* node : nodes)
    for (unsigned int i = 0; i < node->mNumMeshes; i++) {
      const aiMesh* mesh = npNodeMesh(scene, node, i);
      if (mesh && npModelMeshArrays(scene, mesh, &b->meshes[b->mesh_count]) && b->meshes[b->mesh_count].corners > 0)
        b->mesh_count++;
    }
  return 0;
}

void npModelBuildPrint(const NPmodelBuild& b) {
  for (int i = 0; i < b.vertex_count_n; i++) npPrintF(" vertices: %d\n", b.vertex_counts[i]);
  npPrintF(" size XYZ:   %f %f %f\n", b.max.x - b.min.x, b.max.y - b.min.y, b.max.z - b.min.z);
  npPrintF(" vertex total: %d\n", b.vertex_total);
}

void npModelBuildFree(NPmodelBuild* b) {
  if (!b) return;
  for (int i = 0; i < b->mesh_count; i++) {
    free(b->meshes[i].positions);
    free(b->meshes[i].normals);
    free(b->meshes[i].uvs);
  }
  free(b->meshes);
  free(b->vertex_counts);
  *b = NPmodelBuild{};
}

int npModelTextureName(const aiScene* scene, char* out, size_t size) {
  if (size) out[0] = '\0';
  if (!scene || !scene->mMaterials) return 1;
  for (unsigned int m = 0; m < scene->mNumMaterials; m++) {
    const aiMaterial* mat = scene->mMaterials[m];
    if (!mat) continue;
    aiString last;
    bool found = false;
    for (int type = aiTextureType_DIFFUSE; type <= aiTextureType_UNKNOWN; type++)
      for (unsigned int index = 0;; index++) {
        aiString name;
        if (aiGetMaterialString(mat, "$tex.file", static_cast<unsigned int>(type), index, &name) != AI_SUCCESS) break;
        last = name;
        found = true;
      }
    if (!found) continue;
    const char* bare = npFileNameFromPath(last.C_Str());
    if (!npPathNameSafe(bare, kNPtextureFileMax - 1)) {
      snprintf(out, size, "%.60s", bare);
      for (char* p = out; *p; p++)
        if (static_cast<unsigned char>(*p) < 32 || *p == 127) *p = '?';
      return 4084;
    }
    snprintf(out, size, "%s", bare);
    return 0;
  }
  return 1;
}


// ---- The child process ----------------------------------------------------------------------------
// The importer runs in a forked child, which writes to a pipe: a head record (how the import went);
// after an import, the build record, the vertex counts, each mesh with its arrays; and a closing
// mark. A child that dies or stops writing before its head record was the importer's fault; one
// that dies after it, the scene reading's.

namespace {

constexpr uint32_t kNPmodelPipeEnd = 0x6d6f646c;   // the child wrote everything

struct NPmodelPipeHead {
  int code;                    // 0 imported, else 4088 (refused) or 4081 (threw)
  char error[256];
};
struct NPmodelPipeBuild {
  int has_faces;
  int texture_code;            // npModelTextureName's result
  char texture[256];
  NPfloatXYZ min, max, center;
  float scale;
  int vertex_total, vertex_count_n, mesh_count;
};
struct NPmodelPipeMesh {
  int corners;
  int normals, uvs, has_colors;
  NPmodelMaterial material;
};

bool npWriteAll(int fd, const void* p, size_t n) {
  const char* c = static_cast<const char*>(p);
  while (n > 0) {
    ssize_t w = write(fd, c, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    c += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// The child's work: import, read the scene, write the records.
template <class F>
void npModelChild(F import, int fd) {
  NPmodelPipeHead head{};
  const aiScene* scene = npModelImport(import, &head.code, head.error, sizeof head.error);
  if (!npWriteAll(fd, &head, sizeof head) || !scene) return;
  NPmodelPipeBuild pb{};
  NPmodelBuild b{};
  pb.has_faces = npModelHasFaces(scene);
  if (pb.has_faces && npModelBuildScene(scene, &b) != 0) return;
  pb.texture_code = npModelTextureName(scene, pb.texture, sizeof pb.texture);
  pb.min = b.min;
  pb.max = b.max;
  pb.center = b.center;
  pb.scale = b.scale;
  pb.vertex_total = b.vertex_total;
  pb.vertex_count_n = b.vertex_count_n;
  pb.mesh_count = b.mesh_count;
  bool ok = npWriteAll(fd, &pb, sizeof pb) &&
            npWriteAll(fd, b.vertex_counts, sizeof(int) * static_cast<size_t>(b.vertex_count_n));
  for (int i = 0; ok && i < b.mesh_count; i++) {
    const NPmodelMesh& m = b.meshes[i];
    NPmodelPipeMesh pm{m.corners, m.normals != nullptr, m.uvs != nullptr, m.has_colors, m.material};
    size_t n = static_cast<size_t>(m.corners);
    ok = npWriteAll(fd, &pm, sizeof pm) && npWriteAll(fd, m.positions, n * 3 * sizeof(float)) &&
         (!m.normals || npWriteAll(fd, m.normals, n * 3 * sizeof(float))) &&
         (!m.uvs || npWriteAll(fd, m.uvs, n * 2 * sizeof(float)));
  }
  if (ok) npWriteAll(fd, &kNPmodelPipeEnd, sizeof kNPmodelPipeEnd);
}

// Everything the child writes, until it closes the pipe or the time is up (the child is then
// killed). False on a time-out.
bool npReadChild(int fd, pid_t pid, double timeout_s, std::string* out) {
  double end = npGetTime() + timeout_s;
  char buf[65536];
  for (;;) {
    double left = end - npGetTime();
    if (left <= 0) {
      kill(pid, SIGKILL);
      return false;
    }
    pollfd p{fd, POLLIN, 0};
    int r = poll(&p, 1, static_cast<int>(std::min(left, 0.25) * 1000) + 1);
    if (r < 0 && errno != EINTR) return true;
    if (r <= 0) continue;
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return true;
    out->append(buf, static_cast<size_t>(n));
  }
}

// Turns the child's records into *out. Returns 0, or the code after posting it.
int npModelTakeRecords(const std::string& bytes, bool finished, const char* what, NPmodelFile* out) {
  size_t pos = 0;
  auto take = [&](void* p, size_t n) {
    if (n > bytes.size() - pos) return false;
    memcpy(p, bytes.data() + pos, n);
    pos += n;
    return true;
  };
  NPmodelPipeHead head;
  if (!take(&head, sizeof head))
    return npPostErrText(4081, finished ? "model importer crashed on:" : "model importer did not finish:", what);
  head.error[sizeof head.error - 1] = '\0';
  // The importer's reason does not always say which file it was reading: the line names it.
  if (head.code != 0) {
    int code = head.code == 4088 ? 4088 : 4081;
    npPostMsgF(kNPmsgErr, nullptr, "err %d - %s %.200s file: %.240s", code,
               code == 4088 ? "aiErr: " : "model importer failed:", head.error, what ? what : "");
    return code;
  }
  NPmodelPipeBuild pb;
  if (!take(&pb, sizeof pb)) return npPostErrText(4080, "imported model could not be read:", what);
  if (!pb.has_faces) return npPostErrText(4082, "no triangles in model:", what);
  NPmodelBuild& b = out->build;
  size_t left = bytes.size() - pos;
  if (pb.vertex_count_n < 0 || pb.mesh_count < 0 || static_cast<size_t>(pb.vertex_count_n) > left / sizeof(int) ||
      static_cast<size_t>(pb.mesh_count) > left / sizeof(NPmodelPipeMesh))
    return npPostErrText(4080, "imported model could not be read:", what);
  b.min = pb.min;
  b.max = pb.max;
  b.center = pb.center;
  b.scale = pb.scale;
  b.vertex_total = pb.vertex_total;
  b.vertex_counts = static_cast<int*>(npCalloc(static_cast<size_t>(pb.vertex_count_n) + 1, sizeof(int), 8888));
  b.meshes = static_cast<NPmodelMesh*>(npCalloc(static_cast<size_t>(pb.mesh_count) + 1, sizeof(NPmodelMesh), 8888));
  if (!b.vertex_counts || !b.meshes) return 8888;
  b.vertex_count_n = pb.vertex_count_n;
  bool ok = take(b.vertex_counts, sizeof(int) * static_cast<size_t>(pb.vertex_count_n));
  for (int i = 0; ok && i < pb.mesh_count; i++) {
    NPmodelPipeMesh pm;
    ok = take(&pm, sizeof pm) && pm.corners > 0 && pm.corners % 3 == 0 &&
         static_cast<size_t>(pm.corners) <= (bytes.size() - pos) / (3 * sizeof(float));
    if (!ok) break;
    NPmodelMesh& m = b.meshes[b.mesh_count++];
    size_t n = static_cast<size_t>(pm.corners);
    m.corners = pm.corners;
    m.has_colors = pm.has_colors != 0;
    m.material = pm.material;
    m.positions = static_cast<float*>(npMalloc(n * 3 * sizeof(float), 8888));
    if (pm.normals) m.normals = static_cast<float*>(npMalloc(n * 3 * sizeof(float), 8888));
    if (pm.uvs) m.uvs = static_cast<float*>(npMalloc(n * 2 * sizeof(float), 8888));
    ok = m.positions && (!pm.normals || m.normals) && (!pm.uvs || m.uvs) && take(m.positions, n * 3 * sizeof(float)) &&
         (!m.normals || take(m.normals, n * 3 * sizeof(float))) && (!m.uvs || take(m.uvs, n * 2 * sizeof(float)));
  }
  uint32_t mark = 0;
  if (!ok || !take(&mark, sizeof mark) || mark != kNPmodelPipeEnd)
    return npPostErrText(4080, "imported model could not be read:", what);
  pb.texture[sizeof pb.texture - 1] = '\0';
  if (pb.texture_code == 4084) npPostErrText(4084, "refused model texture name:", pb.texture);
  else if (pb.texture_code == 0) snprintf(out->texture, sizeof out->texture, "%s", pb.texture);
  return 0;
}

// Runs `import` in a child process and takes its records into *out.
template <class F>
int npModelReadIsolated(F import, const char* what, double timeout_s, NPmodelFile* out) {
  *out = NPmodelFile{};
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return npPostErrText(4081, "model importer could not start:", what);
  fflush(stdout);
  pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return npPostErrText(4081, "model importer could not start:", what);
  }
  if (pid == 0) {
    close(fds[0]);
    // A crash of the importer ends the child quietly: no core file, no crash report of the parent's.
    for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) signal(sig, SIG_DFL);
    rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives the program
    if (getppid() == 1) _exit(0);
    // Another thread may have held the log's lock when the process forked; the child's posts only
    // print, through a lock of its own.
    if (NPdata* d = gData) {
      d->msg.lock = new std::mutex;
      d->start.display_ready = false;
    }
    npModelChild(import, fds[1]);
    _exit(0);
  }
  close(fds[1]);
  std::string bytes;
  bool finished = npReadChild(fds[0], pid, timeout_s, &bytes);
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  int code = npModelTakeRecords(bytes, finished, what, out);
  if (code != 0) npModelFileFree(out);
  return code;
}

}  // namespace

namespace {

// The importer's file system for one model file: it opens the model and the files beside it or in
// folders below it (an OBJ's material library, a glTF's buffers), for reading only. A companion
// name that leads out of the model's folder ("mtllib ../../../etc/passwd"), a link that points out
// of it, or anything that is not a regular file is not opened: the importer goes on without it.
struct NPconfinedIO {
  aiFileIO io;
  std::string dir;    // the model's folder as the system resolves it, ending in "/"
  std::string model;  // the model file itself as resolved (a link to a model elsewhere is read)
};

size_t npConfinedRead(aiFile* f, char* buffer, size_t size, size_t count) {
  return fread(buffer, size, count, reinterpret_cast<FILE*>(f->UserData));
}
size_t npConfinedWrite(aiFile*, const char*, size_t, size_t) { return 0; }
size_t npConfinedTell(aiFile* f) {
  long at = ftell(reinterpret_cast<FILE*>(f->UserData));
  return at < 0 ? 0 : static_cast<size_t>(at);
}
size_t npConfinedSize(aiFile* f) {
  struct stat st{};
  return fstat(fileno(reinterpret_cast<FILE*>(f->UserData)), &st) == 0 ? static_cast<size_t>(st.st_size) : 0;
}
aiReturn npConfinedSeek(aiFile* f, size_t offset, aiOrigin origin) {
  int whence = origin == aiOrigin_CUR ? SEEK_CUR : origin == aiOrigin_END ? SEEK_END : SEEK_SET;
  return fseeko(reinterpret_cast<FILE*>(f->UserData), static_cast<off_t>(offset), whence) == 0 ? aiReturn_SUCCESS
                                                                                               : aiReturn_FAILURE;
}
void npConfinedFlush(aiFile*) {}

aiFile* npConfinedOpen(aiFileIO* io, const char* path, const char* mode) {
  const auto* self = reinterpret_cast<const NPconfinedIO*>(io->UserData);
  if (!path || !mode || strpbrk(mode, "wa+")) return nullptr;
  char real[PATH_MAX];
  if (!realpath(path, real)) return nullptr;
  if (strncmp(real, self->dir.c_str(), self->dir.size()) != 0 && self->model != real) {
    npPrintF("warn 6501 - model companion file outside the model's folder not read: %.240s\n", path);
    return nullptr;
  }
  struct stat st{};
  if (stat(real, &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  FILE* f = fopen(real, "rb");
  if (!f) return nullptr;
  auto* file = new aiFile{npConfinedRead, npConfinedWrite, npConfinedTell, npConfinedSize,
                          npConfinedSeek, npConfinedFlush, reinterpret_cast<aiUserData>(f)};
  return file;
}

void npConfinedClose(aiFileIO*, aiFile* file) {
  if (!file) return;
  fclose(reinterpret_cast<FILE*>(file->UserData));
  delete file;
}

// The file system for the model at path; false when its folder cannot be resolved.
bool npConfinedIOFor(const char* path, NPconfinedIO* out) {
  std::string dir(path);
  size_t slash = dir.find_last_of('/');
  dir = slash == std::string::npos ? "." : dir.substr(0, slash + 1);
  char real[PATH_MAX];
  if (!realpath(dir.c_str(), real)) return false;
  out->dir = real;
  if (out->dir.empty() || out->dir.back() != '/') out->dir += '/';
  out->model = realpath(path, real) ? real : "";
  out->io = aiFileIO{npConfinedOpen, npConfinedClose, reinterpret_cast<aiUserData>(out)};
  return true;
}

}  // namespace

int npModelReadFile(const char* path, NPmodelFile* out) {
  *out = NPmodelFile{};
  struct stat st{};
  if (stat(path, &st) == 0) {
    if (!S_ISREG(st.st_mode)) return npPostErrText(4087, "not a regular file:", path);
    if (FILE* f = fopen(path, "rb")) {
      unsigned char head[16384];
      size_t n = fread(head, 1, sizeof head, f);
      fclose(f);
      size_t len = strlen(path);
      bool ply = len >= 4 && strcasecmp(path + len - 4, ".ply") == 0;
      if (int code = npModelCheckHead(head, n, static_cast<uint64_t>(st.st_size), path, ply)) return code;
    }
  }
  NPconfinedIO io;
  if (!npConfinedIOFor(path, &io)) return npPostErrText(4087, "model folder cannot be read:", path);
  return npModelReadIsolated(
      [&](aiPropertyStore* store, unsigned int flags) {
        return aiImportFileExWithProperties(path, flags, &io.io, store);
      },
      path, kNPmodelReadTimeout, out);
}

int npModelReadBytes(const void* bytes, size_t size, const char* hint, NPmodelFile* out, double timeout_s) {
  *out = NPmodelFile{};
  if (size > 0xffffffffu) return npPostErrText(4089, "model file too large:", hint);
  const auto* head = static_cast<const unsigned char*>(bytes);
  bool ply = hint && strcasecmp(hint, "ply") == 0;
  if (int code = npModelCheckHead(head, std::min<size_t>(size, 16384), size, hint, ply)) return code;
  return npModelReadIsolated(
      [&](aiPropertyStore* store, unsigned int flags) {
        return aiImportFileFromMemoryWithProperties(static_cast<const char*>(bytes), static_cast<unsigned int>(size),
                                                    flags, hint, store);
      },
      hint, timeout_s, out);
}

void npModelFileFree(NPmodelFile* file) {
  if (!file) return;
  npModelBuildFree(&file->build);
  *file = NPmodelFile{};
}

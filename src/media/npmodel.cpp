// 3D model import and drawing.
// Contents: import properties; reading the scene (bounds, meshes, materials, texture name);
// compiling the display list; the import itself.
#include "media/npmodel.h"
#include <GL/gl.h>
#include <assimp/cimport.h>
#include <assimp/material.h>
#include <assimp/scene.h>
#include <sys/stat.h>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <sstream>
#include <string>
#include <vector>
#include "core/npdata.h"
#include "data/nppaths.h"
#include "media/npimage.h"
#include "media/npmedia.h"
#include "render/npgeometry.h"

// ---- Reading a file ----------------------------------------------------------------------------

namespace {

// Triangulate, remove components, smooth normals, pre-transform vertices, sort by primitive type,
// find invalid data, generate and transform texture coordinates.
constexpr unsigned int kNPmodelImportFlags = 0xE8158;

// Runs one import with the program's properties. Assimp reports refusals through its error string;
// anything it throws is caught here, so no exception leaves the call.
template <class F>
const aiScene* npModelImport(F import, const char* what) {
  aiPropertyStore* store = aiCreatePropertyStore();
  if (!store) {
    npPostErrText(4081, "model importer failed:", what);
    return nullptr;
  }
  aiSetImportPropertyInteger(store, "IMPORT_TER_MAKE_UVS", 1);
  aiSetImportPropertyInteger(store, "PP_SBP_REMOVE", 3);     // drop point and line primitives
  // Remove normals (rebuilt smooth), bone weights, animations, embedded textures, lights, cameras.
  aiSetImportPropertyInteger(store, "PP_RVC_FLAGS", 0x3E2);
  const aiScene* scene = nullptr;
  bool threw = true;
  try {
    scene = import(store, kNPmodelImportFlags);
    threw = false;
  } catch (const std::exception& e) {
    npPostErrText(4081, "model importer failed:", e.what());
  } catch (...) {
    npPostErrText(4081, "model importer failed:", what);
  }
  aiReleasePropertyStore(store);
  if (!scene && !threw) npPostMsgF(kNPmsgErr, nullptr, "err %d - %s %.200s", 4088, "aiErr: ", aiGetErrorString());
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

int npModelCheckHead(const unsigned char* head, size_t head_size, uint64_t file_size, const char* what) {
  // A PLY header states how many elements follow; the importer reserves room for all of them before
  // reading, so a short file claiming millions would take gigabytes. Each value needs at least one
  // byte in a binary file (its type's size) and two in a text file (a digit and a separator).
  if (head_size < 4 || memcmp(head, "ply", 3) != 0 || (head[3] != '\n' && head[3] != '\r')) return 0;
  std::string text(reinterpret_cast<const char*>(head), head_size);
  size_t end = text.find("end_header");
  if (end == std::string::npos) return 0;
  size_t body = text.find('\n', end);
  body = body == std::string::npos ? head_size : body + 1;
  bool binary = false;
  uint64_t need = 0, count = 0;
  const uint64_t kHuge = UINT64_C(1) << 62;
  size_t pos = 0;
  while (pos < end) {
    size_t eol = text.find_first_of("\r\n", pos);
    if (eol == std::string::npos || eol > end) eol = end;
    std::istringstream line(text.substr(pos, eol - pos));
    pos = eol + 1;
    std::string word, a, b;
    line >> word;
    if (word == "format") {
      line >> a;
      binary = a.compare(0, 6, "binary") == 0;
    } else if (word == "element") {
      line >> a >> b;
      count = strtoull(b.c_str(), nullptr, 10);
      if (count > kHuge) count = kHuge;
    } else if (word == "property") {
      line >> a;
      int bytes = 2;
      if (binary) {
        if (a == "list") line >> a;  // the count type: an empty list still has its count
        bytes = std::max(1, npPlyTypeSize(a));
      }
      need = std::min(kHuge, need + std::min(kHuge / static_cast<uint64_t>(bytes), count) * bytes);
    }
  }
  uint64_t have = file_size > body ? file_size - body : 0;
  // A text file's last value needs no separator after it.
  if (!binary && need > 0) need--;
  if (need > have) return npPostErrText(4089, "model file shorter than its header says:", what);
  return 0;
}

const aiScene* npModelRead(const char* path) {
  struct stat st{};
  if (stat(path, &st) == 0) {
    if (!S_ISREG(st.st_mode)) {
      npPostErrText(4087, "not a regular file:", path);
      return nullptr;
    }
    if (FILE* f = fopen(path, "rb")) {
      unsigned char head[16384];
      size_t n = fread(head, 1, sizeof head, f);
      fclose(f);
      if (npModelCheckHead(head, n, static_cast<uint64_t>(st.st_size), path) != 0) return nullptr;
    }
  }
  return npModelImport(
      [&](aiPropertyStore* store, unsigned int flags) {
        return aiImportFileExWithProperties(path, flags, nullptr, store);
      },
      path);
}

const aiScene* npModelReadMemory(const void* bytes, size_t size, const char* hint) {
  if (size > 0xffffffffu) return nullptr;
  if (npModelCheckHead(static_cast<const unsigned char*>(bytes), std::min<size_t>(size, 16384), size, hint) != 0)
    return nullptr;
  return npModelImport(
      [&](aiPropertyStore* store, unsigned int flags) {
        return aiImportFileFromMemoryWithProperties(static_cast<const char*>(bytes), static_cast<unsigned int>(size),
                                                    flags, hint, store);
      },
      hint);
}

void npModelRelease(const aiScene* scene) {
  if (scene) aiReleaseImport(scene);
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
      npPrintF(" vertices: %d\n", static_cast<int>(mesh->mNumVertices));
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
  npModelBounds(scene, nodes, b);
  npPrintF(" size XYZ:   %f %f %f\n", b->max.x - b->min.x, b->max.y - b->min.y, b->max.z - b->min.z);
  b->center = {(b->max.x + b->min.x) * 0.5f, (b->max.y + b->min.y) * 0.5f, (b->max.z + b->min.z) * 0.5f};
  float ex = fabsf(b->max.x - b->min.x), ey = fabsf(b->max.y - b->min.y), ez = fabsf(b->max.z - b->min.z);
  if (ex > ey && ex > ez) b->scale = 2.0f / ex;
  else if (ey > ez) b->scale = 2.0f / ey;
  else b->scale = ez == 0.0f ? 1.0f : 2.0f / ez;
  npPrintF(" vertex total: %d\n", b->vertex_total);

  int refs = 0;
  for (const aiNode* node : nodes) refs += static_cast<int>(node->mNumMeshes);
  if (refs == 0) return 0;
  b->meshes = static_cast<NPmodelMesh*>(npCalloc(static_cast<size_t>(refs), sizeof(NPmodelMesh), 8888));
  if (!b->meshes) return 8888;
  for (const aiNode* node : nodes)
    for (unsigned int i = 0; i < node->mNumMeshes; i++) {
      const aiMesh* mesh = npNodeMesh(scene, node, i);
      if (mesh && npModelMeshArrays(scene, mesh, &b->meshes[b->mesh_count]) && b->meshes[b->mesh_count].corners > 0)
        b->mesh_count++;
    }
  return 0;
}

void npModelBuildFree(NPmodelBuild* b) {
  if (!b) return;
  for (int i = 0; i < b->mesh_count; i++) {
    free(b->meshes[i].positions);
    free(b->meshes[i].normals);
    free(b->meshes[i].uvs);
  }
  free(b->meshes);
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
      char shown[64];
      snprintf(shown, sizeof shown, "%.60s", bare);
      for (char* p = shown; *p; p++)
        if (static_cast<unsigned char>(*p) < 32 || *p == 127) *p = '?';
      npPostErrText(4084, "refused model texture name:", shown);
      return 4084;
    }
    snprintf(out, size, "%s", bare);
    return 0;
  }
  return 1;
}

// ---- Compiling ----------------------------------------------------------------------------------

namespace {

bool npApplyMaterial(const NPmodelMaterial& m) {
  if (m.keys & kNPmatDiffuse) glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, m.diffuse);
  if (m.keys & kNPmatSpecular) glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, m.specular);
  if (m.keys & kNPmatAmbient) glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, m.ambient);
  if (m.keys & kNPmatEmissive) glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, m.emissive);
  if (m.keys & kNPmatShininess) glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, m.shininess);
  if ((m.keys & kNPmatWireframe) && m.wireframe) glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  if ((m.keys & kNPmatTwoSided) && m.two_sided) glDisable(GL_CULL_FACE);
  return m.keys != 0;
}

void npDrawModelMesh(const NPmodelMesh& mesh) {
  bool material = npApplyMaterial(mesh.material);
  if (mesh.normals) {
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_FLOAT, 0, mesh.normals);
  }
  if (mesh.uvs) {
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, 0, mesh.uvs);
  }
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, mesh.positions);
  glDrawArrays(GL_TRIANGLES, 0, mesh.corners);
  glDisableClientState(GL_VERTEX_ARRAY);
  if (mesh.normals) glDisableClientState(GL_NORMAL_ARRAY);
  if (mesh.has_colors) glDisableClientState(GL_COLOR_ARRAY);
  if (mesh.uvs) glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  if (!material) return;
  static const GLfloat kAmbient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
  static const GLfloat kDiffuse[4] = {0.8f, 0.8f, 0.8f, 1.0f};
  static const GLfloat kBlack[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, kAmbient);
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, kDiffuse);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, kBlack);
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 0.0f);
  glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, kBlack);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glEnable(GL_CULL_FACE);
}

// Compiles list: the normalising scale, the turn from Y-up to Z-up, the centring, then the meshes.
void npModelCompile(const NPmodelBuild& b, const NPmodel& m, unsigned int list) {
  glNewList(list, GL_COMPILE);
  if (m.scale.x != 1.0f || m.scale.y != 1.0f || m.scale.z != 1.0f) glScalef(m.scale.x, m.scale.y, m.scale.z);
  if (m.rotate.y != 0.0f) glRotatef(m.rotate.y, 0.0f, 0.0f, -1.0f);
  glRotatef(-90.0f, -1.0f, 0.0f, 0.0f);
  if (m.rotate.z != 0.0f) glRotatef(m.rotate.z, 0.0f, 0.0f, -1.0f);
  if (m.center.x != 0.0f || m.center.y != 0.0f || m.center.z != 0.0f)
    glTranslatef(-m.center.x, -m.center.y, -m.center.z);
  for (int i = 0; i < b.mesh_count; i++) npDrawModelMesh(b.meshes[i]);
  glEndList();
}

bool npReadable(const char* path) {
  FILE* f = fopen(path, "rb");
  if (!f) return false;
  fclose(f);
  return true;
}

// Loads the material texture: beside the model first, then in the "images" folder beside the
// model's folder. Posts which name was found or missed.
void npModelFindTexture(const aiScene* scene, NPmodel* model, const char* path, NPdata* data) {
  char name[kNPtextureFileMax];
  if (npModelTextureName(scene, name, sizeof name) != 0) return;
  char dir[kNPmaxPath + 1];
  snprintf(dir, sizeof dir, "%s", path);
  dir[npFileNameFromPath(dir) - dir] = '\0';
  char file[kNPmaxPath + 1] = "";
  bool found = npPathJoin(file, sizeof file, dir, name, nullptr, 4085) && npReadable(file);
  if (!found) {
    char parent[kNPmaxPath + 1];
    snprintf(parent, sizeof parent, "%s", dir);
    if (parent[0] && npPathParent(parent) == 0)
      found = npPathJoin(file, sizeof file, parent, "images/", name, 4085) && npReadable(file);
  }
  if (found) model->np_texture_id = npLoadTexture(file, data);
  npPostMsgF(kNPmsgInfo, data, "%s%.200s", model->np_texture_id ? " texture: " : " missing texture: ", name);
}

// Keeps the model record with the context; false after posting an allocation failure.
bool npModelKeep(NPmodel* model, NPdata* data) {
  NPmediaData& m = data->media;
  if (m.model_count == m.model_capacity) {
    int capacity = m.model_capacity ? m.model_capacity * 2 : 16;
    auto* grown = static_cast<NPmodel**>(npRealloc(m.models, sizeof(NPmodel*) * capacity, 8888));
    if (!grown) return false;
    m.models = grown;
    m.model_capacity = capacity;
  }
  m.models[m.model_count++] = model;
  model->np_models_id = m.model_count;
  return true;
}

}  // namespace

// ---- The import -----------------------------------------------------------------------------------

// Turns the imported scene into a compiled geometry: the next index of the geometry block, the
// normalisation and the list. Null after posting why.
static NPmodel* npModelFromScene(const aiScene* scene, const char* path, NPdata* data) {
  NPwindowData& w = data->win;
  if (!w.geometry_base || w.geometry_count >= kNPgeometryListBlock) {
    npPostErrText(4083, "no free geometry list for model:", path);
    return nullptr;
  }
  auto* model = static_cast<NPmodel*>(npCalloc(1, sizeof(NPmodel), 8888));
  if (!model) return nullptr;
  int index = w.geometry_count;
  npPrintF(" geometry_id: %d\n", index + 9978);
  NPmodelBuild build;
  if (npModelBuildScene(scene, &build) != 0) {
    npModelBuildFree(&build);
    free(model);
    return nullptr;
  }
  model->np_geometry_id = index;
  model->center = build.center;
  model->rotate = {-90.0f, 0.0f, 0.0f};
  model->scale = {build.scale, build.scale, build.scale};
  for (int i = 0; i < build.mesh_count; i++) model->tex_coords |= build.meshes[i].uvs != nullptr;
  snprintf(model->file, sizeof model->file, "%s", npFileNameFromPath(path));
  snprintf(model->path, sizeof model->path, "%s", path);
  if (!npModelKeep(model, data)) {
    npModelBuildFree(&build);
    free(model);
    return nullptr;
  }
  npModelCompile(build, *model, w.geometry_base + static_cast<unsigned int>(index));
  npModelBuildFree(&build);
  w.geometry_count = index + 1;
  return model;
}

NPmodel* npImportModel(const char* path, NPdata* data) {
  data = npData(data);
  if (!path || !path[0]) return nullptr;
  if (data->media.gl_ready && !npMediaOnGLThread(data)) {
    npMediaQueue(path, true, data);
    return nullptr;
  }
  const aiScene* scene = npModelRead(path);
  if (!scene) return nullptr;
  NPmodel* model = nullptr;
  if (!npModelHasFaces(scene)) {
    npPostErrText(4082, "no triangles in model:", path);
  } else if (!npMediaOnGLThread(data)) {
    npPostErrText(4086, "no GL context, model not compiled:", path);
  } else {
    npPostMsgF(kNPmsgInfo, data, "%s%.240s", "Import: ", path);
    model = npModelFromScene(scene, path, data);
    if (model) {
      npPrintF(" center XYZ:   %f %f %f\n orient XYZ:   %f %f %f\n scale:    %f\n", model->center.x, model->center.y,
               model->center.z, model->rotate.x, model->rotate.y, model->rotate.z, model->scale.x);
      npModelFindTexture(scene, model, path, data);
    }
  }
  npModelRelease(scene);
  return model;
}

int npModelGeometry(const NPmodel* model) { return model ? model->np_geometry_id : 0; }
int npModelTexture(const NPmodel* model) { return model ? model->np_texture_id : 0; }

// 3D models as glyph geometries: importing a model file with Assimp, normalising it to a cube two
// units wide around the origin, turning it from Y-up to Z-up, compiling it into the next list of the
// geometry block (ids 22 and up), and finding its material texture. Reading the imported scene needs
// no GL context; compiling runs on the thread that owns it (requests from other threads are queued
// for the frame loop, see media/npmedia.h).
#pragma once
#include <cstddef>
#include <cstdint>
#include "core/npconst.h"
#include "types/npvec.h"

struct NPdata;
struct aiScene;

// One imported model: the fields of the models table that the import sets.
struct NPmodel {
  int np_models_id;            // import order, from 1
  int parent_id;
  int np_geometry_id;          // geometry index: the model's list is the geometry block's base + this
  int np_texture_id;           // texture name of the material texture, 0 if none
  int tex_coords;              // 1 when some mesh has texture coordinates
  NPfloatXYZ center;           // centre of the bounding box, in model units
  NPfloatXYZ rotate;           // orientation: x = -90 (the turn to Z-up), y and z 0
  NPfloatXYZ scale;            // uniform normalising factor
  char file[256];              // bare file name
  char path[kNPmaxPath + 1];
};

// Material state of one mesh, read from the imported material.
enum {
  kNPmatDiffuse = 1, kNPmatSpecular = 2, kNPmatAmbient = 4, kNPmatEmissive = 8, kNPmatShininess = 16,
  kNPmatWireframe = 32, kNPmatTwoSided = 64
};
struct NPmodelMaterial {
  unsigned int keys;           // kNPmat* bits of the keys the material has
  float diffuse[4], specular[4], ambient[4], emissive[4];
  float shininess;             // shininess times "$mat.shinpercent", within GL's 0..128
  bool wireframe, two_sided;
};

// One mesh expanded per face corner, ready for one array draw.
struct NPmodelMesh {
  float* positions;            // 3 floats per corner
  float* normals;              // 3 floats per corner, or null
  float* uvs;                  // 2 floats per corner (first texture-coordinate set), or null
  int corners;                 // 3 per triangle drawn
  bool has_colors;             // the mesh has a first colour set (never drawn)
  NPmodelMaterial material;
};

// What the scene turns into before it is compiled: bounds, normalisation and the meshes in
// node order (each node's meshes, then its children's).
struct NPmodelBuild {
  NPfloatXYZ min, max;         // box of the origin and every vertex of nodes with a real extent
  NPfloatXYZ center;
  float scale;
  int vertex_total;
  NPmodelMesh* meshes;
  int mesh_count;
};

// Imports the model file at path and compiles it as the next geometry. Returns the model (kept
// until the context is freed), or null after posting why: 4088 the importer's refusal, 4081 an
// exception it threw, 4082 a file without any triangle, 4083 a full geometry block, 4086 no GL
// context. Off the GL thread the import is queued for the frame loop and null is returned.
NPmodel* npImportModel(const char* path, NPdata* data);
// The glyph geometry id and texture name an imported model gives a node (0 for none).
int npModelGeometry(const NPmodel* model);
int npModelTexture(const NPmodel* model);

// Reads a model file, or model bytes in memory (hint: the extension of the format, such as "obj"),
// with the import properties and post-processing flags every model gets. Null after posting the
// importer's refusal (4088) or an exception it threw (4081). Release the scene with npModelRelease.
// A file that is not a regular file is refused with 4087, a header that promises more than the file
// holds with 4089 (npModelCheckHead).
const aiScene* npModelRead(const char* path);
const aiScene* npModelReadMemory(const void* bytes, size_t size, const char* hint);
void npModelRelease(const aiScene* scene);
// Checks the start of a model file (head, head_size bytes of a file_size-byte file) before the
// importer sees it: a PLY header whose elements need more bytes than the file has is refused (4089,
// posted with `what`). Returns 0 when the importer may read the file.
int npModelCheckHead(const unsigned char* head, size_t head_size, uint64_t file_size, const char* what);

// True when some mesh of the scene has at least one face.
bool npModelHasFaces(const aiScene* scene);
// Reads the imported scene into *out (no GL). Returns 0, or 8888 after an allocation failure.
int npModelBuildScene(const aiScene* scene, NPmodelBuild* out);
void npModelBuildFree(NPmodelBuild* build);
// The bare file name of the model's material texture: in the first material that names one, the
// last name in type order, then index order. Returns 0 with the name in out, 1 when no material
// names a texture, or 4084 after posting a name that cannot become a file name.
int npModelTextureName(const aiScene* scene, char* out, size_t size);

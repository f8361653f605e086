// 3D models as glyph geometries: importing a model file with Assimp, normalising it to a cube two
// units wide around the origin, turning it from Y-up to Z-up, compiling it into the next list of the
// geometry block (ids 22 and up), and finding its material texture. The importer runs in a child
// process that hands back the meshes ready to draw, so that a file that crashes or hangs it costs
// an error message, not the program. Compiling runs on the thread that owns the GL context
// (requests from other threads are queued for the frame loop, see media/npmedia.h).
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
  int* vertex_counts;          // vertices of each mesh the nodes name, in node order (for the log)
  int vertex_count_n;
  NPmodelMesh* meshes;
  int mesh_count;
};

// Imports the model file at path and compiles it as the next geometry. Returns the model (kept
// until the context is freed), or null after posting why (the codes of npModelReadFile, 4083 a full
// geometry block, 4086 no GL context). Off the GL thread the import is queued for the frame loop
// and null is returned.
NPmodel* npImportModel(const char* path, NPdata* data);
// The glyph geometry id and texture name an imported model gives a node (0 for none).
int npModelGeometry(const NPmodel* model);
int npModelTexture(const NPmodel* model);

// What reading a model file gives: its meshes ready to draw and the texture its material names.
struct NPmodelFile {
  NPmodelBuild build;
  char texture[256];           // bare file name of the material texture, "" for none
};

// Reads a model file, or model bytes in memory (hint: the format's extension, such as "obj"), in a
// child process with the import properties and post-processing flags every model gets. Returns 0
// with *out filled (free it with npModelFileFree), or a code after posting it: 4087 not a regular
// file, 4089 a malformed or too short PLY header (npModelCheckHead), 4088 the importer's refusal
// with its reason, 4081 the importer threw, crashed or did not finish, 4082 no triangles, 4080 the
// imported scene could not be read. A refused texture name (4084) is posted and leaves no texture.
// A file's import may take kNPmodelReadTimeout seconds, bytes' import timeout_s.
constexpr double kNPmodelReadTimeout = 120.0;
int npModelReadFile(const char* path, NPmodelFile* out);
int npModelReadBytes(const void* bytes, size_t size, const char* hint, NPmodelFile* out,
                     double timeout_s = kNPmodelReadTimeout);
void npModelFileFree(NPmodelFile* file);
// Prints what was read: the vertices of each mesh, the size and the vertex total.
void npModelBuildPrint(const NPmodelBuild& build);

// Checks the start of a model file (head, head_size bytes of a file_size-byte file) before the
// importer sees it. A file named as PLY (ply_named) or beginning with "ply" in any case must have a
// sound PLY header that ends within the head and whose elements fit in the file; otherwise it is
// refused (4089, posted with `what`). Returns 0 when the importer may read the file.
int npModelCheckHead(const unsigned char* head, size_t head_size, uint64_t file_size, const char* what,
                     bool ply_named);

// The steps the child runs on the imported scene, in the calling process.
// True when some mesh of the scene has at least one face.
bool npModelHasFaces(const aiScene* scene);
// Reads the imported scene into *out (no GL). Returns 0, or 8888 after an allocation failure.
int npModelBuildScene(const aiScene* scene, NPmodelBuild* out);
void npModelBuildFree(NPmodelBuild* build);
// The bare file name of the model's material texture: in the first material that names one, the
// last name in type order, then index order. Returns 0 with the name in out, 1 when no material
// names a texture, or 4084 when the name cannot become a file name (out then holds it for a
// message, control characters shown as "?").
int npModelTextureName(const aiScene* scene, char* out, size_t size);

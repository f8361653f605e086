// 3D model import and drawing: compiling the display list, finding the material texture, the import.
#include "media/npmodel.h"
#include <GL/gl.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include "core/npdata.h"
#include "data/nppaths.h"
#include "media/npimage.h"
#include "media/npmedia.h"
#include "platform/npos.h"
#include "render/npgeometry.h"

// ---- Compiling ----------------------------------------------------------------------------------

namespace {

// Sets only the state whose key bit is present. The result says whether npDrawModelMesh must reset
// state afterwards, and it is true for any key: keys = 32 with wireframe false changes nothing
// here but still returns true.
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

// Runs while npModelCompile has a list open. The client array calls take effect at once and are
// not recorded; the material calls and the draw are.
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
  // The corners are read from the arrays now and stored in the list, so the mesh memory may be
  // freed once the list is compiled.
  glDrawArrays(GL_TRIANGLES, 0, mesh.corners);
  glDisableClientState(GL_VERTEX_ARRAY);
  if (mesh.normals) glDisableClientState(GL_NORMAL_ARRAY);
  if (mesh.has_colors) glDisableClientState(GL_COLOR_ARRAY);
  if (mesh.uvs) glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  // A mesh without material keys changed nothing, so there is nothing to undo. Otherwise the
  // material goes back to GL's default values, with filled polygons and culling on, so that the
  // next mesh does not inherit this one's look.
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
  // GL applies the transform written last to the vertices first: they are centred, then turned,
  // then scaled. A vertex at m.center therefore lands on the origin whatever the scale. The matrix
  // is not pushed or popped in the list, so a caller that draws more afterwards must save it.
  glNewList(list, GL_COMPILE);
  if (m.scale.x != 1.0f || m.scale.y != 1.0f || m.scale.z != 1.0f) glScalef(m.scale.x, m.scale.y, m.scale.z);
  if (m.rotate.y != 0.0f) glRotatef(m.rotate.y, 0.0f, 0.0f, -1.0f);
  // Minus 90 degrees about -X is plus 90 about X, which takes (0, 1, 0) to (0, 0, 1). The angle is
  // fixed here; m.rotate.x is not read.
  glRotatef(-90.0f, -1.0f, 0.0f, 0.0f);
  if (m.rotate.z != 0.0f) glRotatef(m.rotate.z, 0.0f, 0.0f, -1.0f);
  if (m.center.x != 0.0f || m.center.y != 0.0f || m.center.z != 0.0f)
    glTranslatef(-m.center.x, -m.center.y, -m.center.z);
  for (int i = 0; i < b.mesh_count; i++) npDrawModelMesh(b.meshes[i]);
  glEndList();
}

// A regular file this process may read. Nothing is opened, so a FIFO or device of the name cannot
// hold up the frame loop.
bool npReadable(const char* path) { return npFileIsRegular(path) && access(path, R_OK) == 0; }

// Loads the material texture `name`: beside the model first, then in the "images" folder beside
// the model's folder. Posts which name was found or missed.
void npModelFindTexture(const char* name, NPmodel* model, const char* path, NPdata* data) {
  if (!name[0]) return;
  char dir[kNPmaxPath + 1];
  snprintf(dir, sizeof dir, "%s", path);
  // Keeps the directory with its separator: "usr/models/cube.obj" becomes "usr/models/", and a
  // bare file name becomes empty.
  dir[npFileNameFromPath(dir) - dir] = '\0';
  char file[kNPmaxPath + 1] = "";
  bool found = npPathJoin(file, sizeof file, dir, name, nullptr, 4085) && npReadable(file);
  if (!found) {
    char parent[kNPmaxPath + 1];
    // A copy is cut back to the parent. For "usr/models/" the second try is "usr/images/" plus the
    // name; an empty directory has no second try.
    snprintf(parent, sizeof parent, "%s", dir);
    if (parent[0] && npPathParent(parent) == 0)
      found = npPathJoin(file, sizeof file, parent, "images/", name, 4085) && npReadable(file);
  }
  // The id stays 0 when a file was found but did not load, so the message below then also says
  // missing.
  if (found) model->np_texture_id = npLoadTexture(file, data);
  npPostMsgF(kNPmsgInfo, data, "%s%.200s", model->np_texture_id ? " texture: " : " missing texture: ", name);
}

// Keeps the model record with the context; false after posting an allocation failure.
bool npModelKeep(NPmodel* model, NPdata* data) {
  NPmediaData& m = data->media;
  if (m.model_count == m.model_capacity) {
    // Growth moves only the pointers, so NPmodel addresses already handed out stay valid.
    int capacity = m.model_capacity ? m.model_capacity * 2 : 16;
    auto* grown = static_cast<NPmodel**>(npRealloc(m.models, sizeof(NPmodel*) * capacity, 8888));
    if (!grown) return false;
    m.models = grown;
    m.model_capacity = capacity;
  }
  m.models[m.model_count++] = model;
  // Taken after the increment: the model at index 0 gets id 1.
  model->np_models_id = m.model_count;
  return true;
}

}  // namespace

// ---- The import -----------------------------------------------------------------------------------

// Compiles what was read as the next geometry of the block. Null after posting why.
static NPmodel* npModelFromBuild(const NPmodelBuild& build, const char* path, NPdata* data) {
  NPwindowData& w = data->win;
  // A zero base means there is no list block to compile into. geometry_count is the next free
  // index and must stay below the block size.
  if (!w.geometry_base || w.geometry_count >= kNPgeometryListBlock) {
    npPostErrText(4083, "no free geometry list for model:", path);
    return nullptr;
  }
  auto* model = static_cast<NPmodel*>(npCalloc(1, sizeof(NPmodel), 8888));
  if (!model) return nullptr;
  int index = w.geometry_count;
  npPrintF(" geometry_id: %d\n", index + 9978);
  npModelBuildPrint(build);
  model->np_geometry_id = index;
  model->center = build.center;
  model->rotate = {-90.0f, 0.0f, 0.0f};
  model->scale = {build.scale, build.scale, build.scale};
  for (int i = 0; i < build.mesh_count; i++) model->tex_coords |= build.meshes[i].uvs != nullptr;
  snprintf(model->file, sizeof model->file, "%s", npFileNameFromPath(path));
  snprintf(model->path, sizeof model->path, "%s", path);
  // Kept before compiling, so a failure here has written no list and used up no index.
  if (!npModelKeep(model, data)) {
    free(model);
    return nullptr;
  }
  npModelCompile(build, *model, w.geometry_base + static_cast<unsigned int>(index));
  // Advanced only after the list is compiled; a failed import leaves the index for the next model.
  // With base 100 and index 22 the model is list 122 and the next one gets 23.
  w.geometry_count = index + 1;
  return model;
}

NPmodel* npImportModel(const char* path, NPdata* data) {
  data = npData(data);
  if (!path || !path[0]) return nullptr;
  // Queues only when some thread already owns GL. npMediaServe later calls this function again on
  // that thread, where the test fails and the import goes ahead.
  if (data->media.gl_ready && !npMediaOnGLThread(data)) {
    npMediaQueue(path, true, data);
    return nullptr;
  }
  NPmodelFile file;
  // The file record is filled only on success, so nothing needs freeing here.
  if (npModelReadFile(path, &file) != 0) return nullptr;
  NPmodel* model = nullptr;
  if (!npMediaOnGLThread(data)) {
    npPostErrText(4086, "no GL context, model not compiled:", path);
  } else {
    npPostMsgF(kNPmsgInfo, data, "%s%.240s", "Import: ", path);
    model = npModelFromBuild(file.build, path, data);
    if (model) {
      npPrintF(" center XYZ:   %f %f %f\n orient XYZ:   %f %f %f\n scale:    %f\n", model->center.x, model->center.y,
               model->center.z, model->rotate.x, model->rotate.y, model->rotate.z, model->scale.x);
      // Done last because a missing texture does not fail the import: the model is still returned,
      // with texture 0.
      npModelFindTexture(file.texture, model, path, data);
    }
  }
  // Reached with or without a model, so the meshes read are released on both paths.
  npModelFileFree(&file);
  return model;
}

int npModelGeometry(const NPmodel* model) { return model ? model->np_geometry_id : 0; }
int npModelTexture(const NPmodel* model) { return model ? model->np_texture_id : 0; }

// Reading imported models without a GL context: bounds and normalisation, the meshes as they will be
// drawn, materials, which texture name a model asks for and which names are refused, and the files
// that do not import.
#include <gtest/gtest.h>
#include <assimp/scene.h>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "common/npfixture.h"
#include "media/media_fixture.h"
#include "media/npmodel.h"

namespace {

class ModelTest : public NPcontextTest {
 protected:
  std::string dir;
  void SetUp() override {
    NPcontextTest::SetUp();
    dir = npTestTempDir("model_test");
  }
  std::string File(const std::string& name, const std::string& text) {
    npWriteFile(dir + "/" + name, text);
    return dir + "/" + name;
  }
  // Reads the file as the program does; false when it did not import.
  bool Read(const std::string& path, NPmodelFile* f, std::string* posted = nullptr) {
    int r = 0;
    std::string out = Log([&] { r = npModelReadFile(path.c_str(), f); });
    if (posted) *posted = out;
    return r == 0;
  }
};

// A box from (x0, y0, z0) to (x1, y1, z1) as twelve triangles.
std::string BoxOBJ(float x0, float y0, float z0, float x1, float y1, float z1) {
  std::string s;
  for (int i = 0; i < 8; i++)
    s += "v " + std::to_string(i & 1 ? x1 : x0) + " " + std::to_string(i & 2 ? y1 : y0) + " " +
         std::to_string(i & 4 ? z1 : z0) + "\n";
  s += "f 1 3 4 2\nf 5 6 8 7\nf 1 2 6 5\nf 3 7 8 4\nf 1 5 7 3\nf 2 4 8 6\n";
  return s;
}

TEST_F(ModelTest, BoundsIncludeTheOriginAndScaleTheLongestSideToTwoUnits) {
  const struct {
    const char* name;
    std::string text;
    NPfloatXYZ center;
    float scale;
    int vertices;
  } cases[] = {
      // The cube of the fixture: 10 wide around (5, 5, 5).
      {"cube.obj", npCubeOBJ(""), {5, 5, 5}, 0.2f, 24},
      // Wholly on the positive side: the box still reaches the origin, so the centre lies halfway.
      {"far.obj", BoxOBJ(2, 2, 2, 4, 4, 4), {2, 2, 2}, 0.5f, 24},
      // The longest side decides, along y and then z when x is not strictly the longest.
      {"tall.obj", BoxOBJ(-1, -4, -2, 1, 4, 2), {0, 0, 0}, 0.25f, 24},
      {"deep.obj", BoxOBJ(-3, -3, -5, 3, 3, 5), {0, 0, 0}, 0.2f, 24},
      {"tri.stl", "solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 4 0 0\nvertex 0 1 0\n"
                  "endloop\nendfacet\nendsolid t\n", {2, 0.5f, 0}, 0.5f, 3},
      {"tri.ply", "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
                  "element face 1\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n0 8 0\n0 0 2\n3 0 1 2\n",
       {0, 4, 1}, 0.25f, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NPmodelFile f;
    ASSERT_TRUE(Read(File(c.name, c.text), &f));
    const NPmodelBuild& b = f.build;
    EXPECT_NEAR(b.center.x, c.center.x, 1e-5);
    EXPECT_NEAR(b.center.y, c.center.y, 1e-5);
    EXPECT_NEAR(b.center.z, c.center.z, 1e-5);
    EXPECT_NEAR(b.scale, c.scale, 1e-6);
    EXPECT_EQ(b.vertex_total, c.vertices);
    npModelFileFree(&f);
  }
}

// A scene as the importer hands it over, made by hand: the importer itself never lets a model
// through whose vertices all lie on one point, or whose meshes are empty.
aiScene* HandScene(const std::vector<std::vector<aiVector3D>>& meshes) {
  auto* scene = new aiScene();
  scene->mRootNode = new aiNode();
  scene->mNumMeshes = static_cast<unsigned int>(meshes.size());
  scene->mMeshes = new aiMesh*[meshes.size()];
  scene->mRootNode->mNumMeshes = scene->mNumMeshes;
  scene->mRootNode->mMeshes = new unsigned int[meshes.size()];
  for (size_t i = 0; i < meshes.size(); i++) {
    auto* mesh = new aiMesh();
    mesh->mNumVertices = static_cast<unsigned int>(meshes[i].size());
    if (!meshes[i].empty()) {
      mesh->mVertices = new aiVector3D[meshes[i].size()];
      for (size_t v = 0; v < meshes[i].size(); v++) mesh->mVertices[v] = meshes[i][v];
      mesh->mNumFaces = static_cast<unsigned int>(meshes[i].size() / 3);
      mesh->mFaces = new aiFace[mesh->mNumFaces];
      for (unsigned int f = 0; f < mesh->mNumFaces; f++) {
        mesh->mFaces[f].mNumIndices = 3;
        mesh->mFaces[f].mIndices = new unsigned int[3]{3 * f, 3 * f + 1, 3 * f + 2};
      }
    }
    scene->mMeshes[i] = mesh;
    scene->mRootNode->mMeshes[i] = static_cast<unsigned int>(i);
  }
  return scene;
}

TEST_F(ModelTest, AModelOfOnePointOrOfEmptyMeshesKeepsScaleOne) {
  const aiVector3D p(1, 2, 3);
  const struct {
    const char* what;
    std::vector<std::vector<aiVector3D>> meshes;
    int corners;
  } cases[] = {
      {"one point", {{p, p, p}}, 3},
      {"empty meshes", {{}, {}}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    aiScene* scene = HandScene(c.meshes);
    NPmodelBuild b;
    Log([&] { ASSERT_EQ(npModelBuildScene(scene, &b), 0); });
    EXPECT_EQ(b.scale, 1.0f);
    EXPECT_EQ(b.center.x, 0.0f);
    EXPECT_EQ(b.center.z, 0.0f);
    EXPECT_EQ(b.mesh_count, c.corners ? 1 : 0);
    EXPECT_EQ(npModelHasFaces(scene), c.corners > 0);
    npModelBuildFree(&b);
    delete scene;
  }
}

TEST_F(ModelTest, FacesNamingMissingVerticesAreLeftOut) {
  aiScene* scene = HandScene({{{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {0, 0, 4}, {4, 4, 0}, {4, 0, 4}}});
  scene->mMeshes[0]->mFaces[1].mIndices[2] = 99;
  NPmodelBuild b;
  Log([&] { ASSERT_EQ(npModelBuildScene(scene, &b), 0); });
  ASSERT_EQ(b.mesh_count, 1);
  EXPECT_EQ(b.meshes[0].corners, 3);
  npModelBuildFree(&b);
  delete scene;
}

TEST_F(ModelTest, MeshesAreExpandedPerCornerWithTheirMaterial) {
  File("skin.mtl", "newmtl skin\nKd 0.5 0.25 1\nKs 1 1 1\nNs 1000\n");
  std::string obj = npCubeOBJ("skin.mtl");
  NPmodelFile f;
  ASSERT_TRUE(Read(File("skin.obj", obj), &f));
  const NPmodelBuild& b = f.build;
  ASSERT_EQ(b.mesh_count, 1);
  const NPmodelMesh& m = b.meshes[0];
  EXPECT_EQ(m.corners, 36);  // six quads, two triangles each
  ASSERT_NE(m.uvs, nullptr);
  ASSERT_NE(m.normals, nullptr);  // rebuilt by the importer
  for (int i = 0; i < m.corners * 3; i++) ASSERT_TRUE(m.positions[i] == 0.0f || m.positions[i] == 10.0f) << i;
  for (int i = 0; i < m.corners * 2; i++) ASSERT_TRUE(m.uvs[i] == 0.0f || m.uvs[i] == 1.0f) << i;
  EXPECT_TRUE(m.material.keys & kNPmatDiffuse);
  EXPECT_FLOAT_EQ(m.material.diffuse[1], 0.25f);
  EXPECT_TRUE(m.material.keys & kNPmatSpecular);
  // GL takes shininess up to 128 only.
  EXPECT_TRUE(m.material.keys & kNPmatShininess);
  EXPECT_LE(m.material.shininess, 128.0f);
  npModelFileFree(&f);
}

// A specular colour without a shininess would light the whole face at full strength (white under
// the lights, whatever the glyph's colour): it is dropped. STL and PLY files get such a material
// from the importer.
TEST_F(ModelTest, NoSpecularWithoutAShininess) {
  const std::string tri = "solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\n"
                          "endloop\nendfacet\nendsolid t\n";
  const std::string ply = "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                          "property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n"
                          "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n";
  File("shiny.mtl", "newmtl m\nKd 1 0 0\nKs 1 1 1\nNs 40\n");
  File("flat.mtl", "newmtl m\nKd 1 0 0\nKs 1 1 1\n");
  const struct {
    const char* what;
    std::string name, text;
    bool specular;
  } cases[] = {
      {"STL", "t.stl", tri, false},
      {"PLY", "t.ply", ply, false},
      {"OBJ with a shininess", "shiny.obj", "mtllib shiny.mtl\nusemtl m\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", true},
      {"OBJ without one", "flat.obj", "mtllib flat.mtl\nusemtl m\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NPmodelFile f;
    std::string posted;
    ASSERT_TRUE(Read(File(c.name, c.text), &f, &posted)) << posted;
    ASSERT_EQ(f.build.mesh_count, 1);
    EXPECT_EQ((f.build.meshes[0].material.keys & kNPmatSpecular) != 0, c.specular);
    npModelFileFree(&f);
  }
}

// A model's companion files are read from its own folder (and folders below it) only: a material
// library named by a path that leads out of it, or by a link that points out of it, is not opened.
TEST_F(ModelTest, CompanionFilesAreReadInsideTheModelsFolderOnly) {
  std::filesystem::create_directories(dir + "/m/mats");
  File("outside.mtl", "newmtl m\nKd 0 1 0\n");
  File("m/mats/inner.mtl", "newmtl m\nKd 0 1 0\n");
  File("m/beside.mtl", "newmtl m\nKd 0 1 0\n");
  std::filesystem::create_symlink(dir + "/outside.mtl", dir + "/m/linked.mtl");
  const struct {
    const char* what;
    const char* mtllib;
    bool read;
  } cases[] = {
      {"beside the model", "beside.mtl", true},
      {"in a folder below", "mats/inner.mtl", true},
      {"up and out", "../outside.mtl", false},
      {"a link out", "linked.mtl", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string obj = std::string("mtllib ") + c.mtllib + "\nusemtl m\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    NPmodelFile f;
    std::string posted;
    ASSERT_TRUE(Read(File("m/model.obj", obj), &f, &posted)) << posted;
    ASSERT_EQ(f.build.mesh_count, 1);
    const NPmodelMaterial& m = f.build.meshes[0].material;
    bool green = (m.keys & kNPmatDiffuse) && m.diffuse[0] == 0.0f && m.diffuse[1] == 1.0f;
    EXPECT_EQ(green, c.read) << posted;
    EXPECT_EQ(posted.find("warn 6501 - model companion file outside the model's folder not read:") != std::string::npos,
              !c.read) << posted;
    npModelFileFree(&f);
  }
}

TEST_F(ModelTest, TheTextureNameIsTheLastOneOfTheFirstMaterialThatNamesOne) {
  const struct {
    const char* what;
    const char* maps;
    const char* name;
    bool refused;
  } cases[] = {
      {"diffuse only", "map_Kd wood.png\n", "wood.png", false},
      {"the folder part is dropped", "map_Kd textures/sub/wood.png\n", "wood.png", false},
      {"backslashes too", "map_Kd textures\\wood.png\n", "wood.png", false},
      {"the normal map comes after the diffuse map", "map_Kd wood.png\nnorm bumps.png\n", "bumps.png", false},
      {"no texture", "Kd 1 1 1\n", "", false},
      {"a hidden file", "map_Kd .secret.png\n", "", true},
      {"the parent folder", "map_Kd textures/..\n", "", true},
      {"a control character", "map_Kd a\x01z.png\n", "", true},
      {"over-long", nullptr, "", true},
  };
  std::string longName = "map_Kd " + std::string(300, 'w') + ".png\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The importer puts its own default material first, so the material naming the texture is not
    // the first one.
    File("t.mtl", npSkinMTL(c.maps ? c.maps : longName));
    NPmodelFile f;
    std::string posted;
    ASSERT_TRUE(Read(File("t.obj", npCubeOBJ("t.mtl")), &f, &posted)) << posted;
    EXPECT_EQ(std::string(f.texture), c.name);
    EXPECT_EQ(posted.find("err 4084 - refused model texture name:") != std::string::npos, c.refused) << posted;
    EXPECT_EQ(posted.find('\x01'), std::string::npos) << "a control character reached the log";
    npModelFileFree(&f);
  }
}

TEST_F(ModelTest, BadFilesDoNotImport) {
  std::string badIndex =
      "ply\nformat binary_little_endian 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
      "property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n";
  for (float f : {0.0f, 0.0f, 0.0f, 2.0f, 0.0f, 0.0f, 0.0f, 4.0f, 0.0f})
    badIndex.append(reinterpret_cast<const char*>(&f), 4);
  badIndex += '\x03';
  for (int32_t i : {0, 1, 99}) badIndex.append(reinterpret_cast<const char*>(&i), 4);
  const struct {
    const char* name;
    std::string text;
    const char* posted;
  } cases[] = {
      {"zero.obj", "", "err 4088 - aiErr:  "},
      // The importer reads any text as an OBJ; what it makes of it holds no mesh.
      {"text.obj", "this is a plain text file and not a model at all\n", "err 4088 - aiErr:  Validation failed"},
      {"empty.obj", "# an object without faces\no empty\nv 1 1 1\n", "err 4088 - aiErr:  Validation failed"},
      {"points.obj", "# points only, dropped on import\nv 1 2 3\nv 2 3 4\np 1 2\n", "err 4088 - aiErr:  "},
      {"point.obj", "# one triangle on a single point\nv 1 2 3\nv 1 2 3\nv 1 2 3\nf 1 2 3\n", "err 4088 - aiErr:  "},
      {"garbage.stl", "\x01\x02\x03 not an stl", "err 4088 - aiErr:  "},
      // Faces naming vertices the file does not have: refused by the validation, not a crash.
      {"bad_index.ply", badIndex, "err 4088 - aiErr:  Validation failed"},
      {"missing.obj", "", "err 4088 - aiErr:  Unable to open file"},
      // A face without corners fails one of the importer's own checks, which would end the program.
      {"empty_face.ply", "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
                         "element face 2\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n2 0 0\n0 4 0\n0\n3 0 1 2\n",
       "err 4088 - aiErr:  importer check failed: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = std::string(c.name) == "missing.obj" ? dir + "/missing.obj" : File(c.name, c.text);
    NPmodelFile f;
    std::string out;
    EXPECT_FALSE(Read(path, &f, &out));
    EXPECT_NE(out.find(c.posted), std::string::npos) << out;
    EXPECT_NE(out.find("file: " + path), std::string::npos) << out;  // the line names the file
    EXPECT_EQ(f.build.meshes, nullptr);
  }
  // A file on which the importer itself crashes (found by fuzzing) costs an error, not the program.
  std::ifstream crash(std::string(TAVU_SOURCE_DIR) + "/tests/fuzz/corpus/mediafile/obj_crashes_importer",
                      std::ios::binary);
  std::string crashing((std::istreambuf_iterator<char>(crash)), std::istreambuf_iterator<char>());
  ASSERT_GT(crashing.size(), 1u);
  {
    NPmodelFile f;
    int r = 0;
    // The first byte picks the fuzz target's reader; the crash shows through the memory reader.
    std::string out = Log([&] { r = npModelReadBytes(crashing.data() + 1, crashing.size() - 1, "obj", &f); });
    EXPECT_EQ(r, 4081);
    EXPECT_NE(out.find("err 4081 - model importer crashed on: obj"), std::string::npos) << out;
  }
  // A folder or a pipe is not read at all.
  NPmodelFile f;
  std::string out;
  EXPECT_FALSE(Read(dir, &f, &out));
  EXPECT_NE(out.find("err 4087 - not a regular file: " + dir), std::string::npos) << out;
  // Without a GL context nothing is compiled; the import says why.
  out = Log([&] { EXPECT_EQ(npImportModel(File("cube.obj", npCubeOBJ("")).c_str(), d), nullptr); });
  EXPECT_NE(out.find("err 4086 - no GL context, model not compiled:"), std::string::npos) << out;
}

TEST_F(ModelTest, APlyHeaderPromisingMoreThanTheFileHoldsIsRefusedBeforeImport) {
  const std::string head = "ply\nformat %s 1.0\nelement vertex %s\nproperty float x\nproperty float y\n"
                           "property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n";
  auto ply = [&](const char* format, const char* count, const std::string& body) {
    std::string h = head;
    h.replace(h.find("%s"), 2, format);
    h.replace(h.find("%s"), 2, count);
    return h + body;
  };
  auto swap = [](std::string text, const std::string& from, const std::string& to) {
    return text.replace(text.find(from), from.size(), to);
  };
  // Three vertices (0, 0, 0), (2, 0, 0), (0, 4, 0) and one face, little-endian.
  std::string three, face = "\x03";
  for (float f : {0.0f, 0.0f, 0.0f, 2.0f, 0.0f, 0.0f, 0.0f, 4.0f, 0.0f}) three.append(reinterpret_cast<const char*>(&f), 4);
  for (int32_t i : {0, 1, 2}) face.append(reinterpret_cast<const char*>(&i), 4);
  const struct {
    const char* what;
    std::string text;
    bool refused;
  } cases[] = {
      {"binary, as many vertices as it holds", ply("binary_little_endian", "3", three + face), false},
      {"binary, millions promised", ply("binary_little_endian", "400000000", three + face), true},
      {"text, as many as it holds", ply("ascii", "3", "0 0 0\n2 0 0\n0 4 0\n3 0 1 2\n"), false},
      {"text, billions promised", ply("ascii", "4000000000", "0 0 0\n2 0 0\n0 4 0\n3 0 1 2\n"), true},
      {"a count beyond 64 bits", ply("ascii", "99999999999999999999999", "0 0 0\n"), true},
      // The importer would never return from a header without its end, and crashes on malformed ones.
      {"no end of the header", "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\n0\n1\n2\n", true},
      {"an unknown type", swap(ply("binary_little_endian", "3", three + face), "float x", "flo*t x"), true},
      {"bytes that are no text", ply("ascii", "3\x98\xd2", "0 0 0\n2 0 0\n0 4 0\n3 0 1 2\n"), true},
      {"a property before any element", "ply\nformat ascii 1.0\nproperty float x\nend_header\n", true},
      {"more after the magic word", "ply\x03ply\nformat ascii 1.0\nelement vertex 0\nend_header\n", true},
      {"the magic word in capitals", swap(ply("ascii", "3", "0 0 0\n2 0 0\n0 4 0\n3 0 1 2\n"), "ply", "Ply"), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = File("m.ply", c.text);
    NPmodelFile f;
    std::string out;
    EXPECT_EQ(Read(path, &f, &out), !c.refused) << out;
    EXPECT_EQ(out.find("err 4089 - model file ") != std::string::npos && out.find(path) != std::string::npos,
              c.refused)
        << out;
    npModelFileFree(&f);
    // The same bytes in memory get the same check.
    int r = 0;
    out = Log([&] { r = npModelReadBytes(c.text.data(), c.text.size(), "ply", &f); });
    EXPECT_EQ(r == 0, !c.refused) << out;
    npModelFileFree(&f);
  }
}

}  // namespace

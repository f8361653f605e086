// Fixture files for the image and model tests, made at test time: images by ImageMagick's convert,
// models as OBJ/MTL/STL/PLY text.
#pragma once
#include <gtest/gtest.h>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

// Output printed while fn runs.
template <class F>
std::string npPrinted(F fn) {
  testing::internal::CaptureStdout();
  fn();
  return testing::internal::GetCapturedStdout();
}

// Runs `convert ARGS PATH`; true when the image was written.
inline bool npMakeImage(const std::string& path, const std::string& args) {
  std::string cmd = "convert " + args + " '" + path + "' >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// Writes a 24-bit BMP of one colour, for sizes beyond what ImageMagick's policy lets it make.
inline void npWriteBMP(const std::string& path, int width, int height, unsigned char r, unsigned char g,
                       unsigned char b) {
  int row = (width * 3 + 3) / 4 * 4;
  std::string px(static_cast<size_t>(row) * height, '\0');
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) {
      size_t o = static_cast<size_t>(y) * row + x * 3;
      px[o] = static_cast<char>(b);
      px[o + 1] = static_cast<char>(g);
      px[o + 2] = static_cast<char>(r);
    }
  auto le = [](std::string& s, uint32_t v, int n) {
    for (int i = 0; i < n; i++) s += static_cast<char>((v >> (8 * i)) & 255);
  };
  std::string h = "BM";
  le(h, 54 + static_cast<uint32_t>(px.size()), 4);
  le(h, 0, 4);
  le(h, 54, 4);
  le(h, 40, 4);
  le(h, static_cast<uint32_t>(width), 4);
  le(h, static_cast<uint32_t>(height), 4);
  le(h, 1, 2);
  le(h, 24, 2);
  le(h, 0, 4);
  le(h, static_cast<uint32_t>(px.size()), 4);
  le(h, 2835, 4);
  le(h, 2835, 4);
  le(h, 0, 4);
  le(h, 0, 4);
  std::ofstream(path, std::ios::binary) << h << px;
}

// A cube 10 units wide whose corners run from (0, 0, 0) to (10, 10, 10), so its centre is (5, 5, 5),
// with texture coordinates and, when mtl is not empty, the material library mtl using "skin".
inline std::string npCubeOBJ(const std::string& mtl) {
  std::string s = mtl.empty() ? "" : "mtllib " + mtl + "\n";
  s += "v 0 0 0\nv 10 0 0\nv 10 10 0\nv 0 10 0\nv 0 0 10\nv 10 0 10\nv 10 10 10\nv 0 10 10\n"
       "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n";
  if (!mtl.empty()) s += "usemtl skin\n";
  s += "f 1/1 4/4 3/3 2/2\nf 5/1 6/2 7/3 8/4\nf 1/1 2/2 6/3 5/4\nf 2/1 3/2 7/3 6/4\nf 3/1 4/2 8/3 7/4\nf 4/1 1/2 5/3 8/4\n";
  return s;
}

// The material "skin" with its texture lines (for example "map_Kd blue.png\n").
inline std::string npSkinMTL(const std::string& maps) { return "newmtl skin\nKd 1 1 1\n" + maps; }

// Reading a picture the program wrote (a --shot) back as RGB rows from the top. Header-only.
#pragma once
#include <FreeImage.h>
#include <string>
#include <vector>

// An image file read back as RGB rows from the top.
struct NPtestImage {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  const unsigned char* At(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

inline bool npTestReadImage(const std::string& path, NPtestImage* out) {
  FREE_IMAGE_FORMAT fif = FreeImage_GetFileType(path.c_str(), 0);
  FIBITMAP* raw = fif == FIF_UNKNOWN ? nullptr : FreeImage_Load(fif, path.c_str(), 0);
  if (!raw) return false;
  FIBITMAP* img = FreeImage_ConvertTo24Bits(raw);
  FreeImage_Unload(raw);
  if (!img) return false;
  out->width = static_cast<int>(FreeImage_GetWidth(img));
  out->height = static_cast<int>(FreeImage_GetHeight(img));
  out->rgb.resize(static_cast<size_t>(out->width) * out->height * 3);
  for (int y = 0; y < out->height; y++) {
    const BYTE* row = FreeImage_GetScanLine(img, out->height - 1 - y);
    for (int x = 0; x < out->width; x++) {
      unsigned char* o = &out->rgb[(static_cast<size_t>(y) * out->width + x) * 3];
      o[0] = row[x * 3 + FI_RGBA_RED];
      o[1] = row[x * 3 + FI_RGBA_GREEN];
      o[2] = row[x * 3 + FI_RGBA_BLUE];
    }
  }
  FreeImage_Unload(img);
  return true;
}

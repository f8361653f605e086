// Colour scale tables and their lookup.
#include "table/npscale.h"
#include <cmath>
#include "table/nptable.h"

namespace {

struct NPscaleStop {
  uint8_t r, g, b;
};

// Sequential: the viridis colour map sampled at 0, 0.1, ... 1 (perceptually uniform, lightness
// rising from dark violet through blue and green to yellow; the hue never comes back).
constexpr NPscaleStop kNPscaleSequential[] = {
    {68, 1, 84},    {72, 36, 117},  {65, 68, 135},  {53, 95, 141},  {42, 120, 142}, {33, 145, 140},
    {34, 168, 132}, {68, 191, 112}, {122, 209, 81}, {189, 223, 38}, {253, 231, 37},
};
// Diverging: Moreland's cool-warm map sampled at 0, 0.125, ... 1 (blue, a light grey middle, red).
constexpr NPscaleStop kNPscaleDiverging[] = {
    {59, 76, 192},   {98, 130, 234},  {141, 176, 254}, {184, 208, 249}, {221, 221, 221},
    {245, 196, 173}, {244, 154, 123}, {222, 96, 77},   {180, 4, 38},
};
// Qualitative: the Tableau 10 set without its grey (grey means "other" and "missing" here).
constexpr NPscaleStop kNPscaleQualitative[kNPcategoriesShown] = {
    {78, 121, 167}, {242, 142, 43}, {225, 87, 89},   {118, 183, 178}, {89, 161, 79},
    {237, 201, 72}, {176, 122, 161}, {255, 157, 167}, {156, 117, 95},
};

template <int N>
void npScaleLookup(const NPscaleStop (&stops)[N], float f, uint8_t rgb[3]) {
  if (!(f >= 0.0f)) f = 0.0f;   // NaN too
  if (f > 1.0f) f = 1.0f;
  float at = f * (N - 1);
  int i = static_cast<int>(at);
  if (i >= N - 1) i = N - 2;
  float w = at - static_cast<float>(i);
  const NPscaleStop& a = stops[i];
  const NPscaleStop& b = stops[i + 1];
  rgb[0] = static_cast<uint8_t>(std::lround(a.r + (b.r - a.r) * w));
  rgb[1] = static_cast<uint8_t>(std::lround(a.g + (b.g - a.g) * w));
  rgb[2] = static_cast<uint8_t>(std::lround(a.b + (b.b - a.b) * w));
}

}  // namespace

void npScaleColor(int kind, float f, uint8_t rgb[3]) {
  if (kind == kNPcolorDiverging) npScaleLookup(kNPscaleDiverging, f, rgb);
  else npScaleLookup(kNPscaleSequential, f, rgb);
}

void npScaleCategory(int index, uint8_t rgb[3]) {
  const uint8_t* c = kNPscaleOther;
  if (index >= 0 && index < kNPcategoriesShown) {
    const NPscaleStop& s = kNPscaleQualitative[index];
    rgb[0] = s.r;
    rgb[1] = s.g;
    rgb[2] = s.b;
    return;
  }
  rgb[0] = c[0];
  rgb[1] = c[1];
  rgb[2] = c[2];
}

float npScaleLightness(const uint8_t rgb[3]) {
  auto lin = [](uint8_t v) {
    float c = v / 255.0f;
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
  };
  return 0.2126f * lin(rgb[0]) + 0.7152f * lin(rgb[1]) + 0.0722f * lin(rgb[2]);
}

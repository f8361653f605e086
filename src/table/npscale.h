// Colour scales of mapped columns as data: a sequential scale (dark to light, one way), a diverging
// scale (two hues meeting at a light neutral middle) and a qualitative set of distinct colours.
#pragma once
#include <cstdint>

// Cells with no usable value (empty, text in a number column, at or below 0 on a log scale).
constexpr uint8_t kNPscaleMissing[3] = {128, 128, 128};
// Categories after the first kNPcategoriesShown.
constexpr uint8_t kNPscaleOther[3] = {205, 205, 205};

// The colour at f (0..1, clamped) of scale kind (NPcolorScale: sequential or diverging).
void npScaleColor(int kind, float f, uint8_t rgb[3]);
// The colour of category `index` (0 the most frequent); kNPscaleOther from kNPcategoriesShown on.
void npScaleCategory(int index, uint8_t rgb[3]);
// Relative luminance (0..1) of an sRGB colour, for checks that a scale runs one way.
float npScaleLightness(const uint8_t rgb[3]);

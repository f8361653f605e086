// Small vector records shared by every subsystem: positions, rates, colours and axis flags.
// Plain aggregates only, so records that hold them stay zero-fillable and copyable with memcpy.
#pragma once
#include <cstdint>

struct NPfloatXY { float x, y; };
struct NPfloatXYZ { float x, y, z; };
struct NPfloatXYZA { float x, y, z, a; };
struct NPfloatXYZS { float x, y, z, s; };
struct NPfloatRGB { float r, g, b; };
struct NPfloatRGBA { float r, g, b, a; };
struct NPintXYZ { int32_t x, y, z; };
struct NPubyteRGBA { uint8_t r, g, b, a; };
struct NPboolXYZ { bool x, y, z; };
struct NPboolXYZS { bool x, y, z, s; };

// Structure check of OSC datagrams: the walk oscpack makes, with every size compared against what
// is left of the datagram before it is used.
#include "osc/nposccheck.h"
#include <cstdint>
#include <cstring>

namespace {

size_t npPad4(size_t n) { return (n + 3) & ~static_cast<size_t>(3); }

int32_t npBig32(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return static_cast<int32_t>((uint32_t{u[0]} << 24) | (uint32_t{u[1]} << 16) | (uint32_t{u[2]} << 8) | u[3]);
}

bool npFail(const char** why, const char* text) {
  *why = text;
  return false;
}

// A string from `at` inside n bytes, bounded the way oscpack bounds it: it ends with the first
// 4-byte group whose last byte is NUL (an empty string is one group). `at` moves past it.
bool npCheckString(const char* p, size_t n, size_t* at) {
  if (*at >= n) return false;
  if (p[*at] == '\0') {
    *at += 4;
    return *at <= n;
  }
  size_t q = *at + 3;
  while (q < n && p[q] != '\0') q += 4;
  if (q >= n) return false;
  *at = q + 1;
  return true;
}

bool npCheckMessage(const char* p, size_t n, const char** why) {
  if (n == 0) return npFail(why, "zero length message");
  if (n % 4 != 0) return npFail(why, "message size must be multiple of four");
  size_t at = 0;
  if (!npCheckString(p, n, &at)) return npFail(why, "unterminated address pattern");
  if (at == n) return true;  // an address alone: no type tags
  if (p[at] != ',') return npFail(why, "type tags not present");
  size_t tags = at + 1;
  if (!npCheckString(p, n, &at)) return npFail(why, "unterminated type tags");
  for (const char* t = p + tags; *t; t++) {
    size_t need = 0;
    switch (*t) {
      case 'i': case 'f': case 'c': case 'r': case 'm': need = 4; break;
      case 'h': case 't': case 'd': need = 8; break;
      case 'T': case 'F': case 'N': case 'I': case '[': case ']': break;
      case 's': case 'S':
        if (!npCheckString(p, n, &at)) return npFail(why, "unterminated string argument");
        continue;
      case 'b': {
        if (n - at < 4) return npFail(why, "arguments exceed message size");
        int32_t blob = npBig32(p + at);
        at += 4;
        if (blob < 0 || static_cast<size_t>(blob) > n - at) return npFail(why, "invalid blob size");
        need = npPad4(static_cast<size_t>(blob));
        break;
      }
      default: return npFail(why, "unknown type tag");
    }
    if (n - at < need) return npFail(why, "arguments exceed message size");
    at += need;
  }
  return true;
}

bool npCheckElement(const char* p, size_t n, int depth, const char** why);

bool npCheckBundle(const char* p, size_t n, int depth, const char** why) {
  if (depth > kNPoscBundleDepthMax) return npFail(why, "bundles nested too deeply");
  if (n < 16) return npFail(why, "packet too short for bundle");
  if (memcmp(p, "#bundle", 8) != 0) return npFail(why, "bad bundle address pattern");
  if (n % 4 != 0) return npFail(why, "bundle size must be multiple of four");
  for (size_t at = 16; at < n;) {
    if (n - at < 4) return npFail(why, "packet too short for element size");
    int32_t size = npBig32(p + at);
    at += 4;
    if (size < 0 || size % 4 != 0 || static_cast<size_t>(size) > n - at) return npFail(why, "invalid bundle element size");
    if (!npCheckElement(p + at, static_cast<size_t>(size), depth + 1, why)) return false;
    at += static_cast<size_t>(size);
  }
  return true;
}

// A packet or bundle element: a bundle when it begins with '#', otherwise a message.
bool npCheckElement(const char* p, size_t n, int depth, const char** why) {
  if (n > 0 && p[0] == '#') return npCheckBundle(p, n, depth, why);
  return npCheckMessage(p, n, why);
}

}  // namespace

bool npOscPacketCheck(const char* bytes, size_t size, const char** why) {
  const char* ignored = nullptr;
  if (!why) why = &ignored;
  if (!bytes) return npFail(why, "no data");
  return npCheckElement(bytes, size, 1, why);
}

// Field parsers and text helpers. Contents: cursor parsers (int, int64, float), plain-string
// numbers, npStrDup, npSkipSpace, npSkipBOM, npLineLength.
#include "types/npparse.h"
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include "core/npmsg.h"

namespace {

inline bool npIsDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }
inline bool npBelowZero(char c) { return static_cast<unsigned char>(c) < '0'; }
// Characters a field never extends past: the end of the text and line ends.
inline bool npFieldStop(char c) { return c == '\0' || c == '\n' || c == '\r'; }

const double kNPpow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                           1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Scales a mantissa by 10^e; exact products and quotients for |e| <= 22 round once.
inline double npScale10(double m, int e) {
  if (e >= 0) return e <= 22 ? m * kNPpow10[e] : m * std::pow(10.0, e);
  return e >= -22 ? m / kNPpow10[-e] : m / std::pow(10.0, -e);
}

// Reads the first one-character step shared by the integer parsers. Returns true when the field is
// finished (value 0) with *cursor already set.
inline bool npIntPrefix(const char*& p, const char** cursor) {
  if (!npBelowZero(*p)) return false;
  if (npFieldStop(*p)) {
    *cursor = p;
    return true;
  }
  char next = p[1];
  if (npBelowZero(next)) {
    p++;
    if (next == ',') p++;
    *cursor = p;
    return true;
  }
  p++;
  return false;
}

// Reads the digits at p (moving p past all of them). Sets *over when the number has more than 19
// digits after its leading zeros, which no signed 64-bit value has, so that it is recognised as out
// of range instead of wrapping; 19 digits never overflow the accumulator.
inline uint64_t npDigits(const char*& p, bool* over) {
  while (*p == '0') p++;
  const char* first = p;
  uint64_t v = 0;
  for (; npIsDigit(*p); p++) v = v * 10u + static_cast<uint64_t>(*p - '0');
  *over = p - first > 19;
  return v;
}

// The same for the full unsigned 64-bit range: every digit is checked against overflow.
inline uint64_t npDigitsWide(const char*& p, bool* over) {
  uint64_t v = 0;
  *over = false;
  for (; npIsDigit(*p); p++) {
    uint64_t d = static_cast<uint64_t>(*p - '0');
    if (v > (UINT64_MAX - d) / 10u) *over = true;
    else v = v * 10u + d;
  }
  return v;
}

// A signed 32-bit value of a magnitude and sign; out of range reads 0, as other bad fields do.
inline int32_t npInt32Of(uint64_t v, bool over, bool negative) {
  if (over) return 0;
  if (negative) return v <= 2147483648u ? static_cast<int32_t>(0u - static_cast<uint32_t>(v)) : 0;
  return v <= 2147483647u ? static_cast<int32_t>(v) : 0;
}

}  // namespace

int32_t npParseInt(const char** cursor) {
  const char* p = *cursor;
  while (*p == ' ' || *p == '\t') p++;
  if (*p == '-') {
    p++;
    bool over;
    uint64_t v = npDigits(p, &over);
    if (*p == ',') p++;
    *cursor = p;
    return npInt32Of(v, over, true);
  }
  if (npIntPrefix(p, cursor)) return 0;
  if (!npIsDigit(*p)) {
    *cursor = p;
    return 0;
  }
  bool over;
  uint64_t v = npDigits(p, &over);
  if (*p == ',') p++;
  *cursor = p;
  return npInt32Of(v, over, false);
}

int64_t npParseInt64(const char** cursor) {
  const char* p = *cursor;
  while (*p == ' ' || *p == '\t') p++;
  if (*p == '-') {
    p++;
    while (npIsDigit(*p)) p++;
    if (*p == ',') p++;
    *cursor = p;
    return 0;
  }
  if (npIntPrefix(p, cursor)) return 0;
  if (!npIsDigit(*p)) {
    *cursor = p;
    return 0;
  }
  bool over;
  uint64_t v = npDigits(p, &over);
  if (*p == ',') p++;
  *cursor = p;
  return !over && v <= static_cast<uint64_t>(INT64_MAX) ? static_cast<int64_t>(v) : 0;
}

float npParseFloat(const char** cursor) {
  const char* p = *cursor;
  // The writers' most common values: "0", "1", "0.000000", "1.000000" followed by ",".
  if (p[0] == '0' || p[0] == '1') {
    const char* q = p + 1;
    if (*q == '.') {
      q++;
      while (*q == '0') q++;
    }
    if (*q == ',') {
      *cursor = q + 1;
      return p[0] == '1' ? 1.0f : 0.0f;
    }
  }
  while (*p == ' ' || *p == '\t') p++;
  bool negative = false;
  if (*p == '+') {
    p++;
  } else if (*p == '-') {
    negative = true;
    p++;
  }
  // Digits accumulate exactly in an integer; the decimal point and digits beyond 19 move the
  // power of ten instead, so the value is rounded once at the end.
  constexpr uint64_t kFull = (UINT64_MAX - 9) / 10;
  uint64_t mant = 0;
  int scale = 0;
  for (; npIsDigit(*p); p++) {
    if (mant <= kFull)
      mant = mant * 10u + static_cast<uint64_t>(*p - '0');
    else
      scale++;
  }
  if (*p == '.') {
    for (p++; npIsDigit(*p); p++) {
      if (mant <= kFull) {
        mant = mant * 10u + static_cast<uint64_t>(*p - '0');
        scale--;
      }
    }
  }
  double value;
  if (*p == 'e' || *p == 'E') {
    p++;
    bool expNegative = false;
    if (*p == '-') {
      expNegative = true;
      p++;
    } else if (*p == '+') {
      p++;
    }
    int e = 0;
    for (; npIsDigit(*p); p++)
      if (e < 100000) e = e * 10 + (*p - '0');
    if (e > 37) {
      // Out of the float range: the exponent is held at 38 and the mantissa capped at the range's
      // limit, giving at most FLT_MAX or at least FLT_MIN instead of infinity or zero.
      double m = npScale10(static_cast<double>(mant), scale);
      double limit = expNegative ? 1.1754944 : 3.4028234;
      if (m > limit) m = limit;
      value = expNegative ? m / 1e38 : m * 1e38;
    } else {
      value = npScale10(static_cast<double>(mant), scale + (expNegative ? -e : e));
    }
  } else {
    value = npScale10(static_cast<double>(mant), scale);
  }
  if (value > FLT_MAX) value = FLT_MAX;
  if (*p == ',') p++;
  *cursor = p;
  float f = static_cast<float>(value);
  return negative ? -f : f;
}

namespace {

// Plain-string number syntax shared by npTextToInt and npTextToUint64; sets negative for "-".
uint64_t npTextDigits(const char* text, bool* negative, bool* over) {
  *negative = false;
  *over = false;
  if (!text) return 0;
  const char* p = text;
  while (*p == '0') {
    if (npBelowZero(p[1])) return 0;
    p++;
  }
  if (*p == '1' && npBelowZero(p[1])) return 1;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) p++;
  if (*p == '-') {
    *negative = true;
    p++;
  } else if (*p && npBelowZero(*p)) {
    p++;
  }
  return npDigitsWide(p, over);
}

}  // namespace

int32_t npTextToInt(const char* text) {
  bool negative, over;
  uint64_t v = npTextDigits(text, &negative, &over);
  return npInt32Of(v, over, negative);
}

uint64_t npTextToUint64(const char* text) {
  bool negative, over;
  uint64_t v = npTextDigits(text, &negative, &over);
  return negative || over ? 0 : v;
}

char* npStrDup(const char* text, size_t max) {
  if (!text) {
    char* empty = static_cast<char*>(npCalloc(1, 1, 1014));
    return empty;
  }
  size_t n = strnlen(text, max);
  char* copy = static_cast<char*>(npCalloc(n + 1, 1, 1016));
  if (!copy) return nullptr;
  memcpy(copy, text, n);
  return copy;
}

size_t npSkipSpace(const char* text, size_t length) {
  size_t i = 0;
  while (i < length && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) i++;
  return i;
}

size_t npSkipBOM(const char* text, size_t length) {
  return text && length >= 3 && memcmp(text, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
}

size_t npLineLength(const char* text, size_t length) {
  for (size_t i = 0; i < length; i++) {
    if (text[i] == '\n') return i + 1;
    if (text[i] == '\r') return (i + 1 < length && text[i + 1] == '\n') ? i + 2 : i + 1;
  }
  return length;
}

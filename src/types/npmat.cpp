// 4 x 4 matrix maths for the scene traversal (column-major, element (row r, column c) at m[c*4 + r]).
#include "types/npmat.h"
#include <cmath>
#include <cstring>

// Builds, combines, inverts and applies 4 x 4 matrices in storage the caller owns, keeping nothing
// between calls. Translate, scale and rotate edit a matrix in place, and the operation called last
// acts on a point first. npMatPerspective and npMatLookAt instead overwrite their target, giving
// the projection and view that npMatProject takes a point through to the window. Angles come in as
// degrees and are converted with this factor.
static constexpr float kNPdegToRad = 0.017453292519943295f;

void npMatIdentity(NPmat4* a) {
  memset(a->m, 0, sizeof a->m);
  a->m[0] = a->m[5] = a->m[10] = a->m[15] = 1.0f;
}

// Entries go straight into out while a and b are still being read, so shared storage would feed
// finished results into later sums.
void npMatMul(NPmat4* out, const NPmat4& a, const NPmat4& b) {
  for (int c = 0; c < 4; c++)
    for (int r = 0; r < 4; r++)
      out->m[c * 4 + r] = a.m[r] * b.m[c * 4] + a.m[4 + r] * b.m[c * 4 + 1] + a.m[8 + r] * b.m[c * 4 + 2] +
                          a.m[12 + r] * b.m[c * 4 + 3];
}

void npMatTranslate(NPmat4* a, float x, float y, float z) {
  float* m = a->m;
  // Only the last column changes. The offset passes through the existing axes: after a scale by 2,
  // a translate of x = 3 adds 2 * 3 = 6 to m[12].
  for (int r = 0; r < 4; r++) m[12 + r] += m[r] * x + m[4 + r] * y + m[8 + r] * z;
}

void npMatScale(NPmat4* a, float x, float y, float z) {
  float* m = a->m;
  // The last column is left alone, so the origin stays where earlier translations put it.
  for (int r = 0; r < 4; r++) {
    m[r] *= x;
    m[4 + r] *= y;
    m[8 + r] *= z;
  }
}

void npMatRotate(NPmat4* a, float angle, float x, float y, float z) {
  if (angle == 0.0f) return;  // no turn: the matrix stays (most glyphs are not turned at all)
  float len = sqrtf(x * x + y * y + z * z);
  if (len == 0.0f) return;
  x /= len;
  y /= len;
  z /= len;
  float rad = angle * kNPdegToRad;
  float c = cosf(rad), s = sinf(rad), t = 1.0f - c;
  // Rotation columns (the matrix glRotatef multiplies by).
  float r00 = x * x * t + c, r10 = y * x * t + z * s, r20 = z * x * t - y * s;
  // For 90 degrees about z, r10 is 1 and r01 is -1 up to rounding, so (1, 0, 0) turns to (0, 1,
  // 0).
  float r01 = x * y * t - z * s, r11 = y * y * t + c, r21 = z * y * t + x * s;
  float r02 = x * z * t + y * s, r12 = y * z * t - x * s, r22 = z * z * t + c;
  float* m = a->m;
  for (int r = 0; r < 4; r++) {
    // Each new column mixes all three old ones, so the row's old values are saved before the first
    // is overwritten.
    float m0 = m[r], m1 = m[4 + r], m2 = m[8 + r];
    m[r] = m0 * r00 + m1 * r10 + m2 * r20;
    m[4 + r] = m0 * r01 + m1 * r11 + m2 * r21;
    m[8 + r] = m0 * r02 + m1 * r12 + m2 * r22;
  }
}

// Does not divide by w, so points under a perspective matrix need npMatProject instead.
NPfloatXYZ npMatPoint(const NPmat4& a, NPfloatXYZ p) {
  const float* m = a.m;
  return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
          m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

bool npMatInverse(NPmat4* out, const NPmat4& a) {
  const float* m = a.m;
  float inv[16];
  // inv collects the transposed cofactors, not yet divided by the determinant. Being local, it
  // lets out be the same matrix as a.
  inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
           m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
           m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
           m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
            m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
           m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
           m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
           m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
            m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
           m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
  inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
           m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
            m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
            m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
           m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
  inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
           m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
  inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
            m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
  inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
            m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
  // Reuses the first row of cofactors against the first column of a.
  float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
  // The test is for exact zero because small scales are valid: a uniform 0.001 has a determinant
  // near 1e-9. Infinity and NaN are refused too.
  if (det == 0.0f || !std::isfinite(det)) {
    npMatIdentity(out);
    return false;
  }
  float d = 1.0f / det;
  for (int i = 0; i < 16; i++) out->m[i] = inv[i] * d;
  return true;
}

bool npMatProject(NPfloatXYZ* win, NPfloatXYZ p, const NPmat4& mv, const NPmat4& pr, const int vp[4]) {
  const float* a = mv.m;
  float e[4] = {a[0] * p.x + a[4] * p.y + a[8] * p.z + a[12], a[1] * p.x + a[5] * p.y + a[9] * p.z + a[13],
                a[2] * p.x + a[6] * p.y + a[10] * p.z + a[14], a[3] * p.x + a[7] * p.y + a[11] * p.z + a[15]};
  const float* b = pr.m;
  float c[4];
  for (int r = 0; r < 4; r++) c[r] = b[r] * e[0] + b[4 + r] * e[1] + b[8 + r] * e[2] + b[12 + r] * e[3];
  // win is left unwritten here. A negative w, as for a point behind a perspective eye, still
  // yields a position.
  if (c[3] == 0.0f) return false;
  float x = c[0] / c[3], y = c[1] / c[3], z = c[2] / c[3];
  // Maps -1..1 onto the viewport: x = 0.5 with origin 0 and width 800 gives 1.5 * 800 * 0.5 = 600.
  win->x = vp[0] + (1.0f + x) * vp[2] * 0.5f;
  win->y = vp[1] + (1.0f + y) * vp[3] * 0.5f;
  win->z = (1.0f + z) * 0.5f;
  return true;
}

void npMatPerspective(NPmat4* a, float fovy, float aspect, float zn, float zf) {
  memset(a->m, 0, sizeof a->m);
  float f = 1.0f / tanf(fovy * 0.5f * kNPdegToRad);
  // Either case would divide by zero below.
  if (aspect == 0.0f || zf == zn) {
    npMatIdentity(a);
    return;
  }
  a->m[0] = f / aspect;
  a->m[5] = f;
  // Depth runs from -1 at zn to 1 at zf. With zn = 1 and zf = 3, m[10] is -2 and m[14] is -3, so z
  // = -3 gives (6 - 3) / 3 = 1.
  a->m[10] = (zf + zn) / (zn - zf);
  // Puts -z into w, so the later division shrinks distant points.
  a->m[11] = -1.0f;
  a->m[14] = 2.0f * zf * zn / (zn - zf);
}

void npMatLookAt(NPmat4* a, NPfloatXYZ eye, NPfloatXYZ ctr, NPfloatXYZ up) {
  float f[3] = {ctr.x - eye.x, ctr.y - eye.y, ctr.z - eye.z};
  float n = sqrtf(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
  // If eye and ctr coincide, f stays zero instead of becoming NaN; the resulting matrix is
  // singular.
  if (n > 0) for (float& v : f) v /= n;
  float s[3] = {f[1] * up.z - f[2] * up.y, f[2] * up.x - f[0] * up.z, f[0] * up.y - f[1] * up.x};
  n = sqrtf(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
  if (n > 0) for (float& v : s) v /= n;
  // s and f are perpendicular unit vectors, so u needs no normalising, and up need not be
  // perpendicular to the view.
  float u[3] = {s[1] * f[2] - s[2] * f[1], s[2] * f[0] - s[0] * f[2], s[0] * f[1] - s[1] * f[0]};
  npMatIdentity(a);
  float* m = a->m;
  m[0] = s[0]; m[4] = s[1]; m[8] = s[2];
  m[1] = u[0]; m[5] = u[1]; m[9] = u[2];
  // Negated because the view looks down its own -z axis.
  m[2] = -f[0]; m[6] = -f[1]; m[10] = -f[2];
  // Must follow the axis rows: multiplied on the right, it moves the eye to the origin before the
  // rotation applies.
  npMatTranslate(a, -eye.x, -eye.y, -eye.z);
}

// 4 x 4 matrix maths for the scene traversal: the same post-multiplying operations as the GL matrix
// stack (translate, rotate, scale), point transforms, the cofactor inverse and the window projection.
// Plain functions on NPmat4 (column-major, as glLoadMatrixf); no GL context needed.
#pragma once
#include "types/npvec.h"

// A column-major 4 x 4 matrix, the layout glLoadMatrixf takes.
struct NPmat4 {
  float m[16];
};

void npMatIdentity(NPmat4* a);
// out = a * b (out may alias neither a nor b).
void npMatMul(NPmat4* out, const NPmat4& a, const NPmat4& b);
// a = a * T(x, y, z), as glTranslatef.
void npMatTranslate(NPmat4* a, float x, float y, float z);
// a = a * R(angle degrees about the axis (x, y, z)), as glRotatef (the axis is normalised; a zero
// axis leaves the matrix unchanged).
void npMatRotate(NPmat4* a, float angle, float x, float y, float z);
// a = a * S(x, y, z), as glScalef.
void npMatScale(NPmat4* a, float x, float y, float z);
// The point a * (p, 1) (affine part; the matrices built here have no projective row).
NPfloatXYZ npMatPoint(const NPmat4& a, NPfloatXYZ p);
// General inverse by cofactors; returns false (out = identity) when a is singular.
bool npMatInverse(NPmat4* out, const NPmat4& a);
// gluProject: window x, y and depth z of a model-space point; false when w is 0.
bool npMatProject(NPfloatXYZ* win, NPfloatXYZ p, const NPmat4& model_view, const NPmat4& projection,
                  const int viewport[4]);
// gluPerspective(fovy, aspect, near, far) as a matrix (the projection the camera sets at reshape).
void npMatPerspective(NPmat4* a, float fovy, float aspect, float near_clip, float far_clip);
// gluLookAt with eye, centre and up, as a matrix.
void npMatLookAt(NPmat4* a, NPfloatXYZ eye, NPfloatXYZ centre, NPfloatXYZ up);

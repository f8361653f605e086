// 3D mouse callbacks (translation, rotation, buttons), registered by the frame loop. Declared for the
// frame loop; the owning subsystem replaces the empty placeholders in npdof.cpp.
#pragma once
void npDofMotion(int x, int y, int z);
void npDofRotate(int rx, int ry, int rz);
void npDofButton(int button, int state);

// 3D model import: turning a model file into a glyph geometry. Placeholder entry points that the
// dataset loader calls; the model subsystem fills them in.
#pragma once
struct NPdata;

// One imported model (its record is defined by the model subsystem).
struct NPmodel;

// Imports the model file at path. Returns the model, or null when it could not be imported
// (always null until model import lands).
NPmodel* npImportModel(const char* path, NPdata* data);
// The glyph geometry id and texture name an imported model gives a node (0 for none).
int npModelGeometry(const NPmodel* model);
int npModelTexture(const NPmodel* model);

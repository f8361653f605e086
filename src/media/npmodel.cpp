// Model import placeholder: nothing is imported until the model subsystem lands.
#include "media/npmodel.h"

NPmodel* npImportModel(const char*, NPdata*) { return nullptr; }
int npModelGeometry(const NPmodel*) { return 0; }
int npModelTexture(const NPmodel*) { return 0; }

// Image loading placeholder: no texture is made until the texture subsystem lands.
#include "media/npimage.h"

int npLoadTexture(const char*, NPdata*) { return 0; }

// Media start-up: hands the dataset loader the image and model entry points (npLoadTexture,
// npImportModel and the model lookups), so that the loader, a layer below, reaches them.
#pragma once
struct NPdata;

void npMediaInit(NPdata* data);

// Media start-up.
#include "media/npmedia.h"
#include "core/npdata.h"
#include "media/npimage.h"
#include "media/npmodel.h"

void npMediaInit(NPdata* data) {
  data = npData(data);
  data->file.media = {
      .load_texture = npLoadTexture,
      .import_model = npImportModel,
      .model_geometry = npModelGeometry,
      .model_texture = npModelTexture,
  };
}

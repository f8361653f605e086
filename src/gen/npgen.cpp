// Generators as a whole.
#include "gen/npgen.h"
#include <cstdlib>
#include "core/npdata.h"
#include "gen/npgitviz.h"
#include "gen/nphttp.h"

void npGenFree(NPdata* data) {
  data = npData(data);
  if (!data) return;
  npGitvizFree(data);
  npCurlClose(data);
  free(data->gen.fileviz_ids);
  // Nulled so that npFileVizMade answers false and a later walk allocates a fresh bit array.
  data->gen.fileviz_ids = nullptr;
}

// The frame loop's database step: the start-up load the settings ask for, then a requested load
// update, each reported.
#include "db/npdbupdate.h"
#include "core/npdata.h"
#include "db/npdb.h"
#include "db/npdbsql.h"

namespace {

// Loads the database the settings name, once host 1 is connected at start-up.
void npdbStartupLoad(NPdata* data) {
  NPdbData* dbs = &data->db;
  const char* name = data->map.db_host.database;
  npdbRefreshDatabaseList(dbs);
  NPdbItem* item = npdbGetByName(name, data);
  if (!item) {
    npPostMsgF(kNPmsgErr, data, "err 5598 - database not found: %.63s", name);
    return;
  }
  if (npdbUse(item, data) == 0) npdbLoadMenuItem(item->id, data);
}

}  // namespace

void npdbFrameUpdate(NPdata* data) {
  data = npData(data);
  if (!data || !data->db.ready) return;
  NPdbData* dbs = &data->db;
  if (dbs->startup_load) {
    dbs->startup_load = false;
    npdbStartupLoad(data);
  }
  if (!dbs->update_pending) return;
  dbs->update_pending = false;
  int code = npdbLoadUpdate(data);
  if (code == 0) {
    npPostMsgF(kNPmsgDB, data, "Done Updating DB: %s", dbs->active_name);
  } else if (code == 4444) {
    npdbPostNoActive("load update", data);
  }
}

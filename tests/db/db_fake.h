// A test backend of the driver function set, for the faults a real server cannot be made to show:
// results are tables given by the test (a listing without rows, a wrong column count, a row whose
// lengths cannot be read). Queries succeed unless told otherwise; statements are recorded.
// A cell written \N is an SQL NULL. Header-only, shared by the unit tests and the fuzz targets.
#pragma once
#include <cstring>
#include <string>
#include <vector>
#include "db/npdbdata.h"
#include "db/npdbmysql.h"

struct NPfakeResult {
  NPfakeResult(unsigned int f, std::vector<std::vector<std::string>> r) : fields(f), rows(std::move(r)) {}
  unsigned int fields = 1;
  std::vector<std::vector<std::string>> rows;
  // Filled while the result is read.
  size_t next = 0;
  std::vector<char*> cells;
  std::vector<unsigned long> lengths;
};

struct NPfakeConn {
  std::vector<NPfakeResult> results;   // handed out by store_result, first to last
  std::vector<std::string> statements;
  bool fail_query = false;
  bool fail_lengths = false;
  unsigned int error = 0;
};

namespace npfake {

inline NPfakeConn* Conn(void* c) { return static_cast<NPfakeConn*>(c); }
inline NPfakeResult* Res(void* r) { return static_cast<NPfakeResult*>(r); }

inline int Query(void* c, const char* s) {
  Conn(c)->statements.emplace_back(s ? s : "");
  if (Conn(c)->fail_query) {
    Conn(c)->error = 1064;
    return 1;
  }
  return 0;
}
inline void* Store(void* c) {
  NPfakeConn* k = Conn(c);
  if (k->results.empty()) return nullptr;
  auto* r = new NPfakeResult(k->results.front());
  k->results.erase(k->results.begin());
  return r;
}
inline void Free(void* r) { delete Res(r); }
inline char** Fetch(void* r) {
  NPfakeResult* k = Res(r);
  if (k->next >= k->rows.size()) return nullptr;
  std::vector<std::string>& row = k->rows[k->next++];
  row.resize(k->fields);
  k->cells.assign(k->fields, nullptr);
  k->lengths.assign(k->fields, 0);
  for (unsigned int i = 0; i < k->fields; i++) {
    if (row[i] == "\\N") continue;  // SQL NULL
    k->cells[i] = row[i].data();
    k->lengths[i] = row[i].size();
  }
  return k->cells.data();
}
inline unsigned long* Lengths(void* r) { return Res(r)->lengths.data(); }
inline unsigned long* NoLengths(void*) { return nullptr; }
inline unsigned int Fields(void* r) { return Res(r)->fields; }
inline uint64_t Rows(void* r) { return Res(r)->rows.size(); }
inline const char* Error(void*) { return "fake error"; }
inline unsigned int Errno(void* c) { return Conn(c)->error; }
inline int Connect(NPdbHost*, NPdata*) { return 5520; }
inline void Close(void*) {}

}  // namespace npfake

// The MariaDB statement builders with the fake's calls; lengths fail when fail_lengths is set.
inline void npFakeFuncSet(NPdbFuncSet* set, bool fail_lengths = false) {
  npMysqlFuncSet(set);
  set->name = "fake";
  set->connect = npfake::Connect;
  set->close = npfake::Close;
  set->query = npfake::Query;
  set->store_result = npfake::Store;
  set->free_result = npfake::Free;
  set->fetch_row = npfake::Fetch;
  set->fetch_lengths = fail_lengths ? npfake::NoLengths : npfake::Lengths;
  set->num_fields = npfake::Fields;
  set->num_rows = npfake::Rows;
  set->error = npfake::Error;
  set->error_number = npfake::Errno;
  set->escape = [](void*, char* out, const char* text, size_t n) { return npdbEscapePlain(out, text, n); };
}

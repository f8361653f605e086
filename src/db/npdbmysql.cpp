// The MariaDB driver. Contents: names and text helpers, the connect step, the entries that map onto
// Connector/C, the statement builders, the null set.
#include "db/npdbmysql.h"
#include <mysql.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include "core/npdata.h"
#include "db/npdbsql.h"

// ---- Names and text ------------------------------------------------------------------------------

void npdbQuoteName(std::string* out, const char* name) {
  out->push_back('`');
  // A backtick inside the name is doubled so that it cannot end the quoted name: a`b becomes
  // `a``b`. A null name gives an empty pair of backticks.
  for (const char* p = name ? name : ""; *p; p++) {
    if (*p == '`') out->push_back('`');
    out->push_back(*p);
  }
  out->push_back('`');
}

// The copy comes from malloc because callers release statements with free. Null means that memory
// ran out.
char* npdbStrdup(const std::string& text) {
  auto* p = static_cast<char*>(malloc(text.size() + 1));
  if (!p) return nullptr;
  memcpy(p, text.data(), text.size());
  p[text.size()] = '\0';
  return p;
}

// Each byte can grow to two and a terminator follows, so out needs 2 * length + 1 bytes. The 4
// bytes a, quote, b, newline become 6: a, backslash, quote, b, backslash, n. The count returned
// leaves out the terminator.
size_t npdbEscapePlain(char* out, const char* text, size_t length) {
  size_t n = 0;
  for (size_t i = 0; i < length; i++) {
    char c = text[i], e = 0;
    switch (c) {
      // A zero byte is written as a backslash and the digit 0, so the text holds no real zero
      // byte. npMysqlQuery measures statements with strlen and would otherwise cut them there.
      case '\0': e = '0'; break;
      case '\n': e = 'n'; break;
      case '\r': e = 'r'; break;
      case '\x1a': e = 'Z'; break;
      case '\\': case '\'': case '"': e = c; break;
      default: break;
    }
    if (e) {
      out[n++] = '\\';
      out[n++] = e;
    } else {
      out[n++] = c;
    }
  }
  out[n] = '\0';
  return n;
}

bool npdbSplitAddress(const char* address, std::string* host, int* port) {
  // The outputs are written only after every check has passed, so a false return leaves *host and
  // *port untouched. "db:3307" gives db and 3307, "[::1]:3307" gives ::1 and 3307, and plain "db"
  // gets the default port.
  std::string a = address ? address : "";
  std::string h = a, p;
  if (!a.empty() && a[0] == '[') {
    size_t close = a.find(']');
    if (close == std::string::npos) return false;
    h = a.substr(1, close - 1);
    std::string rest = a.substr(close + 1);
    if (!rest.empty()) {
      if (rest[0] != ':') return false;
      p = rest.substr(1);
      if (p.empty()) return false;
    }
  } else {
    // Only a single colon separates a port. Two or more mean a bare IPv6 address, so "::1" is
    // taken whole as the host and keeps the default port.
    size_t first = a.find(':');
    if (first != std::string::npos && a.find(':', first + 1) == std::string::npos) {
      h = a.substr(0, first);
      p = a.substr(first + 1);
      if (p.empty()) return false;
    }
  }
  int value = kNPdbDefaultPort;
  if (!p.empty()) {
    // The limit of five digits keeps atoi within the range of int, and the digit test rules out
    // signs and blanks. "99999" still passes here and is refused by the range check below.
    if (p.size() > 5 || p.find_first_not_of("0123456789") != std::string::npos) return false;
    value = atoi(p.c_str());
    if (value < 1 || value > 65535) return false;
  }
  // This catches addresses such as ":3306" or "[]", which have a valid form but name no host.
  if (h.empty()) return false;
  *host = h;
  *port = value;
  return true;
}

namespace {

// Builds a statement; null when memory runs out.
template <typename F>
char* npBuild(F fn) {
  // Growing the string can throw while npdbStrdup returns null. Turning the exception into null as
  // well gives callers a single sign of failure.
  try {
    std::string s;
    fn(&s);
    return npdbStrdup(s);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// ---- Connect step ------------------------------------------------------------------------------

int npMysqlConnect(NPdbHost* host, NPdata* data) {
  (void)data;
  if (!host) return 5502;
  std::string name;
  int port = kNPdbDefaultPort;
  if (!npdbSplitAddress(host->address, &name, &port)) {
    npPrintF("err 5521 - bad host address: %.64s\n", host->address);
    return 5521;
  }
  // The port is stored before the attempt, so the host record shows the one parsed from its
  // address even if connecting fails.
  host->port = port;
  MYSQL* m = mysql_init(nullptr);
  if (!m) {
    npPrintF("err 5522 - mysql_init failed\n");
    return 5522;
  }
  // A positive timeout from the settings replaces both defaults: 10 means 10 seconds each for
  // connect, read and write. With 0 or less, connecting and data transfer each keep their own
  // default.
  unsigned int connect_s = host->timeout > 0 ? static_cast<unsigned>(host->timeout) : kNPdbConnectTimeout;
  unsigned int io_s = host->timeout > 0 ? static_cast<unsigned>(host->timeout) : kNPdbReadTimeout;
  my_bool off = 0, on = 1;
  unsigned int no_infile = 0;
  // These options take effect only when they are set before mysql_real_connect.
  mysql_optionsv(m, MYSQL_OPT_CONNECT_TIMEOUT, &connect_s);
  mysql_optionsv(m, MYSQL_OPT_READ_TIMEOUT, &io_s);
  mysql_optionsv(m, MYSQL_OPT_WRITE_TIMEOUT, &io_s);
  mysql_optionsv(m, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  // A silent reconnect would lose the session's state, such as the database chosen with USE, and
  // later statements would run without it. With it off, a lost connection shows up as an error
  // that npdbLostCheck can act on.
  mysql_optionsv(m, MYSQL_OPT_RECONNECT, &off);
  // With LOCAL INFILE off, the client does not send local files to the server.
  mysql_optionsv(m, MYSQL_OPT_LOCAL_INFILE, &no_infile);
  if (host->tls) {
    // Enforcing makes the connection fail when the server offers no TLS, instead of going on
    // unencrypted.
    mysql_optionsv(m, MYSQL_OPT_SSL_ENFORCE, &on);
    mysql_optionsv(m, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &on);
    if (host->tls_ca[0]) mysql_optionsv(m, MYSQL_OPT_SSL_CA, host->tls_ca);
  }
  // No CLIENT_MULTI_STATEMENTS: a statement holding a second one after a ";" is refused by the server.
  if (!mysql_real_connect(m, name.c_str(), host->user, host->password, nullptr, static_cast<unsigned>(port),
                          nullptr, 0)) {
    // The error number and text belong to m, so they have to be printed before mysql_close frees
    // it. The host's connection fields are not touched on this path.
    npPrintF("err 5520 - cannot connect to host: %.64s port: %d - %u %s\n", name.c_str(), port, mysql_errno(m),
             mysql_error(m));
    mysql_close(m);
    return 5520;
  }
  const char* cipher = mysql_get_ssl_cipher(m);
  npPrintF("connected to host: %.64s port: %d  server: %s  tls: %s\n", name.c_str(), port, mysql_get_server_info(m),
           cipher ? cipher : "off");
  // From here the host owns the handle, which is later given back through the set's close entry.
  host->conn = m;
  host->connected = 1;
  // The connect call names no database, so none is selected until the first USE.
  snprintf(host->current_db, sizeof host->current_db, "%s", "none");
  return 0;
}

// ---- Entries onto Connector/C ------------------------------------------------------------------

MYSQL* npConn(void* c) { return static_cast<MYSQL*>(c); }
MYSQL_RES* npRes(void* r) { return static_cast<MYSQL_RES*>(r); }

void npMysqlClose(void* conn) {
  if (conn) mysql_close(npConn(conn));
}
int npMysqlQuery(void* conn, const char* statement) {
  // A statement builder returns null when memory runs out; passing that result straight on ends
  // here as an ordinary failed query.
  if (!conn || !statement) return -1;
  return mysql_real_query(npConn(conn), statement, strlen(statement));
}
// Null is also the normal answer for a statement that yields no result set, such as an INSERT, so
// it does not by itself mean an error.
void* npMysqlStore(void* conn) { return conn ? mysql_store_result(npConn(conn)) : nullptr; }
void npMysqlFree(void* result) {
  if (result) mysql_free_result(npRes(result));
}
char** npMysqlFetchRow(void* result) { return result ? mysql_fetch_row(npRes(result)) : nullptr; }
unsigned long* npMysqlLengths(void* result) { return result ? mysql_fetch_lengths(npRes(result)) : nullptr; }
unsigned int npMysqlNumFields(void* result) { return result ? mysql_num_fields(npRes(result)) : 0; }
uint64_t npMysqlNumRows(void* result) { return result ? mysql_num_rows(npRes(result)) : 0; }
// Text and number are available without a connection too, so an error can be reported without
// testing the handle first.
const char* npMysqlError(void* conn) { return conn ? mysql_error(npConn(conn)) : "not connected"; }
unsigned int npMysqlErrno(void* conn) { return conn ? mysql_errno(npConn(conn)) : 2006; }

size_t npMysqlEscape(void* conn, char* out, const char* text, size_t length) {
  if (!out) return 0;
  if (!text) {
    out[0] = '\0';
    return 0;
  }
  // With a connection the escape follows its character set and SQL mode.
  if (conn) {
    unsigned long n = mysql_real_escape_string(npConn(conn), out, text, length);
    // The library signals failure with the largest unsigned long. That becomes an empty string of
    // length 0, so the value is never used as a length.
    if (n == static_cast<unsigned long>(-1)) {
      out[0] = '\0';
      return 0;
    }
    return n;
  }
  return npdbEscapePlain(out, text, length);
}

// ---- Statement builders ------------------------------------------------------------------------

char* npMysqlInsert(const char* table, const char* rows) {
  if (!table || !rows) return nullptr;
  return npBuild([&](std::string* s) {
    s->append("INSERT INTO ");
    npdbQuoteName(s, table);
    s->append(" VALUES ");
    // Only the table name is quoted here. The rows go in unchanged, so whoever builds them must
    // have escaped every text value.
    s->append(rows);
  });
}

char* npMysqlUse(const char* database) {
  if (!database) return nullptr;
  return npBuild([&](std::string* s) {
    s->append("USE ");
    npdbQuoteName(s, database);
  });
}

char* npMysqlShow(const char* what) {
  // The word goes into the statement unquoted, so only these three exact words are accepted;
  // anything else gives null.
  if (!what || (strcmp(what, "TABLES") && strcmp(what, "DATABASES") && strcmp(what, "FIELDS"))) return nullptr;
  return npBuild([&](std::string* s) {
    s->append("SHOW ");
    s->append(what);
  });
}

char* npMysqlDrop(const char* what, const char* name) {
  if (!what || !name || strcmp(what, "DATABASE")) return nullptr;
  return npBuild([&](std::string* s) {
    s->append("DROP DATABASE ");
    npdbQuoteName(s, name);
  });
}

// With the column text: every column by name, floats as the fixed six-decimal text a CSV row holds
// (the server's own text for a float keeps only six significant digits).
char* npMysqlSelect(const char* table, const char* columns) {
  if (!table) return nullptr;
  return npBuild([&](std::string* s) {
    s->append("SELECT ");
    if (!columns || !columns[0]) {
      s->append("*");
    } else {
      const char* p = columns;
      bool first = true;
      while (*p) {
        // Columns are split at commas, and the first blank separates name from type, so types must
        // not contain commas. For table t, "id int,x float" gives SELECT `id`,CAST(`x` AS
        // DECIMAL(65,6)) FROM `t`.
        const char* end = strchr(p, ',');
        if (!end) end = p + strlen(p);
        const char* space = static_cast<const char*>(memchr(p, ' ', static_cast<size_t>(end - p)));
        std::string name(p, space ? space : end);
        std::string type = space ? std::string(space + 1, end) : std::string();
        if (!first) s->push_back(',');
        first = false;
        // The whole type text is compared, so only a plain "float" is cast; 1.5 is then read as
        // 1.500000.
        if (type == "float") {
          s->append("CAST(");
          npdbQuoteName(s, name.c_str());
          s->append(" AS DECIMAL(65,6))");
        } else {
          npdbQuoteName(s, name.c_str());
        }
        // At the last column p stops on the terminator, which ends the loop; otherwise it steps
        // over the comma.
        p = *end ? end + 1 : end;
      }
    }
    s->append(" FROM ");
    npdbQuoteName(s, table);
  });
}

// ---- Null set ------------------------------------------------------------------------------------

int npNullConnect(NPdbHost*, NPdata*) { return 5504; }
void npNullClose(void*) {}
int npNullQuery(void*, const char*) { return -1; }
void* npNullStore(void*) { return nullptr; }
void npNullFree(void*) {}
char** npNullFetchRow(void*) { return nullptr; }
unsigned long* npNullLengths(void*) { return nullptr; }
unsigned int npNullNumFields(void*) { return 0; }
uint64_t npNullNumRows(void*) { return 0; }
const char* npNullError(void*) { return "no driver"; }
unsigned int npNullErrno(void*) { return 0; }
size_t npNullEscape(void*, char* out, const char*, size_t) {
  // Even without a driver out becomes a valid empty string, so a caller can append it without
  // checking.
  if (out) out[0] = '\0';
  return 0;
}
char* npNullInsert(const char*, const char*) { return nullptr; }
// One function serves both use and show, since the two entries have the same signature.
char* npNullName(const char*) { return nullptr; }
char* npNullDrop(const char*, const char*) { return nullptr; }
char* npNullSelect(const char*, const char*) { return nullptr; }
char* npNullFields(int, NPdata*) { return nullptr; }

}  // namespace

void npMysqlFuncSet(NPdbFuncSet* set) {
  // The whole set is overwritten, and an entry left out of the list becomes null. A new member of
  // NPdbFuncSet therefore needs a line here and in npdbNullFuncSet, in the order of declaration,
  // as C++ requires for designated initialisers.
  if (!set) return;
  *set = NPdbFuncSet{
      .name = "mysql",
      .connect = npMysqlConnect,
      .close = npMysqlClose,
      .query = npMysqlQuery,
      .store_result = npMysqlStore,
      .free_result = npMysqlFree,
      .fetch_row = npMysqlFetchRow,
      .fetch_lengths = npMysqlLengths,
      .num_fields = npMysqlNumFields,
      .num_rows = npMysqlNumRows,
      .error = npMysqlError,
      .error_number = npMysqlErrno,
      .escape = npMysqlEscape,
      .insert = npMysqlInsert,
      .use = npMysqlUse,
      .show = npMysqlShow,
      .drop = npMysqlDrop,
      .select = npMysqlSelect,
      .fields_desc = npdbGetFieldsDesc,
  };
}

void npdbNullFuncSet(NPdbFuncSet* set) {
  if (!set) return;
  *set = NPdbFuncSet{
      .name = "null",
      .connect = npNullConnect,
      .close = npNullClose,
      .query = npNullQuery,
      .store_result = npNullStore,
      .free_result = npNullFree,
      .fetch_row = npNullFetchRow,
      .fetch_lengths = npNullLengths,
      .num_fields = npNullNumFields,
      .num_rows = npNullNumRows,
      .error = npNullError,
      .error_number = npNullErrno,
      .escape = npNullEscape,
      .insert = npNullInsert,
      .use = npNullName,
      .show = npNullName,
      .drop = npNullDrop,
      .select = npNullSelect,
      .fields_desc = npNullFields,
  };
}

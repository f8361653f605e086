// Scene tables and SQL statements: the column definitions of the stored records, the tables of a
// database as the server lists them, and the operations on a scene: save as a database, push into an
// existing one, load, load update, CSV export, drop, and the console's UPDATE statements.
// Database and table names go into statements as quoted identifiers; text values through the
// driver's escape. All server calls go through the host's function set; main thread only.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

struct NPdata;
struct NPdbHost;
struct NPdbItem;
struct NPdbTable;

// Record types that have stored column definitions.
enum {
  kNPdbRecordNode = 10, kNPdbRecordTag = 11, kNPdbRecordCamera = 22, kNPdbRecordGrid = 23,
  kNPdbRecordTopo = 24, kNPdbRecordChMap = 25,
};

constexpr size_t kNPdbChunkMax = 65536;     // row text per INSERT statement stays below this
constexpr int kNPdbTagTitleMax = 250;       // characters a VARCHAR(250) title column holds

// Column-definition text of a record type ("name type,..."), malloc'd; null for other types.
char* npdbGetFieldsDesc(int recordType, NPdata* data);

// Runs one statement through the host, printing "%s err: %u - %s\n" when it fails. 0 or 5576.
int npdbQuery(NPdbHost* host, const char* statement);
// Runs "SHOW what" (TABLES, DATABASES or FIELDS) through the host, printing the statement. 0, 5575
// when the driver gives no statement, or npdbQuery's code.
int npdbShow(NPdbHost* host, const char* what);
// Runs "DROP DATABASE name" through the host. 0, 5599 when the driver gives no statement, or
// npdbQuery's code.
int npdbDropDatabase(NPdbHost* host, const char* name);
// Appends text as a quoted string literal ('...', escaped by the host's driver).
void npdbQuoteText(std::string* out, NPdbHost* host, const char* text, size_t length);

int npdbUse(NPdbItem* item, NPdata* data);
int npdbShowTables(NPdbHost* host);
int npdbSetTables(NPdbHost* host, NPdbItem* item);
int npdbSetFields(NPdbTable* table, NPdbHost* host);
NPdbTable* npdbFindNodeTbl(NPdbItem* item, NPdata* data);
// Lists the item's tables, then npdbLoadTagTbl. 0 or code.
int npdbFindTagTbl(NPdbItem* item, NPdata* data);
// Reads the tag table among the item's tables as last listed (by a load, say) and gives its tags to
// the nodes of the last database load. 0 (also when there is no tag table) or code.
int npdbLoadTagTbl(NPdbItem* item, NPdata* data);
int npdbSelectTable(NPdbTable* table, NPdata* data);

char* npMysqlStatementCreateTable(NPdbItem* item, const char* table, const char* columns);
NPdbTable* new_npdbCreateTable(NPdbItem* item, const char* table, const char* columns, NPdata* data);

// Loads the whole database into the scene (the item's load function).
int npdbLoadNodeTbl(NPdbItem* item, NPdata* data);
// Applies the active database's node table to the nodes it was loaded into or saved from. 0, 1
// (the result could not be read) or 4444 (no active database).
int npdbLoadUpdate(NPdata* data);
NPdbItem* npdbSaveAs(NPdbHost* host, const char* name, NPdata* data);
// True when every node's record id fits the tables' int(10) id columns; else posts 7600 naming the
// first node that does not (a held id would make two nodes share it when loaded back).
bool npdbRecordIdsFit(NPdata* data);
int npdbPushScene(NPdbItem* item, NPdata* data);
void npdbSaveNew(NPdata* data);
int npdbTableToCSV(const char* name, NPdbTable* table, NPdata* data);
// Drops the database and takes it off the list (the active one leaves no active database). 0 or code.
int npdbDrop(NPdbItem* item, NPdata* data);
int npdbUpdateNodes(const char* clause, NPdata* data);
int npdbSelectNodes(const char* condition, NPdata* data);

// One row text per stored node (the 94 values of a node table row, without line end), ids written
// as the item's stored ids. False when memory runs out.
bool npdbNodeRows(NPdbItem* item, std::vector<std::string>* rows, NPdata* data);
// Inserts the rows into table, many per statement (groups below kNPdbChunkMax bytes), in one
// transaction. first, when given, runs inside the same transaction before the inserts (emptying the
// table, say). 0; kNPdbFirstStatementFailed when first failed; or 5576 at the first insert that fails
// (the transaction is rolled back and the groups after it are not sent).
constexpr int kNPdbFirstStatementFailed = 5586;
int npdbInsertChunks(NPdbHost* host, const char* table, const std::vector<std::string>& rows,
                     const char* first = nullptr);

// Checks a database name before it becomes part of a file name: no "/", "\\", "..", leading dot,
// control characters, and at most 63 characters. 0, or 5597 after posting the refusal.
int npdbCheckFileName(const char* name, NPdata* data);

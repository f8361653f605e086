// Database hosts, driver function sets and the database list: start-up and shutdown of the layer,
// the host and item checks, connecting the hosts, the list of databases found on connected hosts,
// the menu lines the database console shows, the database commands and the load-update request.
// Everything here runs on the main thread. Printed lines go to standard output only; posted lines
// go to the message log.
#pragma once
#include "db/npdbdata.h"

struct NPdata;
struct NPconsoleMenu;
struct NPnode;

// Builds the layer (registry, placeholder host, empty item, default host with its MariaDB driver).
void npdbInit(NPdata* data);
// Start-up after the globals file was read: connects host 1 when the settings ask for it, and
// raises the start-up load of the database they name.
void npdbStart(NPdata* data);
// Closes every connection and frees the hosts, function sets, items and registered allocations.
// Safe to call more than once.
void npdbClose(NPdata* data);

// The database menu command: the database console; with Shift the scene saved as a new database
// named by the time; with Alt the update command.
void npdbMenuCommand(bool shift, bool alt, NPdata* data);
// The database update command: a load update of the active database; with Shift the scene pushed
// into it.
void npdbUpdateCommand(bool shift, NPdata* data);

// Creates the active-database scaffold (first call only) and makes host 1 the default MySQL host
// on the local machine.
void npdbAddDefaultHost(NPdata* data);
// Adds a host for address (its own slot, no connection yet, the MariaDB driver), or returns the
// host with that address. Null when the list is full (5548) or damaged (5549).
NPdbHost* npdbAddHost(const char* address, const char* user, const char* password, NPdata* data);

int npdbHostCheck(NPdbHost* host);
int npdbItemCheck(NPdbItem* item);
NPdbHost* npdbFindConnectedHost(NPdbData* dbs);

// Copies the np_db settings into host 1 (address, user, password, type and options).
void npdbApplySettings(NPdata* data);
// Connects host through its driver unless it is connected. 0, or the driver's code.
int npdbConnectHost(NPdbHost* host, NPdata* data);
// Connects every host that is not connected (host 1 with the current settings); a connection the
// server no longer answers on (a restart, a kill) is closed and opened again.
void npdbConnectAll(NPdata* data);
// Runs a plain statement on the host's connection; a connection that fails it is closed (false).
bool npdbCheckAlive(NPdbHost* host);
// The databases a failed save left on a host that it could not drop (see NPdbHost::pending_drop).
bool npdbPendingDrop(const NPdbHost* host, const char* name);
void npdbAddPendingDrop(NPdbHost* host, const char* name);
// Drops the host's pending databases (after a connect); those the connection is lost on again stay.
void npdbDropPending(NPdbHost* host, NPdata* data);
// Closes the host's connection (if any) and marks it not connected.
void npdbDisconnect(NPdbHost* host);
// After a failed call: a connection the server ended or stopped answering is closed, so that the
// next connect step (opening the database console) opens a new one.
void npdbLostCheck(NPdbHost* host);
// Prints "%s err: %u - %s\n" (host type, error number, error text), then npdbLostCheck.
void npdbReportError(NPdbHost* host);
// Stores the result of the host's last statement and checks it: exactly `columns` columns (any
// number when 0) and, when needRows, at least one row. Null with *code set after printing the
// "err 5565", "err 5566" or "err 5567" line; the caller frees a result it is given.
void* npdbStoreResult(NPdbHost* host, unsigned int columns, bool needRows, int* code);

void npdbRefreshDatabaseList(NPdbData* dbs);
int npdbGetList(NPdbHost* host, NPdbData* dbs);
NPdbItem* npdbAddItem(const char* name, NPdbHost* host, NPdbData* dbs);
NPdbItem* npdbGetOrAddItem(const char* name, NPdbHost* host, NPdbData* dbs);
NPdbItem* npdbGetByNameAndHost(const char* name, NPdbHost* host, NPdbData* dbs);
NPdbItem* npdbGetByName(const char* name, NPdata* data);
int npdbShowDatabases(NPdbHost* host);

// Fills the console menu with the database list (refreshed first).
int npdbGetMenu(NPconsoleMenu* menu, NPdata* data);
// Loads menu item n (the database console's menu callback).
int npdbLoadMenuItem(int item, NPdata* data);

// Asks the frame loop for a load update of the active database. 0, or 5944 without one.
int npdbRequestUpdate(NPdata* data);
// Posts that the action ("load update", "save update") needs an active database, and how to get one.
void npdbPostNoActive(const char* action, NPdata* data);

// True when the active database exists and has a name.
bool npdbHasActive(NPdbData* dbs);
// Frees an item with its tables and maps (its list slot is the caller's).
void npdbItemFree(NPdbItem* item);
// Frees the item's table and field records.
void npdbTablesFree(NPdbItem* item);

// A node about to be deleted leaves the stored-id maps of every listed database, so that a later
// node given its id is never taken for the stored row (node deletion calls this).
void npDbNodeDeleted(const NPnode* node, NPdata* data);

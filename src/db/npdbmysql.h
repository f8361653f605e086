// The MySQL / MariaDB driver: the function set filled from MariaDB Connector/C, its connect step
// (address "host", "host:port" or "[v6]:port", utf8mb4, no multi-statements, time-outs, TLS with the
// server certificate checked when asked) and the MySQL wording of its statements. Also the null
// function set, whose every call fails, for hosts that have no driver.
#pragma once
#include <cstddef>
#include <string>

struct NPdata;
struct NPdbFuncSet;
struct NPdbHost;

constexpr int kNPdbDefaultPort = 3306;
constexpr int kNPdbConnectTimeout = 5;    // seconds, when the settings give none
constexpr int kNPdbReadTimeout = 30;      // seconds a read or write may wait, when the settings give none

// Fills set with the MariaDB entries.
void npMysqlFuncSet(NPdbFuncSet* set);
// Fills set with entries that fail (no connection, no result, no statement).
void npdbNullFuncSet(NPdbFuncSet* set);

// Splits an address into host and port: "host" (port 3306), "host:port", "[v6]:port", "[v6]"; an
// address with more than one colon and no brackets is a bare IPv6 address. Returns false for a
// port that is not a number from 1 to 65535 or an empty host.
bool npdbSplitAddress(const char* address, std::string* host, int* port);

// Escapes text for a quoted string literal without a connection (backslash escapes of NUL, line
// feed, carriage return, ^Z, backslash and both quotes); out holds 2 * length + 1 bytes.
size_t npdbEscapePlain(char* out, const char* text, size_t length);
// Appends name as a quoted identifier (`name`, each backquote doubled).
void npdbQuoteName(std::string* out, const char* name);
// A malloc'd copy of text (null when out of memory).
char* npdbStrdup(const std::string& text);

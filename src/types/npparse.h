// Field parsers shared by every CSV reader: cursor parsers that read one field of a row and step to
// the next, the same number syntax on plain strings, and small text helpers (copy, blanks, lines).
// Pure functions on their arguments; safe from any thread.
#pragma once
#include <cstddef>
#include <cstdint>

struct NPdata;

// Row cursor parsers. Each reads one field at *cursor and leaves the cursor at the start of the next
// field (past one separating ","), or on the character that ended the field when that was not ",".
// A field is never read past a line end ("\n", "\r") or a NUL: the text must be NUL-terminated or
// contain a line end after the last field, and a short row reads its missing fields as 0 instead of
// running into the next row.
//
// Integers: blanks skipped; "-" and digits give a negative value; one other character below "0"
// (such as the "," of an empty field, a quote or "+") is skipped when a digit follows, while two such
// characters in a row read as 0; a character above "9" reads as 0 without moving the cursor.
// A number outside -2147483648 .. 2147483647 reads as 0 too (its digits are passed over), so that
// "4294967301" can never stand for 5.
int32_t npParseInt(const char** cursor);
// As npParseInt for 0 .. 2^63 - 1; a leading "-" and a larger number read as 0 (digits skipped).
int64_t npParseInt64(const char** cursor);
// Decimal with optional sign, fraction and exponent ("-2.5e2"). An exponent above 37 is limited to
// 38 with the mantissa capped so the value stays within the float range. The value is the float
// nearest to the decimal text, so any "%f" text read back and printed again is unchanged.
float npParseFloat(const char** cursor);

// The same number syntax on a plain NUL-terminated string (console, database, globals reader),
// with the same range rule.
int32_t npTextToInt(const char* text);
// Unsigned 64-bit; a negative number and one beyond 64 bits read as 0.
uint64_t npTextToUint64(const char* text);

// A new heap string with at most max characters of text (empty for a null text). Returns null after
// posting "err 1016 - npCalloc" (1014 for the null-text case) when memory runs out.
char* npStrDup(const char* text, size_t max);
// Index of the first character within length that is not a blank or a control character from tab
// to carriage return; length when there is none.
size_t npSkipSpace(const char* text, size_t length);
// 3 when text starts with the UTF-8 byte-order mark (EF BB BF) that spreadsheets write at the start
// of a file, else 0.
size_t npSkipBOM(const char* text, size_t length);
// Characters up to and including the line end ("\n", "\r" or "\r\n"); length without a line end.
size_t npLineLength(const char* text, size_t length);

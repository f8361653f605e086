// A growable text buffer for writers that produce whole tables in memory (node table, globals and
// tag text): it grows so that no row or branch is ever cut. Plain record; zero-filled is empty.
#pragma once
#include <cstddef>

struct NPtextBuffer {
  char* text;          // terminated after length (null while empty)
  size_t length;
  size_t capacity;
  bool failed;         // a writer could not put all its text here since the buffer was made
};

// Makes room for extra more characters and a terminator. Returns false after posting code, and
// marks the buffer failed, so that a save never takes a text with a part left out for whole.
bool npTextBufferReserve(NPtextBuffer* buffer, size_t extra, int code);
// Appends n characters of text (terminated after them). Returns false after posting code.
bool npTextBufferAppend(NPtextBuffer* buffer, const char* text, size_t n, int code);
// The same with every double quote doubled, so a quoted CSV field reads back unchanged.
bool npTextBufferAppendQuoted(NPtextBuffer* buffer, const char* text, size_t n, int code);
// Frees the text and leaves the buffer empty.
void npTextBufferFree(NPtextBuffer* buffer);

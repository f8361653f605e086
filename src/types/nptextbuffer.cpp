// Growable text buffer.
#include "types/nptextbuffer.h"
#include <cstdlib>
#include <cstring>
#include "core/npmsg.h"

// Keeps a heap text that doubles from 65536 bytes until the request fits. Appends reserve first,
// then copy and terminate; a failed reserve sets failed and leaves text, length and capacity as
// they were.
bool npTextBufferReserve(NPtextBuffer* b, size_t extra, int code) {
  size_t need = b->length + extra + 1;
  if (need <= b->capacity) return true;
  size_t grown = b->capacity ? b->capacity : 65536;
  while (grown < need) grown *= 2;
  auto* text = static_cast<char*>(npRealloc(b->text, grown, code));
  if (!text) {
    b->failed = true;
    return false;
  }
  b->text = text;
  b->capacity = grown;
  return true;
}

void npTextBufferFree(NPtextBuffer* b) {
  if (!b) return;
  free(b->text);
  *b = NPtextBuffer{};
}

bool npTextBufferAppend(NPtextBuffer* b, const char* text, size_t n, int code) {
  if (!npTextBufferReserve(b, n, code)) return false;
  memcpy(b->text + b->length, text, n);
  b->length += n;
  b->text[b->length] = '\0';
  return true;
}

bool npTextBufferAppendQuoted(NPtextBuffer* b, const char* text, size_t n, int code) {
  // Each pass copies the run before the next quote, then two quotes for it; i++ steps past the
  // quote. a"b is appended as a, "", b.
  for (size_t i = 0; i < n; i++) {
    const char* q = static_cast<const char*>(memchr(text + i, '"', n - i));
    size_t run = q ? static_cast<size_t>(q - (text + i)) : n - i;
    if (!npTextBufferAppend(b, text + i, run, code)) return false;
    i += run;
    if (i < n && !npTextBufferAppend(b, "\"\"", 2, code)) return false;
  }
  return true;
}

// Creation and release of a node's on-screen tag record (node/nptagrec.h) with its defaults, the
// bounded title copy, and the tag anchor offset on the node. Measuring and drawing are in render/nptag.*.
#pragma once

struct NPdata;
struct NPnode;
struct NPtagDraw;

// A new tag with the default look and the title "id: %d" of the node's id, or null after posting
// 2984. The caller stores it in node->tag.
NPtagDraw* npNodeTagNew(NPnode* node, NPdata* data);
// Frees the tag and its display text.
void npNodeTagFree(NPtagDraw* tag);
// Copies at most kNPtagTitleMax characters of text into the title (always terminated) and drops a
// stale anchor display text. Returns 0, or 2987 for a null tag or text.
int npNodeTagSetTitle(NPtagDraw* tag, const char* text);
// Sets node->tag_offset from its type, topology and geometry.
void npNodeTagOffset(NPnode* node);

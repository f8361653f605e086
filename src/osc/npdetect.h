// Detection feed: detection boxes queued by the OSC dispatch become glyphs on the main grid, once
// per frame on the main thread. The ring (osc/nposcstate.h) has one producer and one consumer.
#pragma once
#include <cstdint>
struct NPdata;
struct NPnode;
struct NPoscDetection;

// Queues one record in the slot after the write index and publishes it. Returns false when every
// slot still holds a record the frame loop has not taken.
bool npOscDetectPush(const NPoscDetection& record, NPdata* data);
// Turns the records queued since the last call into glyphs under the main grid: centred on the
// grid from 1280 x 720 pixel boxes scaled by a quarter, coloured by class, alpha from the score.
// Each address keeps its newest detect_keep glyphs (0 or less: kNPoscDetectKeep); past that the
// oldest glyph of the address is set from the new detection. Main thread, scene lock held; called
// by the frame loop's service step.
void npOscTakeDetections(NPdata* data);
// A glyph about to be deleted leaves the detection history (node deletion calls this).
void npOscNodeDeleted(const NPnode* node, NPdata* data);
// The key of an address in the detection history.
uint32_t npOscAddressKey(const char* address);

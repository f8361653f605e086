// OSC dispatch on the main thread: one decoded message resolved through the OSC map and turned into
// live node parameters ("/npe/"), a detection record (seven arguments) or an echo line; and the
// frame loop's step that applies every message the receiver threads queued.
#pragma once
#include <cstdint>

struct NPdata;

constexpr int kNPoscArgMax = 256;   // arguments taken from one message

// One decoded argument. Tags other than "f", "i" and "s" keep their tag with no value.
struct NPoscArg {
  char type;          // the argument's type tag
  float f;            // "f"
  int32_t i;          // "i"
  const char* s;      // "s" (null for the others)
};

// The dispatch for one message: tags is the type-tag string (null when the message had none) and
// args holds min(strlen(tags), kNPoscArgMax) arguments. Main thread, scene lock held.
void npOscMessage(const char* address, const char* tags, const NPoscArg* args, NPdata* data);
// The "/cp/" and "/npe/" families: prints the address and value, then applies the live parameter
// to the active node or, when it is selected, to every selected node except cameras.
void npOscLiveParam(const char* address, float value, NPdata* data);

// Applies the messages the receivers queued since the last call, in arrival order, within a time
// budget (the rest waits for the next frame); reports malformed packets and dropped messages.
// Called once per frame by the frame loop's service step, just before npOscTakeDetections.
// Returns the messages applied.
int npOscApply(NPdata* data);

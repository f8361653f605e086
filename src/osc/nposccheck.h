// Structure check of an OSC datagram before oscpack decodes it: bundle headers and element sizes,
// message address, type tags and the size of every argument, all within the datagram. oscpack's
// own checks let some sizes run past the datagram (a blob size near the int limit wraps its
// pointer), so only datagrams that pass here reach it.
#pragma once
#include <cstddef>

constexpr int kNPoscBundleDepthMax = 64;   // bundles nested in one another; more are refused

// True when the datagram is a well-formed OSC message or bundle; otherwise false with the reason
// in *why (a constant text).
bool npOscPacketCheck(const char* bytes, size_t size, const char** why);

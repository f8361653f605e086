// Fuzzes the OSC dispatch on decoded messages: the input is an address, its type tags and the
// argument bytes the tags ask for ("f", "i": four bytes, "s": a terminated string, others none),
// as the receiver decodes them. The first byte selects whether the target glyph is selected and
// whether the message has a tag string at all.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>
#include "fuzz/oscfuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size < 1 || size > 65536) return 0;
  NPdata* d = npOscFuzzContext();
  std::string text(reinterpret_cast<const char*>(bytes) + 1, size - 1);
  size_t cut = text.find('\0');
  std::string address = text.substr(0, cut);
  bool has_tags = (bytes[0] & 2) == 0 && cut != std::string::npos;
  std::string tags, data;
  if (has_tags) {
    size_t end = text.find('\0', cut + 1);
    tags = text.substr(cut + 1, end == std::string::npos ? std::string::npos : end - cut - 1);
    if (end != std::string::npos) data = text.substr(end + 1);
  }
  // The arguments, from the bytes after the tags; missing bytes read as zeros and empty strings.
  std::vector<NPoscArg> args(kNPoscArgMax);
  std::vector<std::string> strings(kNPoscArgMax);
  size_t at = 0;
  for (size_t k = 0; k < tags.size() && k < static_cast<size_t>(kNPoscArgMax); k++) {
    NPoscArg& a = args[k];
    a = NPoscArg{tags[k], 0.0f, 0, nullptr};
    if (a.type == 'f' || a.type == 'i') {
      char four[4] = {};
      for (int b = 0; b < 4 && at < data.size(); b++) four[b] = data[at++];
      memcpy(a.type == 'f' ? static_cast<void*>(&a.f) : static_cast<void*>(&a.i), four, 4);
    } else if (a.type == 's') {
      size_t end = data.find('\0', at);
      strings[k] = data.substr(at < data.size() ? at : data.size(), end == std::string::npos ? std::string::npos : end - at);
      at = end == std::string::npos ? data.size() : end + 1;
      a.s = strings[k].c_str();
    }
  }
  NPsceneGuard hold(d);
  NPnode* g = npOscFuzzTarget(d, bytes[0] & 1);
  npOscMessage(address.c_str(), has_tags ? tags.c_str() : nullptr, args.data(), d);
  npOscFuzzFinish(g, d);
  return 0;
}

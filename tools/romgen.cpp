// Placeholder until the generator arrives.
#include "tools/romgen.h"
namespace romgen {
std::vector<uint8_t> make(const Options&) { return {}; }
void fix_checksums(std::vector<uint8_t>&) {}
}  // namespace romgen

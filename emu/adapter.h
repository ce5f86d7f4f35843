// The VEK adapter as the port sees it: port registers at base+1 .. base+4,
// four adapter registers, five modes, and the block address advance.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "emu/cartridge.h"
#include "emu/clock.h"
#include "emu/config.h"

namespace emu {

class Adapter {
public:
    Adapter(Cartridge& cart, Clock& clock, AdapterKind kind, uint32_t access_ns);

    // offset is the port number minus the base (0 .. 4; others are violations).
    void write(unsigned offset, uint8_t value);
    uint8_t read(unsigned offset);

    uint64_t accesses() const;
    uint64_t violation_count() const;
    // The first few violations, each a line naming the access and the rule.
    const std::vector<std::string>& violations() const;
};

}  // namespace emu

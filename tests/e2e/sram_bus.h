// The save-RAM tests' view of a port trace: the cartridge bus cycles, and
// how many of them touched the RAM window.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/bus_trace.h"

namespace sramtest {

using testsupport::BusCycle;
using testsupport::bus_cycles;

// Cycles that touched the RAM window 0xA000-0xBFFF.
inline size_t ram_window_cycles(const std::vector<BusCycle>& cycles)
{
    size_t n = 0;
    for (const BusCycle& c : cycles)
        if (c.address >= 0xA000 && c.address <= 0xBFFF)
            n++;
    return n;
}

}  // namespace sramtest

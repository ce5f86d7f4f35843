// Modelled time: every port access advances it by one access time, and the
// chips count their busy times on it, so every run is deterministic.
#pragma once
#include <cstdint>

namespace emu {

struct Clock {
    uint64_t now_ns = 0;   // modelled time since the run began
    uint64_t busy_ns = 0;  // sum of the chips' busy times (erase, program)
};

}  // namespace emu

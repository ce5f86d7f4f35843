// The parallel port's base address from VEKPORT, and the five port numbers
// derived from it.
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "front/porter.h"
#include "front/state.h"
#include "link/port_regs.h"

// The bases whose registers base+1 .. base+4 all lie from 0x100 to 0xFFFF.
// A larger value would be cut to 16 bits at every access and reach ports
// other than the one reported (0x10000 would drive ports 1-4, the DMA
// controller); ports below 0x100 belong to the mainboard's own chips.
constexpr uint32_t LOWEST_PORT_USED = 0x100;
constexpr uint32_t LOWEST_BASE = LOWEST_PORT_USED - OFFSET_STATUS;
constexpr uint32_t HIGHEST_BASE = 0xFFFF - OFFSET_EPP_DATA;

// The hexadecimal number at the start of value, read whole: true when it is a
// base in range. The scan alone would wrap a long number at 32 bits
// (100000378 would pass as 378).
static bool base_in_range(const char* value)
{
    errno = 0;
    unsigned long long whole = std::strtoull(value, nullptr, 16);
    return errno == 0 && whole >= LOWEST_BASE && whole <= HIGHEST_BASE;
}

void read_port_setting()
{
    port = DEFAULT_PORT;
    const char* value = std::getenv("VEKPORT");
    if (!value) {
        std::printf("Warning: VEKPORT environmentvalue not found. Assuming default port at %x.\n",
                    static_cast<unsigned>(port));
    } else {
        unsigned scanned = 0;
        int result = std::sscanf(value, "%x", &scanned);
        if (result == 0 || (result > 0 && !base_in_range(value))) {
            std::printf("Warning: error while interpreting the VEKPORT environmentvalue.\n");
            std::printf("         Assuming default port at %x.\n",
                        static_cast<unsigned>(DEFAULT_PORT));
            port = DEFAULT_PORT;
        } else if (result > 0) {
            port = scanned;
        }
        // An empty value ends the scan before any conversion: the default
        // stays, without a warning.
    }
    port_8 = port + OFFSET_DATA;
    port_9 = port + OFFSET_STATUS;
    port_a = port + OFFSET_CONTROL;
    port_b = port + OFFSET_EPP_ADDRESS;
    port_c = port + OFFSET_EPP_DATA;
}

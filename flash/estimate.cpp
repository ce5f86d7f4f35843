// Typical durations of the long operations, and the line announcing them.
#include "flash/estimate.h"

#include <cstdarg>
#include <cstdio>

// Command cycles, address set-up and completion test of one program unit.
constexpr uint64_t UNIT_SETUP_ACCESSES = 244;
// Address set-up of one 256-byte page of a bank read.
constexpr uint64_t PAGE_SETUP_ACCESSES = 14;

uint64_t unit_write_us(const flash_chip& chip)
{
    return chip.unit_program_us + (2 * chip.unit_bytes + UNIT_SETUP_ACCESSES) * ACCESS_US;
}

uint64_t bank_read_us()
{
    return PAGES_PER_BANK * (PAGE_BYTES + PAGE_SETUP_ACCESSES) * ACCESS_US;
}

uint64_t banks_write_us(const flash_chip& chip, uint32_t banks)
{
    uint64_t units = ROM_BANK_BYTES / chip.unit_bytes;
    return banks * (units * unit_write_us(chip) + 2 * bank_read_us());
}

void announce_wait(uint64_t us, const char* format, ...)
{
    if (us <= WAIT_TO_ANNOUNCE_US)
        return;
    char what[160];
    va_list args;
    va_start(args, format);
    std::vsnprintf(what, sizeof what, format, args);
    va_end(args);
    unsigned long seconds = static_cast<unsigned long>((us + 500000) / 1000000);
    if (seconds < 120)
        std::fprintf(stderr, "porter: %s, about %lu s\n", what, seconds);
    else
        std::fprintf(stderr, "porter: %s, about %lu min\n", what, (seconds + 30) / 60);
}

const char* size_text(uint64_t bytes)
{
    static char text[32];
    constexpr uint64_t MB = 0x100000;
    if (bytes >= MB && bytes % MB == 0)
        std::snprintf(text, sizeof text, "%llu MB", static_cast<unsigned long long>(bytes / MB));
    else
        std::snprintf(text, sizeof text, "%llu KB", static_cast<unsigned long long>(bytes / 1024));
    return text;
}

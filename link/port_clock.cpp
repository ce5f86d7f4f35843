// The clock of port_clock.h: one query of the emulator backend, else the
// monotonic clock.
#include "link/port_clock.h"

#include <time.h>

#include "link/iowrap_backend.h"

constexpr uint64_t NS_PER_S = 1000000000;

uint64_t port_clock_ns()
{
    uint64_t modelled = 0;
    if (emu_modelled_time(modelled))
        return modelled;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * NS_PER_S + static_cast<uint64_t>(now.tv_nsec);
}

bool port_clock_modelled()
{
    uint64_t modelled = 0;
    return emu_modelled_time(modelled);
}

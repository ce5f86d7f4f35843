// The clock a long command is timed on: the emulated adapter's modelled
// time when the emulator answers the port (what a real card would take),
// the monotonic clock of the machine otherwise.
#pragma once
#include <cstdint>

// Nanoseconds on that clock; only differences between two readings mean
// anything.
uint64_t port_clock_ns();

// True when port_clock_ns gives the emulator's modelled time.
bool port_clock_modelled();

// How long the long waits of a command take, from the chip row's typical
// times and the adapter's access time, and the one line on standard error
// that says so before a wait of more than about two seconds.
#pragma once
#include <cstdint>

#include "flash/chips.h"

// One port access: an EPP cycle on an ISA-speed port takes about 1 us.
constexpr uint64_t ACCESS_US = 1;

// One program unit written and read back: the chip's typical program time,
// plus its data and read-back (one access a byte) and about 250 accesses of
// command cycles, address set-up and completion test. 1.4 ms for a 128-byte
// page, 5.8 ms for a 256-byte sector.
uint64_t unit_write_us(const flash_chip& chip);

// One bank read or compared: 64 pages of 256 data reads and about 14
// accesses of address set-up each.
uint64_t bank_read_us();

// Whole 16 KB banks programmed unit by unit, each verified after it and
// once more in a verify pass: what the write command spends after its erase.
uint64_t banks_write_us(const flash_chip& chip, uint32_t banks);

// "about 16 s" of waits above this are announced.
constexpr uint64_t WAIT_TO_ANNOUNCE_US = 2000000;

// When us is above WAIT_TO_ANNOUNCE_US: one line on standard error,
// "porter: <what>, about N s", what given as a printf format.
void announce_wait(uint64_t us, const char* format, ...) __attribute__((format(printf, 2, 3)));

// "512 KB", "2 MB": a size of whole KB as messages show it.
const char* size_text(uint64_t bytes);

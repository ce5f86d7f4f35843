// The parallel port's registers, numbered as offsets from its base address.
#pragma once

constexpr unsigned OFFSET_DATA = 0;         // data register (never accessed)
constexpr unsigned OFFSET_STATUS = 1;       // status register
constexpr unsigned OFFSET_CONTROL = 2;      // control register
constexpr unsigned OFFSET_EPP_ADDRESS = 3;  // EPP address register
constexpr unsigned OFFSET_EPP_DATA = 4;     // EPP data register

// The registers the program accesses: base+1 (status) to base+4 (EPP data).
constexpr unsigned FIRST_USED_OFFSET = OFFSET_STATUS;
constexpr unsigned USED_PORT_COUNT = OFFSET_EPP_DATA - OFFSET_STATUS + 1;

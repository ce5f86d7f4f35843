// What the two flash chips have in common: their contents and clock, the
// faults that spoil reads and programs, the locked ends of the chip, the
// byte loads after a program command, and the operation running inside the
// chip. Each chip keeps one and adds its own commands and answers.
//
// Nothing happens between bus cycles, so every cycle first brings the chip
// up to the clock: a load window that ran out starts the program, and an
// operation whose time is up ends.
#pragma once
#include <cstdint>

#include "emu/cartridge.h"
#include "emu/clock.h"
#include "emu/config.h"
#include "emu/flaky_read.h"
#include "emu/unit_load.h"
#include "emu/weak_units.h"

namespace emu {

class FlashCore {
public:
    FlashCore(Memory rom_memory, Clock& run_clock, const CartConfig& config, uint32_t unit_bytes,
              uint64_t default_erase_ns)
        : rom(rom_memory),
          clock(run_clock),
          flaky(config.faults),
          erase_ns(config.chip_erase_ms ? uint64_t(config.chip_erase_ms) * 1000000u : default_erase_ns),
          weak(config.faults, unit_bytes),
          first_locked(locks_first(config.faults.boot_block_locked)),
          last_locked(locks_last(config.faults.boot_block_locked)),
          load(unit_bytes)
    {
    }

    // Brings loading and the running operation up to the clock. program(t)
    // programs the loaded unit from time t; held, read after it, keeps an
    // operation going past its time (a fault).
    template <class Program>
    void catch_up(Program program, const bool& held)
    {
        uint64_t start_ns = 0;
        if (load.window_closed(clock.now_ns, start_ns))
            program(start_ns);
        if (busy_ && !held && clock.now_ns >= busy_until_ns_)
            busy_ = false;
    }

    // A write cycle while a program command's bytes are loading: true when
    // it was a byte load (the unit is programmed once full).
    template <class Program>
    bool take_load(uint32_t address, uint8_t value, Program program)
    {
        if (!load.active())
            return false;
        if (load.load(address, value, clock.now_ns))
            program(clock.now_ns);
        return true;
    }

    // An operation from start_ns for duration_ns; counted: it adds to the
    // run's busy time (an operation that never ends does not).
    void start_busy(uint64_t start_ns, uint64_t duration_ns, bool counted = true)
    {
        busy_ = true;
        busy_until_ns_ = start_ns + duration_ns;
        if (counted)
            clock.busy_ns += duration_ns;
    }
    bool busy() const { return busy_; }
    bool past_time() const { return clock.now_ns >= busy_until_ns_; }
    void end_busy() { busy_ = false; }

    Memory rom;
    Clock& clock;
    FlakyRead flaky;
    const uint64_t erase_ns;
    WeakUnits weak;
    const bool first_locked;
    const bool last_locked;
    UnitLoad load;

private:
    bool busy_ = false;
    uint64_t busy_until_ns_ = 0;
};

}  // namespace emu

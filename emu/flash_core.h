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
#include <memory>

#include "emu/cartridge.h"
#include "emu/command_decoder.h"
#include "emu/clock.h"
#include "emu/config.h"
#include "emu/flaky_read.h"
#include "emu/flash_chip.h"
#include "emu/unit_load.h"
#include "emu/weak_units.h"

namespace emu {

// A chip's facts from its datasheet, one row per chip.
struct FlashFacts {
    uint32_t chip_bytes;      // capacity; addresses wrap at it
    uint32_t command_bits;    // address bits that take part in command decoding
    uint32_t unlock_1;        // first and third command address (0xAA, then the command)
    uint32_t unlock_2;        // second command address (0x55)
    uint32_t unit_bytes;      // bytes one program command loads
    uint64_t unit_ns;         // time to program one unit
    uint64_t chip_erase_ns;   // time of a chip erase unless cart.conf names one
    uint32_t end_block_bytes; // size of each end of the chip that boot_block_locked protects
};

class FlashCore {
public:
    FlashCore(const FlashFacts& chip_facts, Memory rom_memory, Clock& run_clock, const CartConfig& config)
        : facts(chip_facts),
          rom(rom_memory),
          clock(run_clock),
          flaky(config.faults),
          erase_ns(config.chip_erase_ms ? uint64_t(config.chip_erase_ms) * 1000000u : chip_facts.chip_erase_ns),
          weak(config.faults, chip_facts.unit_bytes),
          first_locked(locks_first(config.faults.boot_block_locked)),
          last_locked(locks_last(config.faults.boot_block_locked)),
          load(chip_facts.unit_bytes),
          decoder(chip_facts.unlock_1, chip_facts.unlock_2)
    {
    }

    // The address inside the chip of a cycle at flash address `address`.
    uint32_t in_chip(uint32_t address) const { return address & (facts.chip_bytes - 1); }

    // Whether the byte at `address` lies in an end block that boot_block_locked protects.
    bool locked(uint32_t address) const
    {
        return (first_locked && address < facts.end_block_bytes) ||
               (last_locked && address >= facts.chip_bytes - facts.end_block_bytes);
    }

    // A write cycle the chip takes: the next byte of a unit being loaded
    // (program(t) programs the unit once full), or else one cycle of a
    // command sequence, decoded on the command bits. A command byte after
    // one unlock pair, or a sub-command after the extended prefix, goes to
    // act(kind, value, address), which returns whether the chip knows it.
    // Returns false when the cycle continued no sequence the chip knows: the
    // sequence is abandoned, and the chip may leave a mode of its own.
    template <class Program, class Act>
    bool take_write(uint32_t address, uint8_t value, Program program, Act act)
    {
        if (take_load(address, value, program))
            return true;
        const uint32_t at = address & facts.command_bits;
        const CommandDecoder::Kind kind = decoder.feed(at, value);
        if (kind == CommandDecoder::Kind::pending)
            return true;
        if (kind != CommandDecoder::Kind::stray && act(kind, value, address))
            return true;
        decoder.reject(at, value);
        return false;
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

    const FlashFacts& facts;
    Memory rom;
    Clock& clock;
    FlakyRead flaky;
    const uint64_t erase_ns;
    WeakUnits weak;
    const bool first_locked;
    const bool last_locked;
    UnitLoad load;
    CommandDecoder decoder;

private:
    bool busy_ = false;
    uint64_t busy_until_ns_ = 0;
};

// The chip of class C over rom, or null when rom.bin is not the chip's size.
template <class C>
std::unique_ptr<FlashChip> make_chip(const FlashFacts& facts, Memory rom, Clock& clock, const CartConfig& config)
{
    if (rom.data == nullptr || rom.size != facts.chip_bytes)
        return nullptr;
    return std::make_unique<C>(rom, clock, config);
}

}  // namespace emu

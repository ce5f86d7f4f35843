// The bad_program_units fault: program units that read back wrong after
// they are programmed, as worn cells that fail to take a charge do. Both
// flash chips ask it, for each program of a unit, which byte (if any) of
// that unit stays unprogrammed.
//
// bad_program_units programs fail in all. They start at the first program
// of the placed unit (bad_unit_bank, bad_unit_index), or at the first unit
// programmed when no place is given. With bad_unit_tries = T each unit
// fails at most T programs: its next program takes, and the weakness moves
// on to the next unit. A program of a later unit moves it there too.
#pragma once
#include <algorithm>
#include <cstdint>

#include "emu/config.h"

namespace emu {

class WeakUnits {
public:
    static constexpr uint32_t BANK_BYTES = 0x4000;  // a ROM bank as the cartridge numbers them

    WeakUnits(const Faults& faults, uint32_t unit_bytes)
        : unit_bytes_(unit_bytes),
          left_(faults.bad_program_units),
          tries_(faults.bad_unit_tries),
          placed_(faults.bad_unit_bank >= 0),
          next_(placed_ ? static_cast<uint32_t>(faults.bad_unit_bank) * BANK_BYTES +
                              faults.bad_unit_index * unit_bytes
                        : 0),
          which_(faults.bad_unit_byte),
          offset_(faults.bad_unit_offset % unit_bytes)
    {
    }

    // unit: flash address of the unit's first byte. programs[i] is true
    // where the program would change byte i. Returns the offset of the byte
    // that keeps its old contents, or -1 when the unit takes the program.
    // A chosen offset whose byte needs no change shows nothing, but the
    // program still counts as one that failed. A program that changes no
    // byte (a unit of 0xFF) cannot read back wrong and does not count.
    int spoiled_byte(uint32_t unit, const bool* programs)
    {
        if (left_ == 0 || std::none_of(programs, programs + unit_bytes_, [](bool p) { return p; }))
            return -1;
        if (!started_) {
            if (placed_ && unit != next_)
                return -1;
            started_ = true;
            next_ = unit;
        } else if (unit > next_) {
            next_ = unit;  // the program went on: the next weak unit is this one
            fails_here_ = 0;
        } else if (unit < next_) {
            return -1;
        }
        if (tries_ != 0 && fails_here_ == tries_) {
            next_ = unit + unit_bytes_;  // this unit takes it at last
            fails_here_ = 0;
            return -1;
        }
        --left_;
        ++fails_here_;
        return choose(programs);
    }

private:
    int choose(const bool* programs) const
    {
        switch (which_) {
        case WeakByte::first:
            for (uint32_t i = 0; i < unit_bytes_; ++i)
                if (programs[i])
                    return static_cast<int>(i);
            return -1;
        case WeakByte::last:
            for (uint32_t i = unit_bytes_; i-- > 0;)
                if (programs[i])
                    return static_cast<int>(i);
            return -1;
        case WeakByte::offset:
            return static_cast<int>(offset_);
        }
        return -1;
    }

    const uint32_t unit_bytes_;
    uint32_t left_;
    const uint32_t tries_;
    const bool placed_;
    uint32_t next_;
    const WeakByte which_;
    const uint32_t offset_;
    bool started_ = false;
    uint32_t fails_here_ = 0;
};

}  // namespace emu

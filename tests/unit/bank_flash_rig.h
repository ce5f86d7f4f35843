// The bank and flash tests' view of a run: the rig, and the bus cycles
// that the bank controller and the flash chip saw, cut and filtered.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/bus_trace.h"
#include "tests/support/support.h"
#include "tests/unit/cart_rig.h"

namespace bankrig {

using testsupport::Bytes;
using Cycle = testsupport::BusCycle;
using testsupport::bus_cycles;

inline Cycle wr(uint16_t a, uint8_t v) { return {Cycle::write, a, v, 0, 0}; }
inline Cycle fw(uint16_t a, uint8_t v) { return {Cycle::flash_write, a, v, 0, 0}; }
inline Cycle rd(uint16_t a, uint8_t v) { return {Cycle::read, a, v, 0, 0}; }
inline std::vector<Cycle> only(const std::vector<Cycle>& cycles, Cycle::Kind kind)
{
    std::vector<Cycle> out;
    for (const Cycle& c : cycles)
        if (c.kind == kind)
            out.push_back(c);
    return out;
}

inline std::vector<Cycle> writes_of(const std::vector<Cycle>& cycles)
{
    std::vector<Cycle> out;
    for (const Cycle& c : cycles)
        if (c.kind != Cycle::read)
            out.push_back(c);
    return out;
}

// Cuts the cycles into calls: a call is a run of writes followed by a run of
// reads, as every bank routine makes them.
inline std::vector<std::vector<Cycle>> split_calls(const std::vector<Cycle>& cycles)
{
    std::vector<std::vector<Cycle>> calls;
    bool in_reads = true;
    for (const Cycle& c : cycles) {
        bool is_read = c.kind == Cycle::read;
        if ((!is_read && in_reads) || calls.empty())
            calls.emplace_back();
        calls.back().push_back(c);
        in_reads = is_read;
    }
    return calls;
}

using testsupport::real_image;

}  // namespace bankrig

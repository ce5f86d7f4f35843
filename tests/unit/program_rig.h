// The flash programming and ROM image tests' view of a run: the rig, the
// flash block writes as they went over the port, the mode writes and the
// data reads between two trace lines.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "front/state.h"
#include "link/adapter.h"
#include "tests/support/bus_trace.h"
#include "tests/support/support.h"
#include "tests/unit/cart_rig.h"

namespace programtest {

using testsupport::Bytes;


// A flash block write as it went over the port: where the adapter latched it
// and the data bytes that followed the selection of the data register.
struct FlashBlock {
    size_t line = 0;      // trace line of the 0x83 mode write
    uint8_t high = 0;     // address-high register at that moment
    uint8_t low = 0;      // address-low register at that moment
    Bytes data;           // EPP data writes that followed back to back
    std::string after;    // the first line after those data writes
};

// The adapter's register writes through a trace, one line at a time.
struct TraceModel {
    testsupport::AdapterReplay replay;

    // Applies one line; returns true when it wrote the address or mode
    // register, with reg and value set.
    bool apply(const std::string& line, int& reg, uint8_t& value)
    {
        testsupport::AdapterReplay::Step step = replay.apply(line);
        if (step.kind != testsupport::AdapterReplay::Step::register_write)
            return false;
        reg = int(step.reg);
        value = step.value;
        return true;
    }
};

inline std::vector<FlashBlock> flash_blocks(const std::vector<std::string>& trace)
{
    std::vector<FlashBlock> blocks;
    TraceModel m;
    for (size_t n = 0; n < trace.size(); ++n) {
        int reg = -1;
        uint8_t value = 0;
        if (!m.apply(trace[n], reg, value) || reg != 2 || value != MODE_FLASH_BLOCK)
            continue;
        FlashBlock b;
        b.line = n;
        b.high = m.replay.high();
        b.low = m.replay.low();
        size_t k = n + 1;
        // flash_block_write selects the data register and writes no control
        // value: the data bytes follow the "W +3 03" at once.
        if (k + 1 < trace.size() && trace[k] == "W +2 05" && trace[k + 1] == "W +3 03") {
            k += 2;
            while (k < trace.size() && trace[k].compare(0, 5, "W +4 ") == 0) {
                b.data.push_back(uint8_t(std::stoul(trace[k].substr(5), nullptr, 16)));
                ++k;
            }
        }
        b.after = k < trace.size() ? trace[k] : "";
        blocks.push_back(b);
    }
    return blocks;
}

using testsupport::mode_writes;

// EPP data reads between two trace lines, in order.
inline Bytes reads_between(const std::vector<std::string>& trace, size_t from, size_t to)
{
    Bytes out;
    testsupport::PortAccess a;
    for (size_t n = from; n < to && n < trace.size(); ++n)
        if (testsupport::parse_trace_line(trace[n], a) && !a.write && a.offset == testsupport::AdapterReplay::EPP_DATA)
            out.push_back(a.value);
    return out;
}

// A recognisable 16 KB bank: no two neighbouring bytes equal, no 0xFF run.
inline void fill_bank_pattern(uint8_t seed)
{
    for (uint32_t k = 0; k < 0x4000; ++k)
        mix[k] = uint8_t((k * 7 + (k >> 8) * 13 + seed) & 0xFF);
}

}  // namespace programtest

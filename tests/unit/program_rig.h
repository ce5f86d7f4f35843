// In-process runs of the flash programming and ROM image routines against
// an emulated cartridge, with the port trace read back afterwards.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "front/state.h"
#include "link/adapter.h"
#include "link/iowrap.h"
#include "tests/support/support.h"
#include "tests/unit/emu_port.h"

namespace programtest {

using testsupport::Bytes;

// One cartridge directory, a trace file, and the port opened on it as the
// entry opens it. finish() ends the run: the emulator writes rom.bin and
// report.txt, and the trace is complete.
class Rig {
public:
    explicit Rig(const std::string& conf, const Bytes& rom = {}, bool start = true)
    {
        cart_ = dir_.file("cart");
        trace_ = dir_.file("trace.txt");
        testsupport::make_cart(cart_, conf, rom);
        open_emulated_port(cart_, trace_);
        if (start)
            init_port();
    }

    void finish()
    {
        if (!finished_)
            iowrap_shutdown();
        finished_ = true;
    }

    std::vector<std::string> trace()
    {
        finish();
        return testsupport::read_trace(trace_);
    }

    Bytes rom()
    {
        finish();
        return testsupport::read_file(cart_ + "/rom.bin");
    }

    std::string report()
    {
        finish();
        return testsupport::read_text(cart_ + "/report.txt");
    }

    const testsupport::TempDir& dir() const { return dir_; }

private:
    testsupport::TempDir dir_;
    std::string cart_;
    std::string trace_;
    bool finished_ = false;
};

// Standard output of a call, flushed.
template <typename F>
std::string stdout_of(F&& call)
{
    fflush(stdout);
    testing::internal::CaptureStdout();
    call();
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// A flash block write as it went over the port: where the adapter latched it
// and the data bytes that followed the selection of the data register.
struct FlashBlock {
    size_t line = 0;      // trace line of the 0x83 mode write
    uint8_t high = 0;     // address-high register at that moment
    uint8_t low = 0;      // address-low register at that moment
    Bytes data;           // EPP data writes that followed back to back
    std::string after;    // the first line after those data writes
};

// Follows register selection and address latches through a trace.
struct TraceModel {
    int selected = -1;
    uint8_t regs[4] = {0, 0, 0, 0};

    // Applies one line; returns true when it wrote a register, with reg and
    // value set.
    bool apply(const std::string& line, int& reg, uint8_t& value)
    {
        unsigned v = std::stoul(line.substr(5), nullptr, 16);
        if (line[0] == 'W' && line[3] == '3')
            selected = int(v);
        if (line[0] == 'W' && line[3] == '4' && selected >= 0 && selected <= 3) {
            reg = selected;
            value = uint8_t(v);
            if (selected < 3)
                regs[selected] = value;
            return true;
        }
        return false;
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
        b.high = m.regs[1];
        b.low = m.regs[0];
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

// Values written to the mode register from trace line `from` on.
inline std::vector<uint8_t> mode_writes(const std::vector<std::string>& trace, size_t from)
{
    std::vector<uint8_t> modes;
    TraceModel m;
    for (size_t n = 0; n < trace.size(); ++n) {
        int reg = -1;
        uint8_t value = 0;
        if (m.apply(trace[n], reg, value) && reg == 2 && n >= from)
            modes.push_back(value);
    }
    return modes;
}

// EPP data reads between two trace lines, in order.
inline Bytes reads_between(const std::vector<std::string>& trace, size_t from, size_t to)
{
    Bytes out;
    for (size_t n = from; n < to && n < trace.size(); ++n)
        if (trace[n].compare(0, 5, "R +4 ") == 0)
            out.push_back(uint8_t(std::stoul(trace[n].substr(5), nullptr, 16)));
    return out;
}

// A recognisable 16 KB bank: no two neighbouring bytes equal, no 0xFF run.
inline void fill_bank_pattern(uint8_t seed)
{
    for (uint32_t k = 0; k < 0x4000; ++k)
        mix[k] = uint8_t((k * 7 + (k >> 8) * 13 + seed) & 0xFF);
}

}  // namespace programtest

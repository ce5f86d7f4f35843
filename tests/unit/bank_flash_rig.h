// In-process rig for the bank and flash tests: an emulated cartridge with a
// port trace, and a decoder that turns the trace back into cartridge bus
// cycles (what the bank controller and the flash chip see).
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "front/state.h"
#include "link/adapter.h"
#include "link/iowrap.h"
#include "tests/support/support.h"
#include "tests/unit/emu_port.h"

namespace bankrig {

using testsupport::Bytes;

// One cartridge bus cycle as decoded from the port trace.
struct Cycle {
    enum Kind { write, flash_write, read } kind;
    uint16_t address;
    uint8_t value;       // written or read
    uint8_t mode;        // adapter mode during the cycle
    uint8_t flash_bank;  // last value written to 0x2000 before this cycle
};

// Kind, address and value: what the cartridge sees.
inline bool operator==(const Cycle& a, const Cycle& b)
{
    return a.kind == b.kind && a.address == b.address && a.value == b.value;
}

inline std::ostream& operator<<(std::ostream& os, const Cycle& c)
{
    char buf[64];
    const char* k = c.kind == Cycle::write ? "W" : c.kind == Cycle::flash_write ? "F" : "R";
    snprintf(buf, sizeof buf, "%s %04x %02x (mode %02x, bank %02x)", k, c.address, c.value, c.mode,
             c.flash_bank);
    return os << buf;
}

inline Cycle wr(uint16_t a, uint8_t v) { return {Cycle::write, a, v, 0, 0}; }
inline Cycle fw(uint16_t a, uint8_t v) { return {Cycle::flash_write, a, v, 0, 0}; }
inline Cycle rd(uint16_t a, uint8_t v) { return {Cycle::read, a, v, 0, 0}; }

// Replays the adapter registers over the trace: register selection, the two
// address registers, the mode and the block address advance (low byte only).
inline std::vector<Cycle> decode(const std::vector<std::string>& trace)
{
    std::vector<Cycle> out;
    unsigned selected = 0;
    uint8_t low = 0, high = 0, mode = 0, flash_bank = 0;
    for (const std::string& line : trace) {
        char dir = 0;
        unsigned offset = 0, value = 0;
        if (sscanf(line.c_str(), "%c +%u %x", &dir, &offset, &value) != 3)
            continue;
        if (dir == 'W' && offset == 3) {
            selected = value;
            continue;
        }
        if (offset != 4)
            continue;
        if (dir == 'W' && selected == 0) {
            low = static_cast<uint8_t>(value);
        } else if (dir == 'W' && selected == 1) {
            high = static_cast<uint8_t>(value);
        } else if (dir == 'W' && selected == 2) {
            mode = static_cast<uint8_t>(value);
        } else if (selected == 3) {
            uint16_t a = static_cast<uint16_t>(high << 8 | low);
            Cycle c{Cycle::read, a, static_cast<uint8_t>(value), mode, flash_bank};
            if (dir == 'W')
                c.kind = (mode == MODE_FLASH || mode == MODE_FLASH_BLOCK) ? Cycle::flash_write
                                                                           : Cycle::write;
            if (c.kind == Cycle::write && a == 0x2000)
                flash_bank = c.value;
            out.push_back(c);
            if (mode == MODE_BLOCK || mode == MODE_FLASH_BLOCK)
                low = static_cast<uint8_t>(low + 1);
        }
    }
    return out;
}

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

// An emulated cartridge in a temporary directory, opened in process as the
// entry opens it, with the adapter started.
class Rig {
public:
    // traced: whether the run writes a port trace (long polls run without).
    explicit Rig(const std::string& conf, const Bytes& rom = {}, bool traced = true)
    {
        testsupport::make_cart(dir_.path(), conf, rom);
        trace_ = dir_.file("trace.txt");
        open_emulated_port(dir_.path(), traced ? trace_ : std::string());
        init_port();
    }
    ~Rig() { finish(); }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    // Ends the run: the emulator writes its files and report.
    void finish()
    {
        if (!finished_) {
            fflush(stdout);
            iowrap_shutdown();
            finished_ = true;
        }
    }

    std::vector<std::string> trace()
    {
        finish();
        return testsupport::read_trace(trace_);
    }
    std::vector<Cycle> cycles() { return decode(trace()); }
    std::string report()
    {
        finish();
        return testsupport::read_text(dir_.file("report.txt"));
    }
    void expect_no_violations()
    {
        std::string r = report();
        EXPECT_NE(r.find("violations: 0\n"), std::string::npos) << r;
    }
    std::string file(const std::string& name) const { return dir_.file(name); }
    // A number from report.txt ("accesses", "modelled_time_us", ...).
    uint64_t report_value(const std::string& key)
    {
        std::string r = report();
        size_t p = r.find(key + ": ");
        return p == std::string::npos ? 0 : std::stoull(r.substr(p + key.size() + 2));
    }

private:
    testsupport::TempDir dir_;
    std::string trace_;
    bool finished_ = false;
};

// A real ROM image; the test calls SKIP_WITHOUT_REAL_IMAGES() first.
inline Bytes load_rom(const std::string& name)
{
    Bytes b = testsupport::read_file(testsupport::roms_dir() + "/" + name);
    EXPECT_FALSE(b.empty()) << name;
    return b;
}

// Runs f with standard output captured; returns what it printed.
template <typename F>
std::string capture_stdout(F f)
{
    testing::internal::CaptureStdout();
    f();
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

}  // namespace bankrig

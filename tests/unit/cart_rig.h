// The in-process rig of the unit tests: an emulated cartridge in a temporary
// directory, opened as the entry opens a port, with a port trace read back
// afterwards.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "front/state.h"
#include "link/adapter.h"
#include "link/iowrap.h"
#include "tests/support/bus_trace.h"
#include "tests/support/support.h"
#include "tests/unit/emu_port.h"

using testsupport::Bytes;

struct RigOptions {
    bool traced = true;  // write a port trace (long polls run without)
    bool start = true;   // start the adapter (init_port) once the port is open
};
constexpr RigOptions UNTRACED{false, true};
constexpr RigOptions NOT_STARTED{true, false};

// The cartridge lives in DIR/cart, the trace in DIR/trace.txt; file() names
// further files in DIR. finish() ends the run: the emulator writes rom.bin
// and report.txt, and the trace is complete.
class CartRig {
public:
    explicit CartRig(const std::string& conf, const Bytes& rom = {}, RigOptions options = {})
    {
        cart_ = dir_.file("cart");
        trace_ = dir_.file("trace.txt");
        testsupport::make_cart(cart_, conf, rom);
        open_emulated_port(cart_, options.traced ? trace_ : std::string());
        if (options.start)
            init_port();
    }
    ~CartRig() { finish(); }
    CartRig(const CartRig&) = delete;
    CartRig& operator=(const CartRig&) = delete;

    void finish()
    {
        if (!finished_) {
            std::fflush(stdout);
            iowrap_shutdown();
            finished_ = true;
        }
    }

    std::vector<std::string> trace()
    {
        finish();
        return testsupport::read_trace(trace_);
    }
    std::vector<testsupport::BusCycle> cycles() { return testsupport::bus_cycles(trace()); }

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
    void expect_no_violations() { EXPECT_TRUE(testsupport::no_violations(report())); }
    // A number from report.txt ("accesses", "modelled_time_us", ...).
    uint64_t report_value(const std::string& key)
    {
        std::string r = report();
        size_t p = r.find(key + ": ");
        return p == std::string::npos ? 0 : std::stoull(r.substr(p + key.size() + 2));
    }

    std::string file(const std::string& name) const { return dir_.file(name); }
    const testsupport::TempDir& dir() const { return dir_; }

private:
    testsupport::TempDir dir_;
    std::string cart_;
    std::string trace_;
    bool finished_ = false;
};

using Rig = CartRig;

constexpr uint32_t BANK = 0x4000;  // one 16 KB ROM bank

// Standard output of a call, flushed before and after.
template <typename F>
std::string stdout_of(F&& call)
{
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    call();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

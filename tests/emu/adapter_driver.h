// Test-side stand-ins for the program's port sequences, written from the
// protocol's port traffic (register select, data write, block set-up), plus
// a cartridge that records every bus cycle it sees.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "emu/adapter.h"
#include "emu/cartridge.h"
#include "emu/rig.h"

namespace emutest {

constexpr unsigned STATUS = 1, CONTROL = 2, EPP_ADDRESS = 3, EPP_DATA = 4;

// One bus cycle as the cartridge saw it.
struct Cycle {
    char kind;  // 'r' read, 'w' ordinary write, 'f' flash write
    uint16_t address;
    uint8_t value;
    bool operator==(const Cycle& o) const
    {
        return kind == o.kind && address == o.address && value == o.value;
    }
};

// Answers a read with a byte derived from the address, so a read from the
// wrong address shows.
inline uint8_t pattern(uint16_t address) { return static_cast<uint8_t>(address ^ (address >> 8) ^ 0x5A); }

class RecordingCart : public emu::Cartridge {
public:
    uint8_t read(uint16_t address) override
    {
        cycles.push_back({'r', address, pattern(address)});
        return pattern(address);
    }
    void write(uint16_t address, uint8_t value) override { cycles.push_back({'w', address, value}); }
    void flash_write(uint16_t address, uint8_t value) override
    {
        cycles.push_back({'f', address, value});
    }
    std::vector<Cycle> cycles;
};

// Drives an Adapter, or a Rig at a port base, with the port sequences the
// program makes; offsets are from the base.
class Driver {
public:
    explicit Driver(emu::Adapter& a)
        : out_([&a](unsigned o, uint8_t v) { a.write(o, v); }),
          in_([&a](unsigned o) { return a.read(o); })
    {
    }
    Driver(emu::Rig& rig, uint16_t base)
        : out_([&rig, base](unsigned o, uint8_t v) { rig.out(static_cast<uint16_t>(base + o), v); }),
          in_([&rig, base](unsigned o) { return rig.in(static_cast<uint16_t>(base + o)); })
    {
        rig.set_base(base);
    }

    void out(unsigned offset, uint8_t v) { out_(offset, v); }
    uint8_t in(unsigned offset) { return in_(offset); }

    void set_ai(uint8_t reg)
    {
        out(CONTROL, 0x05);
        out(EPP_ADDRESS, reg);
    }
    void set_ai_data(uint8_t reg, uint8_t v)
    {
        set_ai(reg);
        out(CONTROL, 0x01);
        out(EPP_DATA, v);
    }
    void init_port()
    {
        out(STATUS, 0x01);
        set_ai_data(2, 0x00);
        set_ai_data(2, 0x80);
    }
    void end_port()
    {
        set_ai_data(2, 0x00);
        out(CONTROL, 0x04);
    }
    // The presence test; true when both address registers echoed.
    bool check_port()
    {
        init_port();
        set_ai_data(1, 0x12);
        set_ai_data(0, 0x34);
        set_ai(1);
        out(CONTROL, 0x00);
        if (in(EPP_DATA) != 0x12)
            return false;
        set_ai(0);
        out(CONTROL, 0x00);
        if (in(EPP_DATA) != 0x34)
            return false;
        end_port();
        return true;
    }
    void set_adr(uint16_t address)
    {
        set_ai_data(0, address & 0xFF);
        set_ai_data(1, address >> 8);
        set_ai(3);
        out(CONTROL, 0x00);
    }
    void set_bank(uint16_t address, uint8_t v)
    {
        set_ai_data(2, 0x80);
        set_ai_data(0, address & 0xFF);
        set_ai_data(1, (address >> 8) & 0x7F);
        set_ai_data(3, v);
        out(CONTROL, 0x00);
    }
    void out_byte(uint8_t v)
    {
        set_ai(3);
        out(CONTROL, 0x01);
        out(EPP_DATA, v);
    }
    void out_byte_eeprom(uint8_t v)
    {
        set_ai_data(2, 0x82);
        set_ai(3);
        out(CONTROL, 0x01);
        out(EPP_DATA, v);
        set_ai_data(2, 0x80);
        set_ai(3);
    }
    uint8_t read_byte()
    {
        set_ai(3);
        out(CONTROL, 0x00);
        return in(EPP_DATA);
    }
    // with_high = false leaves out the first step, as the sector read-back does.
    void block_read(uint8_t h, uint8_t l, bool with_high = true)
    {
        if (with_high)
            set_ai_data(1, h);
        set_ai_data(0, l);
        set_ai_data(2, 0x81);
        set_ai(3);
        out(CONTROL, 0x00);
    }
    void block_write(uint8_t h, uint8_t l)
    {
        set_ai_data(1, h);
        set_ai_data(0, l);
        set_ai_data(2, 0x81);
        set_ai(3);
        out(CONTROL, 0x01);
    }
    void flash_block_write(uint8_t h, uint8_t l)
    {
        set_ai_data(1, h);
        set_ai_data(0, l);
        set_ai_data(2, 0x83);
        set_ai(3);
    }
    std::vector<uint8_t> read_n(int n)
    {
        std::vector<uint8_t> v;
        for (int i = 0; i < n; ++i)
            v.push_back(in(EPP_DATA));
        return v;
    }
    void write_n(int n, uint8_t first = 0)
    {
        for (int i = 0; i < n; ++i)
            out(EPP_DATA, static_cast<uint8_t>(first + i));
    }

private:
    std::function<void(unsigned, uint8_t)> out_;
    std::function<uint8_t(unsigned)> in_;
};

// Everything the violations list says, joined, for messages on failure.
inline std::string joined(const emu::Adapter& a)
{
    std::string s;
    for (const auto& v : a.violations())
        s += v + "\n";
    return s;
}

// Opens the rig of a cartridge directory; when it cannot, the test fails
// with the rig's message and gets no rig.
inline std::unique_ptr<emu::Rig> open_rig(const std::string& dir)
{
    std::string error;
    auto rig = emu::Rig::open(dir, error);
    EXPECT_NE(rig, nullptr) << error;
    return rig;
}

}  // namespace emutest

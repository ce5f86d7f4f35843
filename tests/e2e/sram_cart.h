// Emulated cartridges with save RAM for the save-RAM end-to-end tests: a
// cartridge kind with a ROM whose header matches it, RAM filled with a
// pattern that differs in every bank and page, and the run's output and
// report read back.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tests/support/support.h"
#include "tools/romgen.h"

namespace sramtest {

using testsupport::Bytes;

constexpr size_t RAM_BANK = 0x2000;  // one 8 KB RAM bank
constexpr size_t MBC2_CELLS = 512;   // the MBC2's built-in RAM

struct Kind {
    std::string name;    // cart.conf cartridge value
    size_t ram_banks;    // banks the emulated RAM holds
    bool flash;          // flash cartridge: rom.bin starts erased
    uint8_t type;        // header byte 0x147 of its ROM
    uint8_t rom_code;    // header byte 0x148
    uint8_t ram_code;    // header byte 0x149
};

inline const Kind& kind(const std::string& name)
{
    static const std::vector<Kind> kinds = {
        {"rom", 1, false, 0x09, 0, 2},
        {"mbc2", 0, false, 0x06, 1, 0},  // 512 cells of 4 bits built in
        {"mbc1", 4, false, 0x03, 1, 3},
        {"mbc3", 4, false, 0x13, 1, 3},
        {"mbc5", 16, false, 0x1B, 1, 4},
        {"camera", 16, false, 0xFC, 5, 4},
        {"flash-4m", 4, true, 0, 0, 0},
        {"flash-16m", 16, true, 0, 0, 0},
    };
    for (const Kind& k : kinds)
        if (k.name == name)
            return k;
    throw std::runtime_error("no such kind " + name);
}

// Byte o of bank b; salt makes a second, different filling.
inline uint8_t ram_byte(size_t b, size_t o, uint8_t salt)
{
    return static_cast<uint8_t>(b * 0x45 + o * 3 + (o >> 8) * 5 + salt);
}

inline Bytes ram_pattern(size_t banks, uint8_t salt)
{
    Bytes r(banks * RAM_BANK);
    for (size_t b = 0; b < banks; b++)
        for (size_t o = 0; o < RAM_BANK; o++)
            r[b * RAM_BANK + o] = ram_byte(b, o, salt);
    return r;
}

// A Pocket Camera save that the camera keeps: ram_pattern's bytes with the
// blocks the camera protects (the album data, the list of photos, the owner
// block and the information block of each listed slot) each followed by
// "Magic" and its two check bytes: the sum of its bytes from 0x2F and their
// exclusive or from 0x15. The list names photo 1 in slot 3, the other slots
// are free.
inline Bytes camera_save(uint8_t salt)
{
    Bytes r = ram_pattern(16, salt);
    const size_t list = 0x11B2;
    std::fill(r.begin() + list, r.begin() + list + 30, uint8_t(0xFF));
    r[list + 3] = 0x00;
    auto seal = [&r](size_t data, size_t length) {
        uint8_t sum = 0x2F, xr = 0x15;
        for (size_t k = 0; k < length; k++) {
            sum = static_cast<uint8_t>(sum + r[data + k]);
            xr = static_cast<uint8_t>(xr ^ r[data + k]);
        }
        std::copy_n("Magic", 5, r.begin() + static_cast<long>(data + length));
        r[data + length + 5] = sum;
        r[data + length + 6] = xr;
    };
    seal(0x1000, 0xD2);                 // album data
    seal(list, 30);                     // list of photos
    seal(0x2FB8, 0x12);                 // owner block
    seal(0x2000 + 3 * 0x1000 + 0xF00, 0x55);  // slot 3's information
    return r;
}

inline Bytes slice(const Bytes& data, size_t first_bank, size_t banks)
{
    return Bytes(data.begin() + static_cast<long>(first_bank * RAM_BANK),
                 data.begin() + static_cast<long>((first_bank + banks) * RAM_BANK));
}

// A cartridge directory plus a place for the user's files.
class Cart {
public:
    explicit Cart(const std::string& kind_name, const std::string& extra_conf = "",
                  const romgen::Options* header = nullptr)
        : kind_(kind(kind_name))
    {
        std::string conf = "cartridge = " + kind_.name + "\n";
        if (!kind_.flash && kind_.name != "mbc2")
            conf += "ram_banks = " + std::to_string(kind_.ram_banks) + "\n";
        conf += extra_conf;
        Bytes rom;
        if (!kind_.flash) {
            romgen::Options o;
            if (header) {
                o = *header;
            } else {
                o.type = kind_.type;
                o.rom_code = kind_.rom_code;
                o.ram_code = kind_.ram_code;
            }
            rom = romgen::make(o);
        }
        testsupport::make_cart(dir(), conf, rom);
        set_ram(initial_ram(0x11));
    }

    // RAM contents as the emulator keeps them; the MBC2's cells read back
    // with their upper four bits set.
    Bytes initial_ram(uint8_t salt) const
    {
        if (kind_.name != "mbc2")
            return ram_pattern(kind_.ram_banks, salt);
        Bytes r = ram_pattern(1, salt);
        r.resize(MBC2_CELLS);
        for (uint8_t& b : r)
            b |= 0xF0;
        return r;
    }

    std::string dir() const { return tmp_.file("cart"); }
    std::string file(const std::string& name) const { return tmp_.file(name); }
    const Kind& kind_info() const { return kind_; }

    void set_ram(const Bytes& ram) { testsupport::write_file(dir() + "/ram.bin", ram); }
    Bytes ram() const { return testsupport::read_file(dir() + "/ram.bin"); }

    // Runs porter on this cartridge; checks the exit status and that the
    // emulator saw no protocol violation, and returns standard output after
    // the banner.
    std::string run(const std::vector<std::string>& args, const std::string& trace = "",
                    int status = 0) const
    {
        std::map<std::string, std::string> env{{"VEKPORT", "378"}};
        if (!trace.empty()) {
            std::remove(trace.c_str());  // the trace is appended to
            env["VEKTRACE"] = trace;
        }
        testsupport::RunResult r = testsupport::run_porter(args, dir(), env);
        EXPECT_EQ(r.status, status) << r.out << r.err;
        std::string report = testsupport::read_text(dir() + "/report.txt");
        EXPECT_TRUE(testsupport::no_violations(report));
        return testsupport::strip_banner(r.out);
    }

private:
    testsupport::TempDir tmp_;
    Kind kind_;
};

// Output of a command after the found-card line.
inline const std::string FOUND = testsupport::card_found_line();

}  // namespace sramtest

// Shared pieces of the ROM image command tests: emulated cartridges, the
// console text the commands print, and what the emulator reports.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/support.h"
#include "tools/romgen.h"

namespace imagetest {

using testsupport::Bytes;
using testsupport::RunResult;

constexpr size_t BANK = 0x4000;
using testsupport::MACRONIX_BYTES;
using testsupport::WINBOND_BYTES;

// cart.conf for a kind; a short chip erase keeps flash tests fast where the
// erase time itself is not what is tested.
inline std::string conf(const std::string& kind, const std::string& extra = "")
{
    std::string text = "cartridge = " + kind + "\n";
    if (kind.rfind("flash", 0) == 0)
        text += "chip_erase_ms = 2\n";
    return text + extra;
}

using testsupport::real_image;

inline Bytes synthetic(size_t size, uint8_t type = 0x00, const std::string& title = "PORTER TEST")
{
    romgen::Options o;
    o.size = size;
    o.type = type;
    o.title = title;
    uint8_t code = 0;
    while ((size_t(0x8000) << code) < size)
        ++code;
    o.rom_code = code;
    return romgen::make(o);
}

// The title as the program shows it: header bytes 0x134-0x143 up to the
// first zero byte.
inline std::string title_of(const Bytes& image)
{
    std::string t;
    for (size_t a = 0x134; a < 0x144 && image[a] != 0; ++a)
        t += char(image[a]);
    return t;
}

inline std::string repeat(const std::string& s, size_t n)
{
    std::string out;
    for (size_t k = 0; k < n; ++k)
        out += s;
    return out;
}

inline std::string found_line() { return testsupport::card_found_line(); }

// Runs porter on the cartridge with the port named, so that no warning about
// a missing VEKPORT comes before the command's own lines.
inline RunResult run_on(const std::vector<std::string>& args, const std::string& cart_dir,
                        std::map<std::string, std::string> env = {})
{
    env["VEKPORT"] = "378";
    return testsupport::run_porter(args, cart_dir, env);
}

// What a clean write of an image prints after the found line.
inline std::string clean_write_text(const Bytes& image, bool macronix)
{
    size_t banks = image.size() / BANK;
    return "file length= " + std::to_string(image.size()) + "\n" +
           (macronix ? "erase ok\n" : "") + "Game Name = " + title_of(image) + "\n" +
           repeat("wv", banks) + "write cart ok\n" + repeat("v", banks) + "verify cart ok\n";
}

// What a clean verify prints after the found line.
inline std::string clean_verify_text(const Bytes& image)
{
    return "file length= " + std::to_string(image.size()) + "\n" + "Game Name = " +
           title_of(image) + "\n" + repeat("v", image.size() / BANK) + "verify cart ok\n";
}

// The flash chip's contents after an image was written into an erased chip.
inline Bytes erased_with(const Bytes& image, size_t capacity)
{
    Bytes chip(capacity, 0xFF);
    std::copy(image.begin(), image.end(), chip.begin());
    return chip;
}

// "violations: N" of the emulator's report, -1 when the line is missing.
inline long violations(const std::string& cart_dir)
{
    return testsupport::report_violations(testsupport::read_text(cart_dir + "/report.txt"));
}

// Runs porter and checks what every command must leave: status 0 and a
// clean protocol. Returns stdout after the banner.
inline std::string run_ok(const std::vector<std::string>& args, const std::string& cart_dir)
{
    RunResult r = run_on(args, cart_dir);
    std::string shown;
    for (const auto& a : args)
        shown += a + " ";
    EXPECT_EQ(r.status, 0) << shown << r.err;
    EXPECT_EQ(violations(cart_dir), 0) << shown << testsupport::read_text(cart_dir + "/report.txt");
    return testsupport::strip_banner(r.out);
}

}  // namespace imagetest

// A flash chip or flash cartridge on a bench: its contents, the modelled
// clock, and bus cycles that each take one access time, as the adapter's
// port accesses do.
#pragma once
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "emu/cartridge.h"
#include "emu/clock.h"
#include "emu/config.h"
#include "emu/flash_chip.h"
#include "tests/support/support.h"

namespace flashbench {

constexpr uint64_t ACCESS_NS = 1000;
constexpr uint64_t US = 1000;
constexpr uint64_t MS = 1000000;

using testsupport::MACRONIX_BYTES;
using testsupport::WINBOND_BYTES;

// A command: (flash byte address, data) cycles in order.
using Cycles = std::vector<std::pair<uint32_t, uint8_t>>;

// The Winbond-type chip's commands, unlocked at 0x5555/0x2AAA.
const Cycles WIN_PROGRAM = {{0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0xA0}};  // then a sector's bytes
const Cycles WIN_ID_ENTRY_6 = {{0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0x80},
                               {0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0x60}};
const Cycles WIN_ID_ENTRY_3 = {{0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0x90}};
const Cycles WIN_ID_EXIT = {{0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0xF0}};
const Cycles WIN_CHIP_ERASE = {{0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0x80},
                               {0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0x10}};

// The Macronix-type chip's commands, unlocked at 0xAAAA/0x5554.
const Cycles MX_PROGRAM = {{0xAAAA, 0xAA}, {0x5554, 0x55}, {0xAAAA, 0xA0}};  // then a page's bytes
const Cycles MX_IDENTIFY = {{0xAAAA, 0xAA}, {0x5554, 0x55}, {0xAAAA, 0x90}};
const Cycles MX_RESET = {{0xAAAA, 0xAA}, {0x5554, 0x55}, {0xAAAA, 0xF0}};
const Cycles MX_CHIP_ERASE = {{0xAAAA, 0xAA}, {0x5554, 0x55}, {0xAAAA, 0x80},
                              {0xAAAA, 0xAA}, {0x5554, 0x55}, {0xAAAA, 0x10}};

// Data that differs from byte to byte, for program units and pages.
inline std::vector<uint8_t> pattern(size_t n, uint8_t seed)
{
    std::vector<uint8_t> data(n);
    for (size_t i = 0; i < n; ++i)
        data[i] = static_cast<uint8_t>(seed + i * 13);
    return data;
}

constexpr uint64_t SECTOR_NS = 5 * MS;  // a Winbond-type sector program
constexpr uint64_t ERASE_NS = 50 * MS;  // a Winbond-type chip erase
constexpr uint64_t PAGE_NS = 900 * US;  // a Macronix-type page program

// A chip alone, driven at flash byte addresses.
struct ChipBench {
    std::vector<uint8_t> rom;
    emu::Clock clock;
    std::unique_ptr<emu::FlashChip> chip;

    ChipBench(emu::CartKind kind, const emu::CartConfig& config = {}, uint8_t fill = 0xFF)
        : rom(kind == emu::CartKind::flash_4m ? WINBOND_BYTES : MACRONIX_BYTES, fill)
    {
        emu::Memory memory{rom.data(), rom.size()};
        chip = kind == emu::CartKind::flash_4m ? emu::make_winbond_chip(memory, clock, config)
                                               : emu::make_macronix_chip(memory, clock, config);
    }

    ChipBench(const ChipBench&) = delete;  // the chip holds the clock and the contents
    ChipBench& operator=(const ChipBench&) = delete;

    uint8_t read(uint32_t address)
    {
        clock.now_ns += ACCESS_NS;
        return chip->read(address);
    }
    void write(uint32_t address, uint8_t value)
    {
        clock.now_ns += ACCESS_NS;
        chip->write(address, value);
    }
    void wait(uint64_t ns) { clock.now_ns += ns; }

    // A command: (address, data) cycles in order.
    void send(const std::vector<std::pair<uint32_t, uint8_t>>& cycles)
    {
        for (const auto& c : cycles)
            write(c.first, c.second);
    }
    // Bytes loaded back to back at address, address + 1, ...
    void load(uint32_t address, const std::vector<uint8_t>& data)
    {
        for (size_t i = 0; i < data.size(); ++i)
            write(address + static_cast<uint32_t>(i), data[i]);
    }
    std::vector<uint8_t> read_block(uint32_t address, size_t n)
    {
        std::vector<uint8_t> out;
        for (size_t i = 0; i < n; ++i)
            out.push_back(read(address + static_cast<uint32_t>(i)));
        return out;
    }
};

// Bank n of a 16 KB-banked image holds n in every byte, plus the offset's
// low bits in its second half, so every bank and page reads distinct.
inline std::vector<uint8_t> banked_image(size_t bytes)
{
    std::vector<uint8_t> image(bytes);
    for (size_t i = 0; i < bytes; ++i)
        image[i] = static_cast<uint8_t>((i & 0x2000) ? (i >> 14) ^ (i & 0xFF) : (i >> 14));
    return image;
}

// A whole flash cartridge, driven at cartridge addresses.
struct CartBench {
    std::vector<uint8_t> rom;
    std::vector<uint8_t> ram;
    emu::Clock clock;
    std::unique_ptr<emu::Cartridge> cart;

    CartBench(emu::CartKind kind, const emu::CartConfig& config = {}, size_t ram_banks = 0)
        : rom(kind == emu::CartKind::flash_4m ? WINBOND_BYTES : MACRONIX_BYTES, 0xFF),
          ram((ram_banks ? ram_banks : (kind == emu::CartKind::flash_4m ? 4 : 16)) * 0x2000, 0xFF)
    {
        cart = emu::make_flash_cart(kind, {rom.data(), rom.size()}, {ram.data(), ram.size()}, clock,
                                    config);
    }

    CartBench(const CartBench&) = delete;  // the cartridge holds the clock and the contents
    CartBench& operator=(const CartBench&) = delete;

    // Fills the flash with banked_image (the buffer stays where it is).
    void load_banked_image()
    {
        const auto image = banked_image(rom.size());
        std::copy(image.begin(), image.end(), rom.begin());
    }

    uint8_t read(uint16_t address)
    {
        clock.now_ns += ACCESS_NS;
        return cart->read(address);
    }
    void write(uint16_t address, uint8_t value)
    {
        clock.now_ns += ACCESS_NS;
        cart->write(address, value);
    }
    void flash_write(uint16_t address, uint8_t value)
    {
        clock.now_ns += ACCESS_NS;
        cart->flash_write(address, value);
    }
};

}  // namespace flashbench

// Shared pieces of the bank controller tests: cartridges built straight from
// the factories over vectors that stand for rom.bin and ram.bin, and images
// whose every bank names itself.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "emu/cartridge.h"
#include "emu/config.h"

namespace mappertest {

using Bytes = std::vector<uint8_t>;

// A ROM of `banks` 16 KB banks: bytes 0 and 1 of bank N hold N (low, high),
// the rest a pattern that differs from bank to bank.
inline Bytes banked_rom(uint32_t banks)
{
    Bytes rom(static_cast<size_t>(banks) * 0x4000);
    for (uint32_t bank = 0; bank < banks; ++bank) {
        uint8_t* p = rom.data() + static_cast<size_t>(bank) * 0x4000;
        for (uint32_t i = 0; i < 0x4000; ++i) p[i] = static_cast<uint8_t>(bank * 7 + i * 13 + (i >> 8));
        p[0] = static_cast<uint8_t>(bank);
        p[1] = static_cast<uint8_t>(bank >> 8);
    }
    return rom;
}

// A cartridge with its own rom.bin and ram.bin contents, which tests look at
// afterwards as the files would hold them.
struct Cart {
    Bytes rom;
    Bytes ram;
    std::unique_ptr<emu::Cartridge> chip;

    // The bank number a window shows (0x0000 or 0x4000), from its first two bytes.
    uint32_t bank_at(uint16_t window) const
    {
        return chip->read(window) | (static_cast<uint32_t>(chip->read(window + 1)) << 8);
    }
};

inline emu::Memory view(Bytes& bytes) { return emu::Memory{bytes.empty() ? nullptr : bytes.data(), bytes.size()}; }

// Builds a cartridge of a bank-controller kind over the given contents.
inline std::unique_ptr<Cart> make(emu::CartKind kind, Bytes rom, Bytes ram = {},
                                  const emu::Faults& faults = emu::Faults{})
{
    auto cart = std::make_unique<Cart>();
    cart->rom = std::move(rom);
    cart->ram = std::move(ram);
    emu::Memory r = view(cart->rom);
    emu::Memory m = view(cart->ram);
    switch (kind) {
    case emu::CartKind::rom: cart->chip = emu::make_rom_only(r, m, faults); break;
    case emu::CartKind::mbc1: cart->chip = emu::make_mbc1(r, m, faults); break;
    case emu::CartKind::mbc2: cart->chip = emu::make_mbc2(r, m, faults); break;
    case emu::CartKind::mbc3: cart->chip = emu::make_mbc3(r, m, faults); break;
    case emu::CartKind::mbc5: cart->chip = emu::make_mbc5(r, m, faults); break;
    case emu::CartKind::camera: cart->chip = emu::make_camera(r, m, faults); break;
    default: break;
    }
    return cart;
}

inline std::string kind_text(emu::CartKind kind)
{
    switch (kind) {
    case emu::CartKind::rom: return "rom";
    case emu::CartKind::mbc1: return "mbc1";
    case emu::CartKind::mbc2: return "mbc2";
    case emu::CartKind::mbc3: return "mbc3";
    case emu::CartKind::mbc5: return "mbc5";
    case emu::CartKind::camera: return "camera";
    default: return "other";
    }
}

}  // namespace mappertest

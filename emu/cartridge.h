// What sits behind the adapter: a cartridge sees only bus cycles.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "emu/clock.h"
#include "emu/config.h"

namespace emu {

// A view of the bytes of rom.bin or ram.bin; the Rig owns the storage.
struct Memory {
    uint8_t* data = nullptr;
    size_t size = 0;
};

class Cartridge {
public:
    virtual ~Cartridge() = default;
    // Ordinary read cycle (adapter single or block mode) at a 16-bit address.
    virtual uint8_t read(uint16_t address) = 0;
    // Ordinary write cycle: bank controller registers and RAM.
    virtual void write(uint16_t address, uint8_t value) = 0;
    // Flash write cycle (adapter modes 0x82, 0x83): the flash chip's write
    // strobe at the mapped address. A cartridge without flash ignores it.
    virtual void flash_write(uint16_t address, uint8_t value) { (void)address; (void)value; }
    // Bytes the flash chip takes in one program unit after its command (its
    // sector or page); 0 when there is no chip to say, and the adapter then
    // accepts any whole number of 128-byte halves of a page.
    virtual uint32_t program_unit_bytes() const { return 0; }
    // The flash chip's mode, for a cartridge whose power stays on between
    // runs (empty without a chip). The bank controller's registers need no
    // such call: they hold the last value written to each, which the rig
    // writes again.
    virtual std::vector<uint32_t> chip_state() const { return {}; }
    virtual void restore_chip(const std::vector<uint32_t>& state) { (void)state; }
};

// rom and ram are the cartridge's contents; ram may be empty. clock is the
// run's modelled clock. Returns null with a message when the combination
// cannot be built (wrong rom.bin size and the like).
std::unique_ptr<Cartridge> make_cartridge(const CartConfig& config, Memory rom, Memory ram,
                                          Clock& clock, std::string& error);

// Per-kind factories, called by make_cartridge.
std::unique_ptr<Cartridge> make_empty_slot();
// faults: only the flaky read applies (a cart without controller has no RAM bank).
std::unique_ptr<Cartridge> make_rom_only(Memory rom, Memory ram, const Faults& faults = Faults{});
std::unique_ptr<Cartridge> make_mbc1(Memory rom, Memory ram, const Faults& faults);
std::unique_ptr<Cartridge> make_mbc2(Memory rom, Memory ram, const Faults& faults);
std::unique_ptr<Cartridge> make_mbc3(Memory rom, Memory ram, const Faults& faults);
std::unique_ptr<Cartridge> make_mbc5(Memory rom, Memory ram, const Faults& faults);
std::unique_ptr<Cartridge> make_camera(Memory rom, Memory ram, const Faults& faults);
// Flash cartridge: 8-bit bank register at 0x2000, RAM enable at 0x0000-0x1FFF,
// RAM bank at 0x4000, and the flash chip of the kind (flash_4m or flash_16m).
std::unique_ptr<Cartridge> make_flash_cart(CartKind kind, Memory rom, Memory ram, Clock& clock,
                                           const CartConfig& config);

// Size in bytes of rom.bin that a kind expects (0: any multiple of 32 KB).
size_t rom_bytes_for(CartKind kind);
// Empty when a ROM of size bytes suits the kind; otherwise what is wrong,
// as "N bytes, but ..." ending in a size, for a message to build on.
std::string rom_size_problem(CartKind kind, size_t size);
// RAM bytes for a kind and a bank count (the MBC2 has 512 half-bytes).
size_t ram_bytes_for(CartKind kind, int ram_banks);

}  // namespace emu

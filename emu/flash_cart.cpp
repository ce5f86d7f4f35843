// The flash cartridge's own controller: an 8-bit bank register that takes the
// whole bank number, RAM enable and RAM bank registers, battery RAM, and the
// flash chip behind it. Ordinary write cycles reach only the controller and
// RAM; flash write cycles reach only the chip's write strobe.
#include "emu/cart_ram.h"
#include "emu/flash_chip.h"

namespace emu {
namespace {

constexpr uint16_t WINDOW_START = 0x4000;    // 0x4000-0x7FFF: the banked ROM window
constexpr uint32_t ROM_BANK_BYTES = 0x4000;
constexpr uint32_t WINBOND_SECTOR_BYTES = 256;  // Winbond-type program unit
constexpr uint32_t MACRONIX_PAGE_BYTES = 128;   // Macronix-type program unit

class FlashCart final : public Cartridge {
public:
    FlashCart(std::unique_ptr<FlashChip> chip, uint32_t unit_bytes, Memory rom, Memory ram,
              bool ram_bank_ignored)
        : chip_(std::move(chip)),
          unit_bytes_(unit_bytes),
          rom_bank_mask_(static_cast<uint32_t>(rom.size / ROM_BANK_BYTES) - 1),
          ram_(ram, ram_bank_ignored)
    {
    }

    uint8_t read(uint16_t address) override
    {
        if (in_rom(address))
            return chip_->read(flash_address(address));
        if (in_ram(address))
            return ram_.read(address);
        return 0xFF;
    }

    void write(uint16_t address, uint8_t value) override
    {
        switch (address >> 13) {
        case 0: ram_.set_enable(value); break;                                 // 0x0000-0x1FFF
        case 1: window_base_ = (value & rom_bank_mask_) * ROM_BANK_BYTES; break;  // 0x2000-0x3FFF
        case 2: ram_.select(value); break;                                     // 0x4000-0x5FFF
        case 5: ram_.write(address, value); break;                             // 0xA000-0xBFFF
        default: break;
        }
    }

    uint32_t program_unit_bytes() const override { return unit_bytes_; }

    void flash_write(uint16_t address, uint8_t value) override
    {
        if (in_rom(address))
            chip_->write(flash_address(address), value);
    }

    std::vector<uint32_t> chip_state() const override { return chip_->kept_state(); }
    void restore_chip(const std::vector<uint32_t>& state) override { chip_->restore(state); }

private:
    // Bank 0 is always at 0x0000-0x3FFF; the window shows the bank register's
    // bank, wrapped by the chip size, bank 0 included.
    uint32_t flash_address(uint16_t address) const
    {
        if (address < WINDOW_START)
            return address;
        return window_base_ + (address - WINDOW_START);
    }

    std::unique_ptr<FlashChip> chip_;
    const uint32_t unit_bytes_;
    const uint32_t rom_bank_mask_;
    CartRam ram_;
    uint32_t window_base_ = 0;  // flash address of the window's first byte
};

}  // namespace

std::unique_ptr<Cartridge> make_flash_cart(CartKind kind, Memory rom, Memory ram, Clock& clock,
                                           const CartConfig& config)
{
    std::unique_ptr<FlashChip> chip;
    if (kind == CartKind::flash_4m)
        chip = make_winbond_chip(rom, clock, config);
    else if (kind == CartKind::flash_16m)
        chip = make_macronix_chip(rom, clock, config);
    if (!chip)
        return nullptr;  // not a flash kind, or rom.bin is not the chip's size
    if (ram.size % CartRam::BANK_BYTES != 0 || (ram.size != 0 && ram.data == nullptr))
        return nullptr;
    const uint32_t unit = kind == CartKind::flash_4m ? WINBOND_SECTOR_BYTES : MACRONIX_PAGE_BYTES;
    return std::make_unique<FlashCart>(std::move(chip), unit, rom, ram,
                                       config.faults.ram_bank_ignored);
}

}  // namespace emu

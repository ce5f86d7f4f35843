// MBC2: all its registers sit at 0x0000-0x3FFF and address bit 8 tells them
// apart: clear, the write is the RAM enable; set, it is the 4-bit ROM bank
// (0 acts as 1). So 0x2000 is a RAM enable write and 0x2100 a bank write.
// Its RAM is built in: 512 cells of 4 bits, repeated through 0xA000-0xBFFF;
// the upper four data lines are not driven and read as 1s.
#include "emu/banked_cart.h"

namespace emu {
namespace {

class Mbc2 : public Cartridge {
public:
    static constexpr uint16_t CELLS = 512;          // 512 x 4 bits of RAM
    static constexpr uint16_t BANK_SELECT = 0x100;  // address bit 8: ROM bank register

    Mbc2(Memory rom, Memory ram, const Faults& faults) : rom_(rom, faults), ram_(ram) {}

    uint8_t read(uint16_t address) override
    {
        if (in_rom(address)) return rom_.read(address);
        if (in_ram(address) && enabled_ && ram_.size >= CELLS) {
            return static_cast<uint8_t>(ram_.data[address & (CELLS - 1)] | 0xF0);
        }
        return 0xFF;
    }

    void write(uint16_t address, uint8_t value) override
    {
        if (address < 0x4000) {
            if (address & BANK_SELECT) {
                uint8_t bank = value & 0x0F;
                rom_.map_high(bank == 0 ? 1 : bank);
            } else {
                enabled_ = enables_ram(value);
            }
        } else if (in_ram(address) && enabled_ && ram_.size >= CELLS) {
            // ram.bin keeps each cell as it reads back, upper nibble 1s.
            ram_.data[address & (CELLS - 1)] = static_cast<uint8_t>(value | 0xF0);
        }
    }

private:
    BankedRom rom_;
    Memory ram_;
    bool enabled_ = false;
};

}  // namespace

std::unique_ptr<Cartridge> make_mbc2(Memory rom, Memory ram, const Faults& faults)
{
    return make_controller<Mbc2>(rom, ram, faults);
}

}  // namespace emu

// Choosing the cartridge behind the adapter, and the empty slot.
#include "emu/cartridge.h"

#include "emu/edge_contacts.h"

namespace emu {

namespace {

constexpr size_t KB = 1024;
constexpr size_t ROM_ONLY_BYTES = 32 * KB;    // a cartridge without a controller: two banks
constexpr size_t FLASH_4M_BYTES = 512 * KB;   // 4 Mbit chip
constexpr size_t FLASH_16M_BYTES = 2048 * KB; // 16 Mbit chip
constexpr size_t ROM_GRAIN = 32 * KB;         // every banked ROM is a whole number of 32 KB
constexpr size_t RAM_BANK_BYTES = 8 * KB;     // one RAM bank at 0xA000-0xBFFF
constexpr size_t MBC2_RAM_BYTES = 512;        // the MBC2's built-in 512 x 4 bits

// Nothing in the slot: the data lines float high and writes go nowhere.
class EmptySlot : public Cartridge {
public:
    uint8_t read(uint16_t) override { return 0xFF; }
    void write(uint16_t, uint8_t) override {}
};

}  // namespace

// The cartridge of config's kind, without its edge.
std::unique_ptr<Cartridge> make_kind(const CartConfig& config, Memory rom, Memory ram, Clock& clock);

std::unique_ptr<Cartridge> make_empty_slot() { return std::make_unique<EmptySlot>(); }

size_t rom_bytes_for(CartKind kind)
{
    switch (kind) {
    case CartKind::rom:
        return ROM_ONLY_BYTES;
    case CartKind::flash_4m:
        return FLASH_4M_BYTES;
    case CartKind::flash_16m:
        return FLASH_16M_BYTES;
    default:
        return 0;
    }
}

// The most ROM a kind's bank register reaches: 7 bits of bank for the MBC1
// (5 and 2) and the MBC3, 4 for the MBC2, 9 for the MBC5, 6 for the Pocket
// Camera. A larger rom.bin would hold banks no run could ever read.
size_t rom_reach(CartKind kind)
{
    constexpr size_t BANK = 16 * KB;
    switch (kind) {
    case CartKind::mbc1:
    case CartKind::mbc3: return 128 * BANK;
    case CartKind::mbc2: return 16 * BANK;
    case CartKind::mbc5: return 512 * BANK;
    case CartKind::camera: return 64 * BANK;
    default: return 0;
    }
}

std::string rom_size_problem(CartKind kind, size_t size)
{
    const size_t want = rom_bytes_for(kind);
    const std::string have = std::to_string(size) + " bytes, but ";
    if (kind == CartKind::flash_4m || kind == CartKind::flash_16m) {
        if (size != want)
            return have + "the " + kind_name(kind) + " chip holds exactly " + std::to_string(want);
    } else if (want != 0) {
        if (size != want)
            return have + "a " + kind_name(kind) + " cartridge holds exactly " +
                   std::to_string(want) + " bytes";
    } else if (size == 0 || size % ROM_GRAIN != 0) {
        return have + "a " + kind_name(kind) + " cartridge needs a ROM of a whole number of " +
               std::to_string(ROM_GRAIN) + "-byte blocks";
    } else if (rom_reach(kind) != 0 && size > rom_reach(kind)) {
        return have + "a " + kind_name(kind) + " cartridge reaches at most " +
               std::to_string(rom_reach(kind)) + " bytes of ROM";
    }
    return std::string();
}

size_t ram_bytes_for(CartKind kind, int ram_banks)
{
    if (kind == CartKind::none)
        return 0;
    if (kind == CartKind::mbc2)
        return MBC2_RAM_BYTES;
    return ram_banks > 0 ? static_cast<size_t>(ram_banks) * RAM_BANK_BYTES : 0;
}

std::unique_ptr<Cartridge> make_cartridge(const CartConfig& config, Memory rom, Memory ram,
                                          Clock& clock, std::string& error)
{
    CartKind kind = config.cartridge;
    if (kind == CartKind::none)
        return make_empty_slot();

    const std::string problem = rom_size_problem(kind, rom.size);
    if (!problem.empty()) {
        error = "a ROM of " + problem;
        return nullptr;
    }
    if (!rom.data) {
        error = "no ROM contents given";
        return nullptr;
    }
    if (ram.size != 0 && !ram.data) {
        error = "no RAM contents given";
        return nullptr;
    }

    // Every cycle passes the edge connector, where cart.conf may have dirty
    // contacts.
    return with_edge_faults(make_kind(config, rom, ram, clock), config.faults.edge);
}

std::unique_ptr<Cartridge> make_kind(const CartConfig& config, Memory rom, Memory ram, Clock& clock)
{
    const CartKind kind = config.cartridge;
    // The sizes are checked by make_cartridge, so every factory answers a cartridge.
    switch (kind) {
    case CartKind::none:
        return make_empty_slot();
    case CartKind::rom:
        return make_rom_only(rom, ram, config.faults);
    case CartKind::mbc1:
        return make_mbc1(rom, ram, config.faults);
    case CartKind::mbc2:
        return make_mbc2(rom, ram, config.faults);
    case CartKind::mbc3:
        return make_mbc3(rom, ram, config.faults);
    case CartKind::mbc5:
        return make_mbc5(rom, ram, config.faults);
    case CartKind::camera:
        return make_camera(rom, ram, config.faults);
    case CartKind::flash_4m:
    case CartKind::flash_16m:
        break;
    }
    return make_flash_cart(kind, rom, ram, clock, config);
}

}  // namespace emu

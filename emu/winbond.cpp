// The Winbond-type 4 Mbit flash chip (512 KB), as its datasheet describes it:
// software data protection that is always on, 256-byte sectors that the chip
// erases itself before writing them, bit 6 toggling on every read while a
// write or an erase runs, and the product identification mode.
//
// Commands are decoded on the low 15 address bits (the chip's A0-A14), so
// 0x5555 and 0x2AAA are recognised at any address with those low bits.
//
// What runs inside the chip is timed on the modelled clock. Nothing happens
// between bus cycles, so every cycle first brings the chip up to the clock
// (a load window that ran out starts the write; a finished operation ends).
#include <cstring>

#include "emu/command_decoder.h"
#include "emu/flash_chip.h"
#include "emu/flash_core.h"

namespace emu {
namespace {

constexpr uint32_t CHIP_BYTES = 0x80000;      // 4 Mbit
constexpr uint32_t COMMAND_BITS = 0x7FFF;     // A0-A14 take part in command decoding
constexpr uint32_t UNLOCK_1 = 0x5555;         // first and third command address
constexpr uint32_t UNLOCK_2 = 0x2AAA;         // second command address
constexpr uint8_t CMD_SECTOR_WRITE = 0xA0;    // protected write: 256 byte loads follow
constexpr uint8_t CMD_ID_ENTRY_SHORT = 0x90;  // three-cycle product identification entry
constexpr uint8_t CMD_ID_EXIT = 0xF0;         // product identification exit
constexpr uint8_t SUB_CHIP_ERASE = 0x10;      // after the extended prefix: erase every byte
constexpr uint8_t SUB_ID_ENTRY = 0x60;        // after the extended prefix: identification entry

constexpr uint32_t SECTOR_BYTES = 256;
// Sector write cycle 5 ms, chip erase 50 ms.
constexpr uint64_t SECTOR_WRITE_NS = 5000000;
constexpr uint64_t CHIP_ERASE_NS = 50000000;

// Product identification mode: the codes answer at these addresses only.
constexpr uint32_t ID_MANUFACTURER = 0x00000;
constexpr uint32_t ID_DEVICE = 0x00001;
constexpr uint32_t ID_FIRST_BLOCK = 0x00002;  // lockout of the first 16 KB
constexpr uint32_t ID_LAST_BLOCK = 0x7FFF2;   // lockout of the last 16 KB
constexpr uint8_t MANUFACTURER_CODE = 0xDA;
constexpr uint8_t DEVICE_CODE = 0x46;
constexpr uint8_t BOOT_BLOCK_UNLOCKED = 0xFE;
constexpr uint8_t BOOT_BLOCK_LOCKED = 0xFF;
// Every other address in identification mode. The datasheet names no value
// there; 0x00 is neither a code nor erased flash, so a program that reads a
// lockout code at the wrong address sees it at once.
constexpr uint8_t ID_ELSEWHERE = 0x00;
// The two boot blocks: the first and the last 16 KB, locked one by one.
// A locked block can be neither programmed nor erased, and with either
// lockout set the chip erase does nothing at all.
constexpr uint32_t BOOT_BLOCK_BYTES = 0x4000;
constexpr uint32_t UPPER_BOOT_BLOCK = CHIP_BYTES - BOOT_BLOCK_BYTES;

constexpr uint8_t TOGGLE_BIT = 0x40;   // bit 6 changes on every read while busy
constexpr uint8_t POLLING_BIT = 0x80;  // bit 7 reads the complement of the last byte written

class WinbondChip final : public FlashChip {
public:
    WinbondChip(Memory rom, Clock& clock, const CartConfig& config)
        : core_(rom, clock, config, SECTOR_BYTES, CHIP_ERASE_NS),
          stuck_ops_left_(config.faults.toggle_stuck)
    {
    }

    uint8_t read(uint32_t address) override
    {
        address &= CHIP_BYTES - 1;
        catch_up();
        if (core_.busy())
            return busy_read(address);
        if (id_mode_)
            return id_code(address);
        return core_.flaky.filter(address, core_.rom.data[address]);
    }

    void write(uint32_t address, uint8_t value) override
    {
        address &= CHIP_BYTES - 1;
        if (core_.busy() && core_.past_time())
            stuck_ = false;  // a stuck toggle lasts only while one byte is polled
        catch_up();
        if (core_.busy())
            return;  // the chip takes no cycles while it writes or erases
        if (core_.load.active())
            last_written_ = value;
        if (!core_.take_load(address, value, [this](uint64_t t) { sector_write(t); }))
            decode(address, value);
    }

    std::vector<uint32_t> kept_state() const override
    {
        return {id_mode_ ? 1u : 0u, decoder_.progress()};
    }

    void restore(const std::vector<uint32_t>& state) override
    {
        if (state.size() != 2)
            return;
        id_mode_ = state[0] != 0;
        decoder_.set_progress(state[1]);
    }

private:
    void decode(uint32_t address, uint8_t value)
    {
        const uint32_t at = address & COMMAND_BITS;
        switch (decoder_.feed(at, value)) {
        case CommandDecoder::Kind::pending:
            return;
        case CommandDecoder::Kind::command:
            switch (value) {
            case CMD_SECTOR_WRITE:
                id_mode_ = false;
                core_.load.begin(core_.clock.now_ns);
                return;
            case CMD_ID_ENTRY_SHORT:
                id_mode_ = true;
                return;
            case CMD_ID_EXIT:
                id_mode_ = false;
                return;
            default:
                break;
            }
            break;
        case CommandDecoder::Kind::sub_command:
            if (value == SUB_CHIP_ERASE) {
                id_mode_ = false;
                chip_erase();
                return;
            }
            if (value == SUB_ID_ENTRY) {
                id_mode_ = true;
                return;
            }
            break;
        case CommandDecoder::Kind::sub_command_elsewhere:  // this chip has no sector erase
        case CommandDecoder::Kind::stray:
            break;
        }
        // A cycle that continues no known sequence returns the chip to its
        // read state; it may itself begin a new sequence.
        decoder_.reject(at, value);
        id_mode_ = false;
    }

    // Brings the chip up to the modelled clock.
    void catch_up()
    {
        core_.catch_up([this](uint64_t t) { sector_write(t); }, stuck_);
    }

    // The chip erases the sector and writes what was loaded; bytes not
    // loaded read 0xFF afterwards.
    void sector_write(uint64_t start_ns)
    {
        const uint32_t at = core_.load.unit();
        if (locked(at)) {
            // The write cycle runs, but the locked block keeps its data.
            start_busy(start_ns, SECTOR_WRITE_NS);
            return;
        }
        bool programs[SECTOR_BYTES];
        core_.load.changed_bytes(programs);
        const int weak = core_.weak.spoiled_byte(at, programs);
        uint8_t* sector = core_.rom.data + at;
        for (uint32_t i = 0; i < SECTOR_BYTES; ++i)
            sector[i] = programs[i] && static_cast<int>(i) != weak ? core_.load.byte(i) : 0xFF;
        start_busy(start_ns, SECTOR_WRITE_NS);
    }

    bool locked(uint32_t address) const
    {
        return (core_.first_locked && address < BOOT_BLOCK_BYTES) ||
               (core_.last_locked && address >= UPPER_BOOT_BLOCK);
    }

    void chip_erase()
    {
        if (core_.first_locked || core_.last_locked)
            return;  // a lockout disables the chip erase
        std::memset(core_.rom.data, 0xFF, CHIP_BYTES);
        last_written_ = 0xFF;
        start_busy(core_.clock.now_ns, core_.erase_ns);
    }

    void start_busy(uint64_t start_ns, uint64_t duration_ns)
    {
        core_.start_busy(start_ns, duration_ns);
        stuck_ = false;
        if (stuck_ops_left_ > 0) {
            --stuck_ops_left_;
            stuck_ = true;
            polled_valid_ = false;
        }
    }

    uint8_t busy_read(uint32_t address)
    {
        if (stuck_) {
            // Past its time, a stuck operation still toggles while the byte
            // read last is read again; a read elsewhere finds it finished.
            if (polled_valid_ && address != polled_ && core_.past_time()) {
                stuck_ = false;
                core_.end_busy();
                return core_.flaky.filter(address, core_.rom.data[address]);  // operations leave ID mode
            }
            polled_ = address;
            polled_valid_ = true;
        }
        toggle_ ^= TOGGLE_BIT;
        return static_cast<uint8_t>(toggle_ | (~last_written_ & POLLING_BIT));
    }

    uint8_t id_code(uint32_t address) const
    {
        switch (address) {
        case ID_MANUFACTURER:
            return MANUFACTURER_CODE;
        case ID_DEVICE:
            return DEVICE_CODE;
        case ID_FIRST_BLOCK:
            return core_.first_locked ? BOOT_BLOCK_LOCKED : BOOT_BLOCK_UNLOCKED;
        case ID_LAST_BLOCK:
            return core_.last_locked ? BOOT_BLOCK_LOCKED : BOOT_BLOCK_UNLOCKED;
        default:
            return ID_ELSEWHERE;
        }
    }

    FlashCore core_;
    uint32_t stuck_ops_left_;

    CommandDecoder decoder_{UNLOCK_1, UNLOCK_2};
    bool id_mode_ = false;

    // The operation running.
    uint8_t last_written_ = 0xFF;
    uint8_t toggle_ = 0;
    bool stuck_ = false;
    bool polled_valid_ = false;
    uint32_t polled_ = 0;
};

}  // namespace

std::unique_ptr<FlashChip> make_winbond_chip(Memory rom, Clock& clock, const CartConfig& config)
{
    if (rom.data == nullptr || rom.size != CHIP_BYTES)
        return nullptr;
    return std::make_unique<WinbondChip>(rom, clock, config);
}

}  // namespace emu

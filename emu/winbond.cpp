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
#include <array>
#include <cstring>

#include "emu/command_decoder.h"
#include "emu/flaky_read.h"
#include "emu/flash_chip.h"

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
constexpr uint32_t SECTOR_MASK = ~(SECTOR_BYTES - 1);
// Byte-load window: a sector write starts when no byte follows within 200 us.
constexpr uint64_t LOAD_WINDOW_NS = 200000;
// Sector write cycle 5 ms, chip erase 50 ms.
constexpr uint64_t SECTOR_WRITE_NS = 5000000;
constexpr uint64_t CHIP_ERASE_NS = 50000000;

constexpr uint8_t MANUFACTURER_CODE = 0xDA;
constexpr uint8_t DEVICE_CODE = 0x46;
constexpr uint8_t BOOT_BLOCK_UNLOCKED = 0xFE;
constexpr uint8_t BOOT_BLOCK_LOCKED = 0xFF;
// The two boot blocks: the first and the last 16 KB. Once locked, their data
// can be neither programmed nor erased; the rest of the chip still can.
constexpr uint32_t BOOT_BLOCK_BYTES = 0x4000;
constexpr uint32_t UPPER_BOOT_BLOCK = CHIP_BYTES - BOOT_BLOCK_BYTES;

constexpr uint8_t TOGGLE_BIT = 0x40;   // bit 6 changes on every read while busy
constexpr uint8_t POLLING_BIT = 0x80;  // bit 7 reads the complement of the last byte written

class WinbondChip final : public FlashChip {
public:
    WinbondChip(Memory rom, Clock& clock, const CartConfig& config)
        : rom_(rom),
          clock_(clock),
          flaky_(config.faults),
          erase_ns_(config.chip_erase_ms ? uint64_t(config.chip_erase_ms) * 1000000u : CHIP_ERASE_NS),
          bad_units_left_(config.faults.bad_program_units),
          stuck_ops_left_(config.faults.toggle_stuck),
          boot_locked_(config.faults.boot_block_locked),
          boot_code_(boot_locked_ ? BOOT_BLOCK_LOCKED : BOOT_BLOCK_UNLOCKED)
    {
    }

    uint8_t read(uint32_t address) override
    {
        address &= CHIP_BYTES - 1;
        if (phase_ != Phase::idle)
            catch_up();
        if (phase_ == Phase::busy)
            return busy_read(address);
        if (id_mode_)
            return id_code(address);
        return flaky_.filter(address, rom_.data[address]);
    }

    void write(uint32_t address, uint8_t value) override
    {
        address &= CHIP_BYTES - 1;
        if (phase_ != Phase::idle) {
            if (phase_ == Phase::busy && clock_.now_ns >= busy_until_ns_)
                stuck_ = false;  // a stuck toggle lasts only while one byte is polled
            catch_up();
            if (phase_ == Phase::busy)
                return;  // the chip takes no cycles while it writes or erases
            if (phase_ == Phase::loading) {
                load(address, value);
                return;
            }
        }
        decode(address, value);
    }

private:
    enum class Phase { idle, loading, busy };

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
                phase_ = Phase::loading;
                loads_ = 0;
                last_load_ns_ = clock_.now_ns;  // the window runs from the command cycle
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
        case CommandDecoder::Kind::stray:
            break;
        }
        // A cycle that continues no known sequence returns the chip to its
        // read state; it may itself begin a new sequence.
        decoder_.reject(at, value);
        id_mode_ = false;
    }

    // One byte load after the protected write prefix. The sector is the one
    // of the first byte; later bytes land at their offset in it.
    void load(uint32_t address, uint8_t value)
    {
        if (loads_ == 0) {
            sector_ = address & SECTOR_MASK;
            loaded_.fill(false);
        }
        const uint32_t offset = address & (SECTOR_BYTES - 1);
        buffer_[offset] = value;
        loaded_[offset] = true;
        last_written_ = value;
        last_load_ns_ = clock_.now_ns;
        if (++loads_ == SECTOR_BYTES)
            sector_write(clock_.now_ns);
    }

    // Brings the chip up to the modelled clock.
    void catch_up()
    {
        if (phase_ == Phase::loading && clock_.now_ns - last_load_ns_ > LOAD_WINDOW_NS) {
            if (loads_ == 0)
                phase_ = Phase::idle;  // no byte came: nothing to write
            else
                sector_write(last_load_ns_ + LOAD_WINDOW_NS);
        }
        if (phase_ == Phase::busy && !stuck_ && clock_.now_ns >= busy_until_ns_)
            phase_ = Phase::idle;
    }

    // The chip erases the sector and writes what was loaded; bytes not
    // loaded read 0xFF afterwards.
    void sector_write(uint64_t start_ns)
    {
        if (boot_locked_ && in_boot_block(sector_)) {
            // The write cycle runs, but the locked block keeps its data.
            start_busy(start_ns, SECTOR_WRITE_NS);
            return;
        }
        uint8_t* sector = rom_.data + sector_;
        for (uint32_t i = 0; i < SECTOR_BYTES; ++i)
            sector[i] = loaded_[i] ? buffer_[i] : 0xFF;
        if (bad_units_left_ > 0) {
            // A weak sector: its first byte that needs programming stays erased.
            for (uint32_t i = 0; i < SECTOR_BYTES; ++i) {
                if (sector[i] != 0xFF) {
                    sector[i] = 0xFF;
                    --bad_units_left_;
                    break;
                }
            }
        }
        start_busy(start_ns, SECTOR_WRITE_NS);
    }

    static bool in_boot_block(uint32_t address)
    {
        return address < BOOT_BLOCK_BYTES || address >= UPPER_BOOT_BLOCK;
    }

    void chip_erase()
    {
        if (boot_locked_)
            std::memset(rom_.data + BOOT_BLOCK_BYTES, 0xFF, UPPER_BOOT_BLOCK - BOOT_BLOCK_BYTES);
        else
            std::memset(rom_.data, 0xFF, CHIP_BYTES);
        last_written_ = 0xFF;
        start_busy(clock_.now_ns, erase_ns_);
    }

    void start_busy(uint64_t start_ns, uint64_t duration_ns)
    {
        phase_ = Phase::busy;
        busy_until_ns_ = start_ns + duration_ns;
        clock_.busy_ns += duration_ns;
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
            if (polled_valid_ && address != polled_ && clock_.now_ns >= busy_until_ns_) {
                stuck_ = false;
                phase_ = Phase::idle;
                return flaky_.filter(address, rom_.data[address]);  // operations leave ID mode
            }
            polled_ = address;
            polled_valid_ = true;
        }
        toggle_ ^= TOGGLE_BIT;
        return static_cast<uint8_t>(toggle_ | (~last_written_ & POLLING_BIT));
    }

    uint8_t id_code(uint32_t address) const
    {
        switch (address & 3) {
        case 0:
            return MANUFACTURER_CODE;
        case 1:
            return DEVICE_CODE;
        case 2:
            // 0x00002 reports the lower boot block, 0x7FFF2 the upper one.
            return boot_code_;
        default:
            return 0xFF;
        }
    }

    Memory rom_;
    Clock& clock_;
    FlakyRead flaky_;
    const uint64_t erase_ns_;
    uint32_t bad_units_left_;
    uint32_t stuck_ops_left_;
    const bool boot_locked_;
    const uint8_t boot_code_;

    Phase phase_ = Phase::idle;
    CommandDecoder decoder_{UNLOCK_1, UNLOCK_2};
    bool id_mode_ = false;

    // The sector being loaded.
    uint32_t sector_ = 0;
    uint32_t loads_ = 0;
    uint64_t last_load_ns_ = 0;
    std::array<uint8_t, SECTOR_BYTES> buffer_{};
    std::array<bool, SECTOR_BYTES> loaded_{};

    // The operation running.
    uint64_t busy_until_ns_ = 0;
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

// The Macronix-type 16 Mbit flash chip (2 MB) in byte mode, as its datasheet
// describes it: commands at byte addresses 0xAAAA and 0x5554 (word addresses
// 0x5555 and 0x2AAA with A-1 low), 128-byte page program that can only clear
// bits, chip erase, and a status byte that every read returns after a
// program or an erase until the reset command.
//
// Commands are decoded on the low 16 byte-address bits (A-1 and A0-A14).
// Operations are timed on the modelled clock; every bus cycle first brings
// the chip up to the clock.
#include <array>
#include <cstring>

#include "emu/command_decoder.h"
#include "emu/flaky_read.h"
#include "emu/flash_chip.h"

namespace emu {
namespace {

constexpr uint32_t CHIP_BYTES = 0x200000;     // 16 Mbit
constexpr uint32_t COMMAND_BITS = 0xFFFF;     // A-1 and A0-A14 take part in command decoding
constexpr uint32_t UNLOCK_1 = 0xAAAA;         // word address 0x5555: first and third cycle
constexpr uint32_t UNLOCK_2 = 0x5554;         // word address 0x2AAA: second cycle
constexpr uint8_t CMD_PAGE_PROGRAM = 0xA0;    // up to 128 byte loads follow
constexpr uint8_t CMD_IDENTIFY = 0x90;        // silicon identification mode
constexpr uint8_t CMD_RESET = 0xF0;           // back to reading the array
constexpr uint8_t SUB_CHIP_ERASE = 0x10;      // after the extended prefix: erase every byte

constexpr uint32_t PAGE_BYTES = 128;
constexpr uint32_t PAGE_MASK = ~(PAGE_BYTES - 1);
// Byte-load window: the page program starts when no byte follows within 200 us.
constexpr uint64_t LOAD_WINDOW_NS = 200000;
// Page program 0.9 ms.
constexpr uint64_t PAGE_PROGRAM_NS = 900000;
// Chip erase: parts of this size and generation quote about one second per
// 128 KB block for a typical erase (with pre-programming); the chip has 16
// such blocks, so 16 s. Tests set chip_erase_ms to keep runs short.
constexpr uint64_t CHIP_ERASE_NS = 16000000000ull;

constexpr uint8_t MANUFACTURER_CODE = 0xC2;
constexpr uint8_t DEVICE_CODE = 0xF1;
constexpr uint8_t UNPROTECTED_CODE = 0x00;
constexpr uint8_t PROTECTED_CODE = 0x01;
// The chip's erase sectors are 128 KB. With boot_block_locked the first one,
// where the program reads the protection code, is protected: programs and
// erases leave its data as they are and the rest of the chip still changes.
constexpr uint32_t SECTOR_BYTES = 0x20000;

constexpr uint8_t STATUS_READY = 0x80;         // bit 7: the state machine is idle
constexpr uint8_t STATUS_ERASE_FAILED = 0x20;  // bit 5
constexpr uint8_t STATUS_PROGRAM_FAILED = 0x10;  // bit 4
constexpr uint8_t STATUS_BUSY = 0x00;

class MacronixChip final : public FlashChip {
public:
    MacronixChip(Memory rom, Clock& clock, const CartConfig& config)
        : rom_(rom),
          clock_(clock),
          flaky_(config.faults),
          erase_ns_(config.chip_erase_ms ? uint64_t(config.chip_erase_ms) * 1000000u : CHIP_ERASE_NS),
          bad_units_left_(config.faults.bad_program_units),
          fail_(config.faults.status_fail),
          never_ready_(config.faults.status_never_ready),
          first_sector_locked_(config.faults.boot_block_locked)
    {
    }

    uint8_t read(uint32_t address) override
    {
        address &= CHIP_BYTES - 1;
        if (phase_ != Phase::idle)
            catch_up();
        switch (mode_) {
        case Mode::array:
            return flaky_.filter(address, rom_.data[address]);
        case Mode::status:
            return phase_ == Phase::busy ? STATUS_BUSY : status_;
        case Mode::identify:
            break;
        }
        return id_code(address);
    }

    void write(uint32_t address, uint8_t value) override
    {
        address &= CHIP_BYTES - 1;
        if (phase_ != Phase::idle) {
            catch_up();
            if (phase_ == Phase::busy)
                return;  // the chip takes no cycles while it programs or erases
            if (phase_ == Phase::loading) {
                load(address, value);
                return;
            }
        }
        decode(address, value);
    }

private:
    enum class Phase { idle, loading, busy };
    enum class Mode { array, identify, status };  // what a read returns

    void decode(uint32_t address, uint8_t value)
    {
        const uint32_t at = address & COMMAND_BITS;
        switch (decoder_.feed(at, value)) {
        case CommandDecoder::Kind::pending:
            return;
        case CommandDecoder::Kind::command:
            switch (value) {
            case CMD_PAGE_PROGRAM:
                phase_ = Phase::loading;
                loads_ = 0;
                last_load_ns_ = clock_.now_ns;  // the window runs from the command cycle
                return;
            case CMD_IDENTIFY:
                mode_ = Mode::identify;
                return;
            case CMD_RESET:
                mode_ = Mode::array;
                return;
            default:
                break;
            }
            break;
        case CommandDecoder::Kind::sub_command:
            if (value == SUB_CHIP_ERASE) {
                chip_erase();
                return;
            }
            break;
        case CommandDecoder::Kind::stray:
            break;
        }
        // A cycle that continues no known sequence abandons the sequence; what
        // reads return (array, identification or status) stays as it was.
        decoder_.reject(at, value);
    }

    // One byte load after the page program command. The page is the one of
    // the first byte; later bytes land at their offset in it.
    void load(uint32_t address, uint8_t value)
    {
        if (loads_ == 0) {
            page_ = address & PAGE_MASK;
            loaded_.fill(false);
        }
        const uint32_t offset = address & (PAGE_BYTES - 1);
        buffer_[offset] = value;
        loaded_[offset] = true;
        last_load_ns_ = clock_.now_ns;
        if (++loads_ == PAGE_BYTES)
            page_program(clock_.now_ns);
    }

    void catch_up()
    {
        if (phase_ == Phase::loading && clock_.now_ns - last_load_ns_ > LOAD_WINDOW_NS) {
            if (loads_ == 0)
                phase_ = Phase::idle;  // no byte came: nothing to write
            else
                page_program(last_load_ns_ + LOAD_WINDOW_NS);
        }
        if (phase_ == Phase::busy && !never_ready_ && clock_.now_ns >= busy_until_ns_)
            phase_ = Phase::idle;
    }

    // Programming can only clear bits: a byte becomes old AND data.
    void page_program(uint64_t start_ns)
    {
        if (fail_ == StatusFail::program) {
            start_busy(start_ns, PAGE_PROGRAM_NS, STATUS_READY | STATUS_PROGRAM_FAILED);
            return;
        }
        if (!never_ready_) {
            if (first_sector_locked_ && page_ < SECTOR_BYTES) {
                start_busy(start_ns, PAGE_PROGRAM_NS, STATUS_READY);
                return;
            }
            uint8_t* page = rom_.data + page_;
            bool spoil = bad_units_left_ > 0;
            for (uint32_t i = 0; i < PAGE_BYTES; ++i) {
                if (!loaded_[i])
                    continue;
                if (spoil && buffer_[i] != 0xFF) {
                    // A weak page: its first byte to program stays as it was.
                    spoil = false;
                    --bad_units_left_;
                    continue;
                }
                page[i] &= buffer_[i];
            }
        }
        start_busy(start_ns, PAGE_PROGRAM_NS, STATUS_READY);
    }

    void chip_erase()
    {
        if (fail_ == StatusFail::erase) {
            start_busy(clock_.now_ns, erase_ns_, STATUS_READY | STATUS_ERASE_FAILED);
            return;
        }
        if (!never_ready_) {
            const uint32_t from = first_sector_locked_ ? SECTOR_BYTES : 0;
            std::memset(rom_.data + from, 0xFF, CHIP_BYTES - from);
        }
        start_busy(clock_.now_ns, erase_ns_, STATUS_READY);
    }

    // A chip that never becomes ready never finishes, so its data stay as
    // they were and no busy time is counted.
    void start_busy(uint64_t start_ns, uint64_t duration_ns, uint8_t final_status)
    {
        phase_ = Phase::busy;
        mode_ = Mode::status;
        status_ = final_status;
        busy_until_ns_ = start_ns + duration_ns;
        if (!never_ready_)
            clock_.busy_ns += duration_ns;
    }

    // Byte mode: the codes sit in the low byte of words 0, 1 and 2, and A-1
    // high reads the words' high bytes, which are 0. Word 2 tells whether the
    // sector of the address read is protected.
    uint8_t id_code(uint32_t address) const
    {
        if (address & 1)
            return 0x00;
        switch ((address >> 1) & 3) {
        case 0:
            return MANUFACTURER_CODE;
        case 1:
            return DEVICE_CODE;
        case 2:
            return first_sector_locked_ && address < SECTOR_BYTES ? PROTECTED_CODE
                                                                   : UNPROTECTED_CODE;
        default:
            return 0x00;
        }
    }

    Memory rom_;
    Clock& clock_;
    FlakyRead flaky_;
    const uint64_t erase_ns_;
    uint32_t bad_units_left_;
    const StatusFail fail_;
    const bool never_ready_;
    const bool first_sector_locked_;

    Phase phase_ = Phase::idle;
    Mode mode_ = Mode::array;
    CommandDecoder decoder_{UNLOCK_1, UNLOCK_2};

    // The page being loaded.
    uint32_t page_ = 0;
    uint32_t loads_ = 0;
    uint64_t last_load_ns_ = 0;
    std::array<uint8_t, PAGE_BYTES> buffer_{};
    std::array<bool, PAGE_BYTES> loaded_{};

    // The operation running and the status it ends with.
    uint64_t busy_until_ns_ = 0;
    uint8_t status_ = STATUS_READY;
};

}  // namespace

std::unique_ptr<FlashChip> make_macronix_chip(Memory rom, Clock& clock, const CartConfig& config)
{
    if (rom.data == nullptr || rom.size != CHIP_BYTES)
        return nullptr;
    return std::make_unique<MacronixChip>(rom, clock, config);
}

}  // namespace emu

// The Macronix-type 16 Mbit flash chip (2 MB) in byte mode, as its datasheet
// describes it: commands at byte addresses 0xAAAA and 0x5554 (word addresses
// 0x5555 and 0x2AAA with A-1 low), 128-byte page program that can only clear
// bits, chip erase, sector erase, and a status byte that every read returns
// after a program or an erase until the reset command.
//
// Commands are decoded on the low 16 byte-address bits (A-1 and A0-A14).
// Operations are timed on the modelled clock; every bus cycle first brings
// the chip up to the clock.
#include <cstring>

#include "emu/command_decoder.h"
#include "emu/flash_chip.h"
#include "emu/flash_core.h"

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
constexpr uint8_t SUB_SECTOR_ERASE = 0x30;    // after the extended prefix, at an address in a sector: erase it

constexpr uint32_t PAGE_BYTES = 128;
// Page program 0.9 ms: the datasheet's typical page programming time.
constexpr uint64_t PAGE_PROGRAM_NS = 900000;
// Chip erase: an estimate. The datasheet quotes a typical sector erase of
// 1.3 s for each of the 16 sectors of 128 KB and no chip erase figure in
// the text at hand; 16 s is taken as the chip's typical whole erase. Tests
// set chip_erase_ms to keep runs short.
constexpr uint64_t CHIP_ERASE_NS = 16000000000ull;
// Sector erase 1.3 s: "Sector erase time: 1.3 s typical" in the features of
// the MX29F1610A data sheet (P/N PM0506, rev. 1.7, June 2001), the 16 Mbit
// chip with 16 equal sectors of 128 KB and 128-byte page programming. Tests
// set sector_erase_ms to keep runs short.
constexpr uint64_t SECTOR_ERASE_NS = 1300000000ull;

constexpr uint8_t MANUFACTURER_CODE = 0xC2;
constexpr uint8_t DEVICE_CODE = 0xF1;
constexpr uint8_t UNPROTECTED_CODE = 0x00;
constexpr uint8_t PROTECTED_CODE = 0x01;
// The chip's erase sectors are 128 KB. boot_block_locked protects the first
// (first, both) and the last (last, both): programs and erases leave their
// data as they are while the rest of the chip still changes. The datasheet
// says only that protection keeps a sector from being written or erased,
// so a refused operation ends with the ready status like any other.
constexpr uint32_t SECTOR_BYTES = 0x20000;
constexpr uint32_t LAST_SECTOR = CHIP_BYTES - SECTOR_BYTES;

constexpr uint8_t STATUS_READY = 0x80;         // bit 7: the state machine is idle
constexpr uint8_t STATUS_ERASE_FAILED = 0x20;  // bit 5
constexpr uint8_t STATUS_PROGRAM_FAILED = 0x10;  // bit 4
constexpr uint8_t STATUS_BUSY = 0x00;

class MacronixChip final : public FlashChip {
public:
    MacronixChip(Memory rom, Clock& clock, const CartConfig& config)
        : core_(rom, clock, config, PAGE_BYTES, CHIP_ERASE_NS),
          sector_erase_ns_(config.sector_erase_ms ? uint64_t(config.sector_erase_ms) * 1000000u
                                                  : SECTOR_ERASE_NS),
          fail_(config.faults.status_fail),
          never_ready_(config.faults.status_never_ready),
          chosen_status_(config.faults.status_byte),
          chosen_reads_(config.faults.status_byte_reads),
          chosen_during_(config.faults.status_byte_during)
    {
    }

    uint8_t read(uint32_t address) override
    {
        address &= CHIP_BYTES - 1;
        catch_up();
        switch (mode_) {
        case Mode::array:
            return core_.flaky.filter(address, core_.rom.data[address]);
        case Mode::status:
            if (chosen_left_ > 0) {
                --chosen_left_;
                return static_cast<uint8_t>(chosen_status_);
            }
            return core_.busy() ? STATUS_BUSY : status_;
        case Mode::identify:
            break;
        }
        return id_code(address);
    }

    void write(uint32_t address, uint8_t value) override
    {
        address &= CHIP_BYTES - 1;
        catch_up();
        if (core_.busy())
            return;  // the chip takes no cycles while it programs or erases
        if (!core_.take_load(address, value, [this](uint64_t t) { page_program(t); }))
            decode(address, value);
    }

    std::vector<uint32_t> kept_state() const override
    {
        return {static_cast<uint32_t>(mode_), status_, decoder_.progress()};
    }

    void restore(const std::vector<uint32_t>& state) override
    {
        if (state.size() != 3 || state[0] > static_cast<uint32_t>(Mode::status))
            return;
        mode_ = static_cast<Mode>(state[0]);
        status_ = static_cast<uint8_t>(state[1]);
        decoder_.set_progress(state[2]);
    }

private:    enum class Mode { array, identify, status };  // what a read returns

    void decode(uint32_t address, uint8_t value)
    {
        const uint32_t at = address & COMMAND_BITS;
        switch (decoder_.feed(at, value)) {
        case CommandDecoder::Kind::pending:
            return;
        case CommandDecoder::Kind::command:
            switch (value) {
            case CMD_PAGE_PROGRAM:
                core_.load.begin(core_.clock.now_ns);
                return;
            case CMD_IDENTIFY:
                mode_ = Mode::identify;
                return;
            case CMD_RESET:
                mode_ = Mode::array;
                chosen_left_ = 0;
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
            if (value == SUB_SECTOR_ERASE) {
                sector_erase(address);
                return;
            }
            break;
        case CommandDecoder::Kind::sub_command_elsewhere:
            // Only the sector erase names an address of its own; a chip
            // erase written anywhere but the command address is no command.
            if (value == SUB_SECTOR_ERASE) {
                sector_erase(address);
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

    void catch_up()
    {
        core_.catch_up([this](uint64_t t) { page_program(t); }, never_ready_);
    }

    // Programming can only clear bits: a byte becomes old AND data.
    void page_program(uint64_t start_ns)
    {
        if (fail_ == StatusFail::program) {
            start_busy(start_ns, PAGE_PROGRAM_NS, STATUS_READY | STATUS_PROGRAM_FAILED, StatusOp::program);
            return;
        }
        const uint32_t at = core_.load.unit();
        if (!never_ready_ && !locked(at)) {
            bool programs[PAGE_BYTES];
            core_.load.changed_bytes(programs);
            const int weak = core_.weak.spoiled_byte(at, programs);
            uint8_t* page = core_.rom.data + at;
            for (uint32_t i = 0; i < PAGE_BYTES; ++i) {
                if (core_.load.loaded(i) && static_cast<int>(i) != weak)
                    page[i] &= core_.load.byte(i);
            }
        }
        start_busy(start_ns, PAGE_PROGRAM_NS, STATUS_READY, StatusOp::program);
    }

    bool locked(uint32_t address) const
    {
        return (core_.first_locked && address < SECTOR_BYTES) || (core_.last_locked && address >= LAST_SECTOR);
    }

    void chip_erase()
    {
        if (fail_ == StatusFail::erase) {
            start_busy(core_.clock.now_ns, core_.erase_ns, STATUS_READY | STATUS_ERASE_FAILED, StatusOp::erase);
            return;
        }
        if (!never_ready_) {
            const uint32_t from = core_.first_locked ? SECTOR_BYTES : 0;
            const uint32_t to = core_.last_locked ? LAST_SECTOR : CHIP_BYTES;
            std::memset(core_.rom.data + from, 0xFF, to - from);
        }
        start_busy(core_.clock.now_ns, core_.erase_ns, STATUS_READY, StatusOp::erase);
    }

    // The 128 KB sector that holds address: every byte erased, unless the
    // sector is protected (it then keeps its data and the erase still ends
    // ready, as a refused program does).
    void sector_erase(uint32_t address)
    {
        const uint32_t from = address & ~(SECTOR_BYTES - 1);
        if (fail_ == StatusFail::erase) {
            start_busy(core_.clock.now_ns, sector_erase_ns_, STATUS_READY | STATUS_ERASE_FAILED,
                       StatusOp::erase);
            return;
        }
        if (!never_ready_ && !locked(from))
            std::memset(core_.rom.data + from, 0xFF, SECTOR_BYTES);
        start_busy(core_.clock.now_ns, sector_erase_ns_, STATUS_READY, StatusOp::erase);
    }

    // A chip that never becomes ready never finishes, so its data stay as
    // they were and no busy time is counted.
    // The status_byte fault answers its byte for the first status reads of
    // the first operation of the kind it names.
    void start_busy(uint64_t start_ns, uint64_t duration_ns, uint8_t final_status, StatusOp kind)
    {
        chosen_left_ = 0;
        if (chosen_status_ >= 0 && !chosen_used_ &&
            (chosen_during_ == StatusOp::any || chosen_during_ == kind)) {
            chosen_used_ = true;
            chosen_left_ = chosen_reads_;
        }
        core_.start_busy(start_ns, duration_ns, !never_ready_);
        mode_ = Mode::status;
        status_ = final_status;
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
            return locked(address) ? PROTECTED_CODE : UNPROTECTED_CODE;
        default:
            return 0x00;
        }
    }

    FlashCore core_;
    const uint64_t sector_erase_ns_;
    const StatusFail fail_;
    const bool never_ready_;
    const int chosen_status_;
    const uint32_t chosen_reads_;
    const StatusOp chosen_during_;

    Mode mode_ = Mode::array;
    CommandDecoder decoder_{UNLOCK_1, UNLOCK_2};

    // The operation running and the status it ends with.
    bool chosen_used_ = false;
    uint32_t chosen_left_ = 0;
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

// cart.conf: what is plugged into the emulated adapter.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace emu {

enum class CartKind { none, rom, mbc1, mbc2, mbc3, mbc5, camera, flash_4m, flash_16m };
enum class AdapterKind { ok, absent, echo_high_only };
enum class StatusFail { none, program, erase };
// Which boot blocks (Winbond-type) or end sectors (Macronix-type) are locked.
enum class BootLock { none, first, last, both };
constexpr bool locks_first(BootLock lock) { return lock == BootLock::first || lock == BootLock::both; }
constexpr bool locks_last(BootLock lock) { return lock == BootLock::last || lock == BootLock::both; }
// Which kind of operation a chosen status byte is answered for.
enum class StatusOp { any, program, erase };
// Which byte of a weak program unit stays unprogrammed.
enum class WeakByte { first, last, offset };

// The lines of the cartridge edge connector a fault can name, by number:
// 0-15 the address lines A0-A15, 16-23 the data lines D0-D7, then the
// active-low control lines /WR, /RD and /CS.
constexpr int EDGE_A0 = 0;
constexpr int EDGE_D0 = 16;
constexpr int EDGE_WR = 24;
constexpr int EDGE_RD = 25;
constexpr int EDGE_CS = 26;
constexpr int EDGE_LINES = 27;
constexpr uint32_t edge_bit(int line) { return 1u << line; }

// Dirty or worn contacts: lines held at a level, pairs of lines shorted
// together, data lines that read wrong now and then.
struct EdgeFaults {
    uint32_t stuck = 0;       // stuck_lines: bit n set when line n is held
    uint32_t stuck_high = 0;  // ... and held at 1 (else at 0)
    std::vector<std::pair<int, int>> bridged;  // bridged_lines: each pair carries the AND of both
    uint32_t unreliable = 0;  // unreliable_lines: data lines wrong on a share of reads
    bool any() const { return stuck != 0 || !bridged.empty() || unreliable != 0; }
};

// Reproducible faults, each one cart.conf line.
struct Faults {
    int flaky_read_bank = -1;        // flaky_read_bank = N: first reading of one byte of ROM bank N is wrong
    uint32_t flaky_read_offset = 0;  // flaky_read_offset = X: that byte's offset in the bank
    uint32_t bad_program_units = 0;  // bad_program_units = N: N programs of units read back wrong
    int bad_unit_bank = -1;          // bad_unit_bank = B: they start at ROM bank B; -1: at the first unit programmed
    uint32_t bad_unit_index = 0;     // bad_unit_index = U: ... at program unit U of that bank
    uint32_t bad_unit_tries = 0;     // bad_unit_tries = T: each unit fails at most T programs; 0: no limit
    WeakByte bad_unit_byte = WeakByte::first;  // bad_unit_byte = first|last|N: the byte spoiled
    uint32_t bad_unit_offset = 0;    // that byte's offset in the unit when bad_unit_byte is a number
    StatusFail status_fail = StatusFail::none;  // status_fail = program|erase: op ends with the fail bit
    bool status_never_ready = false;  // status_never_ready = yes: status stays busy after program/erase
    int status_byte = -1;             // status_byte = X: the status reads answer X ...
    uint32_t status_byte_reads = 1;   // status_byte_reads = N: ... for the first N reads of one operation
    StatusOp status_byte_during = StatusOp::any;  // status_byte_during = program|erase: ... of that kind
    uint32_t toggle_stuck = 0;        // toggle_stuck = N: first N Winbond-type ops toggle while polled
    bool ram_bank_ignored = false;    // ram_bank_ignored = yes: RAM bank register has no effect
    BootLock boot_block_locked = BootLock::none;  // boot_block_locked = first|last|both|yes|no
    EdgeFaults edge;                  // stuck_lines, bridged_lines, unreliable_lines
};

// The cart.conf name of an edge line ("A7", "D3", "WR").
std::string edge_line_name(int line);

struct CartConfig {
    CartKind cartridge = CartKind::none;  // cartridge = (required)
    int ram_banks = -1;                   // ram_banks = 0|1|4|16; -1: the kind's default
    AdapterKind adapter = AdapterKind::ok;
    uint32_t access_ns = 1000;            // access_ns = modelled time per port access
    uint32_t chip_erase_ms = 0;           // chip_erase_ms = busy time of a chip erase; 0: the chip's default
    uint32_t sector_erase_ms = 0;         // sector_erase_ms = busy time of a sector erase (flash-16m); 0: the chip's default
    bool power_kept = false;              // power = kept: registers and chip mode last from run to run
    Faults faults;
};

// Parses cart.conf text. Unknown keys and values are refused; the message
// names the line number and the accepted values.
bool parse_config(const std::string& text, CartConfig& out, std::string& error);

const char* kind_name(CartKind kind);

}  // namespace emu

// cart.conf: what is plugged into the emulated adapter.
#pragma once
#include <cstdint>
#include <string>

namespace emu {

enum class CartKind { none, rom, mbc1, mbc2, mbc3, mbc5, camera, flash_4m, flash_16m };
enum class AdapterKind { ok, absent, echo_high_only };
enum class StatusFail { none, program, erase };

// Reproducible faults, each one cart.conf line.
struct Faults {
    int flaky_read_bank = -1;        // flaky_read_bank = N: first reading of one byte of ROM bank N is wrong
    uint32_t flaky_read_offset = 0;  // flaky_read_offset = X: that byte's offset in the bank
    uint32_t bad_program_units = 0;  // bad_program_units = N: first N program units read back wrong
    StatusFail status_fail = StatusFail::none;  // status_fail = program|erase: op ends with the fail bit
    bool status_never_ready = false;  // status_never_ready = yes: status stays busy after program/erase
    uint32_t toggle_stuck = 0;        // toggle_stuck = N: first N Winbond-type ops toggle while polled
    bool ram_bank_ignored = false;    // ram_bank_ignored = yes: RAM bank register has no effect
    bool boot_block_locked = false;   // boot_block_locked = yes: the locked blocks' codes read locked and their data never change
};

struct CartConfig {
    CartKind cartridge = CartKind::none;  // cartridge = (required)
    int ram_banks = -1;                   // ram_banks = 0|1|4|16; -1: the kind's default
    AdapterKind adapter = AdapterKind::ok;
    uint32_t access_ns = 1000;            // access_ns = modelled time per port access
    uint32_t chip_erase_ms = 0;           // chip_erase_ms = busy time of a chip erase; 0: the chip's default
    Faults faults;
};

// Parses cart.conf text. Unknown keys and values are refused; the message
// names the line number and the accepted values.
bool parse_config(const std::string& text, CartConfig& out, std::string& error);

const char* kind_name(CartKind kind);

}  // namespace emu

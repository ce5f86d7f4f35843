// The VEK adapter as the port sees it: port registers at base+1 .. base+4,
// four adapter registers, five modes, and the block address advance.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "emu/cartridge.h"
#include "emu/clock.h"
#include "emu/config.h"

namespace emu {

class Adapter {
public:
    Adapter(Cartridge& cart, Clock& clock, AdapterKind kind, uint32_t access_ns);

    // offset is the port number minus the base (0 .. 4; others are violations).
    void write(unsigned offset, uint8_t value);
    uint8_t read(unsigned offset);

    uint64_t accesses() const;
    uint64_t violation_count() const;
    // The first few violations, each a line naming the access and the rule.
    const std::vector<std::string>& violations() const;

    // Called once when the run ends: a flash block write still open then is
    // a program unit that was never completed.
    void end_of_run();

    // The registers a powered card keeps between runs (control, selected
    // register, address low and high, mode); restore takes what this gave.
    std::vector<uint32_t> kept_state() const;
    void restore(const std::vector<uint32_t>& state);

private:
    void begin_access() { ++accesses_; clock_.now_ns += access_ns_; }
    void full_write(unsigned offset, uint8_t value);
    uint8_t full_read(unsigned offset);
    void close_unit();
    void latch_address();
    uint8_t data_read();
    uint8_t answer_data_read();
    void data_write(uint8_t value);
    uint8_t cartridge_read(bool advance);
    void cartridge_write(uint8_t value, bool flash, bool advance);
    void check_block_end(bool is_write, uint8_t value);
    void violation(const char* what, unsigned offset, uint8_t value, bool is_write,
                   const std::string& rule);

    Cartridge& cart_;
    Clock& clock_;
    AdapterKind kind_;
    uint32_t access_ns_;

    uint64_t accesses_ = 0;
    uint64_t violation_count_ = 0;
    std::vector<std::string> violations_;

    uint8_t control_ = 0x00;   // last value written to base+2
    uint8_t selected_ = 0;     // adapter register chosen by the last EPP address write
    uint8_t address_low_ = 0;  // register 0
    uint8_t address_high_ = 0; // register 1
    uint8_t mode_ = 0x00;      // register 2

    // The block address advance has run past the page's last byte since the
    // last address latch; the next block access would repeat the page.
    bool wrapped_ = false;
    bool wrap_reported_ = false;
    // Block-mode data writes into ROM space since the last address latch.
    uint32_t rom_block_writes_ = 0;
    // An unbroken run of flash block write data bytes (one program unit).
    bool unit_open_ = false;
    uint32_t unit_bytes_ = 0;
};

}  // namespace emu

// Reads a port trace back as the adapter and the cartridge saw it. The
// replay follows register selection, the two address registers, the mode and
// the block modes' address advance (low byte only, inside the page); every
// access of the selected data register is one cartridge bus cycle at the
// address the registers hold. The values are the adapter's own, written out
// here, so a test says what reached the cartridge without the program's
// names and without restating the register protocol.
#pragma once
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace testsupport {

// One trace line, "W +2 05" or "R +4 ff".
struct PortAccess {
    bool write = false;
    unsigned offset = 0;  // from the port base
    uint8_t value = 0;
};

inline bool parse_trace_line(const std::string& line, PortAccess& out)
{
    char dir = 0;
    unsigned offset = 0, value = 0;
    if (std::sscanf(line.c_str(), "%c +%u %x", &dir, &offset, &value) != 3)
        return false;
    out = {dir == 'W', offset, static_cast<uint8_t>(value)};
    return true;
}

// The adapter's registers as the trace sets them.
class AdapterReplay {
public:
    static constexpr unsigned EPP_ADDRESS = 3;  // port offset: register select
    static constexpr unsigned EPP_DATA = 4;     // port offset: the selected register
    static constexpr unsigned REG_LOW = 0, REG_HIGH = 1, REG_MODE = 2, REG_DATA = 3;

    // What one line did.
    struct Step {
        enum Kind { other, register_write, data_access } kind = other;
        bool write = false;
        unsigned reg = 0;       // register_write: which register
        uint8_t value = 0;      // the value written or read
        uint16_t address = 0;   // data_access: the cartridge address
        uint8_t mode = 0;       // data_access: the mode at the time
    };

    Step apply(const std::string& line)
    {
        Step step;
        PortAccess a;
        if (!parse_trace_line(line, a))
            return step;
        if (a.write && a.offset == EPP_ADDRESS) {
            selected_ = a.value;
            return step;
        }
        if (a.offset != EPP_DATA)
            return step;
        step.write = a.write;
        step.value = a.value;
        if (selected_ == REG_DATA) {
            step.kind = Step::data_access;
            step.address = static_cast<uint16_t>(regs_[REG_HIGH] << 8 | regs_[REG_LOW]);
            step.mode = regs_[REG_MODE];
            if (step.mode == MODE_BLOCK || step.mode == MODE_FLASH_BLOCK)
                regs_[REG_LOW] = static_cast<uint8_t>(regs_[REG_LOW] + 1);
        } else if (a.write && selected_ < REG_DATA) {
            step.kind = Step::register_write;
            step.reg = selected_;
            regs_[selected_] = a.value;
        }
        return step;
    }

    uint8_t low() const { return regs_[REG_LOW]; }
    uint8_t high() const { return regs_[REG_HIGH]; }
    uint8_t mode() const { return regs_[REG_MODE]; }

    static constexpr uint8_t MODE_BLOCK = 0x81;        // ordinary cycle, then advance
    static constexpr uint8_t MODE_FLASH = 0x82;        // one flash write cycle
    static constexpr uint8_t MODE_FLASH_BLOCK = 0x83;  // flash write cycle, then advance

private:
    unsigned selected_ = 0;
    uint8_t regs_[3] = {0, 0, 0};
};

// Values written to the adapter's mode register, in order, from trace line
// `from` on.
inline std::vector<uint8_t> mode_writes(const std::vector<std::string>& trace, size_t from = 0)
{
    std::vector<uint8_t> modes;
    AdapterReplay replay;
    for (size_t n = 0; n < trace.size(); ++n) {
        AdapterReplay::Step step = replay.apply(trace[n]);
        if (step.kind == AdapterReplay::Step::register_write && step.reg == AdapterReplay::REG_MODE && n >= from)
            modes.push_back(step.value);
    }
    return modes;
}

// One cartridge bus cycle.
struct BusCycle {
    enum Kind { write, flash_write, read } kind;
    uint16_t address;
    uint8_t value;       // written or read
    uint8_t mode;        // adapter mode during the cycle
    uint8_t flash_bank;  // last value written to 0x2000 before this cycle

    bool is_write() const { return kind != read; }
};

// Kind, address and value: what the cartridge sees.
inline bool operator==(const BusCycle& a, const BusCycle& b)
{
    return a.kind == b.kind && a.address == b.address && a.value == b.value;
}

inline std::ostream& operator<<(std::ostream& os, const BusCycle& c)
{
    char buf[64];
    const char* k = c.kind == BusCycle::write ? "W" : c.kind == BusCycle::flash_write ? "F" : "R";
    std::snprintf(buf, sizeof buf, "%s %04x %02x (mode %02x, bank %02x)", k, c.address, c.value,
                  c.mode, c.flash_bank);
    return os << buf;
}

inline std::vector<BusCycle> bus_cycles(const std::vector<std::string>& trace)
{
    constexpr uint16_t BANK_REGISTER = 0x2000;
    std::vector<BusCycle> out;
    AdapterReplay replay;
    uint8_t flash_bank = 0;
    for (const std::string& line : trace) {
        AdapterReplay::Step s = replay.apply(line);
        if (s.kind != AdapterReplay::Step::data_access)
            continue;
        BusCycle c{BusCycle::read, s.address, s.value, s.mode, flash_bank};
        if (s.write)
            c.kind = (s.mode == AdapterReplay::MODE_FLASH || s.mode == AdapterReplay::MODE_FLASH_BLOCK)
                         ? BusCycle::flash_write
                         : BusCycle::write;
        if (c.kind == BusCycle::write && c.address == BANK_REGISTER)
            flash_bank = c.value;
        out.push_back(c);
    }
    return out;
}

}  // namespace testsupport

// Reads a port trace back as the cartridge bus sees it: every access of the
// adapter's cartridge data register becomes one cycle at the address held in
// the adapter's address registers, with the block modes' address advance
// inside the 256-byte page. Used to say what reached the cartridge without
// restating the register protocol in every test.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace sramtest {

struct BusCycle {
    bool write;
    uint16_t address;
    uint8_t value;
    uint8_t mode;  // adapter mode at the time
};

inline std::vector<BusCycle> bus_cycles(const std::vector<std::string>& trace)
{
    std::vector<BusCycle> cycles;
    unsigned selected = 0;
    uint8_t low = 0, high = 0, mode = 0;
    for (const std::string& line : trace) {
        if (line.size() != 7)
            continue;
        bool write = line[0] == 'W';
        unsigned offset = static_cast<unsigned>(line[3] - '0');
        uint8_t value = static_cast<uint8_t>(std::stoul(line.substr(5), nullptr, 16));
        if (offset == 3 && write) {
            selected = value;
            continue;
        }
        if (offset != 4)
            continue;
        if (selected == 3) {
            cycles.push_back({write, static_cast<uint16_t>(high << 8 | low), value, mode});
            if (mode == 0x81 || mode == 0x83)
                low = static_cast<uint8_t>(low + 1);
            continue;
        }
        if (!write)
            continue;
        if (selected == 0)
            low = value;
        else if (selected == 1)
            high = value;
        else if (selected == 2)
            mode = value;
    }
    return cycles;
}

// Cycles that touched the RAM window 0xA000-0xBFFF.
inline size_t ram_window_cycles(const std::vector<BusCycle>& cycles)
{
    size_t n = 0;
    for (const BusCycle& c : cycles)
        if (c.address >= 0xA000 && c.address <= 0xBFFF)
            n++;
    return n;
}

}  // namespace sramtest

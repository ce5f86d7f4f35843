// The texts the header check prints: the cartridge type names by type code
// (every code not listed prints "Not define") and the ROM and RAM size texts
// by size code.
#pragma once
#include <map>
#include <string>

namespace testsupport {

inline const std::map<int, std::string>& cart_type_names()
{
    static const std::map<int, std::string> names = {
        {0x00, "ROM only"}, {0x01, "ROM+MBC1"}, {0x02, "ROM+MBC1+RAM"},
        {0x03, "ROM+MBC1+RAM+BATTERY"}, {0x05, "ROM+MBC"}, {0x06, "ROM+MBC2+BATTERY"},
        {0x08, "ROM+RAM"}, {0x09, "ROM+RAM+BATTERY"}, {0x0B, "ROM+MMM01"},
        {0x0C, "ROM+MMM01+SRAM"}, {0x0D, "ROM+MMM01+SRAM+BATTERY"},
        {0x0F, "ROM+MBC3+TIMER+BATTERY"}, {0x10, "ROM+MBC3+TIMER+RAM+BATTERY"},
        {0x11, "ROM+MBC3"}, {0x12, "ROM+MBC3+RAM"}, {0x13, "ROM+MBC3+RAM+BATTERY"},
        {0x19, "ROM+MBC5"}, {0x1A, "ROM+MBC5+RAM"}, {0x1B, "ROM+MBC5+RAM+BATTERY"},
        {0x1C, "ROM+MBC5+RUMBLE"}, {0x1D, "ROM+MBC5+RUMBLE+SRAM"},
        {0x1E, "ROM+MBC5+RUMBLE+SRAM+BATTERY"}, {0xFC, "Pocket Camera"},
        {0xFD, "Bandai TAMA5"}, {0xFE, "Hudson HuC-3"}, {0xFF, "Hudson HuC-1"},
    };
    return names;
}

// The name printed for any code, listed or not.
inline std::string cart_type_name_of(int code)
{
    auto found = cart_type_names().find(code);
    return found == cart_type_names().end() ? "Not define" : found->second;
}

// By ROM size code 0-6 and RAM size code 0-4.
inline const char* const ROM_SIZE_TEXTS[] = {
    "256kBit = 32kB = 2 banks", "512kBit = 64kB = 4 banks", "1MBit = 128kB = 8 banks",
    "2MBit = 256kB = 16 banks", "4MBit = 512kB = 32 banks", "8MBit = 1MB = 64 banks",
    "16MBit = 2MB = 128 banks",
};
inline const char* const RAM_SIZE_TEXTS[] = {
    "None", "16kBit = 2kB = 1 bank", "64kBit = 8kB = 1 bank", "256kBit = 32kB = 4 banks",
    "1Mbit = 128kB = 16 banks",
};

}  // namespace testsupport

// power.txt, line by line:
//   conf: H             FNV-1a hash of the cart.conf text the state belongs to
//   adapter: V V ...    the adapter's registers
//   register: A V       one controller register (address, last value), oldest first
//   chip: V V ...       the flash chip's mode
#include "emu/power.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace emu {

namespace {

// Registers are told apart by what every controller decodes: the 4 KB
// area (the MBC5 splits 0x2000 and 0x3000) and address bit 8 (the MBC2
// splits RAM enable and ROM bank by it).
uint16_t register_of(uint16_t address) { return static_cast<uint16_t>(address & 0xF100); }

constexpr uint16_t REGISTERS_END = 0x8000;

uint64_t conf_hash(const std::string& text)
{
    uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

std::vector<uint32_t> numbers(std::istringstream& in)
{
    std::vector<uint32_t> out;
    unsigned long v = 0;
    while (in >> v)
        out.push_back(static_cast<uint32_t>(v));
    return out;
}

}  // namespace

void RegisterLog::write(uint16_t address, uint8_t value)
{
    cart_->write(address, value);
    if (address >= REGISTERS_END)
        return;
    const uint16_t reg = register_of(address);
    for (auto it = log_.begin(); it != log_.end(); ++it) {
        if (register_of(it->first) == reg) {
            log_.erase(it);
            break;
        }
    }
    log_.emplace_back(address, value);
}

void RegisterLog::replay(const std::vector<std::pair<uint16_t, uint8_t>>& registers)
{
    for (const auto& [address, value] : registers)
        write(address, value);
}

bool load_power_state(const std::string& path, const std::string& conf_text, PowerState& out,
                      std::string& error)
{
    out = PowerState{};
    std::ifstream file(path);
    if (!file) {
        if (errno == ENOENT)
            return true;
        error = path + ": cannot read (" + std::strerror(errno) +
                "); delete it to start the cartridge from a power-on";
        return false;
    }
    PowerState state;
    bool ours = false;
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream in(line);
        std::string key;
        in >> key;
        if (key == "conf:") {
            unsigned long long h = 0;
            in >> std::hex >> h;
            ours = h == conf_hash(conf_text);
        } else if (key == "adapter:") {
            state.adapter = numbers(in);
        } else if (key == "register:") {
            unsigned long a = 0, v = 0;
            if (in >> a >> v && a < REGISTERS_END && v <= 0xFF)
                state.registers.emplace_back(static_cast<uint16_t>(a), static_cast<uint8_t>(v));
        } else if (key == "chip:") {
            state.chip = numbers(in);
        }
    }
    if (ours)
        out = state;
    return true;
}

std::string power_state_text(const std::string& conf_text, const PowerState& state)
{
    char hash[32];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(conf_hash(conf_text)));
    std::string text = std::string("conf: ") + hash + "\nadapter:";
    for (uint32_t v : state.adapter)
        text += " " + std::to_string(v);
    text += "\n";
    for (const auto& [address, value] : state.registers)
        text += "register: " + std::to_string(address) + " " + std::to_string(value) + "\n";
    text += "chip:";
    for (uint32_t v : state.chip)
        text += " " + std::to_string(v);
    return text + "\n";
}

}  // namespace emu

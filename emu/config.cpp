// cart.conf reader: "key = value" lines, "#" comments, blank lines. Every
// refusal names the line and what would have been accepted, so a user can
// fix the file without reading the source.
#include "emu/config.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace emu {

namespace {

struct KindName {
    CartKind kind;
    const char* name;
};

// The cartridge kinds by their cart.conf names.
constexpr KindName KIND_NAMES[] = {
    {CartKind::none, "none"},         {CartKind::rom, "rom"},
    {CartKind::mbc1, "mbc1"},         {CartKind::mbc2, "mbc2"},
    {CartKind::mbc3, "mbc3"},         {CartKind::mbc5, "mbc5"},
    {CartKind::camera, "camera"},     {CartKind::flash_4m, "flash-4m"},
    {CartKind::flash_16m, "flash-16m"},
};

constexpr const char* KIND_LIST = "none, rom, mbc1, mbc2, mbc3, mbc5, camera, flash-4m, flash-16m";
constexpr const char* KEY_LIST =
    "cartridge, ram_banks, adapter, access_ns, chip_erase_ms, flaky_read_bank, "
    "flaky_read_offset, bad_program_units, status_fail, status_never_ready, toggle_stuck, "
    "ram_bank_ignored, boot_block_locked";

// Upper bounds of the numeric keys. 512 banks of 16 KB is the largest
// cartridge ROM (8 MB); an access time above 1 ms or an erase above 1000 s
// is no chip or port that exists.
constexpr unsigned long MAX_ROM_BANK = 511;
constexpr unsigned long MAX_BANK_OFFSET = 0x3FFF;
constexpr unsigned long MAX_ACCESS_NS = 1000000;
constexpr unsigned long MAX_CHIP_ERASE_MS = 1000000;
constexpr unsigned long MAX_FAULT_COUNT = 1000000;

// Longest line the reader takes: real lines are a key and a short value.
constexpr size_t MAX_LINE_BYTES = 1024;
// How many bytes of a refused line or value a message quotes.
constexpr size_t QUOTED_BYTES = 60;

// Bit of one kind in a set of kinds.
constexpr unsigned kind_bit(CartKind kind) { return 1u << static_cast<unsigned>(kind); }

constexpr unsigned FLASH_KINDS = kind_bit(CartKind::flash_4m) | kind_bit(CartKind::flash_16m);
constexpr unsigned ROM_KINDS = kind_bit(CartKind::rom) | kind_bit(CartKind::mbc1) |
                               kind_bit(CartKind::mbc2) | kind_bit(CartKind::mbc3) |
                               kind_bit(CartKind::mbc5) | kind_bit(CartKind::camera) | FLASH_KINDS;
constexpr unsigned RAM_BANKING_KINDS = kind_bit(CartKind::mbc1) | kind_bit(CartKind::mbc3) |
                                       kind_bit(CartKind::mbc5) | kind_bit(CartKind::camera) |
                                       FLASH_KINDS;

// Which cartridge kinds each fault key acts on. A fault on a kind that lacks
// its part would be accepted and do nothing, and a test meant to show that
// failure would pass without it.
struct FaultKinds {
    const char* key;
    unsigned kinds;
};

constexpr FaultKinds FAULT_KINDS[] = {
    {"flaky_read_bank", ROM_KINDS},
    {"flaky_read_offset", ROM_KINDS},
    {"bad_program_units", FLASH_KINDS},
    {"status_fail", kind_bit(CartKind::flash_16m)},
    {"status_never_ready", kind_bit(CartKind::flash_16m)},
    {"toggle_stuck", kind_bit(CartKind::flash_4m)},
    {"ram_bank_ignored", RAM_BANKING_KINDS},
    {"boot_block_locked", FLASH_KINDS},
};

// The names of the kinds in a set, comma-separated.
std::string kind_list(unsigned kinds);

// A line or value as a message shows it: printable ASCII as itself, any
// other byte as \xNN, cut after QUOTED_BYTES bytes.
std::string quoted(const std::string& text)
{
    static const char hex[] = "0123456789abcdef";
    std::string shown;
    size_t n = 0;
    for (; n < text.size() && n < QUOTED_BYTES; ++n) {
        unsigned char c = static_cast<unsigned char>(text[n]);
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            shown += static_cast<char>(c);
        } else {
            shown += "\\x";
            shown += hex[c >> 4];
            shown += hex[c & 0xF];
        }
    }
    if (n < text.size())
        shown += "... (" + std::to_string(text.size()) + " bytes)";
    return shown;
}

std::string trim(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return std::string();
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// Decimal or 0x hexadecimal, nothing else on the value.
bool parse_number(const std::string& text, unsigned long& out)
{
    if (text.empty() || text[0] == '-' || text[0] == '+')
        return false;
    const char* begin = text.c_str();
    char* end = nullptr;
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        begin += 2;
        if (*begin == '-' || *begin == '+')
            return false;
    }
    errno = 0;
    unsigned long v = std::strtoul(begin, &end, base);
    if (errno != 0 || end == begin || *end != '\0')
        return false;
    out = v;
    return true;
}

std::string line_prefix(int line) { return "cart.conf line " + std::to_string(line) + ": "; }

std::string refuse_value(int line, const std::string& key, const std::string& value,
                         const std::string& accepted)
{
    return line_prefix(line) + key + " = '" + quoted(value) + "' is not accepted; accepted values: " +
           accepted;
}

bool parse_yes_no(const std::string& value, bool& out)
{
    if (value == "yes") {
        out = true;
        return true;
    }
    if (value == "no") {
        out = false;
        return true;
    }
    return false;
}

bool parse_bounded(const std::string& value, unsigned long low, unsigned long high,
                   unsigned long& out)
{
    return parse_number(value, out) && out >= low && out <= high;
}

std::string range_text(unsigned long low, unsigned long high)
{
    return "a number from " + std::to_string(low) + " to " + std::to_string(high) +
           " (decimal or 0x hexadecimal)";
}

// One key: stores its value into out or describes why not.
bool apply(const std::string& key, const std::string& value, int line, CartConfig& out,
           std::string& error)
{
    unsigned long n = 0;
    Faults& f = out.faults;
    if (key == "cartridge") {
        for (const KindName& k : KIND_NAMES) {
            if (value == k.name) {
                out.cartridge = k.kind;
                return true;
            }
        }
        error = refuse_value(line, key, value, KIND_LIST);
        return false;
    }
    if (key == "ram_banks") {
        if (parse_number(value, n) && (n == 0 || n == 1 || n == 4 || n == 16)) {
            out.ram_banks = static_cast<int>(n);
            return true;
        }
        error = refuse_value(line, key, value, "0, 1, 4, 16");
        return false;
    }
    if (key == "adapter") {
        if (value == "ok")
            out.adapter = AdapterKind::ok;
        else if (value == "absent")
            out.adapter = AdapterKind::absent;
        else if (value == "echo-high-only")
            out.adapter = AdapterKind::echo_high_only;
        else {
            error = refuse_value(line, key, value, "ok, absent, echo-high-only");
            return false;
        }
        return true;
    }
    if (key == "access_ns") {
        if (parse_bounded(value, 1, MAX_ACCESS_NS, n)) {
            out.access_ns = static_cast<uint32_t>(n);
            return true;
        }
        error = refuse_value(line, key, value, range_text(1, MAX_ACCESS_NS));
        return false;
    }
    if (key == "chip_erase_ms") {
        if (parse_bounded(value, 0, MAX_CHIP_ERASE_MS, n)) {
            out.chip_erase_ms = static_cast<uint32_t>(n);
            return true;
        }
        error = refuse_value(line, key, value,
                             range_text(0, MAX_CHIP_ERASE_MS) + ", 0 for the chip's default");
        return false;
    }
    if (key == "flaky_read_bank") {
        if (parse_bounded(value, 0, MAX_ROM_BANK, n)) {
            f.flaky_read_bank = static_cast<int>(n);
            return true;
        }
        error = refuse_value(line, key, value, range_text(0, MAX_ROM_BANK));
        return false;
    }
    if (key == "flaky_read_offset") {
        if (parse_bounded(value, 0, MAX_BANK_OFFSET, n)) {
            f.flaky_read_offset = static_cast<uint32_t>(n);
            return true;
        }
        error = refuse_value(line, key, value, "an offset in the bank from 0 to 0x3fff");
        return false;
    }
    if (key == "bad_program_units" || key == "toggle_stuck") {
        if (parse_bounded(value, 0, MAX_FAULT_COUNT, n)) {
            (key == "toggle_stuck" ? f.toggle_stuck : f.bad_program_units) =
                static_cast<uint32_t>(n);
            return true;
        }
        error = refuse_value(line, key, value, range_text(0, MAX_FAULT_COUNT));
        return false;
    }
    if (key == "status_fail") {
        if (value == "program")
            f.status_fail = StatusFail::program;
        else if (value == "erase")
            f.status_fail = StatusFail::erase;
        else {
            error = refuse_value(line, key, value, "program, erase");
            return false;
        }
        return true;
    }
    bool* flag = key == "status_never_ready" ? &f.status_never_ready
                 : key == "ram_bank_ignored" ? &f.ram_bank_ignored
                 : key == "boot_block_locked" ? &f.boot_block_locked
                                              : nullptr;
    if (flag) {
        if (parse_yes_no(value, *flag))
            return true;
        error = refuse_value(line, key, value, "yes, no");
        return false;
    }
    error = line_prefix(line) + "unknown key '" + quoted(key) + "'; accepted keys: " + KEY_LIST;
    return false;
}

}  // namespace

bool parse_config(const std::string& text, CartConfig& out, std::string& error)
{
    CartConfig config;
    // The line on which each key was given, to refuse a key given twice:
    // which of two contradicting lines was meant cannot be guessed.
    std::vector<std::pair<std::string, int>> seen;
    int cartridge_line = 0;
    int offset_line = 0;

    size_t pos = 0;
    int line_no = 0;
    while (pos <= text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos)
            nl = text.size();
        std::string line = text.substr(pos, nl - pos);
        pos = nl + 1;
        ++line_no;

        // A NUL would end the value early for anything that reads it as a
        // C string, so the rest of the line would be ignored.
        if (line.find('\0') != std::string::npos) {
            error = line_prefix(line_no) + "'" + quoted(line) +
                    "' holds a NUL byte; write the line as plain text";
            return false;
        }
        if (line.size() > MAX_LINE_BYTES) {
            error = line_prefix(line_no) + "'" + quoted(line) + "' is longer than " +
                    std::to_string(MAX_LINE_BYTES) + " bytes; write one short 'key = value' line";
            return false;
        }

        size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.erase(hash);
        line = trim(line);
        if (line.empty())
            continue;
        size_t eq = line.find('=');
        if (eq == std::string::npos) {
            error = line_prefix(line_no) + "'" + quoted(line) +
                    "' is not a 'key = value' line; accepted keys: " + KEY_LIST;
            return false;
        }
        std::string key = trim(line.substr(0, eq));
        std::string value = trim(line.substr(eq + 1));
        if (key.empty()) {
            error = line_prefix(line_no) + "no key before '='; accepted keys: " + KEY_LIST;
            return false;
        }
        for (const auto& [seen_key, seen_line] : seen) {
            if (seen_key == key) {
                error = line_prefix(line_no) + quoted(key) + " is given again (first on line " +
                        std::to_string(seen_line) + "); keep one of the two lines";
                return false;
            }
        }
        if (!apply(key, value, line_no, config, error))
            return false;
        seen.emplace_back(key, line_no);
        if (key == "cartridge")
            cartridge_line = line_no;
        if (key == "flaky_read_offset")
            offset_line = line_no;
    }
    if (cartridge_line == 0) {
        error = std::string("cart.conf has no 'cartridge = ...' line; accepted values: ") +
                KIND_LIST;
        return false;
    }
    for (const auto& [key, line] : seen) {
        for (const FaultKinds& f : FAULT_KINDS) {
            if (key == f.key && !(f.kinds & kind_bit(config.cartridge))) {
                error = line_prefix(line) + key + " does nothing on a " +
                        kind_name(config.cartridge) + " cartridge; it applies to " +
                        kind_list(f.kinds) + " (remove the line or choose such a cartridge)";
                return false;
            }
        }
    }
    if (offset_line != 0 && config.faults.flaky_read_bank < 0) {
        error = line_prefix(offset_line) +
                "flaky_read_offset has no effect without flaky_read_bank; add a "
                "'flaky_read_bank = N' line";
        return false;
    }
    out = config;
    return true;
}

namespace {

std::string kind_list(unsigned kinds)
{
    std::string list;
    for (const KindName& k : KIND_NAMES) {
        if (kinds & kind_bit(k.kind))
            list += (list.empty() ? "" : ", ") + std::string(k.name);
    }
    return list;
}

}  // namespace

const char* kind_name(CartKind kind)
{
    for (const KindName& k : KIND_NAMES) {
        if (k.kind == kind)
            return k.name;
    }
    return "unknown";
}

}  // namespace emu

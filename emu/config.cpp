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
    "cartridge, ram_banks, adapter, access_ns, chip_erase_ms, sector_erase_ms, flaky_read_bank, "
    "flaky_read_offset, bad_program_units, bad_unit_bank, bad_unit_index, bad_unit_tries, "
    "bad_unit_byte, status_fail, status_never_ready, status_byte, status_byte_reads, "
    "status_byte_during, toggle_stuck, ram_bank_ignored, boot_block_locked, power, stuck_lines, "
    "bridged_lines, unreliable_lines";

// Upper bounds of the numeric keys. 512 banks of 16 KB is the largest
// cartridge ROM (8 MB); an access time above 1 ms or an erase above 1000 s
// is no chip or port that exists.
constexpr unsigned long MAX_ROM_BANK = 511;
constexpr unsigned long MAX_BANK_OFFSET = 0x3FFF;
constexpr unsigned long MAX_ACCESS_NS = 1000000;
constexpr unsigned long MAX_CHIP_ERASE_MS = 1000000;
constexpr unsigned long MAX_FAULT_COUNT = 1000000;
// A bank holds at most 128 program units (the 128-byte pages), and a unit
// at most 256 bytes (the 256-byte sectors).
constexpr unsigned long MAX_UNIT_INDEX = 127;
constexpr unsigned long MAX_SECTOR_INDEX = 63;
constexpr unsigned long MAX_UNIT_OFFSET = 255;

// Keys that only refine another one, and the key each needs.
struct Refinement {
    const char* key;
    const char* needs;
};
constexpr Refinement REFINEMENTS[] = {
    {"flaky_read_offset", "flaky_read_bank"},   {"bad_unit_bank", "bad_program_units"},
    {"bad_unit_index", "bad_program_units"},    {"bad_unit_tries", "bad_program_units"},
    {"bad_unit_byte", "bad_program_units"},     {"status_byte_reads", "status_byte"},
    {"status_byte_during", "status_byte"},
};

// The places a fault can name on a flash chip, bounded by the chip: its
// banks of 16 KB (32 of the Winbond-type chip, 128 of the Macronix-type
// one) and the bytes of its program unit (256-byte sectors, 128-byte pages).
struct ChipPlace {
    enum class Field { flaky_bank, unit_bank, unit_byte };
    CartKind kind;
    const char* key;
    Field field;
    unsigned long high;
    const char* what;
};
constexpr ChipPlace CHIP_PLACES[] = {
    {CartKind::flash_4m, "flaky_read_bank", ChipPlace::Field::flaky_bank, 31, "a bank"},
    {CartKind::flash_4m, "bad_unit_bank", ChipPlace::Field::unit_bank, 31, "a bank"},
    {CartKind::flash_16m, "flaky_read_bank", ChipPlace::Field::flaky_bank, 127, "a bank"},
    {CartKind::flash_16m, "bad_unit_bank", ChipPlace::Field::unit_bank, 127, "a bank"},
    {CartKind::flash_16m, "bad_unit_byte", ChipPlace::Field::unit_byte, 127, "a byte of a page"},
};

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
    {"bad_unit_bank", FLASH_KINDS},
    {"bad_unit_index", FLASH_KINDS},
    {"bad_unit_tries", FLASH_KINDS},
    {"bad_unit_byte", FLASH_KINDS},
    {"status_byte", kind_bit(CartKind::flash_16m)},
    {"status_byte_reads", kind_bit(CartKind::flash_16m)},
    {"status_byte_during", kind_bit(CartKind::flash_16m)},
    {"status_fail", kind_bit(CartKind::flash_16m)},
    {"status_never_ready", kind_bit(CartKind::flash_16m)},
    {"toggle_stuck", kind_bit(CartKind::flash_4m)},
    {"ram_bank_ignored", RAM_BANKING_KINDS},
    {"boot_block_locked", FLASH_KINDS},
    {"sector_erase_ms", kind_bit(CartKind::flash_16m)},  // the Winbond-type chip has no sector erase
    {"stuck_lines", ROM_KINDS},  // the empty slot has no contacts to be dirty
    {"bridged_lines", ROM_KINDS},
    {"unreliable_lines", ROM_KINDS},
};

// The edge line a cart.conf name stands for: A0-A15, D0-D7, WR, RD, CS;
// -1 for any other text.
int edge_line_of(const std::string& name)
{
    if (name == "WR")
        return EDGE_WR;
    if (name == "RD")
        return EDGE_RD;
    if (name == "CS")
        return EDGE_CS;
    if (name.size() < 2 || name.size() > 3 || (name[0] != 'A' && name[0] != 'D'))
        return -1;
    unsigned long n = 0;
    std::string digits = name.substr(1);
    if (digits.size() > 1 && digits[0] == '0')
        return -1;
    for (char c : digits)
        if (c < '0' || c > '9')
            return -1;
    n = std::strtoul(digits.c_str(), nullptr, 10);
    if (name[0] == 'A')
        return n <= 15 ? EDGE_A0 + static_cast<int>(n) : -1;
    return n <= 7 ? EDGE_D0 + static_cast<int>(n) : -1;
}

// The blank-separated words of a value.
std::vector<std::string> words_of(const std::string& value)
{
    std::vector<std::string> words;
    size_t pos = 0;
    while (pos < value.size()) {
        size_t b = value.find_first_not_of(" \t", pos);
        if (b == std::string::npos)
            break;
        size_t e = value.find_first_of(" \t", b);
        if (e == std::string::npos)
            e = value.size();
        words.push_back(value.substr(b, e - b));
        pos = e;
    }
    return words;
}

constexpr const char* STUCK_FORM =
    "lines as LINE:LEVEL separated by blanks, e.g. 'D3:0 A10:1 WR:1' (LINE one of A0-A15, D0-D7, "
    "WR, RD, CS; LEVEL 0 or 1; each line once)";
constexpr const char* BRIDGED_FORM =
    "pairs as LINE+LINE separated by blanks, e.g. 'D2+D3 A4+A5' (two different address lines "
    "A0-A15 or two different data lines D0-D7; each pair once)";
constexpr const char* UNRELIABLE_FORM =
    "data lines D0-D7 separated by blanks, e.g. 'D5', each once";

bool group_of_same(int a, int b)
{
    return (a < EDGE_D0) == (b < EDGE_D0) && a < EDGE_WR && b < EDGE_WR;
}

// stuck_lines, bridged_lines, unreliable_lines; false when the value is
// not of its key's form.
bool parse_edge(const std::string& key, const std::string& value, EdgeFaults& edge)
{
    std::vector<std::string> words = words_of(value);
    if (words.empty())
        return false;
    for (const std::string& w : words) {
        if (key == "stuck_lines") {
            size_t colon = w.find(':');
            if (colon == std::string::npos || colon + 2 != w.size() ||
                (w[colon + 1] != '0' && w[colon + 1] != '1'))
                return false;
            int line = edge_line_of(w.substr(0, colon));
            if (line < 0 || (edge.stuck & edge_bit(line)))
                return false;
            edge.stuck |= edge_bit(line);
            if (w[colon + 1] == '1')
                edge.stuck_high |= edge_bit(line);
        } else if (key == "bridged_lines") {
            size_t plus = w.find('+');
            if (plus == std::string::npos)
                return false;
            int a = edge_line_of(w.substr(0, plus));
            int b = edge_line_of(w.substr(plus + 1));
            if (a < 0 || b < 0 || a == b || !group_of_same(a, b))
                return false;
            for (const auto& [x, y] : edge.bridged)
                if ((x == a && y == b) || (x == b && y == a))
                    return false;
            edge.bridged.emplace_back(a, b);
        } else {
            int line = edge_line_of(w);
            if (line < EDGE_D0 || line >= EDGE_WR || (edge.unreliable & edge_bit(line)))
                return false;
            edge.unreliable |= edge_bit(line);
        }
    }
    return true;
}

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
    }
    // The number must follow at once: strtoul would skip blanks ("0x 5")
    // and take a sign.
    bool digit = (*begin >= '0' && *begin <= '9') ||
                 (base == 16 && ((*begin >= 'a' && *begin <= 'f') || (*begin >= 'A' && *begin <= 'F')));
    if (!digit)
        return false;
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

// The keys whose value is one number in a range, and where it goes.
struct NumberKey {
    const char* key;
    unsigned long low, high;
    void (*store)(CartConfig& c, unsigned long n);
    const char* note;     // added to the range in a refusal
    const char* instead;  // or said in place of the range
};

const NumberKey NUMBER_KEYS[] = {
    {"access_ns", 1, MAX_ACCESS_NS,
     [](CartConfig& c, unsigned long n) { c.access_ns = static_cast<uint32_t>(n); }, "", nullptr},
    {"chip_erase_ms", 0, MAX_CHIP_ERASE_MS,
     [](CartConfig& c, unsigned long n) { c.chip_erase_ms = static_cast<uint32_t>(n); },
     ", 0 for the chip's default", nullptr},
    {"sector_erase_ms", 0, MAX_CHIP_ERASE_MS,
     [](CartConfig& c, unsigned long n) { c.sector_erase_ms = static_cast<uint32_t>(n); },
     ", 0 for the chip's default", nullptr},
    {"flaky_read_bank", 0, MAX_ROM_BANK,
     [](CartConfig& c, unsigned long n) { c.faults.flaky_read_bank = static_cast<int>(n); }, "", nullptr},
    {"flaky_read_offset", 0, MAX_BANK_OFFSET,
     [](CartConfig& c, unsigned long n) { c.faults.flaky_read_offset = static_cast<uint32_t>(n); }, "",
     "an offset in the bank from 0 to 0x3fff"},
    {"bad_program_units", 0, MAX_FAULT_COUNT,
     [](CartConfig& c, unsigned long n) { c.faults.bad_program_units = static_cast<uint32_t>(n); }, "",
     nullptr},
    {"toggle_stuck", 0, MAX_FAULT_COUNT,
     [](CartConfig& c, unsigned long n) { c.faults.toggle_stuck = static_cast<uint32_t>(n); }, "", nullptr},
    {"bad_unit_bank", 0, MAX_ROM_BANK,
     [](CartConfig& c, unsigned long n) { c.faults.bad_unit_bank = static_cast<int>(n); }, "", nullptr},
    {"bad_unit_index", 0, MAX_UNIT_INDEX,
     [](CartConfig& c, unsigned long n) { c.faults.bad_unit_index = static_cast<uint32_t>(n); },
     ", the unit's number in its bank", nullptr},
    {"bad_unit_tries", 0, MAX_FAULT_COUNT,
     [](CartConfig& c, unsigned long n) { c.faults.bad_unit_tries = static_cast<uint32_t>(n); },
     ", 0 for no limit", nullptr},
    {"status_byte", 0, 0xFF,
     [](CartConfig& c, unsigned long n) { c.faults.status_byte = static_cast<int>(n); }, "", nullptr},
    {"status_byte_reads", 1, MAX_FAULT_COUNT,
     [](CartConfig& c, unsigned long n) { c.faults.status_byte_reads = static_cast<uint32_t>(n); }, "",
     nullptr},
};

// The keys whose value is one of a few words, and what each word sets.
struct Word {
    const char* word;
    void (*store)(CartConfig& c);
};
struct WordKey {
    const char* key;
    const char* accepted;
    Word words[5];  // unused places have no word
};

const WordKey WORD_KEYS[] = {
    {"adapter", "ok, absent, echo-high-only",
     {{"ok", [](CartConfig& c) { c.adapter = AdapterKind::ok; }},
      {"absent", [](CartConfig& c) { c.adapter = AdapterKind::absent; }},
      {"echo-high-only", [](CartConfig& c) { c.adapter = AdapterKind::echo_high_only; }}}},
    {"status_fail", "program, erase",
     {{"program", [](CartConfig& c) { c.faults.status_fail = StatusFail::program; }},
      {"erase", [](CartConfig& c) { c.faults.status_fail = StatusFail::erase; }}}},
    {"status_byte_during", "program, erase",
     {{"program", [](CartConfig& c) { c.faults.status_byte_during = StatusOp::program; }},
      {"erase", [](CartConfig& c) { c.faults.status_byte_during = StatusOp::erase; }}}},
    {"status_never_ready", "yes, no",
     {{"yes", [](CartConfig& c) { c.faults.status_never_ready = true; }},
      {"no", [](CartConfig& c) { c.faults.status_never_ready = false; }}}},
    {"ram_bank_ignored", "yes, no",
     {{"yes", [](CartConfig& c) { c.faults.ram_bank_ignored = true; }},
      {"no", [](CartConfig& c) { c.faults.ram_bank_ignored = false; }}}},
    {"boot_block_locked", "first, last, both, yes (both), no",
     {{"first", [](CartConfig& c) { c.faults.boot_block_locked = BootLock::first; }},
      {"last", [](CartConfig& c) { c.faults.boot_block_locked = BootLock::last; }},
      {"both", [](CartConfig& c) { c.faults.boot_block_locked = BootLock::both; }},
      {"yes", [](CartConfig& c) { c.faults.boot_block_locked = BootLock::both; }},
      {"no", [](CartConfig& c) { c.faults.boot_block_locked = BootLock::none; }}}},
    {"power", "kept, cycled",
     {{"kept", [](CartConfig& c) { c.power_kept = true; }},
      {"cycled", [](CartConfig& c) { c.power_kept = false; }}}},
};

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
    for (const NumberKey& k : NUMBER_KEYS) {
        if (key != k.key)
            continue;
        if (parse_bounded(value, k.low, k.high, n)) {
            k.store(out, n);
            return true;
        }
        error = refuse_value(line, key, value,
                             k.instead ? std::string(k.instead) : range_text(k.low, k.high) + k.note);
        return false;
    }
    if (key == "stuck_lines" || key == "bridged_lines" || key == "unreliable_lines") {
        if (parse_edge(key, value, f.edge))
            return true;
        error = refuse_value(line, key, value,
                             key == "stuck_lines"     ? STUCK_FORM
                             : key == "bridged_lines" ? BRIDGED_FORM
                                                      : UNRELIABLE_FORM);
        return false;
    }
    if (key == "bad_unit_byte") {
        if (value == "first") {
            f.bad_unit_byte = WeakByte::first;
            return true;
        }
        if (value == "last") {
            f.bad_unit_byte = WeakByte::last;
            return true;
        }
        if (parse_bounded(value, 0, MAX_UNIT_OFFSET, n)) {
            f.bad_unit_byte = WeakByte::offset;
            f.bad_unit_offset = static_cast<uint32_t>(n);
            return true;
        }
        error = refuse_value(line, key, value,
                             "first, last, or an offset in the unit from 0 to " +
                                 std::to_string(MAX_UNIT_OFFSET));
        return false;
    }
    for (const WordKey& k : WORD_KEYS) {
        if (key != k.key)
            continue;
        for (const Word& w : k.words) {
            if (w.word != nullptr && value == w.word) {
                w.store(out);
                return true;
            }
        }
        error = refuse_value(line, key, value, k.accepted);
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
    // The line on which a key was given; 0 when it was not.
    auto line_of = [&seen](const std::string& key) {
        for (const auto& [seen_key, seen_line] : seen)
            if (seen_key == key)
                return seen_line;
        return 0;
    };
    // RAM that a kind lacks or has built in in one size: ram_banks would be
    // accepted and ignored, or contradict the cartridge.
    if (int line = line_of("ram_banks")) {
        const CartKind kind = config.cartridge;
        const char* why = nullptr;
        if (kind == CartKind::none)
            why = "the empty slot has no RAM (remove the line)";
        else if (kind == CartKind::mbc2)
            why = "the MBC2's RAM is built into the controller, 512 x 4 bits (remove the line)";
        else if (kind == CartKind::camera && config.ram_banks != 16)
            why = "the Pocket Camera's RAM is 128 KB, 16 banks (remove the line or write 16)";
        if (why) {
            error = line_prefix(line) + "ram_banks = " + std::to_string(config.ram_banks) +
                    " does not fit a " + kind_name(kind) + " cartridge: " + why;
            return false;
        }
    }
    // The refinements of bad_program_units act on the units that fail; with
    // a count of 0 none does.
    if (line_of("bad_program_units") != 0 && config.faults.bad_program_units == 0) {
        for (const char* key : {"bad_unit_bank", "bad_unit_index", "bad_unit_tries", "bad_unit_byte"}) {
            if (int line = line_of(key)) {
                error = line_prefix(line) + key + " has no effect with bad_program_units = 0; "
                        "give bad_program_units a count above 0 or remove the line";
                return false;
            }
        }
    }
    // The status faults each decide what a status read answers: two at once
    // would contradict each other.
    {
        const Faults& f = config.faults;
        const std::pair<const char*, bool> status_faults[] = {
            {"status_fail", f.status_fail != StatusFail::none},
            {"status_never_ready", f.status_never_ready},
            {"status_byte", f.status_byte >= 0},
        };
        const char* first = nullptr;
        for (const auto& [key, given] : status_faults) {
            if (!given)
                continue;
            if (!first) {
                first = key;
                continue;
            }
            error = line_prefix(line_of(key)) + key + " and " + first + " (line " +
                    std::to_string(line_of(first)) +
                    ") would both decide the status reads; keep one of the two lines";
            return false;
        }
    }
    // A bank holds 64 sectors of the Winbond-type chip (128 pages of the
    // Macronix-type one): a higher unit number would name another bank.
    if (config.cartridge == CartKind::flash_4m && config.faults.bad_unit_index > MAX_SECTOR_INDEX) {
        for (const auto& [seen_key, seen_line] : seen) {
            if (seen_key == "bad_unit_index") {
                error = line_prefix(seen_line) + "bad_unit_index = " +
                        std::to_string(config.faults.bad_unit_index) +
                        " is not a sector of a flash-4m bank; accepted values: " +
                        range_text(0, MAX_SECTOR_INDEX);
                return false;
            }
        }
    }
    // A flash chip has a fixed size: a fault placed in a bank past its end,
    // or at a byte past the end of its program unit, would never happen.
    for (const ChipPlace& p : CHIP_PLACES) {
        if (config.cartridge != p.kind)
            continue;
        const Faults& f = config.faults;
        long value = -1;  // -1: the key is not given, or names no number
        if (p.field == ChipPlace::Field::flaky_bank)
            value = f.flaky_read_bank;
        else if (p.field == ChipPlace::Field::unit_bank)
            value = f.bad_unit_bank;
        else if (f.bad_unit_byte == WeakByte::offset)
            value = f.bad_unit_offset;
        if (value <= static_cast<long>(p.high))
            continue;
        for (const auto& [seen_key, seen_line] : seen) {
            if (seen_key == p.key) {
                error = line_prefix(seen_line) + p.key + " = " + std::to_string(value) + " is not " +
                        p.what + " of a " + kind_name(p.kind) + " cartridge; accepted values: " +
                        (p.field == ChipPlace::Field::unit_byte ? "first, last, or " : "") +
                        range_text(0, p.high);
                return false;
            }
        }
    }
    for (const Refinement& r : REFINEMENTS) {
        int line = 0;
        bool needed_given = false;
        for (const auto& [seen_key, seen_line] : seen) {
            if (seen_key == r.key)
                line = seen_line;
            if (seen_key == r.needs)
                needed_given = true;
        }
        if (line != 0 && !needed_given) {
            error = line_prefix(line) + r.key + " has no effect without " + r.needs +
                    "; add a '" + r.needs + " = N' line";
            return false;
        }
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

std::string edge_line_name(int line)
{
    if (line == EDGE_WR)
        return "WR";
    if (line == EDGE_RD)
        return "RD";
    if (line == EDGE_CS)
        return "CS";
    if (line >= EDGE_D0 && line < EDGE_WR)
        return "D" + std::to_string(line - EDGE_D0);
    return "A" + std::to_string(line - EDGE_A0);
}

const char* kind_name(CartKind kind)
{
    for (const KindName& k : KIND_NAMES) {
        if (k.kind == kind)
            return k.name;
    }
    return "unknown";
}

}  // namespace emu

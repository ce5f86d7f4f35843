// Which cartridge line explains a bad read. Each analysis tries every
// single-line fault a dirty contact makes (a line held at 0 or 1, two lines
// shorted so that both carry the AND, a data line that reads differently
// between readings) and keeps those under which what should have been read
// turns into exactly what was read. Where more than MAX_SUSPECTS lines do,
// the evidence names none.
#include "rom/line_diagnosis.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "front/state.h"
#include "link/adapter.h"
#include "rom/bank.h"
#include "rom/cart_bus.h"
#include "rom/header.h"
#include "rom/header_offsets.h"
#include "rom/header_tables.h"

constexpr uint8_t ADDRESS_LINES = 16;
constexpr uint8_t DATA_LINES = 8;
constexpr uint8_t IN_BANK_LINES = 14;      // A0-A13 address a byte inside a 16 KB bank
constexpr uint8_t IN_PAGE_LINES = 8;       // A0-A7: inside the header's 256-byte page
constexpr uint8_t FIRST_PROBED = 6;        // A6-A15 are probed after a refused header
constexpr uint8_t LOGO_VARYING_LINES = 6;  // A0-A5 change across the logo's addresses 0x104-0x133
constexpr uint8_t LINE_A13 = 13;
constexpr uint8_t LINE_A14 = 14;
constexpr uint8_t LINE_A15 = 15;
constexpr uint32_t MIN_CHECKED = 8;         // logo bytes an address fault must be checked on
constexpr uint8_t MBC_POWER_ON_BANK = 1;    // what an unwritten bank register of an MBC shows
constexpr uint32_t DIAG_SCRATCH = 0x4000;   // mix offset of the second reading of a bank
constexpr uint8_t A14_PROBE_BANKS = 3;      // banks 1-3 are selected to probe A14
constexpr uint32_t STATUS_REREADS = 8;      // status reads after a failing one

// Edge connector pins: /WR 3, /RD 4, /CS 5, A0-A15 6-21, D0-D7 22-29.
constexpr uint8_t PIN_WR = 3;
constexpr uint8_t PIN_RD = 4;
constexpr uint8_t PIN_CS = 5;
constexpr uint8_t PIN_A0 = 6;
constexpr uint8_t PIN_D0 = 22;

// The image a verify compares against, or the dump of a backup or of -c.
static uint8_t diag_image[DIAG_IMAGE_MAX];
static uint32_t diag_image_bytes;
// Backup: OR of first ^ second reading over the uncertain banks, and how
// many bytes differed.
static uint8_t reading_differ;
static uint32_t reading_bytes;
// The header read with one address line flipped, and whether it read the same.
static uint8_t header_probe[HEADER_BYTES];
static bool flipped_same[ADDRESS_LINES];
static char names[96];  // the closing line's list of suspects

static void clear(line_verdict& v)
{
    v.count = 0;
    v.total = 0;
}

static void add(line_verdict& v, uint8_t line, uint8_t seen, uint8_t other = 0)
{
    if (v.total < MAX_SUSPECTS)
        v.suspect[v.total] = line_suspect{line, seen, other};
    v.total++;
}

static void finish(line_verdict& v)
{
    v.count = v.total <= MAX_SUSPECTS ? v.total : 0;
}

static bool uniform(const uint8_t* p, uint32_t n)
{
    for (uint32_t k = 1; k < n; ++k)
        if (p[k] != p[0])
            return false;
    return true;
}

static bool same_bank(const uint8_t* image, uint32_t a, uint32_t b)
{
    return a == b || std::memcmp(image + a * ROM_BANK_BYTES, image + b * ROM_BANK_BYTES, ROM_BANK_BYTES) == 0;
}

static uint32_t forced(uint32_t value, uint8_t bit, uint8_t level)
{
    return level ? value | (1u << bit) : value & ~(1u << bit);
}

// Two shorted lines carry the AND of both.
static uint32_t anded(uint32_t value, uint8_t a, uint8_t b)
{
    uint32_t both = (1u << a) | (1u << b);
    return (value & both) == both ? value : value & ~both;
}

// The data-line faults under which every expected byte becomes the byte seen.
static void data_suspects(const uint8_t* expected, const uint8_t* seen, uint32_t n, line_verdict& v)
{
    for (uint8_t k = 0; k < DATA_LINES; ++k)
        for (uint8_t level = 0; level < 2; ++level) {
            uint32_t p = 0;
            while (p < n && forced(expected[p], k, level) == seen[p])
                ++p;
            if (p == n)
                add(v, LINE_D0 + k, level ? SEEN_STUCK_1 : SEEN_STUCK_0);
        }
    for (uint8_t a = 0; a < DATA_LINES; ++a)
        for (uint8_t b = a + 1; b < DATA_LINES; ++b) {
            uint32_t p = 0;
            while (p < n && anded(expected[p], a, b) == seen[p])
                ++p;
            if (p == n)
                add(v, LINE_D0 + a, SEEN_BRIDGED, LINE_D0 + b);
        }
}

// An address fault as a function of the address: line `a` held at `level`
// (b == a), or lines a and b shorted.
static uint32_t moved(uint32_t address, uint8_t a, uint8_t b, uint8_t level)
{
    return a == b ? forced(address, a, level) : anded(address, a, b);
}

void header_suspects(const uint8_t* header, const bool* flipped, line_verdict& v)
{
    clear(v);
    const uint8_t* logo = header + header_copy_at(HDR_LOGO);
    const bool logo_right = std::memcmp(logo, REFERENCE_LOGO, LOGO_BYTES) == 0;
    if (uniform(header, HEADER_BYTES)) {
        // Nothing drove the bus: no ROM was selected, or no read strobe came.
        if (header[0] == FLOATING_BYTE) {
            add(v, LINE_A15, SEEN_STUCK_1);
            add(v, LINE_RD, SEEN_STUCK_1);
        }
        finish(v);
        return;
    }
    if (!logo_right)
        data_suspects(REFERENCE_LOGO, logo, LOGO_BYTES, v);
    if (!logo_right && v.total == 0) {
        // Differences in one bit only, in both directions or not in every
        // byte a held line would change: that line reads unreliably.
        uint8_t differ = 0;
        for (uint32_t p = 0; p < LOGO_BYTES; ++p)
            differ |= static_cast<uint8_t>(logo[p] ^ REFERENCE_LOGO[p]);
        for (uint8_t k = 0; k < DATA_LINES; ++k)
            if (differ == (1u << k))
                add(v, LINE_D0 + k, SEEN_UNRELIABLE);
    }
    // A0-A5, which change across the logo: where the byte read came from
    // lies in the logo, it can be checked. A pair of shorted lines is told
    // from a held line only where both change.
    for (uint8_t a = 0; a < LOGO_VARYING_LINES && !logo_right; ++a)
        for (uint8_t b = a; b < LOGO_VARYING_LINES; ++b)
            for (uint8_t level = 0; level < (a == b ? 2 : 1); ++level) {
                uint32_t checked = 0;
                bool explains = true, explained_one = false;
                for (uint32_t p = 0; p < LOGO_BYTES && explains; ++p) {
                    uint32_t from = moved(HDR_LOGO + p, a, b, level);
                    if (from < HDR_LOGO || from >= HDR_LOGO + LOGO_BYTES)
                        continue;
                    checked++;
                    explains = logo[p] == REFERENCE_LOGO[from - HDR_LOGO];
                    explained_one |= logo[p] != REFERENCE_LOGO[p];
                }
                if (explains && explained_one && checked >= MIN_CHECKED)
                    add(v, a, a == b ? (level ? SEEN_STUCK_1 : SEEN_STUCK_0) : SEEN_BRIDGED, b);
            }
    // A6-A15, constant across the logo's addresses: the header reads the
    // same with the line flipped, so the line is held; at the logo's own
    // level when the logo came through, else at the other.
    if (flipped)
        for (uint8_t line = FIRST_PROBED; line < ADDRESS_LINES; ++line) {
            if (!flipped[line])
                continue;
            bool logo_level = (HDR_LOGO >> line) & 1;
            add(v, line, logo_level == logo_right ? SEEN_STUCK_1 : SEEN_STUCK_0);
        }
    finish(v);
}

// Whether bank m is what a controller shows after `written` reached its
// bank register: the older MBCs turn 0 into 1, the MBC5 and the flash
// cartridge do not.
static bool shows_bank(uint32_t m, uint32_t written, uint32_t banks)
{
    uint32_t b = written % banks;
    return m == b || (b == 0 && m == MBC_POWER_ON_BANK % banks);
}

void bank_suspects(const uint8_t* image, uint32_t size, uint32_t bank, const uint8_t* seen,
                   bool flash_cart, line_verdict& v)
{
    clear(v);
    const uint32_t banks = size / ROM_BANK_BYTES;
    if (bank >= banks)
        return;
    const uint8_t* want = image + bank * ROM_BANK_BYTES;
    if (std::memcmp(want, seen, ROM_BANK_BYTES) == 0)
        return;
    if (uniform(seen, ROM_BANK_BYTES) && seen[0] == FLOATING_BYTE) {
        // Nothing drove the bus: no ROM was selected, or no read strobe came.
        add(v, LINE_A15, SEEN_STUCK_1);
        add(v, LINE_RD, SEEN_STUCK_1);
        finish(v);
        return;
    }
    data_suspects(want, seen, ROM_BANK_BYTES, v);
    uint8_t differ = 0;
    for (uint32_t o = 0; o < ROM_BANK_BYTES; ++o)
        differ |= static_cast<uint8_t>(want[o] ^ seen[o]);
    // Address lines inside the bank; A13 held at 0 also sends the bank
    // register write to the RAM enable, so the bank may be a stale one.
    for (uint8_t a = 0; a < IN_BANK_LINES; ++a)
        for (uint8_t b = a; b < IN_BANK_LINES; ++b)
            for (uint8_t level = 0; level < (a == b ? 2 : 1); ++level) {
                bool a13_low = a == LINE_A13 && b == a && level == 0;
                const uint32_t sources[] = {bank, 0, MBC_POWER_ON_BANK % banks};
                for (uint32_t s = 0; s < (a13_low ? 3u : 1u); ++s) {
                    const uint8_t* from = image + sources[s] * ROM_BANK_BYTES;
                    uint32_t o = 0;
                    while (o < ROM_BANK_BYTES && from[moved(o, a, b, level)] == seen[o])
                        ++o;
                    if (o == ROM_BANK_BYTES) {
                        add(v, a, a == b ? (level ? SEEN_STUCK_1 : SEEN_STUCK_0) : SEEN_BRIDGED, b);
                        break;
                    }
                }
            }
    // Some bytes wrong in one bit only, not as a held line makes them.
    for (uint8_t k = 0; k < DATA_LINES && v.total == 0; ++k)
        if (differ == (1u << k))
            add(v, LINE_D0 + k, SEEN_UNRELIABLE);
    // The whole bank came from another bank of the image.
    for (uint32_t m = 0; m < banks && v.total == 0; ++m) {
        if (m == bank || std::memcmp(image + m * ROM_BANK_BYTES, seen, ROM_BANK_BYTES) != 0)
            continue;
        // Each explanation must also leave the banks before this one, which
        // verified, as they are in the image.
        const bool bank_1_alike = banks < 2 || same_bank(image, 1, 0);
        const bool stays_0 = m == 0 && bank != 0 && (bank == 1 || bank_1_alike);
        // The window reads the fixed area.
        if (stays_0)
            add(v, LINE_A14, SEEN_STUCK_0);
        // The register keeps 0: on a flash cartridge no write reaches it,
        // or A14 held at 1 sends it to 0x6000, which that controller ignores
        // (neither lets the chip answer its identification).
        if (stays_0 && !flash_cart) {
            add(v, LINE_A14, SEEN_STUCK_1);
            add(v, LINE_WR, SEEN_STUCK_1);
        }
        // An MBC's register keeps its power-on 1.
        bool kept_1 = m == MBC_POWER_ON_BANK && bank >= 2 && !flash_cart;
        for (uint32_t k = 2; k < bank && kept_1; ++k)
            kept_1 = same_bank(image, k, MBC_POWER_ON_BANK);
        if (kept_1)
            add(v, LINE_WR, SEEN_STUCK_1);
        if (bank == 0)
            add(v, LINE_A14, SEEN_STUCK_1);  // the fixed area reads the window
        // /RD held active: the ROM byte at the register's address fights
        // the bank number written.
        bool rd_low = bank != 0 && shows_bank(m, bank & image[ROM_BANK_REG], banks);
        for (uint32_t k = 1; k < bank && rd_low; ++k) {
            uint32_t written = (k & image[ROM_BANK_REG]) % banks;
            rd_low = same_bank(image, k, written) || (written == 0 && same_bank(image, k, 1));
        }
        if (rd_low && !flash_cart)
            add(v, LINE_RD, SEEN_STUCK_0);
    }
    finish(v);
}

void reading_suspects(uint8_t differ, uint32_t bytes, line_verdict& v)
{
    clear(v);
    for (uint8_t k = 0; k < DATA_LINES && bytes > 0; ++k)
        if (differ == (1u << k))
            add(v, LINE_D0 + k, SEEN_UNRELIABLE);
    finish(v);
}

void status_suspects(uint8_t failing, const uint8_t* rereads, uint32_t n, uint8_t fail_bits,
                     line_verdict& v)
{
    clear(v);
    for (uint32_t r = 0; r < n && v.total == 0; ++r) {
        if (rereads[r] & fail_bits)
            continue;
        const uint8_t differ = static_cast<uint8_t>(failing ^ rereads[r]);
        for (uint8_t k = 0; k < DATA_LINES; ++k)
            if (differ == (1u << k))
                add(v, LINE_D0 + k, SEEN_UNRELIABLE);
    }
    finish(v);
}

// The header complement and the global checksum over the size the header
// declares are both right: the dump holds what the cartridge holds.
static bool sums_hold(const uint8_t* image, uint32_t size)
{
    if (image[HDR_COMPLEMENT] != header_complement(image + HDR_LOGO))
        return false;
    const uint8_t code = image[HDR_ROM_SIZE];
    uint32_t declared = code <= ROM_SIZE_CODE_LARGEST ? ROM_SIZE_SMALLEST << code : size;
    if (declared > size)
        return false;
    uint16_t global = 0;
    for (uint32_t n = 0; n < declared; ++n)
        if (n != HDR_GCRC_HIGH && n != HDR_GCRC_LOW)
            global = static_cast<uint16_t>(global + image[n]);
    return global == (image[HDR_GCRC_HIGH] << 8 | image[HDR_GCRC_LOW]);
}


void dump_suspects(const uint8_t* image, uint32_t size, bool flash_cart, line_verdict& v)
{
    clear(v);
    if (size < 2 * ROM_BANK_BYTES || sums_hold(image, size))
        return;
    uint8_t code = image[HDR_ROM_SIZE];
    if (code <= ROM_SIZE_CODE_LARGEST && (ROM_SIZE_SMALLEST << code) < size)
        size = ROM_SIZE_SMALLEST << code;  // what follows the image is not its own
    const uint32_t banks = size / ROM_BANK_BYTES;

    // Data lines: a bit that never changes, two bits always alike.
    uint32_t seen_value[256] = {};
    for (uint32_t n = 0; n < size; ++n)
        seen_value[image[n]] = 1;
    uint8_t ones = 0, zeros = 0;  // bits seen at 1, seen at 0
    uint8_t unlike[DATA_LINES] = {};  // bit b set in unlike[a]: a and b once differed
    for (uint32_t x = 0; x < 256; ++x) {
        if (!seen_value[x])
            continue;
        ones |= static_cast<uint8_t>(x);
        zeros |= static_cast<uint8_t>(~x);
        for (uint8_t a = 0; a < DATA_LINES; ++a)
            for (uint8_t b = 0; b < DATA_LINES; ++b)
                if (((x >> a) & 1) != ((x >> b) & 1))
                    unlike[a] |= static_cast<uint8_t>(1u << b);
    }
    for (uint8_t k = 0; k < DATA_LINES; ++k) {
        if (!(ones & (1u << k)))
            add(v, LINE_D0 + k, SEEN_STUCK_0);
        else if (!(zeros & (1u << k)))
            add(v, LINE_D0 + k, SEEN_STUCK_1);
    }
    for (uint8_t a = 0; a < DATA_LINES; ++a)
        for (uint8_t b = a + 1; b < DATA_LINES; ++b)
            if (((ones & zeros) >> a & 1) && ((ones & zeros) >> b & 1) && !(unlike[a] & (1u << b)))
                add(v, LINE_D0 + a, SEEN_BRIDGED, LINE_D0 + b);

    // Address lines inside a bank: the two bytes one line tells apart read
    // alike everywhere. The logo was read at 0x104-0x133, so the line is
    // held at the level of those addresses (A0-A5 change there: a held
    // one would have spoilt the logo).
    bool a13_held = false;
    for (uint8_t k = LOGO_VARYING_LINES; k < IN_BANK_LINES; ++k) {
        uint32_t n = 0;
        const uint32_t bit = 1u << k;
        while (n < size && image[n] == image[n ^ bit])
            ++n;
        if (n == size && !uniform(image, ROM_BANK_BYTES)) {
            add(v, k, (HDR_LOGO >> k) & 1 ? SEEN_STUCK_1 : SEEN_STUCK_0);
            a13_held |= k == LINE_A13;
        }
    }
    // Two of those lines shorted: where one is 1 and the other 0, the byte
    // comes from where both are 0 (the logo's addresses have both at 0
    // except A8, so pairs with A8 would have moved it).
    for (uint8_t a = LOGO_VARYING_LINES; a < IN_BANK_LINES; ++a)
        for (uint8_t b = a + 1; b < IN_BANK_LINES; ++b) {
            if (a == IN_PAGE_LINES || b == IN_PAGE_LINES)
                continue;
            uint32_t n = 0;
            while (n < size && image[n] == image[anded(n, a, b)])
                ++n;
            if (n == size && !uniform(image, ROM_BANK_BYTES)) {
                add(v, a, SEEN_BRIDGED, b);
                // 0x2000 arrives as 0x0000: the bank register is never written.
                a13_held |= b == LINE_A13;
            }
        }
    // Whole banks that are copies: of bank 0 (the window reads the fixed
    // area), of one bank (the bank register never changes), or of the bank
    // that the ROM byte at the register's address leaves of each number.
    if (banks >= 4) {
        const uint8_t* bank_of[2] = {image, image + ROM_BANK_BYTES};
        for (uint8_t like = 0; like < 2; ++like) {
            uint32_t b = 2;
            while (b < banks && std::memcmp(image + b * ROM_BANK_BYTES, bank_of[like], ROM_BANK_BYTES) == 0)
                ++b;
            bool copies = b == banks && !uniform(bank_of[like], ROM_BANK_BYTES);
            if (!copies)
                continue;
            bool like_0 = same_bank(image, 1, 0);
            if (a13_held)
                continue;  // A13 held at 0 (or shorted to a low line) leaves the bank register as it was too
            if (like == 0 && like_0) {
                // Every bank is bank 0: the window reads the fixed area, or
                // a flash cartridge's register keeps its 0 (no write reaches
                // it, or A14 held at 1 sends it to 0x6000), which leaves the
                // chip unidentified.
                add(v, LINE_A14, SEEN_STUCK_0);
                add(v, LINE_A14, SEEN_STUCK_1);
                if (!flash_cart)
                    add(v, LINE_WR, SEEN_STUCK_1);
            } else if (like == 1 && !like_0) {
                add(v, LINE_WR, SEEN_STUCK_1);  // an MBC's register keeps its 1
            }
        }
        // Each bank is the one that the ROM byte at the register's address
        // leaves of its number (/RD held active during the write).
        uint32_t b = 1, changed = 0;
        const uint8_t* last = nullptr;
        for (; b < banks; ++b) {
            uint32_t written = b & image[ROM_BANK_REG];
            const uint8_t* here = image + b * ROM_BANK_BYTES;
            uint32_t m = written % banks;
            bool as_written = std::memcmp(here, image + m * ROM_BANK_BYTES, ROM_BANK_BYTES) == 0;
            bool as_one = m == 0 && std::memcmp(here, image + ROM_BANK_BYTES, ROM_BANK_BYTES) == 0;
            if (!as_written && !as_one)
                break;
            changed += m != b;
            last = here;
        }
        // Only where it differs from a register that never changes.
        if (b == banks && changed > 0 && last && !a13_held && !flash_cart && v.total == 0)
            add(v, LINE_RD, SEEN_STUCK_0);
    }
    finish(v);
}

// How the report names a line.
static void line_text(uint8_t line, char* out, size_t n)
{
    if (line < LINE_D0)
        std::snprintf(out, n, "address line A%u (pin %u)", unsigned(line), unsigned(PIN_A0 + line));
    else if (line < LINE_WR)
        std::snprintf(out, n, "data line D%u (pin %u)", unsigned(line - LINE_D0),
                      unsigned(PIN_D0 + line - LINE_D0));
    else if (line == LINE_WR)
        std::snprintf(out, n, "write line /WR (pin %u)", unsigned(PIN_WR));
    else if (line == LINE_RD)
        std::snprintf(out, n, "read line /RD (pin %u)", unsigned(PIN_RD));
    else
        std::snprintf(out, n, "select line /CS (pin %u)", unsigned(PIN_CS));
}

static const char* short_name(uint8_t line)
{
    static const char* const control[] = {"/WR", "/RD", "/CS"};
    static char text[8];
    if (line >= LINE_WR)
        return control[line - LINE_WR];
    std::snprintf(text, sizeof text, "%c%u", line < LINE_D0 ? 'A' : 'D',
                  unsigned(line < LINE_D0 ? line : line - LINE_D0));
    return text;
}

// What was seen, in words a user and a script can both tell apart.
static void seen_text(const line_suspect& s, char* out, size_t n)
{
    char other[40];
    const bool data = s.line >= LINE_D0 && s.line < LINE_WR;
    switch (s.seen) {
    case SEEN_STUCK_0:
    case SEEN_STUCK_1: {
        const unsigned level = s.seen == SEEN_STUCK_1;
        if (data)
            std::snprintf(out, n, "stuck at %u: it reads %u in every byte", level, level);
        else if (s.line == LINE_WR && level)
            std::snprintf(out, n, "stuck at 1: no write reaches the cartridge, so the bank never changes");
        else if (s.line == LINE_RD && level)
            std::snprintf(out, n, "stuck at 1: nothing answers a read, every byte is 0xff");
        else if (s.line == LINE_RD)
            std::snprintf(out, n, "stuck at 0: the cartridge drives the bus while the bank is written");
        else if (s.line == LINE_A15 && level)
            std::snprintf(out, n, "stuck at 1: every ROM read lands outside the ROM, every byte is 0xff");
        else if (s.line == LINE_A14)
            std::snprintf(out, n, "stuck at %u: %s", level,
                          level ? "bank 0 reads as the switched bank" : "every bank reads as bank 0");
        else
            std::snprintf(out, n, "stuck at %u: bytes whose addresses differ only in A%u read the same",
                          level, unsigned(s.line));
        return;
    }
    case SEEN_BRIDGED:
        line_text(s.other, other, sizeof other);
        std::snprintf(out, n, "bridged with %s: the two always carry the same", other);
        return;
    default:
        std::snprintf(out, n, "unreliable: it reads differently between readings");
        return;
    }
}

static const char* again_text(uint8_t again)
{
    switch (again) {
    case AGAIN_BACKUP: return "then back up again";
    case AGAIN_VERIFY: return "then verify again";
    case AGAIN_DUMP: return "then back the cartridge up again (this file was read through a bad contact)";
    default: return "then run the command again";
    }
}

void report_suspects(const line_verdict& v, uint8_t again)
{
    if (v.count == 0)
        return;
    std::fflush(stdout);
    char line[48], seen[160];
    // An undriven bus is also what an empty slot shows.
    bool undriven = false;
    for (uint8_t k = 0; k < v.count; ++k)
        undriven |= v.suspect[k].line == LINE_A15 && v.suspect[k].seen == SEEN_STUCK_1;
    const char* clean = undriven ? "check that a cartridge is in the slot; if one is, clean the cartridge's "
                                   "contacts and the adapter's slot"
                                 : "clean the cartridge's contacts and the adapter's slot";
    for (uint8_t k = 0; k < v.count; ++k) {
        line_text(v.suspect[k].line, line, sizeof line);
        seen_text(v.suspect[k], seen, sizeof seen);
        if (v.count == 1)
            std::fprintf(stderr, "porter: %s %s: %s, %s\n", line, seen, clean, again_text(again));
        else
            std::fprintf(stderr, "porter: maybe %s %s\n", line, seen);
    }
    if (v.count > 1)
        std::fprintf(stderr, "porter: these %u lines explain what was read equally well (%s): %s, %s\n",
                     unsigned(v.count), suspect_names(v), clean, again_text(again));
}

const char* suspect_names(const line_verdict& v)
{
    names[0] = '\0';
    for (uint8_t k = 0; k < v.count; ++k) {
        std::strncat(names, k == 0 ? "" : k + 1 == v.count ? " or " : ", ", sizeof names - std::strlen(names) - 1);
        std::strncat(names, short_name(v.suspect[k].line), sizeof names - std::strlen(names) - 1);
        const uint8_t seen = v.suspect[k].seen;
        std::strncat(names, seen == SEEN_STUCK_0 ? " stuck at 0" : seen == SEEN_STUCK_1 ? " stuck at 1"
                            : seen == SEEN_BRIDGED ? " bridged" : " unreliable",
                     sizeof names - std::strlen(names) - 1);
    }
    return names;
}

static uint8_t again_of_command()
{
    if (cmd == CMD_BACKUP || cmd == CMD_BACKUP_FULL)
        return AGAIN_BACKUP;
    if (cmd == CMD_CHECK_HEADER)
        return AGAIN_DUMP;
    return AGAIN_RUN;
}

// Reads the 80 header bytes at HEADER_START ^ flip into header_probe.
static void probe_header(uint32_t flip)
{
    for (uint32_t a = 0; a < HEADER_BYTES; ++a) {
        set_adr((HEADER_START + a) ^ flip);
        header_probe[a] = read_data();
    }
}

void diagnose_refused_header(bool from_cart)
{
    // A header of one byte value only (an empty slot, a bus nothing drives)
    // says nothing more when read elsewhere.
    const bool probe = from_cart && !uniform(mix, HEADER_BYTES);
    for (uint8_t line = 0; line < ADDRESS_LINES; ++line) {
        flipped_same[line] = false;
        if (!probe || line < FIRST_PROBED)
            continue;
        if (line != LINE_A14) {
            probe_header(1u << line);
            flipped_same[line] = std::memcmp(header_probe, mix, HEADER_BYTES) == 0;
            continue;
        }
        // The window may show bank 0 itself, and a bad data line may turn
        // the bank number written into 0: the fixed area and the window
        // read alike with banks 1, 2 and 3 selected only through a held A14.
        bool alike = true;
        for (uint8_t selected = 1; selected <= A14_PROBE_BANKS && alike; ++selected) {
            uint8_t fixed[HEADER_BYTES];
            set_bank(ROM_BANK_REG, selected);
            probe_header(0);
            std::memcpy(fixed, header_probe, HEADER_BYTES);
            probe_header(1u << line);
            alike = std::memcmp(header_probe, fixed, HEADER_BYTES) == 0 &&
                    std::memcmp(fixed, mix, HEADER_BYTES) == 0;
        }
        flipped_same[line] = alike;
    }
    line_verdict v;
    header_suspects(mix, from_cart ? flipped_same : nullptr, v);
    report_suspects(v, again_of_command());
}

void diagnose_verify_difference(uint8_t bank, const uint8_t* image, uint32_t image_bytes)
{
    read_bank_quietly(bank, DIAG_SCRATCH);
    line_verdict v;
    bank_suspects(image, image_bytes, bank, &mix[DIAG_SCRATCH], eeprom_type != FLASH_NONE, v);
    report_suspects(v, cmd == CMD_VERIFY ? AGAIN_VERIFY : AGAIN_RUN);
}

void diagnose_open_image_difference(uint8_t bank)
{
    // The verify's own image, read again whole from its start.
    if (!fptr || fseeko(fptr, 0, SEEK_SET) != 0)
        return;
    size_t got = std::fread(diag_image, 1, DIAG_IMAGE_MAX, fptr);
    diag_image_bytes = static_cast<uint32_t>(got);
    if (got >= ROM_BANK_BYTES)
        diagnose_verify_difference(bank, diag_image, diag_image_bytes);
}

void diagnose_status_fail(uint8_t failing, uint8_t fail_bits)
{
    // The chip answers status reads until it is reset; the data register is
    // still selected.
    uint8_t rereads[STATUS_REREADS];
    for (uint32_t r = 0; r < STATUS_REREADS; ++r)
        rereads[r] = read_data();
    line_verdict v;
    status_suspects(failing, rereads, STATUS_REREADS, fail_bits, v);
    report_suspects(v, AGAIN_RUN);
}

void diagnosis_start_backup()
{
    diag_image_bytes = 0;
    reading_differ = 0;
    reading_bytes = 0;
}

void diagnosis_keep_bank(uint8_t bank, const uint8_t* first_reading)
{
    uint32_t at = bank * ROM_BANK_BYTES;
    if (at + ROM_BANK_BYTES > DIAG_IMAGE_MAX)
        return;
    std::memcpy(&diag_image[at], first_reading, ROM_BANK_BYTES);
    diag_image_bytes = at + ROM_BANK_BYTES;
}

void diagnosis_uncertain_bank(uint8_t bank)
{
    read_bank_quietly(bank, DIAG_SCRATCH);
    for (uint32_t n = 0; n < ROM_BANK_BYTES; ++n) {
        uint8_t d = static_cast<uint8_t>(mix[n] ^ mix[DIAG_SCRATCH + n]);
        reading_differ |= d;
        reading_bytes += d != 0;
    }
}

// A verdict from a dump's own patterns while a DAT is named: it waits for
// the DAT's word (settle_diagnosis).
static line_verdict waiting;
static uint8_t waiting_again;
static bool waiting_backup;
static bool verdict_waits;

static bool dat_named()
{
    const char* dat = std::getenv("VEKDAT");
    return dat && *dat;
}

// Which command's verdict waits for the DAT.
constexpr bool FROM_BACKUP = true;        // a backup: its closing line waits too
constexpr bool FROM_CHECKED_FILE = false;  // -c: the lines alone

static void wait_for_dat(const line_verdict& v, uint8_t again, bool backup)
{
    waiting = v;
    waiting_again = again;
    waiting_backup = backup;
    verdict_waits = true;
}

static void say_faulty_backup(const line_verdict& v)
{
    std::printf("Backup Rom uncertain: the dump shows a faulty contact (%s); clean the contacts and "
                "make the backup again\a\n",
                suspect_names(v));
    cmd_reported = REPORTED_UNCERTAIN;
}

uint8_t diagnose_backup(const char* path, bool uncertain)
{
    (void)path;
    line_verdict v;
    if (uncertain)
        reading_suspects(reading_differ, reading_bytes, v);
    else
        dump_suspects(diag_image, diag_image_bytes, eeprom_type != FLASH_NONE, v);
    if (v.count == 0)
        return DIAG_CLEAN;
    if (!uncertain && dat_named()) {
        wait_for_dat(v, AGAIN_BACKUP, FROM_BACKUP);
        return DIAG_DEFERRED;
    }
    report_suspects(v, AGAIN_BACKUP);
    if (uncertain)
        return DIAG_FAULTY;  // the uncertain line that follows asks for the backup again
    say_faulty_backup(v);
    return DIAG_FAULTY;
}

bool diagnosis_waits_for_dat() { return verdict_waits; }

void settle_diagnosis(bool listed)
{
    if (!verdict_waits)
        return;
    verdict_waits = false;
    if (listed) {
        if (waiting_backup)
            std::printf("Backup Rom success\n");
        return;
    }
    report_suspects(waiting, waiting_again);
    if (waiting_backup)
        say_faulty_backup(waiting);
}

void diagnosis_keep_block(uint32_t block, const uint8_t* data)
{
    if (block == 0)
        diag_image_bytes = 0;
    diagnosis_keep_bank(static_cast<uint8_t>(block), data);
}

void diagnose_checked_file(const char* path, uint32_t size)
{
    if (size != diag_image_bytes)
        return;
    line_verdict v;
    dump_suspects(diag_image, diag_image_bytes, false, v);
    (void)path;
    if (v.count == 0)
        return;
    if (dat_named()) {
        wait_for_dat(v, AGAIN_DUMP, FROM_CHECKED_FILE);
        return;
    }
    report_suspects(v, AGAIN_DUMP);
}

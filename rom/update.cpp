// The update command: the flash cartridge is read bank by bank and compared
// with the ROM image, and only what differs is programmed.
//
// Winbond-type chip: each 256-byte sector that differs is written (its write
// erases it first); equal sectors are not touched. One pass, bank by bank:
// "=" for a bank left as it was, "w" and the bank verify's "v" for one
// programmed.
//
// Macronix-type chip: it programs only bits an erase has set, and erases
// 128 KB sectors on their own. A first pass reads and compares every bank of
// the image ("r" each) and sorts each sector: equal (left alone), changes that
// only clear bits (just the differing 128-byte pages are programmed), or
// changes that need an erase (the sector is erased and its pages that are
// not all 0xFF are programmed). When the image fills the chip and one chip
// erase costs less than the sector erases it replaces, the chip is erased
// instead and every bank programmed. The second pass shows "=" or "w" and
// "v" per bank as above.
//
// Every bank programmed is then compared once more with what it must hold,
// as the write command's verify pass does ("v" each, "verify cart ok"); a
// bank found equal counts as verified. The closing line says how many banks
// were programmed and how many sectors written or erased.
#include "rom/update.h"

#include <cstdio>
#include <cstring>

#include "flash/chips.h"
#include "flash/command.h"
#include "flash/erase.h"
#include "flash/program.h"
#include "flash/sector_erase.h"
#include "front/state.h"
#include "link/adapter.h"
#include "link/run_stop.h"
#include "rom/bank.h"
#include "rom/cart_bus.h"
#include "rom/file_block.h"
#include "rom/header.h"
#include "rom/line_diagnosis.h"

// Title display of the first block: never the MBC1 extension on a flash
// cartridge, whose bank register takes the whole bank number.
constexpr uint8_t TITLE_NO_MBC1_EXP = 0;

// mix holds the image's block at 0x0000-0x3FFF, where the program routines
// take their data from, and the cartridge's bank right after it.
constexpr uint32_t CART_COPY = ROM_BANK_BYTES;

constexpr uint8_t ERASED_BYTE = 0xFF;  // what an erased flash byte reads

constexpr uint32_t WIN_SECTOR = WINBOND_CHIP.unit_bytes;   // 256-byte sector
constexpr uint32_t MX_PAGE = MACRONIX_CHIP.unit_bytes;     // 128-byte page
constexpr uint32_t MX_PAGES_PER_BANK = ROM_BANK_BYTES / MX_PAGE;  // 128
constexpr uint32_t MX_PAGE_FLAG_BYTES = MX_PAGES_PER_BANK / 8;    // one bit a page

// The most banks a chip has.
constexpr uint32_t MAX_BANKS = MACRONIX_BANKS;
static_assert(WINBOND_BANKS <= MAX_BANKS, "the bank tables hold either chip");
static_assert(MX_SECTOR_BANKS * MX_SECTORS == MACRONIX_BANKS, "16 sectors fill the chip");

// What a bank (or a sector: the most any of its banks needs) needs to hold
// the image, in rising order.
constexpr uint8_t NEEDS_NOTHING = 0;  // the cartridge holds the image's bytes
constexpr uint8_t NEEDS_PROGRAM = 1;  // differs only by bits a program can clear
constexpr uint8_t NEEDS_ERASE = 2;    // some byte needs a bit set: only an erase gives it

// Typical times the choice between one chip erase and erasing sector by
// sector is made on, in microseconds.
constexpr uint64_t SECTOR_ERASE_US = 1300000;  // a 128 KB sector: 1.3 s
constexpr uint64_t CHIP_ERASE_US = 16000000;   // the whole chip: about 1 s for each of its 16 sectors
// A page: 0.9 ms of programming, and about 500 port accesses of about 1 us
// for its command cycles, data, status and read-back.
constexpr uint64_t PAGE_US = 1400;
// Verifying a bank twice (after programming and in the verify pass): 64
// pages of about 270 port accesses each.
constexpr uint64_t BANK_VERIFY_US = 2 * PAGES_PER_BANK * 270;

// Per bank of the image (Macronix-type): what it needs, how many of its
// pages are not all 0xFF in the image, which pages differ.
static uint8_t bank_need[MAX_BANKS];
static uint8_t bank_data_pages[MAX_BANKS];
static uint8_t page_differs[MAX_BANKS][MX_PAGE_FLAG_BYTES];
// Per bank of the chip: programmed by this run, so in the verify pass.
static bool bank_programmed[MAX_BANKS];

// The banks past the end of the image in the sector where it ends: they are
// read before that sector is erased and programmed back. An image is whole
// 32 KB, so at least two banks of that sector are the image's.
constexpr uint32_t MAX_KEPT_BANKS = MX_SECTOR_BANKS - 2;
static uint8_t kept_banks[MAX_KEPT_BANKS][ROM_BANK_BYTES];

static uint32_t image_banks;       // banks of the image, 2 to 128
static uint32_t banks_programmed;
static uint32_t units_written;     // Winbond-type sectors written
static uint32_t sectors_erased;    // Macronix-type sectors erased
static bool chip_erased;           // the Macronix-type chip erased whole instead

// What a stop leaves while a sector holds only part of what it must: the
// sector and the banks past the image that it held.
constexpr size_t NOTE_SIZE = 256;
static char erased_note[NOTE_SIZE];

static void mark(const char* what)
{
    std::printf("%s", what);
    std::fflush(stdout);
}

static const char* plural(uint32_t n) { return n == 1 ? "" : "s"; }

static bool all_erased(const uint8_t* p, uint32_t n)
{
    for (uint32_t k = 0; k < n; k++) {
        if (p[k] != ERASED_BYTE)
            return false;
    }
    return true;
}

// True when programming `want` over `now` gives `want`: every bit it needs
// is already set.
static bool only_clears(const uint8_t* now, const uint8_t* want, uint32_t n)
{
    for (uint32_t k = 0; k < n; k++) {
        if ((now[k] & want[k]) != want[k])
            return false;
    }
    return true;
}

// Reads flash bank `bank_number` into dest, 64 pages of 256 bytes, without
// a progress mark.
static void read_flash_bank(uint8_t bank_number, uint8_t* dest)
{
    set_bank(ROM_BANK_REG, bank_number);
    for (j = 0; j < PAGES_PER_BANK; j++) {
        block_read(page_high_byte(bank_number, j), 0x00, PAGE_BYTES);
        read_data_run(dest + j * PAGE_BYTES, PAGE_BYTES);
    }
}

// Puts into mix 0x0000-0x3FFF what bank b must hold: image block b, or the
// bank kept from before its sector's erase. -1 after "load file error"
// (the file is closed).
static int8_t load_target(uint32_t b)
{
    if (b >= image_banks) {
        std::memcpy(mix, kept_banks[b - image_banks], ROM_BANK_BYTES);
        return 0;
    }
    if (std::fseek(fptr, static_cast<long>(b * ROM_BANK_BYTES), SEEK_SET) != 0) {
        std::printf("load file error\n");
        close_read_file();
        return -1;
    }
    if (read_16k_file() != 0) {
        std::printf("load file error\n");
        return -1;
    }
    return 0;
}

// Reads image block b in order, and shows the title on block 0.
static int8_t load_next_block(uint32_t b)
{
    if (read_16k_file() != 0) {
        std::printf("load file error\n");
        return -1;
    }
    if (b == 0)
        chk_dsp_name(TITLE_NO_MBC1_EXP);
    return 0;
}

static int8_t bank_failed(uint32_t b)
{
    std::printf("write cart error at bank=%x\n", static_cast<unsigned>(b));
    close_read_file();
    return -1;
}

static void bank_done(uint32_t b)
{
    bank_programmed[b] = true;
    banks_programmed++;
}

// ---- Winbond-type ----

static int8_t win_update()
{
    for (uint32_t b = 0; b < image_banks; b++) {
        uint8_t bank_number = static_cast<uint8_t>(b);
        if (load_next_block(b) != 0)
            return -1;
        read_flash_bank(bank_number, &mix[CART_COPY]);
        if (std::memcmp(mix, &mix[CART_COPY], ROM_BANK_BYTES) == 0) {
            mark("=");
            continue;
        }
        mark("w");
        for (j = 0; j < PAGES_PER_BANK; j++) {
            idx = j * WIN_SECTOR;
            if (std::memcmp(&mix[idx], &mix[CART_COPY + idx], WIN_SECTOR) == 0)
                continue;
            if (win_write_sector(bank_number) != 0)
                return bank_failed(b);
            units_written++;
        }
        if (verify_eeprom_16k(bank_number) != 0)
            return bank_failed(b);
        bank_done(b);
    }
    return 0;
}

// ---- Macronix-type ----

static bool page_flagged(uint32_t b, uint32_t page)
{
    return (page_differs[b][page / 8] >> (page % 8)) & 1;
}

// The first pass: every bank of the image read ("r") and compared.
static int8_t mx_compare()
{
    for (uint32_t b = 0; b < image_banks; b++) {
        if (load_next_block(b) != 0)
            return -1;
        mark("r");
        read_flash_bank(static_cast<uint8_t>(b), &mix[CART_COPY]);
        uint8_t need = NEEDS_NOTHING;
        uint8_t data_pages = 0;
        std::memset(page_differs[b], 0, MX_PAGE_FLAG_BYTES);
        for (uint32_t page = 0; page < MX_PAGES_PER_BANK; page++) {
            const uint8_t* want = &mix[page * MX_PAGE];
            const uint8_t* now = &mix[CART_COPY + page * MX_PAGE];
            if (!all_erased(want, MX_PAGE))
                data_pages++;
            if (std::memcmp(want, now, MX_PAGE) == 0)
                continue;
            page_differs[b][page / 8] |= static_cast<uint8_t>(1u << (page % 8));
            uint8_t page_need = only_clears(now, want, MX_PAGE) ? NEEDS_PROGRAM : NEEDS_ERASE;
            if (page_need > need)
                need = page_need;
        }
        bank_need[b] = need;
        bank_data_pages[b] = data_pages;
    }
    return 0;
}

static uint32_t sector_first_bank(uint32_t s) { return s * MX_SECTOR_BANKS; }

// The image's banks of sector s end here.
static uint32_t sector_image_end(uint32_t s)
{
    uint32_t end = sector_first_bank(s) + MX_SECTOR_BANKS;
    return end < image_banks ? end : image_banks;
}

static uint8_t sector_need(uint32_t s)
{
    uint8_t need = NEEDS_NOTHING;
    for (uint32_t b = sector_first_bank(s); b < sector_image_end(s); b++) {
        if (bank_need[b] > need)
            need = bank_need[b];
    }
    return need;
}

static uint32_t image_sectors() { return (image_banks + MX_SECTOR_BANKS - 1) / MX_SECTOR_BANKS; }

static uint64_t bank_cost(uint32_t pages) { return pages * PAGE_US + BANK_VERIFY_US; }

// One chip erase in place of the sector erases: only when the image fills
// the chip (a chip erase would take what lies past a smaller image) and when
// it costs less, counting that it makes every bank be programmed again.
static bool mx_chip_erase_wins()
{
    if (image_banks != MACRONIX_CHIP.rom_banks)
        return false;
    uint64_t by_sectors = 0;
    uint64_t by_chip = CHIP_ERASE_US;
    uint32_t erases = 0;
    for (uint32_t s = 0; s < image_sectors(); s++) {
        uint8_t need = sector_need(s);
        if (need == NEEDS_ERASE) {
            erases++;
            by_sectors += SECTOR_ERASE_US;
        }
        for (uint32_t b = sector_first_bank(s); b < sector_image_end(s); b++) {
            by_chip += bank_cost(bank_data_pages[b]);
            if (need == NEEDS_ERASE) {
                by_sectors += bank_cost(bank_data_pages[b]);
            } else if (bank_need[b] == NEEDS_PROGRAM) {
                uint32_t differing = 0;
                for (uint32_t page = 0; page < MX_PAGES_PER_BANK; page++)
                    differing += page_flagged(b, page);
                by_sectors += bank_cost(differing);
            }
        }
    }
    return erases > 0 && by_chip < by_sectors;
}

// Programs bank b from mix: only its differing pages, or every page that is
// not all 0xFF (after an erase); then resets the chip to read mode and
// verifies the bank. Shows "w", and the verify's "v".
static int8_t mx_program_bank(uint32_t b, bool differing_only)
{
    uint8_t bank_number = static_cast<uint8_t>(b);
    mark("w");
    for (uint32_t page = 0; page < MX_PAGES_PER_BANK; page++) {
        idx = page * MX_PAGE;
        bool wanted = differing_only ? page_flagged(b, page) : !all_erased(&mix[idx], MX_PAGE);
        if (!wanted)
            continue;
        j = idx / PAGE_BYTES;
        if (page_write_128(bank_number, static_cast<uint8_t>(idx % PAGE_BYTES)) != 0)
            return bank_failed(b);
    }
    reset_to_read();
    if (verify_eeprom_16k(bank_number) != 0)
        return bank_failed(b);
    bank_done(b);
    return 0;
}

// Erases sector s and programs back all it must hold. Banks of the sector
// past the image are read first and programmed back first, so that a later
// failure in the image's banks does not lose them too; until they are back
// a stop says what they held is at stake.
static int8_t mx_rewrite_sector(uint32_t s)
{
    uint32_t first = sector_first_bank(s);
    uint32_t end = first + MX_SECTOR_BANKS;
    const char* doing = stop_note_doing();
    const char* leaves = stop_note_leaves();
    bool keeps = end > image_banks;
    if (keeps) {
        for (uint32_t b = image_banks; b < end; b++)
            read_flash_bank(static_cast<uint8_t>(b), kept_banks[b - image_banks]);
        std::snprintf(erased_note, sizeof erased_note,
                      "banks %x-%x past the image may be erased: write a full image before "
                      "using the cartridge",
                      static_cast<unsigned>(image_banks), static_cast<unsigned>(end - 1));
        set_stop_note(doing, erased_note);
    }
    if (mx_sector_erase(static_cast<uint8_t>(s)) != 0)
        return bank_failed(first);
    sectors_erased++;
    if (keeps) {
        for (uint32_t b = image_banks; b < end; b++) {
            if (load_target(b) != 0 || mx_program_bank(b, false) != 0)
                return -1;
        }
        set_stop_note(doing, leaves);
    }
    for (uint32_t b = first; b < sector_image_end(s); b++) {
        if (load_target(b) != 0 || mx_program_bank(b, false) != 0)
            return -1;
    }
    return 0;
}

static int8_t mx_update_sector(uint32_t s)
{
    uint8_t need = sector_need(s);
    if (need == NEEDS_ERASE)
        return mx_rewrite_sector(s);
    for (uint32_t b = sector_first_bank(s); b < sector_image_end(s); b++) {
        if (bank_need[b] == NEEDS_NOTHING) {
            mark("=");
            continue;
        }
        if (load_target(b) != 0 || mx_program_bank(b, true) != 0)
            return -1;
    }
    return 0;
}

static int8_t mx_update()
{
    if (mx_compare() != 0)
        return -1;
    if (mx_chip_erase_wins()) {
        if (erase() != 0) {
            close_read_file();
            return -1;
        }
        chip_erased = true;
        for (uint32_t b = 0; b < image_banks; b++) {
            if (load_target(b) != 0 || mx_program_bank(b, false) != 0)
                return -1;
        }
        return 0;
    }
    for (uint32_t s = 0; s < image_sectors(); s++) {
        if (mx_update_sector(s) != 0)
            return -1;
    }
    return 0;
}

// ---- both ----

// Every bank programmed compared once more with what it must hold.
static int8_t verify_programmed()
{
    for (uint32_t b = 0; b < MAX_BANKS; b++) {
        if (!bank_programmed[b])
            continue;
        if (load_target(b) != 0)
            return -1;
        if (verify_eeprom_16k(static_cast<uint8_t>(b)) != 0) {
            std::printf("verify cart error at bank=%x\n", static_cast<unsigned>(b));
            diagnose_verify_difference(static_cast<uint8_t>(b));
            close_read_file();
            return -1;
        }
    }
    std::printf("verify cart ok\n");
    return 0;
}

static void reset_update_state()
{
    std::memset(bank_need, 0, sizeof bank_need);
    std::memset(bank_data_pages, 0, sizeof bank_data_pages);
    std::memset(bank_programmed, 0, sizeof bank_programmed);
    banks_programmed = 0;
    units_written = 0;
    sectors_erased = 0;
    chip_erased = false;
}

int8_t update_cart_from_file()
{
    reset_update_state();
    if (open_measured_file(SIZE_ROM_IMAGE, true) != 0)
        return -1;
    image_banks = static_cast<uint32_t>((static_cast<uint64_t>(filesize) / ROM_IMAGE_UNIT) * 2);

    bool winbond = eeprom_type == FLASH_WINBOND;
    if (chip_of(eeprom_type) == nullptr) {
        close_read_file();
        return -1;
    }
    if ((winbond ? win_update() : mx_update()) != 0)
        return -1;
    if (verify_programmed() != 0)
        return -1;
    close_read_file();

    std::printf("update cart ok: %u bank%s programmed, ", static_cast<unsigned>(banks_programmed),
                plural(banks_programmed));
    if (winbond)
        std::printf("%u sector%s written\n", static_cast<unsigned>(units_written), plural(units_written));
    else if (chip_erased)
        std::printf("chip erased\n");
    else
        std::printf("%u sector%s erased\n", static_cast<unsigned>(sectors_erased), plural(sectors_erased));
    return 0;
}

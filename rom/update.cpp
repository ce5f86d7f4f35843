// The update command (-u): the flash cartridge is read, a plan is made of
// what to leave, program and erase (the method: rom/update_plan.cpp), and
// the plan is carried out with the write command's bank routine.
//
// The image file is read once, at the start; before the closing line the
// file is checked to be the one read (same file, size and times). Console:
// "r" per bank while the cartridge is read where the plan may erase blocks
// (on a chip whose units erase themselves that pass is quiet), then per bank
// "=" for one left as it was, or "w" and the bank verify's "v" for one
// programmed; then "v" for every programmed bank compared once more, "verify
// cart ok", and the closing line with how many banks were programmed and how
// many units written or blocks erased.
#include "rom/update.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "fileio/failure.h"
#include "fileio/replace_file.h"
#include "flash/chips.h"
#include "flash/erase.h"
#include "flash/estimate.h"
#include "flash/identify.h"
#include "flash/program.h"
#include "flash/sector_erase.h"
#include "front/state.h"
#include "link/adapter.h"
#include "link/progress.h"
#include "front/run_policy.h"
#include "rom/bank.h"
#include "rom/cart_bus.h"
#include "rom/file_block.h"
#include "rom/header.h"
#include "rom/image.h"
#include "rom/update_plan.h"
#include "rom/line_diagnosis.h"

// The image as read once, and the cartridge's reading of the image's banks
// and of the banks past it that an erase would take.
static uint8_t image_copy[MAX_PLAN_BYTES];
static uint8_t cart_copy[MAX_PLAN_BYTES];
static bool locks[MAX_PLAN_BYTES / ROM_BANK_BYTES];

static const flash_chip* chip;
static uint32_t image_banks;       // banks of the image, 2 to 128
static uint32_t banks_programmed;
static uint32_t blocks_erased;

// The image file as it was read: a different file, size or time of it
// before the closing line means it changed during the run.
static struct stat image_seen;

// The copy of the banks past the image that an erase takes, kept in a file
// beside the image from before that erase until they are back.
static char held_name[PATH_MAX];
static uint32_t held_first;        // first bank in it
static uint32_t held_end;          // bank after the last
constexpr size_t NOTE_SIZE = PATH_MAX + 160;
static char held_note[NOTE_SIZE];  // what a stop leaves while they are at stake

static void mark(const char* what)
{
    std::printf("%s", what);
    std::fflush(stdout);
}

static const char* plural(uint32_t n) { return n == 1 ? "" : "s"; }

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

static int8_t bank_failed(uint32_t b)
{
    std::printf("write cart error at bank=%x\n", static_cast<unsigned>(b));
    return -1;
}

// Reads the whole image into image_copy, block by block, showing the title
// of block 0; closes the file. -1 after "load file error".
static int8_t read_image()
{
    if (fstat(fileno(fptr), &image_seen) != 0)
        std::memset(&image_seen, 0, sizeof image_seen);
    for (uint32_t b = 0; b < image_banks; b++) {
        if (read_16k_file() != 0) {
            std::printf("load file error\n");
            return -1;
        }
        if (b == 0)
            chk_dsp_name(TITLE_NO_MBC1_EXP);
        std::memcpy(image_copy + b * ROM_BANK_BYTES, mix, ROM_BANK_BYTES);
    }
    close_read_file();
    return 0;
}

// Whether file_name is still the file read, with the size and times it had.
static bool image_unchanged()
{
    struct stat now;
    return stat(file_name, &now) == 0 && now.st_dev == image_seen.st_dev &&
           now.st_ino == image_seen.st_ino && now.st_size == image_seen.st_size &&
           now.st_mtim.tv_sec == image_seen.st_mtim.tv_sec &&
           now.st_mtim.tv_nsec == image_seen.st_mtim.tv_nsec &&
           now.st_ctim.tv_sec == image_seen.st_ctim.tv_sec && now.st_ctim.tv_nsec == image_seen.st_ctim.tv_nsec;
}

// Keeps cart_copy's banks [first, end) in a new file beside the image,
// "<image>.banks-<first>-<last>", or ".2" to ".9" after it when that name is
// taken (never a file already there). -1 after its lines when none can be
// written: then nothing is erased.
static int8_t keep_held_banks(uint32_t first, uint32_t end)
{
    int err = EEXIST;
    // A name that is taken (by any kind of file, or one that appeared
    // meanwhile) moves on to the next.
    for (unsigned n = 1; n <= 9 && (err == EEXIST || err == FILE_NOT_REGULAR || err == FILE_APPEARED); n++) {
        int len = n == 1 ? std::snprintf(held_name, sizeof held_name, "%s.banks-%x-%x", file_name,
                                         static_cast<unsigned>(first), static_cast<unsigned>(end - 1))
                         : std::snprintf(held_name, sizeof held_name, "%s.banks-%x-%x.%u", file_name,
                                         static_cast<unsigned>(first), static_cast<unsigned>(end - 1), n);
        if (len < 0 || static_cast<size_t>(len) >= sizeof held_name) {
            err = ENAMETOOLONG;
            break;
        }
        err = replace_file_with(held_name, cart_copy + first * ROM_BANK_BYTES, (end - first) * ROM_BANK_BYTES,
                                PORTER_TEMP_PREFIX, REPLACE_ONLY_NEW);
        if (err == 0) {
            held_first = first;
            held_end = end;
            return 0;
        }
    }
    held_name[0] = '\0';
    std::fprintf(stderr,
                 "porter: banks %x-%x past the image must be erased with the image's last %s, and no "
                 "copy of them could be kept beside %s (%s); nothing was erased\n",
                 static_cast<unsigned>(first), static_cast<unsigned>(end - 1), chip->block_name, file_name,
                 file_failure_text(err));
    return bank_failed(first);
}

// Reads the cartridge's banks past the image up to plan_hold_to twice, as a
// backup does: an erase must not rebuild them from a reading that may be
// wrong. Then keeps them in a file. -1 after its lines, before anything is
// erased.
static int8_t hold_past_image()
{
    uint32_t end = plan_hold_to / ROM_BANK_BYTES;
    for (uint32_t b = image_banks; b < end; b++) {
        uint8_t* first = cart_copy + b * ROM_BANK_BYTES;
        read_flash_bank(static_cast<uint8_t>(b), first);
        read_flash_bank(static_cast<uint8_t>(b), mix);
        for (uint32_t k = 0; k < ROM_BANK_BYTES; k++) {
            if (first[k] != mix[k]) {
                std::fprintf(stderr,
                             "porter: bank %x past the image read differently twice (first at flash "
                             "address %x), and an erase would have to rebuild it from those readings; "
                             "nothing was erased: clean the cartridge's contacts and try again\n",
                             static_cast<unsigned>(b), static_cast<unsigned>(b * ROM_BANK_BYTES + k));
                return bank_failed(b);
            }
        }
    }
    return keep_held_banks(image_banks, end);
}

// The held banks are back and verified: their file is no longer needed.
static void drop_held_file(const char* leaves)
{
    if (held_name[0])
        unlink(held_name);
    held_name[0] = '\0';
    set_stop_note(stop_note_doing(), leaves);
}

// Says which held banks were lost, from bank `from` on (or may be, after
// an erase that failed), and where they are kept.
// How sure say_held_lost is that the banks are gone.
constexpr bool HELD_MAYBE_ERASED = false;  // the erase failed: they may be gone
constexpr bool HELD_ERASED = true;         // the erase ran: they are gone

static void say_held_lost(uint32_t from, bool certain)
{
    std::fprintf(stderr,
                 "porter: banks %x-%x past the image %s; what banks %x-%x held is kept in %s (bank %x "
                 "first): put it after the image and write both to get them back\n",
                 static_cast<unsigned>(from), static_cast<unsigned>(held_end - 1),
                 certain ? "were erased and are not on the cartridge any more" : "may have been erased",
                 static_cast<unsigned>(held_first), static_cast<unsigned>(held_end - 1), held_name,
                 static_cast<unsigned>(held_first));
}

// What bank b must hold, into mix 0x0000-0x3FFF.
static void load_target(uint32_t b)
{
    const uint8_t* from = b < image_banks ? image_copy : cart_copy;
    std::memcpy(mix, from + b * ROM_BANK_BYTES, ROM_BANK_BYTES);
}

// Programs bank b's planned units ("w", the units, the bank verify "v").
static int8_t program_bank(uint32_t b)
{
    load_target(b);
    uint32_t units_a_bank = ROM_BANK_BYTES / chip->unit_bytes;
    if (write_bank_units(*chip, static_cast<uint8_t>(b), &plan_unit[b * units_a_bank]) != 0)
        return bank_failed(b);
    banks_programmed++;
    progress_step(banks_programmed);
    return 0;
}

// Erases block k, programs back first what it held past the image, then
// the image's banks in it.
static int8_t rewrite_block(uint32_t k, uint32_t first, uint32_t end)
{
    const char* leaves = stop_note_leaves();
    bool holds = end > image_banks;
    if (holds) {
        std::snprintf(held_note, sizeof held_note,
                      "banks %x-%x past the image may be erased: what they held is kept in %s; write a "
                      "full image (the image, then that file) before using the cartridge",
                      static_cast<unsigned>(image_banks), static_cast<unsigned>(end - 1), held_name);
        set_stop_note(stop_note_doing(), held_note);
    }
    if (erase_block(*chip, k) != 0) {
        if (holds)
            say_held_lost(image_banks, HELD_MAYBE_ERASED);
        return bank_failed(first);
    }
    blocks_erased++;
    if (holds) {
        for (uint32_t b = image_banks; b < end; b++) {
            if (program_bank(b) != 0) {
                say_held_lost(b, HELD_ERASED);
                return -1;
            }
        }
        drop_held_file(leaves);
    }
    for (uint32_t b = first; b < end && b < image_banks; b++) {
        if (program_bank(b) != 0)
            return -1;
    }
    return 0;
}

static int8_t carry_out_plan()
{
    if (plan_chip_erase) {
        // The erase announces its own time; the programming after it here.
        if (erase() != 0)
            return -1;
        announce_wait(plan_us - chip->chip_erase_us, "programming %u bank%s", static_cast<unsigned>(plan_banks),
                      plural(plan_banks));
        for (uint32_t b = 0; b < image_banks; b++) {
            if (program_bank(b) != 0)
                return -1;
        }
        return 0;
    }
    // Bank by bank, in groups of one erase block (one bank on a chip
    // without erase blocks).
    uint32_t block_banks = chip->erase_block_bytes ? chip->erase_block_bytes / ROM_BANK_BYTES : 1;
    for (uint32_t first = 0; first < image_banks; first += block_banks) {
        uint32_t end = first + block_banks;
        uint32_t k = first / block_banks;
        if (chip->erase_block_bytes && plan_block[k] == BLOCK_ERASE) {
            if (rewrite_block(k, first, end) != 0)
                return -1;
            continue;
        }
        for (uint32_t b = first; b < end && b < image_banks; b++) {
            if (!plan_bank[b]) {
                mark("=");
                continue;
            }
            if (program_bank(b) != 0)
                return -1;
        }
    }
    return 0;
}

// Every bank programmed compared once more with what it must hold.
static int8_t verify_programmed()
{
    uint32_t verified = 0;
    for (uint32_t b = 0; b < MAX_CHIP_BANKS; b++) {
        if (!plan_bank[b])
            continue;
        progress_step(verified++);
        load_target(b);
        if (verify_eeprom_16k(static_cast<uint8_t>(b)) != 0) {
            std::printf("verify cart error at bank=%x\n", static_cast<unsigned>(b));
            diagnose_verify_difference(static_cast<uint8_t>(b), image_copy, image_banks * ROM_BANK_BYTES);
            return -1;
        }
    }
    std::printf("verify cart ok\n");
    return 0;
}

// The one line before the plan is carried out, when it takes long, or the
// line saying there is nothing to do.
static void announce_plan()
{
    if (plan_banks == 0) {
        std::fprintf(stderr, "porter: the cartridge is up to date: it already holds %s\n", file_name);
        return;
    }
    if (plan_chip_erase)
        return;  // said before the erase and before the programming after it
    if (plan_blocks)
        announce_wait(plan_us, "erasing %u %s%s and programming %u bank%s", static_cast<unsigned>(plan_blocks),
                      chip->block_name, plural(plan_blocks), static_cast<unsigned>(plan_banks),
                      plural(plan_banks));
    else
        announce_wait(plan_us, "programming %u bank%s", static_cast<unsigned>(plan_banks), plural(plan_banks));
}

// Reads the cartridge, plans, and refuses a plan that meets a lock or a
// reading past the image that does not repeat. 0 with a plan to carry out.
static int8_t make_plan()
{
    progress_phase("reading", image_banks, ROM_BANK_BYTES);
    for (uint32_t b = 0; b < image_banks; b++) {
        if (!chip->unit_erases_first)
            mark("r");
        read_flash_bank(static_cast<uint8_t>(b), cart_copy + b * ROM_BANK_BYTES);
        progress_step(b + 1);
    }
    uint32_t image_bytes = image_banks * ROM_BANK_BYTES;
    plan_result result = plan_update(*chip, cart_copy, image_bytes, image_copy, image_bytes, nullptr);
    if (plan_banks == 0)
        return 0;
    // Something changes: the chip says which of its blocks are locked.
    read_locks(*chip, locks);
    result = plan_update(*chip, cart_copy, image_bytes, image_copy, image_bytes, locks);
    if (result == PLAN_LOCKED) {
        say_locked(*chip, plan_locked_bank);
        std::fprintf(stderr, "porter: nothing was changed\n");
        return bank_failed(plan_locked_bank);
    }
    if (result == PLAN_NEEDS_HELD) {
        if (hold_past_image() != 0)
            return -1;
        plan_update(*chip, cart_copy, plan_hold_to, image_copy, image_bytes, locks);
    }
    return 0;
}

static int8_t update_run()
{
    banks_programmed = 0;
    blocks_erased = 0;
    held_name[0] = '\0';
    if (open_measured_file(SIZE_ROM_IMAGE, true) != 0)
        return -1;
    chip = chip_of(eeprom_type);
    if (!chip) {
        close_read_file();
        return -1;
    }
    image_banks = image_bank_count();
    if (read_image() != 0 || make_plan() != 0)
        return -1;
    announce_plan();
    progress_phase("programming", plan_banks, ROM_BANK_BYTES);
    if (carry_out_plan() != 0)
        return -1;
    progress_phase("verifying", plan_banks, ROM_BANK_BYTES);
    if (verify_programmed() != 0)
        return -1;
    if (!image_unchanged()) {
        std::fprintf(stderr,
                     "porter: %s changed while -u ran: the cartridge holds the image as it was read at "
                     "the start, which is not what the file holds now; run -u again with the file left "
                     "alone\n",
                     file_name);
        std::printf("update cart error: the image file changed\a\n");
        return -1;
    }

    std::printf("update cart ok: %u bank%s programmed, ", static_cast<unsigned>(banks_programmed),
                plural(banks_programmed));
    if (chip->unit_erases_first)
        std::printf("%u %s%s written\n", static_cast<unsigned>(plan_units), chip->unit_name, plural(plan_units));
    else if (plan_chip_erase)
        std::printf("chip erased\n");
    else
        std::printf("%u %s%s erased\n", static_cast<unsigned>(blocks_erased), chip->block_name,
                    plural(blocks_erased));
    progress_summary("compared and brought up to date", uint64_t(image_banks) * ROM_BANK_BYTES);
    return 0;
}

int8_t update_cart_from_file()
{
    progress_start();
    int8_t result = update_run();
    if (result != 0)
        progress_end();
    return result;
}

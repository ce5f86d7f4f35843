// The verify and write commands: compare a cartridge with a ROM image file,
// and program an image into a flash cartridge and verify it in a second pass.
// Both measure the file first and apply the image size rule.
#include "rom/image.h"

#include <cstdio>

#include "flash/chips.h"
#include "flash/erase.h"
#include "flash/estimate.h"
#include "flash/identify.h"
#include "flash/program.h"
#include "front/state.h"
#include "link/progress.h"
#include "rom/bank.h"
#include "rom/file_block.h"
#include "rom/header.h"
#include "rom/line_diagnosis.h"

uint8_t image_bank_count()
{
    return static_cast<uint8_t>((static_cast<uint64_t>(filesize) / ROM_IMAGE_UNIT) * 2);
}

// After bank b failed to program because a unit kept reading back wrong:
// asks the chip whether the block holding it is locked, and says so.
static void say_if_locked(uint8_t b)
{
    const flash_chip* chip = chip_of(eeprom_type);
    if (chip && unit_tries_ran_out && bank_locked(*chip, b))
        say_locked(*chip, b);
}

// Programs (write) or compares every bank of the open image with the
// cartridge, block by block; shows the title of block 0 when show_title is
// set, letting it set the MBC1 extension only when comparing. Closes fptr on
// every path.
static int8_t image_pass(uint8_t banks, bool write, bool show_title)
{
    const char* what = write ? "write" : "verify";
    progress_phase(write ? "writing" : "verifying", banks, ROM_BANK_BYTES);
    for (uint8_t b = 0; b < banks; b++) {
        if (read_16k_file() != 0) {
            std::printf("load file error\n");
            progress_end();
            return -1;
        }
        if (show_title && b == 0)
            chk_dsp_name(write ? TITLE_NO_MBC1_EXP : TITLE_ALLOW_MBC1_EXP);
        int8_t result = write ? write_eeprom_16k(b) : verify_eeprom_16k(b);
        if (result != 0 && write)
            say_if_locked(b);
        if (result != 0) {
            std::printf("%s cart error at bank=%x\n", what, b);
            if (!write)
                diagnose_open_image_difference(b);
            close_read_file();
            progress_end();
            return -1;
        }
        progress_step(b + 1u);
    }
    std::printf("%s cart ok\n", what);
    close_read_file();
    return 0;
}

int8_t verify_cart_from_file()
{
    progress_start();
    if (open_measured_file(SIZE_ROM_IMAGE, true) != 0) {
        progress_end();
        return -1;
    }
    uint8_t banks = image_bank_count();
    if (image_pass(banks, false, true) != 0)
        return -1;
    progress_summary("verified", uint64_t(banks) * ROM_BANK_BYTES);
    return 0;
}

int8_t write_cart_from_file()
{
    progress_start();
    if (open_measured_file(SIZE_ROM_IMAGE, true) != 0) {
        progress_end();
        return -1;
    }
    uint8_t banks = image_bank_count();

    // A chip that programs only bits an erase has set is erased first.
    const flash_chip* chip = chip_of(eeprom_type);
    if (chip && !chip->unit_erases_first && erase() != 0) {
        close_read_file();
        progress_end();
        return -1;
    }
    if (chip)
        announce_wait(banks_write_us(*chip, banks), "programming %u banks (%s) and verifying them",
                      static_cast<unsigned>(banks), size_text(static_cast<uint64_t>(banks) * ROM_BANK_BYTES));

    if (image_pass(banks, true, true) != 0)
        return -1;

    if (open_input_again() != 0) {
        progress_end();
        return -1;
    }
    if (image_pass(banks, false, false) != 0)
        return -1;
    progress_summary("written and verified", uint64_t(banks) * ROM_BANK_BYTES);
    return 0;
}

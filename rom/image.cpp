// The verify and write commands: compare a cartridge with a ROM image file,
// and program an image into a flash cartridge and verify it in a second pass.
// Both measure the file first and apply the image size rule.
#include "rom/image.h"

#include <cstdio>

#include "flash/chips.h"
#include "flash/erase.h"
#include "flash/program.h"
#include "front/state.h"
#include "rom/bank.h"
#include "rom/file_block.h"
#include "rom/header.h"
#include "rom/line_diagnosis.h"

// Title display of the first block: the verify command lets it set the MBC1
// extension for a large MBC1 image, the write command never does (a flash
// cartridge's bank register takes the whole bank number).
constexpr uint8_t TITLE_ALLOW_MBC1_EXP = 1;
constexpr uint8_t TITLE_NO_MBC1_EXP = 0;

// 16 KB banks of the measured image, 2 to 128, counted in whole 32 KB units
// as the size rule does.
static uint8_t image_bank_count()
{
    return static_cast<uint8_t>((static_cast<uint64_t>(filesize) / ROM_IMAGE_UNIT) * 2);
}

// Programs (write) or compares every bank of the open image with the
// cartridge, block by block; shows the title of block 0 when show_title is
// set, letting it set the MBC1 extension only when comparing. Closes fptr on
// every path.
static int8_t image_pass(uint8_t banks, bool write, bool show_title)
{
    const char* what = write ? "write" : "verify";
    for (uint8_t b = 0; b < banks; b++) {
        if (read_16k_file() != 0) {
            std::printf("load file error\n");
            return -1;
        }
        if (show_title && b == 0)
            chk_dsp_name(write ? TITLE_NO_MBC1_EXP : TITLE_ALLOW_MBC1_EXP);
        int8_t result = write ? write_eeprom_16k(b) : verify_eeprom_16k(b);
        if (result != 0) {
            std::printf("%s cart error at bank=%x\n", what, b);
            if (!write)
                diagnose_verify_difference(b);
            close_read_file();
            return -1;
        }
    }
    std::printf("%s cart ok\n", what);
    close_read_file();
    return 0;
}

int8_t verify_cart_from_file()
{
    if (open_measured_file(SIZE_ROM_IMAGE, true) != 0)
        return -1;
    return image_pass(image_bank_count(), false, true);
}

int8_t write_cart_from_file()
{
    if (open_measured_file(SIZE_ROM_IMAGE, true) != 0)
        return -1;
    uint8_t banks = image_bank_count();

    // A chip that programs only bits an erase has set is erased first.
    const flash_chip* chip = chip_of(eeprom_type);
    if (chip && chip->erase_first && erase() != 0) {
        close_read_file();
        return -1;
    }

    if (image_pass(banks, true, true) != 0)
        return -1;

    fptr = std::fopen(file_name, "rb");
    if (fptr == nullptr) {
        std::printf("open error !!!\a\n");
        return -1;
    }
    return image_pass(banks, false, false);
}

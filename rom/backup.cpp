// The backup command: reads the cartridge's ROM bank by bank into a new file,
// as many banks as its header declares (-b) or the flash chip's whole
// capacity (-ba). Each bank is read twice; a bank whose readings differ is
// marked with "X" and written as first read.
#include <cstdio>

#include "front/commands.h"
#include "front/state.h"
#include "rom/bank.h"
#include "rom/file_block.h"
#include "rom/header.h"
#include "rom/image.h"

namespace {

// Banks by header ROM size code 0-6: 32 KB to 2 MB.
constexpr uint8_t BANKS_BY_ROM_SIZE[] = {2, 4, 8, 16, 32, 64, 128};
constexpr uint8_t ROM_SIZE_CODES = sizeof(BANKS_BY_ROM_SIZE);

constexpr uint8_t WINBOND_BANKS = 32;    // 512 KB chip
constexpr uint8_t MACRONIX_BANKS = 128;  // 2 MB chip

constexpr uint32_t HEADER_DUMP_BYTES = 80;  // the header copy at mix 0x00-0x4F

}  // namespace

int8_t backup_rom()
{
    if (rom_size >= ROM_SIZE_CODES) {
        // Not reached after an accepted header; nothing is guessed.
        close_written_file();
        return -1;
    }
    uint8_t banks = BANKS_BY_ROM_SIZE[rom_size];
    if (cmd == CMD_BACKUP_FULL) {
        if (eeprom_type == FLASH_WINBOND)
            banks = WINBOND_BANKS;
        if (eeprom_type == FLASH_MACRONIX)
            banks = MACRONIX_BANKS;
    }

    for (uint8_t b = 0; b < banks; b++) {
        read_eeprom_16k(b);
        if (static_cast<uint8_t>(verify_eeprom_16k(b)) != 0) {
            printf("X");
            fflush(stdout);
        }
        // A failed block write has closed the file already.
        if (static_cast<uint8_t>(write_file_xxk(ROM_BANK_BYTES)) != 0)
            return -1;
    }
    // A full disk may show only when the last buffered bytes are written.
    return close_written_file();
}

void backup()
{
    if (static_cast<uint8_t>(check_header(1)) != 0) {
        disp_buffer(HEADER_DUMP_BYTES);
        return;
    }
    fptr = create_output_file();
    if (fptr == nullptr) {
        printf("open error !!!\a\n");
        return;
    }
    if (static_cast<uint8_t>(backup_rom()) != 0)
        printf("Backup Error!!!\a\n");
    else
        printf("Backup Rom success\n");
}

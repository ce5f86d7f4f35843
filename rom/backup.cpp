// The backup command: reads the cartridge's ROM bank by bank into a new file,
// as many banks as its header declares (-b) or the flash chip's whole
// capacity (-ba). Each bank is read twice; a bank whose readings differ is
// marked with "X" and written as first read, and a backup with such a bank
// never ends in the success line: it says how many banks were uncertain.
#include "rom/backup.h"

#include <cstdio>

#include "flash/chips.h"
#include "front/state.h"
#include "link/progress.h"
#include "rom/bank.h"
#include "rom/file_block.h"
#include "rom/header.h"
#include "rom/header_offsets.h"
#include "rom/header_tables.h"
#include "rom/line_diagnosis.h"

// Banks of the last backup_rom whose two readings differed.
static uint8_t uncertain_banks;
// Banks the last backup_rom wrote to the file.
static uint32_t banks_written;

uint64_t backup_bytes;

int8_t backup_rom()
{
    if (rom_size > ROM_SIZE_CODE_MAX) {
        // Not reached after an accepted header; nothing is guessed.
        close_written_file();
        return -1;
    }
    uncertain_banks = 0;
    banks_written = 0;
    backup_bytes = 0;
    uint8_t banks = ROM_SIZES[rom_size].banks;
    const flash_chip* chip = chip_of(eeprom_type);
    if (cmd == CMD_BACKUP_FULL && chip)
        banks = chip->rom_banks;

    progress_phase("reading", banks, ROM_BANK_BYTES);
    diagnosis_start_backup();
    for (uint8_t b = 0; b < banks; b++) {
        read_eeprom_16k(b);
        diagnosis_keep_bank(b, mix);
        if (verify_eeprom_16k(b) != 0) {
            diagnosis_uncertain_bank(b);
            uncertain_banks++;
            std::printf("X");
            std::fflush(stdout);
        }
        // A failed block write has closed the file already.
        if (write_file_xxk(ROM_BANK_BYTES) != 0)
            return -1;
        banks_written = b + 1u;
        progress_step(banks_written);
    }
    // A full disk may show only when the last buffered bytes are written.
    if (close_written_file() != 0)
        return -1;
    backup_bytes = static_cast<uint64_t>(banks) * ROM_BANK_BYTES;
    return 0;
}

int8_t backup()
{
    progress_start();
    if (check_header(1) != 0) {
        disp_buffer(HEADER_BYTES);
        progress_end();
        return -1;
    }
    fptr = create_output_file();
    if (fptr == nullptr) {
        std::printf("open error !!!\a\n");
        progress_end();
        return -1;
    }
    if (backup_rom() != 0) {
        std::printf("Backup Error!!!\a\n");
        progress_end();
        return -1;
    }
    // A dump whose patterns show a faulty contact ends as an uncertain one;
    // with a DAT named, that waits for its word (settle_diagnosis).
    uint8_t diagnosis = diagnose_backup(file_name, uncertain_banks != 0);
    if (uncertain_banks != 0) {
        std::printf("Backup Rom uncertain: %u %s read differently twice (marked X); "
                    "make the backup again\a\n",
                    uncertain_banks, uncertain_banks == 1 ? "bank" : "banks");
        cmd_reported = REPORTED_UNCERTAIN;
    } else if (diagnosis == DIAG_CLEAN)
        std::printf("Backup Rom success\n");
    progress_summary("backed up", uint64_t(banks_written) * ROM_BANK_BYTES);
    return 0;
}

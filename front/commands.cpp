// The rows of the command table, in the order of the usage text; the
// commands it leaves out follow in the order --help lists them.
#include "front/commands.h"

#include <cstring>

#include "front/state.h"

// Stop notes shared by several rows.
static const char FLASH_WRITE_DOING[] = "the flash write from %s";
// Used by both the -l and -ta rows. The -u row carries its own wording because an update programs
// only what differs, so a stop there may leave a complete image.
static const char FLASH_WRITE_LEAVES[] =
    "the flash chip holds a partial image: write it again before using the cartridge";
static const char BACKUP_DOING[] = "the backup into %s";
// Names the file with "%s" because the output file is what a stopped backup affects. LOAD_LEAVES
// has no "%s", since a stopped load leaves its mark in the cartridge RAM.
static const char BACKUP_LEAVES[] = "nothing was written to %s: back up again";
static const char SAVE_DOING[] = "the RAM save into %s";
static const char SAVE_LEAVES[] = "nothing was written to %s: save again";
static const char LOAD_DOING[] = "the RAM load from %s";
static const char LOAD_LEAVES[] = "the cartridge RAM holds a partial image: load it again";
// Has no "%s", so the same text serves -c, which reads a file, and -i and -ts, which name none.
static const char NOTHING_DOING[] = "the command";
static const char NOTHING_LEAVES[] = "nothing was written to the cartridge or to a file";

// The initialisers are positional and must follow the field order of command_row. The last two
// texts are both plain strings, so swapping them would still compile and give a wrong stop note.
const command_row COMMANDS[] = {
    {CMD_WRITE, "-l", OPTION_KEEPS_LETTER, "-l   : load ROM file to GB Card.\n", true,
     RUNS_FLASH_ONLY, true, FILE_READ, FLASH_WRITE_DOING, FLASH_WRITE_LEAVES, true},
    {CMD_UPDATE, "-u", OPTION_WHOLE,
     "-u   : update GB Card with ROM file, programming only what differs.\n", true,
     RUNS_FLASH_ONLY, true, FILE_READ, "the flash update from %s",
     "the flash chip may hold a partial image: update or write it again before using the "
     "cartridge",
     true},
    {CMD_LOAD_ALL_SRAM, "-lsa", OPTION_WHOLE, "-lsa : load 256k/1Mbits sram from PC to GB Card.\n",
     true, RUNS_ANY_CART, true, FILE_READ, LOAD_DOING, LOAD_LEAVES, false},
    {CMD_LOAD_SRAM_BANK, "-ls", OPTION_BANK_SUFFIX,
     "-lsn : load 64kbits sram file from PC to specific sram bank(-n) in GB card.\n", true,
     RUNS_ANY_CART, true, FILE_READ, LOAD_DOING, LOAD_LEAVES, false},
    {CMD_LOAD_CAMERA, "-lsc", OPTION_WHOLE, "-lsc : Load 1Mbits sram from PC to Pocket Camera.\n",
     true, RUNS_CAMERA_ONLY, true, FILE_READ, LOAD_DOING, LOAD_LEAVES, false},
    {CMD_BACKUP, "-b", OPTION_WHOLE, "-b   : auto-detect size and backup entire GB Card to PC.\n",
     true, RUNS_ANY_CART, false, FILE_WRITTEN, BACKUP_DOING, BACKUP_LEAVES, true},
    {CMD_BACKUP_FULL, "-ba", OPTION_WHOLE, "-ba  : backup full 4Mbits/16Mbits GB Card to PC.\n",
     true, RUNS_ANY_CART, false, FILE_WRITTEN, BACKUP_DOING, BACKUP_LEAVES, true},
    {CMD_SAVE_ALL_SRAM, "-bsa", OPTION_WHOLE,
     "-bsa : retrieve all sram data (256k/1Mbits) from GB Card to PC.\n", true, RUNS_ANY_CART,
     true, FILE_WRITTEN, SAVE_DOING, SAVE_LEAVES, false},
    {CMD_SAVE_SRAM_BANK, "-bs", OPTION_BANK_SUFFIX,
     "-bsn : retrieve specific bank(-n) sram data(64kbits) from GB Card to PC .\n", true,
     RUNS_ANY_CART, true, FILE_WRITTEN, SAVE_DOING, SAVE_LEAVES, false},
    {CMD_SAVE_CAMERA, "-bsc", OPTION_WHOLE,
     "-bsc : retrieve 1Mbits sram from Pocket Camera to PC.\n", true, RUNS_CAMERA_ONLY, true,
     FILE_WRITTEN, SAVE_DOING, SAVE_LEAVES, false},
    {CMD_VERIFY, "-v", OPTION_WHOLE, "-v   : verify file in PC with GB Card.\n", true,
     RUNS_ANY_CART, false, FILE_READ, "the verify against %s", "nothing was changed: verify again",
     false},
    {CMD_ERASE, "-e", OPTION_WHOLE, "-e   : erase Flash rom.\n", true, RUNS_FLASH_ONLY, true,
     FILE_NONE, "the chip erase", "the flash chip may be partly erased: erase or write it again",
     false},
    {CMD_CHECK_HEADER, "-c", OPTION_WHOLE, "-c   : check ROM file header.\n", true, RUNS_OFFLINE,
     false, FILE_READ, NOTHING_DOING, NOTHING_LEAVES, true},
    {CMD_FLASH_ID, "-i", OPTION_WHOLE, "-i   : show the flash chip's identification codes.\n",
     false, RUNS_FLASH_ONLY, true, FILE_NONE, NOTHING_DOING, NOTHING_LEAVES, false},
    {CMD_TEST_SRAM, "-ts", OPTION_WHOLE,
     "-ts  : compare the sram of a flash GB Card with the test pattern -tsf writes.\n", false,
     RUNS_FLASH_ONLY, true, FILE_NONE, NOTHING_DOING, NOTHING_LEAVES, false},
    {CMD_TEST_SRAM_WRITE, "-tsf", OPTION_WHOLE,
     "-tsf : write the test pattern into the sram of a flash GB Card and compare it (the save "
     "is lost).\n",
     false, RUNS_FLASH_ONLY, true, FILE_NONE, "the RAM test",
     "the cartridge RAM may hold the test pattern instead of its save", false},
    {CMD_TEST_ALL, "-ta", OPTION_WHOLE, "-ta  : load ROM file to GB Card, then the sram test of -tsf.\n",
     false, RUNS_FLASH_ONLY, true, FILE_READ, FLASH_WRITE_DOING, FLASH_WRITE_LEAVES, false},
};

// Counted here because the header declares COMMANDS without a bound, so sizeof works only where
// the array is defined. A new row is counted without further change.
const uint32_t COMMAND_COUNT = sizeof COMMANDS / sizeof COMMANDS[0];

// The returned pointer refers to the constant table itself, so it stays valid for the whole run
// and is not to be freed.
const command_row* command_of(uint8_t letter)
{
    for (const command_row& row : COMMANDS) {
        if (row.letter == letter)
            return &row;
    }
    return nullptr;
}

// Two passes keep the result independent of row order: "-lsc" also fits "-ls" plus one character,
// and the -ls row stands before it, so a single pass would take it for bank "c". option must not
// be null.
const command_row* command_for_option(const char* option)
{
    for (const command_row& row : COMMANDS) {
        // Rows of the form OPTION_KEEPS_LETTER are matched here too, by their exact text. Suffix
        // rows are skipped, so a bare "-ls" does not match.
        if (row.form != OPTION_BANK_SUFFIX && std::strcmp(option, row.option) == 0)
            return &row;
    }
    for (const command_row& row : COMMANDS) {
        size_t n = std::strlen(row.option);
        // For "-ls3", n is 3 and option[3] is '3', so the row matches; for "-ls" it is the
        // terminator and the row is refused. The strncmp must come first: it proves that option
        // has at least n characters, without which option[n] could lie past the end of a shorter
        // argument such as "-v". The suffix itself is not checked, so "-lsxyz" gets this row as
        // well.
        if (row.form == OPTION_BANK_SUFFIX && std::strncmp(option, row.option, n) == 0 &&
            option[n] != '\0')
            return &row;
    }
    // Reached by unknown options and also by "-ls" or "-bs" without a bank.
    return nullptr;
}

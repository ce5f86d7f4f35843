// The command letters that the command line turns into and the entry
// dispatches on, one per command routine.
#pragma once
#include <cstdint>

constexpr uint8_t CMD_WRITE = 'w';            // a bare file name or -l: write a ROM image
constexpr uint8_t CMD_LOAD_ALL_SRAM = 'L';    // -lsa: restore all RAM banks
constexpr uint8_t CMD_LOAD_CAMERA = 'Y';      // -lsc: restore the Pocket Camera's 128 KB
constexpr uint8_t CMD_LOAD_SRAM_BANK = 'l';   // -ls<n>: restore one 8 KB RAM bank
constexpr uint8_t CMD_BACKUP = 'b';           // -b: back up as many banks as the header says
constexpr uint8_t CMD_BACKUP_FULL = 'B';      // -ba: back up the flash chip's whole capacity
constexpr uint8_t CMD_SAVE_ALL_SRAM = 'R';    // -bsa: save all RAM banks
constexpr uint8_t CMD_SAVE_CAMERA = 'X';      // -bsc: save the Pocket Camera's 128 KB
constexpr uint8_t CMD_SAVE_SRAM_BANK = 'r';   // -bs<n>: save one 8 KB RAM bank
constexpr uint8_t CMD_TEST_SRAM = 't';        // -ts: RAM pattern test, read-back only
constexpr uint8_t CMD_TEST_SRAM_WRITE = 'T';  // -tsf: RAM pattern test, write and read back
constexpr uint8_t CMD_TEST_ALL = 'A';         // -ta: write a ROM image, then the RAM test
constexpr uint8_t CMD_CHECK_HEADER = 'c';     // -c: check a ROM image file's header offline
constexpr uint8_t CMD_ERASE = 'e';            // -e: erase the flash chip
constexpr uint8_t CMD_FLASH_ID = 'i';         // -i: show the flash chip's codes
constexpr uint8_t CMD_VERIFY = 'v';           // -v: verify the cartridge against a file
constexpr uint8_t CMD_UPDATE = 'u';           // -u: program only what differs from a ROM image

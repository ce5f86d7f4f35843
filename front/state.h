// Program-wide state shared by every command: the transfer buffer, the
// command line, the port addresses, what the flash identification and the
// header analysis found, and the cursors a bank routine shares with the page
// routines it calls. Defined once, in state.cpp.
#pragma once
#include <cstdint>
#include <cstdio>

// Transfer buffer: every cartridge and file byte passes through it.
constexpr uint32_t MIX_SIZE = 0x10000;
extern uint8_t mix[MIX_SIZE];

extern uint32_t idx;   // offset in mix of the next page a bank or RAM routine moves
extern uint32_t i;     // byte index within a page
extern uint32_t j;     // page number within the current bank
extern uint32_t bank;  // RAM bank counter of the save-RAM routines
extern uint8_t temp;   // last byte read back by a verify pass

// Command line.
extern uint8_t cmd;              // command letter, 0 until an argument is seen
extern const char* file_name;    // the one file-name argument, null until seen
extern uint8_t sram_bank_num;    // RAM bank number of -ls<n> / -bs<n>
extern bool sram_bank_malformed; // the last -ls<n> / -bs<n> held no bank number of one or two digits

// The letters cmd takes, one per command routine: the command line sets
// one, the entry dispatches on it, and the routines whose job depends on the
// letter (a full backup, a whole-RAM load) read it.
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

// What the command reported beside its routine's result: set where a
// routine prints a failure line and still returns 0 (a wrong header
// complement or global checksum, a backup whose banks read differently
// twice). The entry makes the exit status of VEKSTATUS=result from it.
constexpr uint8_t REPORTED_DONE = 0;       // nothing beside the routine's result
constexpr uint8_t REPORTED_FAILURE = 1;    // a failure line was printed
constexpr uint8_t REPORTED_UNCERTAIN = 2;  // a backup ended uncertain
extern uint8_t cmd_reported;

// Parallel port: base and the five registers base+0 .. base+4.
constexpr uint32_t DEFAULT_PORT = 0x378;
extern uint32_t port;
extern uint32_t port_8;  // base+0, data register (never accessed)
extern uint32_t port_9;  // base+1, status register
extern uint32_t port_a;  // base+2, control register
extern uint32_t port_b;  // base+3, EPP address register
extern uint32_t port_c;  // base+4, EPP data register

// Flash kinds held in eeprom_type; each chip's facts are its row in
// flash/chips.h.
constexpr uint8_t FLASH_NONE = 0;       // no known flash answered
constexpr uint8_t FLASH_WINBOND = 4;    // Winbond-type 4 Mbit chip
constexpr uint8_t FLASH_MACRONIX = 16;  // Macronix-type 16 Mbit chip

// Largest accepted ROM image without a known flash chip: 2 MB, the largest
// ROM a header can declare. A flash chip's row gives its own.
constexpr uint32_t MAXFILE_DEFAULT = 0x200000;

extern uint8_t eeprom_type;
extern uint32_t maxfilesize;
extern uint32_t bank_size;  // number of 8 KB RAM banks a save-RAM command covers

// Header analysis.
extern uint8_t cart_type;  // header byte 0x147
extern uint8_t rom_size;   // header byte 0x148
extern uint8_t ram_size;   // header byte 0x149
extern uint8_t header_ok;  // 1 when the logo matched
extern uint32_t gcrc;      // global checksum, header bytes 0x14E (high) and 0x14F
extern uint8_t mbc1_exp;   // MBC1 cartridge above 512 KB: banks above 31 need the upper bits

// Files. filesize is measured in 64 bits so that a file of 4 GiB or more
// cannot wrap around to a small size and pass the size rules.
extern FILE* fptr;
extern int64_t filesize;

// Sets every variable above to its starting value: mix and the counters
// zero, no command letter and no file, no open stream, the default port base
// with its registers not yet derived, no flash kind, the 2 MB image limit, no
// RAM banks and no header fields. The entry calls it before anything else, so
// a run starts from the same state however the process got there.
void reset_state();

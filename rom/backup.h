// The backup command: the cartridge's ROM into a new file.
#pragma once
#include <cstdint>

// Checks the cartridge's header (on failure: its dump, nothing created),
// creates file_name and writes the banks into it with backup_rom, reporting
// "Backup Rom success", "Backup Error!!!", or, when some bank read
// differently twice, how many did and that the backup must be made again.
// 0 when the whole file was written (either closing line), -1 on every
// other path.
int8_t backup();

// Reads as many banks as rom_size declares (cmd CMD_BACKUP_FULL: the flash
// chip's capacity) into the open fptr, each bank read and compared once, "X"
// after a bank whose second reading differed. 0 when every byte reached the
// file; fptr is closed on every path.
int8_t backup_rom();

// Bytes the last backup_rom wrote into its file: 0 until one has written all.
extern uint64_t backup_bytes;

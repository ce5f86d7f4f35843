// Cartridge header analysis: from a ROM image file or from the cartridge.
// Every routine that finds a fault prints its own line; results are 0 for
// success and -1 for failure.
#pragma once
#include <cstdint>

// Copies the 80 header bytes to mix 0x00-0x4F, from the cartridge
// (from_cart 1: the MBC1 banking mode register set to 0 first, so that a card
// left in mode 1 by an earlier command shows bank 0, then one address load
// and one read per byte) or from the first block of file_name (0, through
// open_read), and runs check_card on them. fptr is closed on every path.
// A header refused from the cartridge whose every byte read 0xFF adds one
// line on standard error: no cartridge in the slot, or one without contact.
int8_t check_header(uint8_t from_cart);

// The 80 header bytes from the cartridge to mix 0x00-0x4F, as check_header
// reads them, and nothing printed.
void read_cart_header();

// Whether a cartridge answers: reads its header (read_cart_header) and, when
// every byte read 0xFF, says on standard error that no cartridge is in the
// slot and returns -1; 0 otherwise. Standard output gets nothing.
int8_t check_cart_answers();

// Checks and shows the header copy at mix 0x00-0x4F: logo (a mismatch
// prints "no GB data present!" and the dump, -1), title, type, ROM and RAM
// size (an unknown size code is -1), header complement (a wrong one is only
// reported). Sets header_ok, cart_type, rom_size, ram_size, gcrc, and
// mbc1_exp for an MBC1 above 512 KB.
int8_t check_card();

// The header complement that header bytes 0x104-0x14C call for; logo
// points at the first of them (0x104). The sum starts at 0xD3 so that, with
// the 48 logo bytes (sum 0x46) included, it equals the boot code's rule: 25
// plus bytes 0x134-0x14C.
uint8_t header_complement(const uint8_t* logo);

// Measures and opens file_name under the size rule and reads its first
// 16 KB block into mix; the file is closed again on every path.
int8_t open_read();

// Sums every byte of file_name except the stored checksum and reports a sum
// that differs from gcrc. -1 only when the file cannot be read; the block
// buffer mix 0x0000-0x3FFF is overwritten and fptr is closed on every path.
int8_t chk_gcrc();

// The title of an image block at mix 0: shows it and takes cart_type and
// rom_size from it; allow_exp 1 also applies the MBC1 extension rule.
void chk_dsp_name(uint8_t allow_exp);
// Its flag: the verify command lets it set the MBC1 extension for a large
// MBC1 image; the write and update commands never do (a flash cartridge's
// bank register takes the whole bank number).
constexpr uint8_t TITLE_ALLOW_MBC1_EXP = 1;
constexpr uint8_t TITLE_NO_MBC1_EXP = 0;

// Hex dump of mix 0 .. len-1 (at most the whole buffer), 16 bytes a line.
void disp_buffer(uint32_t len);

// The ROM image file's size rule and the routines that move one block
// between the open file fptr and the start of mix.
#pragma once
#include <cstdint>
#include <cstdio>

#include "rom/cart_bus.h"

// The prefix of the program's temporary files: short, so that they fit
// wherever the output's own name does.
constexpr char PORTER_TEMP_PREFIX[] = ".porter-";

constexpr uint32_t ROM_IMAGE_UNIT = 0x8000;   // images are whole multiples of 32 KB

// The 32 KB block of read_32k_file: four RAM banks staged in mix at once.
constexpr uint32_t BANKS_PER_GROUP = 4;
constexpr uint32_t RAM_GROUP_BYTES = BANKS_PER_GROUP * RAM_BANK_BYTES;

// Opens file_name "rb", seeks to its end, stores the position in filesize
// (64-bit; -1 when it cannot be measured, as for a folder) and closes it.
// Returns 0, or -1 when the file cannot be opened (no file name counts as
// that) or is neither a regular file nor a folder (a FIFO, a device: never
// waited on); prints nothing.
int8_t measure_file();

// The ROM image size rule on filesize: at least 32 KB, a multiple of 32 KB,
// at most maxfilesize. Returns 1 when it holds.
int rom_size_rule_ok();

// The size rules a file that a command reads must keep.
enum file_size_rule : uint8_t {
    SIZE_ROM_IMAGE,  // rom_size_rule_ok: 32 KB to maxfilesize in whole 32 KB
    SIZE_RAM_BANK,   // exactly one 8 KB RAM bank
    SIZE_RAM_BANKS,  // at most bank_size whole 8 KB banks (a part bank after them is not read)
};

// The first steps of every command that reads a file: measures file_name,
// prints "file length= ..." when show_length, applies the size rule and
// opens the file again into fptr. Returns 0, or -1 after its own message
// ("file not found!", "filesize error!", "open error !!!") on any failure,
// with no file left open; "file not found!" and "open error !!!" have a line
// on standard error beside them naming the file and the reason.
int8_t open_measured_file(file_size_rule rule, bool show_length);

// Opens the output of a backup or save for writing only: null when there is
// no file name, when it cannot be created (a line on standard error says
// which file and why: a read-only file, a name longer than its folder
// takes, a missing folder), or when it is a file the port backend holds
// (which says so on standard error); the caller prints its open error. A regular file is written under a temporary name beside it:
// close_written_file puts it in place, and a failed block write or close, or
// an exit before the close, removes it and leaves the old file as it was
// (the failure says so on standard error). Anything else is written directly.
FILE* create_output_file();

// Opens file_name "rb" once more into fptr, for a command's second pass:
// 0, or -1 after "open error !!!" and the reason on standard error.
int8_t open_input_again();

// Short transfers print their message (readers only), close fptr and fail.
uint8_t read_8k_file();
uint8_t read_16k_file();
uint8_t read_32k_file();   // prints "." on success
int8_t write_file_xxk(uint32_t n);  // prints "." on success, -1 on failure

// Closes fptr after reading, and forgets it.
void close_read_file();

// Closes fptr after writing: 0 when every byte reached the file (and a
// replacement took the output's name), -1 when the close reported a failure
// (a full disk shows only here).
int8_t close_written_file();

// Closes fptr after writing and drops what was written, saying nothing: a
// replacement's temporary file is removed and a file of the output's name
// stays as it was. (An output written directly keeps what reached it.)
void drop_written_file();

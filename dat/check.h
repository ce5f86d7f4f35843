// The DAT check of one dump file, porter-dat's job: its size, CRC32 and
// SHA-1 and the DAT's verdict on it. Plain C-style: nothing of the matcher
// shows here.
#pragma once
#include <cstdint>

// The statuses of the check are porter-dat's exit statuses.
#include "dat/exit_status.h"

// Set by --match-status: the status also tells whether the DAT lists the dump.
extern bool dat_check_match_status;

// The name that opens every line the check writes on standard error.
extern const char* dat_check_caller;

// Prints the sums and the verdict on standard output. A DAT that cannot be
// used, or a dump that cannot be read, is reported with one line on
// standard error; nothing is ever changed. expected_size: the size the dump
// had when the program that made or read it was done with it, or -1 when
// not known; a file that holds another size now is named in one line on
// standard error, and what it holds now is checked.
int check_dump_against_dat(const char* dump_path, const char* dat_path, int64_t expected_size);

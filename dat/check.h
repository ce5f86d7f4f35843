// The DAT check of one dump file, porter-dat's job: its size, CRC32 and
// SHA-1 and the DAT's verdict on it. Plain C-style: nothing of the matcher
// shows here.
#pragma once
#include <cstdint>

// Statuses of the check, and porter-dat's exit statuses.
constexpr int DAT_CHECK_DONE = 0;      // the sums and a verdict were printed
constexpr int DAT_CHECK_UNUSABLE = 1;  // the dump or the DAT could not be used (one line said why)
// With dat_check_match_status set: the sums and a verdict were printed, and
// the DAT lists no such dump (DAT_CHECK_DONE then means that it does).
constexpr int DAT_CHECK_NOT_LISTED = 3;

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

// The one entry the commands' front end calls: with VEKDAT naming a DAT, a
// dump file's size, CRC32 and SHA-1 and the DAT's verdict on it, after a
// command's own lines. Plain C-style: nothing of the matcher shows here.
#pragma once

// Does nothing when VEKDAT is unset or empty, or when dump_path names no
// regular file (the command has reported that itself). Otherwise prints the
// sums and the verdict on standard output; a DAT that cannot be used is
// reported with one line on standard error, and nothing is ever changed:
// not the dump, not the command's result.
void report_dump_against_dat(const char* dump_path);

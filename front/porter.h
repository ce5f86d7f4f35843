// The entry's own routines: banner, usage text and argument parsing.
// main itself lives in porter.cpp.
#pragma once

// Prints the seven-line banner on standard output.
void print_banner();

// Writes the usage text to standard error, stops the adapter and ends the
// process with status 2.
[[noreturn]] void usage(const char* prog);

// Reads VEKPORT into port (with its warnings) and derives port_8 .. port_c.
void read_port_setting();

// Turns the arguments into cmd, file_name and sram_bank_num; calls usage on
// anything malformed.
void parse_args(int argc, char** argv);

// The file name the arguments give (the first that is not an option), or
// null; known before the arguments are parsed.
const char* file_argument(int argc, char** argv);

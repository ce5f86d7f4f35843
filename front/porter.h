// The entry's own routines: banner, usage text and argument parsing.
// main itself lives in porter.cpp.
#pragma once
#include <cstdint>
#include <cstdio>

// Prints the seven-line banner on standard output.
void print_banner();

// Writes the usage text to out, its first line naming prog.
void print_usage_text(FILE* out, const char* prog);

// Writes the usage text to standard error, stops the adapter and ends the
// process with status 2.
[[noreturn]] void usage(const char* prog);

// --help: the usage text, then the commands it leaves out, the environment
// variables and where the manual is.
void print_help_text(FILE* out, const char* prog);

// A command line of --help or --version alone is answered here, before
// anything else runs: the help text or the program's name and version on
// standard output, then the process ends with status 0 (1 when standard
// output cannot be written). Any other command line returns.
void answer_help_or_version(int argc, char** argv);

// Reads VEKPORT into port (with its warnings) and derives port_8 .. port_c.
void read_port_setting();

// Turns the arguments into cmd, file_name and sram_bank_num; calls usage on
// anything malformed.
void parse_args(int argc, char** argv);

// The file name the arguments give (the first that is not an option), or
// null; known before the arguments are parsed.
const char* file_argument(int argc, char** argv);

// The option that chose cmd as it was typed ("-bs2"); null when no option
// set it (a bare file name, -l).
const char* option_given();

// The command letter the arguments choose, known before they are parsed
// (a malformed command line still ends with the usage text then).
uint8_t letter_argument(int argc, char** argv);

// What the tools add to getopt_long: long options are taken only as spelled
// out in full (getopt_long would also take any unambiguous beginning, so
// that "--in" meant --in-place), and numbers are read with std::from_chars.
#pragma once
#include <getopt.h>

#include <cstdint>
#include <string>

// Whether arg, the argument getopt_long has just taken as the long option
// name, spells it out in full: "--name" or "--name=value".
bool spelled_out(const char* arg, const char* name);

// A whole number no larger than max, decimal, or hexadecimal after "0x";
// false for anything else (a sign, blanks, trailing characters, no digits).
bool read_number(const std::string& text, uint64_t max, uint64_t& value);

// How the option that getopt_long answered with code is named in a message:
// "--name" from the table of long options, else "-c" for a letter.
std::string option_name(const option* long_options, int code);

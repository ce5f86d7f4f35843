// The command table: one row of plain data per command letter. The command
// line, the usage text, --help, the line of a command that does not run on
// the cartridge in the adapter, the stop notes, the DAT check and the
// output-to-standard-output rule all read these rows; only the dispatch in
// porter.cpp names the routine of each letter, in one switch.
//
// A new command touches: front/state.h (its letter), this table
// (front/commands.cpp: its row), the dispatch switch in front/porter.cpp,
// and the folder that holds its routine; the manual page and the README
// say what it does.
#pragma once
#include <cstdint>

// Where a command runs.
enum run_place : uint8_t {
    RUNS_OFFLINE,        // on a file alone: the adapter is not used
    RUNS_ANY_CART,       // on any cartridge
    RUNS_ORDINARY_ONLY,  // on a cartridge without a known flash chip
    RUNS_FLASH_ONLY,     // on a flash cartridge
    RUNS_CAMERA_ONLY,    // on a Pocket Camera (that is, never on a flash cartridge)
};

// How the command's option is written on the command line.
enum option_form : uint8_t {
    OPTION_WHOLE,         // exactly the option text
    OPTION_BANK_SUFFIX,   // the option text and at least one more character (the bank)
    OPTION_KEEPS_LETTER,  // exactly the option text, and the letter stays as it was
};

// What the command does with its file.
enum file_use : uint8_t {
    FILE_NONE,     // it names none
    FILE_READ,     // it reads the file
    FILE_WRITTEN,  // it writes the file (a backup, a save)
};

struct command_row {
    uint8_t letter;        // cmd
    const char* option;    // on the command line, as form says
    option_form form;
    const char* line;      // its line in the usage text or --help
    bool in_usage;         // the usage text lists it; else --help only
    run_place place;
    // The cartridge must first be told flash from ordinary (the second
    // identification); backup and verify run before that.
    bool needs_kind;
    file_use file;
    // What a stop leaves: "doing" is what the command was doing, "leaves"
    // what stopping it leaves; "%s" in either stands for the file name.
    const char* stop_doing;
    const char* stop_leaves;
    bool dat_check;        // a file it made or checked goes to the DAT check
};

// The row of letter; null for a letter no command has.
const command_row* command_of(uint8_t letter);

// The row whose option the argument is, in the command line's order of
// matching: an option written whole first, then one with a bank suffix.
// Null when none matches.
const command_row* command_for_option(const char* option);

// The rows in the order of the usage text and --help.
extern const command_row COMMANDS[];
extern const uint32_t COMMAND_COUNT;

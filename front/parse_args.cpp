// The command line: one command letter and at most one file name, the
// options read from the command table.
#include <cstring>

#include "front/commands.h"
#include "front/porter.h"
#include "front/state.h"

static bool is_digit(char c) { return c >= '0' && c <= '9'; }

// -ls<n> and -bs<n>: one or two decimal digits after the 's', and nothing
// more. Anything else (-lsb, -ls-1, -ls015) is a typo, not a bank: the bank
// number is left as it was and the one-bank command refuses to run, so that
// a mistyped number never acts on bank 0 or on the wrong bank.
static void take_bank_number(const char* option)
{
    const char* digits = option + 3;
    size_t count = 0;
    while (count < 3 && is_digit(digits[count]))
        count++;
    sram_bank_malformed = count == 0 || count > 2 || digits[count] != '\0';
    if (sram_bank_malformed)
        return;
    sram_bank_num = static_cast<uint8_t>(digits[0] - '0');
    if (count == 2)
        sram_bank_num = static_cast<uint8_t>(sram_bank_num * 10 + (digits[1] - '0'));
}

// The argument that set the letter, as it was typed; null while none has.
static const char* letter_option;

const char* option_given() { return letter_option; }

// Sets the letter of the row the option names; false when it names none.
static bool parse_option(const char* option)
{
    const command_row* row = command_for_option(option);
    if (!row)
        return false;
    if (row->form != OPTION_KEEPS_LETTER) {
        cmd = row->letter;  // -l keeps the letter an earlier option chose
        letter_option = option;
    }
    if (row->form == OPTION_BANK_SUFFIX)
        take_bank_number(option);
    return true;
}

const char* file_argument(int argc, char** argv)
{
    for (int n = 1; n < argc; ++n) {
        if (argv[n][0] != '-')
            return argv[n];
    }
    return nullptr;
}

uint8_t letter_argument(int argc, char** argv)
{
    uint8_t letter = CMD_WRITE;
    for (int n = 1; n < argc; ++n) {
        const command_row* row = argv[n][0] == '-' ? command_for_option(argv[n]) : nullptr;
        if (row && row->form != OPTION_KEEPS_LETTER)
            letter = row->letter;
    }
    return letter;
}

void parse_args(int argc, char** argv)
{
    const char* prog = argc > 0 ? argv[0] : nullptr;
    cmd = 0;
    letter_option = nullptr;
    if (argc < 2)
        usage(prog);
    cmd = CMD_WRITE;
    for (int n = 1; n < argc; ++n) {
        const char* arg = argv[n];
        if (arg[0] != '-') {
            if (file_name)
                usage(prog);  // a second file name
            file_name = arg;
        } else if (!parse_option(arg)) {
            usage(prog);
        }
    }
}

// The command line: one command letter and at most one file name.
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

// The rows of the -l, -b and -t options, tried in order; the first match
// sets the letter. Returns false when none matched.
//
// The save-RAM rows that -l and -b share: "sa" all banks, "sc" the Pocket
// Camera, "s<n>" one bank, each with the letter given for it.
static bool match_sram_option(const char* option, size_t length, uint8_t all_banks,
                              uint8_t camera, uint8_t one_bank)
{
    if (length == 4 && option[2] == 's' && option[3] == 'a') {
        cmd = all_banks;
        return true;
    }
    if (length == 4 && option[2] == 's' && option[3] == 'c') {
        cmd = camera;
        return true;
    }
    if (length > 3 && option[2] == 's') {
        cmd = one_bank;
        take_bank_number(option);
        return true;
    }
    return false;
}

static bool match_l_option(const char* option, size_t length)
{
    if (length == 2)
        return true;  // -l keeps the letter an earlier option chose
    return match_sram_option(option, length, CMD_LOAD_ALL_SRAM, CMD_LOAD_CAMERA,
                             CMD_LOAD_SRAM_BANK);
}

static bool match_b_option(const char* option, size_t length)
{
    if (length == 2) {
        cmd = CMD_BACKUP;
        return true;
    }
    if (length == 3 && option[2] == 'a') {
        cmd = CMD_BACKUP_FULL;
        return true;
    }
    return match_sram_option(option, length, CMD_SAVE_ALL_SRAM, CMD_SAVE_CAMERA,
                             CMD_SAVE_SRAM_BANK);
}

static bool match_t_option(const char* option, size_t length)
{
    if (length == 3 && option[2] == 's') {
        cmd = CMD_TEST_SRAM;
        return true;
    }
    if (length == 3 && option[2] == 'a') {
        cmd = CMD_TEST_ALL;
        return true;
    }
    if (length == 4 && option[2] == 's' && option[3] == 'f') {
        cmd = CMD_TEST_SRAM_WRITE;
        return true;
    }
    return false;
}

// The two-character options -c, -e, -i, -u and -v: the letter is the command.
static bool match_short_option(const char* option, size_t length)
{
    if (length != 2)
        return false;
    switch (option[1]) {
    case CMD_CHECK_HEADER:
    case CMD_ERASE:
    case CMD_FLASH_ID:
    case CMD_UPDATE:
    case CMD_VERIFY:
        cmd = static_cast<uint8_t>(option[1]);
        return true;
    default:
        return false;
    }
}

static bool parse_option(const char* option)
{
    size_t length = std::strlen(option);
    if (length < 2)
        return false;  // a lone "-"
    bool matched = false;
    if (option[1] == 'l')
        matched = match_l_option(option, length);
    else if (option[1] == 'b')
        matched = match_b_option(option, length);
    else if (option[1] == 't')
        matched = match_t_option(option, length);
    return matched || match_short_option(option, length);
}

const char* file_argument(int argc, char** argv)
{
    for (int n = 1; n < argc; ++n) {
        if (argv[n][0] != '-')
            return argv[n];
    }
    return nullptr;
}

void parse_args(int argc, char** argv)
{
    const char* prog = argc > 0 ? argv[0] : nullptr;
    cmd = 0;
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

// The usage text, on standard error for any malformed command line, and the
// help text of --help that begins with it; both read the command table.
#include <cstdio>

#include "front/commands.h"
#include "front/porter.h"
#include "front/run_policy.h"

void print_usage_text(FILE* out, const char* prog)
{
    std::fprintf(out, "Usage: %s [-option] <Filename>\n", prog ? prog : "porter");
    for (uint32_t n = 0; n < COMMAND_COUNT; n++) {
        if (COMMANDS[n].in_usage)
            std::fputs(COMMANDS[n].line, out);
    }
}

// What --help adds after the usage text: the two words answered alone, and
// one line for each environment variable.
static const char* const HELP_WORDS[] = {
    "--help    : show this text.\n",
    "--version : show the program's name and version.\n",
};
static const char* const HELP_ENVIRONMENT[] = {
    "VEKIO     : the port backend: direct (raw ports, the default), ppdev:/dev/parportN, or "
    "emu:DIR (the emulated adapter and its cartridge in DIR).\n",
    "VEKPORT   : the parallel port's base address in hexadecimal (default 378).\n",
    "VEKTRACE  : a file to append one line per port access to.\n",
    "VEKDAT    : a DAT file of known dumps to look each backup, write and -c file up in.\n",
    "VEKSTATUS : result: the exit status follows the result (0 done, 3 failed, 4 backup "
    "uncertain); unset: 0 after any command.\n",
    "VEKFORCE  : camera-save: -lsc restores a file that is not a whole, checked camera save.\n",
};

void print_help_text(FILE* out, const char* prog)
{
    print_usage_text(out, prog);
    std::fputs("\nAlso accepted:\n", out);
    for (uint32_t n = 0; n < COMMAND_COUNT; n++) {
        if (!COMMANDS[n].in_usage)
            std::fputs(COMMANDS[n].line, out);
    }
    for (const char* line : HELP_WORDS)
        std::fputs(line, out);
    std::fputs("\nEnvironment:\n", out);
    for (const char* line : HELP_ENVIRONMENT)
        std::fputs(line, out);
    std::fputs("\nFor everything else, see porter(1).\n", out);
}

void usage(const char* prog)
{
    print_usage_text(stderr, prog);
    end_after_usage();
}

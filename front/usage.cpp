// The usage text: on standard error for any malformed command line, on
// standard output for --help.
#include <cstdio>
#include <cstdlib>

#include "front/porter.h"
#include "link/adapter.h"

// Status of a run that ended with the usage text.
constexpr int EXIT_USAGE = 2;

// -lsn and -bsn stand for -ls<bank> and -bs<bank>. -ts, -tsf, -ta and -i are
// accepted but not listed.
static const char* const USAGE_LINES[] = {
    "-l   : load ROM file to GB Card.\n",
    "-u   : update GB Card with ROM file, programming only what differs.\n",
    "-lsa : load 256k/1Mbits sram from PC to GB Card.\n",
    "-lsn : load 64kbits sram file from PC to specific sram bank(-n) in GB card.\n",
    "-lsc : Load 1Mbits sram from PC to Pocket Camera.\n",
    "-b   : auto-detect size and backup entire GB Card to PC.\n",
    "-ba  : backup full 4Mbits/16Mbits GB Card to PC.\n",
    "-bsa : retrieve all sram data (256k/1Mbits) from GB Card to PC.\n",
    "-bsn : retrieve specific bank(-n) sram data(64kbits) from GB Card to PC .\n",
    "-bsc : retrieve 1Mbits sram from Pocket Camera to PC.\n",
    "-v   : verify file in PC with GB Card.\n",
    "-e   : erase Flash rom.\n",
    "-c   : check ROM file header.\n",
};

void print_usage_text(FILE* out, const char* prog)
{
    std::fprintf(out, "Usage: %s [-option] <Filename>\n", prog ? prog : "porter");
    for (const char* line : USAGE_LINES)
        std::fputs(line, out);
}

void usage(const char* prog)
{
    print_usage_text(stderr, prog);
    end_port();
    std::exit(EXIT_USAGE);
}

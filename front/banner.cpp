// The banner every run starts with: four lines of a cartridge drawn in text,
// then a box 45 characters wide around the program's name and version.
#include <cstdio>

#include "front/porter.h"
#include "version.h"

// The title line of the box, with the version of the build.
static const char TITLE_LINE[] = "|          Cartridge Porter " PORTER_VERSION "           |\n";
static_assert(sizeof TITLE_LINE == 45 + 2, "a version of another length needs the title line padded anew");

static const char* const BANNER[] = {
    "      ____________\n",
    "     |  ________  |\n",
    "     | |  GAME  | |\n",
    "     |_|________|_|\n",
    "+-------------------------------------------+\n",
    TITLE_LINE,
    "+-------------------------------------------+\n",
};

void print_banner()
{
    for (const char* line : BANNER)
        std::fputs(line, stdout);
}

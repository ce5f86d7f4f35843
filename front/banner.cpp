// The banner every run starts with: four lines of a cartridge drawn in text,
// then a box 45 characters wide around the program's name and version.
#include <cstdio>

#include "front/porter.h"

static const char* const BANNER[] = {
    "      ____________\n",
    "     |  ________  |\n",
    "     | |  GAME  | |\n",
    "     |_|________|_|\n",
    "+-------------------------------------------+\n",
    "|          Cartridge Porter 1.2.2           |\n",
    "+-------------------------------------------+\n",
};

void print_banner()
{
    for (const char* line : BANNER)
        std::fputs(line, stdout);
}

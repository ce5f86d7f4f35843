// --help and --version, the two words every packaged command answers. They
// stand alone on the command line and are answered before the banner and the
// presence test, so that they print only what was asked for and never touch
// the port; with any other argument beside them the command line is
// malformed, as every argument that is no option of the table is.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/answer.h"
#include "front/porter.h"

// The program's name as --version shows it.
constexpr char PROGRAM_NAME[] = "porter";

void answer_help_or_version(int argc, char** argv)
{
    if (argc != 2)
        return;
    if (std::strcmp(argv[1], "--help") == 0) {
        print_usage_text(stdout, argv[0]);
        std::exit(finish_stdout(PROGRAM_NAME, nullptr));
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::exit(answer_version(PROGRAM_NAME));
    }
}

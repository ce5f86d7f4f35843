// --help, --version and the final flush of standard output (answer.h).
#include "cli/answer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "version.h"

// Prints the answers to --help and --version and ends both with one flush, whose result becomes
// the returned status.
int finish_stdout(const char* program, const char* note)
{
    // Buffered output may fail only at the flush; ferror also catches a failure in an earlier
    // print.
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return 0;
    std::fprintf(stderr, "%s: cannot write to standard output: %s%s%s\n", program, std::strerror(errno),
                 note != nullptr ? "; " : "", note != nullptr ? note : "");
    return STDOUT_FAILED;
}

int answer_help(const char* program, const char* text)
{
    std::fputs(text, stdout);
    return finish_stdout(program, nullptr);
}

int answer_version(const char* program)
{
    std::printf("%s %s\n", program, PORTER_VERSION);
    return finish_stdout(program, nullptr);
}

// porter-dat: the DAT check as a program of its own. porter starts it once
// the adapter is stopped and the command's file is written, so that the
// program that may hold raw-port rights links no parser of outside files,
// and nothing a DAT holds can end or stall the command it follows. It may
// also be run by hand, on any dump file.
//   porter-dat [--size BYTES] [--from NAME] DAT FILE
//   porter-dat --help | --version
// Exit status: 0 the sums and a verdict were printed, 1 the file or the DAT
// could not be used (one line on standard error says why), 2 a malformed
// command line.
#include <getopt.h>

#include <cstdio>
#include <cstdlib>

#include "cli/answer.h"
#include "dat/check.h"

// The name it is installed under, as --version and its messages show it.
constexpr char PROGRAM_NAME[] = "porter-dat";

// Exit status of a malformed command line.
constexpr int EXIT_USAGE = 2;

// The largest --size: a file size below 2^63.
constexpr int64_t LARGEST_SIZE = INT64_MAX;

// The answer to --help.
static const char USAGE_TEXT[] =
    "usage: porter-dat [--size BYTES] [--from NAME] DAT FILE\n"
    "Prints FILE's size, CRC32 and SHA-1 and what the DAT (a DAT file of verified\n"
    "dumps, XML or clrmamepro text) says of it.\n"
    "  --size BYTES  the size FILE had when it was made; another size now is named\n"
    "  --from NAME   open the lines on standard error with NAME (porter passes porter)\n"
    "  --match-status  end with status 0 when the DAT lists FILE, 3 when it does not\n"
    "  --help        show this text\n"
    "  --version     show the program's name and version\n";

[[noreturn]] static void usage_error(const char* why)
{
    std::fprintf(stderr, "%s: %s (see %s --help)\n", PROGRAM_NAME, why, PROGRAM_NAME);
    std::exit(EXIT_USAGE);
}

// Ends a run once what it wrote on standard output is out, or says that it
// could not be written (the dump then counts as unusable).
[[noreturn]] static void end_with(int status)
{
    std::exit(finish_stdout(dat_check_caller, nullptr) == 0 ? status : DAT_CHECK_UNUSABLE);
}

// A size in decimal digits only.
static bool parse_size(const char* text, int64_t& size)
{
    if (!*text)
        return false;
    size = 0;
    for (const char* c = text; *c; ++c) {
        if (*c < '0' || *c > '9' || size > (LARGEST_SIZE - (*c - '0')) / 10)
            return false;
        size = size * 10 + (*c - '0');
    }
    return true;
}

enum option_code { OPTION_SIZE = 1, OPTION_FROM, OPTION_MATCH_STATUS, OPTION_HELP, OPTION_VERSION };

static const struct option LONG_OPTIONS[] = {
    {"size", required_argument, nullptr, OPTION_SIZE},
    {"from", required_argument, nullptr, OPTION_FROM},
    {"match-status", no_argument, nullptr, OPTION_MATCH_STATUS},
    {"help", no_argument, nullptr, OPTION_HELP},
    {"version", no_argument, nullptr, OPTION_VERSION},
    {nullptr, 0, nullptr, 0},
};

int main(int argc, char** argv)
{
    int64_t expected_size = -1;
    bool help = false, version = false;
    opterr = 0;
    int code;
    while ((code = getopt_long(argc, argv, "+", LONG_OPTIONS, nullptr)) != -1) {
        switch (code) {
        case OPTION_SIZE:
            if (!parse_size(optarg, expected_size))
                usage_error("--size takes a size in bytes, in decimal digits");
            break;
        case OPTION_FROM:
            if (!*optarg)
                usage_error("--from takes a name");
            dat_check_caller = optarg;
            break;
        case OPTION_MATCH_STATUS: dat_check_match_status = true; break;
        case OPTION_HELP: help = true; break;
        case OPTION_VERSION: version = true; break;
        default:
            usage_error(optopt == OPTION_SIZE || optopt == OPTION_FROM ? "an option lacks its value"
                                                                       : "unknown option");
        }
    }
    if (help || version) {
        if (argc != 2)
            usage_error("--help and --version stand alone");
        std::exit(help ? answer_help(PROGRAM_NAME, USAGE_TEXT) : answer_version(PROGRAM_NAME));
    }
    if (argc - optind != 2)
        usage_error(argc - optind < 2 ? "a DAT and a FILE are needed" : "one DAT and one FILE only");
    const char* dat_path = argv[optind];
    const char* dump_path = argv[optind + 1];
    if (!*dat_path)
        usage_error("the DAT's name is empty");
    if (!*dump_path)
        usage_error("the FILE's name is empty");
    end_with(check_dump_against_dat(dump_path, dat_path, expected_size));
}

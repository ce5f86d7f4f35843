// mkrom: writes a synthetic ROM image (see romgen.h) to a file.
//
//   mkrom [-t TYPE] [-r ROMCODE] [-a RAMCODE] [-n TITLE] [-s SIZE]
//         [--bad-logo] [--bad-complement] [--bad-checksum] OUT
//   mkrom --help | --version
//
// Exit status: 0 written (or the help or version shown), 1 the file (or the
// help or version) could not be written, 2 bad arguments.
#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cli/answer.h"
#include "cli/long_options.h"
#include "tools/romgen.h"

namespace {

// The name it is installed under, as --version shows it.
constexpr const char* INSTALLED_NAME = "porter-mkrom";

// Larger images are surely a typing error; the biggest cartridge ROM is 8 MB.
constexpr unsigned long long MAX_SIZE = 64ull << 20;

// The smallest image that holds a whole header: it ends with the global
// checksum at 0x14E-0x14F.
constexpr unsigned long long MIN_SIZE = 0x150;

constexpr int EXIT_USAGE = 2;  // the arguments were wrong

std::string usage_text(const char* prog)
{
    return std::string("Usage: ") + prog +
           " [-t TYPE] [-r ROMCODE] [-a RAMCODE] [-n TITLE] [-s SIZE]\n"
           "          [--bad-logo] [--bad-complement] [--bad-checksum] OUT\n"
           "  -t TYPE        cartridge type, header byte 0x147 (0-255, default 0)\n"
           "  -r ROMCODE     ROM size code, header byte 0x148 (0-255, default 0)\n"
           "  -a RAMCODE     RAM size code, header byte 0x149 (0-255, default 0)\n"
           "  -n TITLE       title, at most 16 characters (default \"PORTER TEST\")\n"
           "  -s SIZE        image size in bytes (default 32 KB << ROMCODE,\n"
           "                 32 KB for codes above 6)\n"
           "  --bad-logo     change the last logo byte (0x133)\n"
           "  --bad-complement  store a wrong header complement\n"
           "  --bad-checksum    store a wrong global checksum\n"
           "  -h, --help     show this text\n"
           "  --version      show the program's name and version\n"
           "Numbers are decimal or 0x hexadecimal.\n";
}

[[noreturn]] void bad_usage(const char* prog, const std::string& why)
{
    std::fprintf(stderr, "%s: %s\n", prog, why.c_str());
    std::fputs(usage_text(prog).c_str(), stderr);
    std::exit(EXIT_USAGE);
}

// The options without a letter of their own.
enum LongOnly { BAD_LOGO = 256, BAD_COMPLEMENT, BAD_CHECKSUM, VERSION };

// The options with a value take it as the next argument or, for a letter,
// attached to it ("-t3").
constexpr char SHORT_OPTIONS[] = "-:t:r:a:n:s:h";
const option LONG_OPTIONS[] = {
    {"bad-logo", no_argument, nullptr, BAD_LOGO},
    {"bad-complement", no_argument, nullptr, BAD_COMPLEMENT},
    {"bad-checksum", no_argument, nullptr, BAD_CHECKSUM},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, VERSION},
    {nullptr, 0, nullptr, 0},
};

}  // namespace

int main(int argc, char** argv)
{
    const char* prog = argc > 0 ? argv[0] : "mkrom";
    romgen::Options options;
    const char* out_path = nullptr;

    opterr = 0;
    for (;;) {
        int at = optind;
        int index = -1;
        int c = getopt_long(argc, argv, SHORT_OPTIONS, LONG_OPTIONS, &index);
        if (c == -1)
            break;
        if (index >= 0 && !spelled_out(argv[at], LONG_OPTIONS[index].name))
            bad_usage(prog, "unknown option " + std::string(argv[at]));
        switch (c) {
        case 'h':
            return answer_help(INSTALLED_NAME, usage_text(prog).c_str());
        case VERSION:
            return answer_version(INSTALLED_NAME);
        case BAD_LOGO:
            options.bad_logo = true;
            break;
        case BAD_COMPLEMENT:
            options.bad_complement = true;
            break;
        case BAD_CHECKSUM:
            options.bad_checksum = true;
            break;
        case 'n':
            if (std::strlen(optarg) > 16)
                bad_usage(prog, "title longer than 16 characters: " + std::string(optarg));
            options.title = optarg;
            break;
        case 't':
        case 'r':
        case 'a':
        case 's': {
            uint64_t number = 0;
            if (!read_number(optarg, c == 's' ? MAX_SIZE : 255, number))
                bad_usage(prog, "bad value for -" + std::string(1, static_cast<char>(c)) + ": " + optarg);
            if (c == 's' && number < MIN_SIZE) {
                // A number, and only too small: one line says so.
                std::fprintf(stderr, "%s: -s %s is too small: the header needs an image of at least 0x%llx (%llu) bytes\n",
                             prog, optarg, MIN_SIZE, MIN_SIZE);
                return EXIT_USAGE;
            }
            if (c == 't')
                options.type = static_cast<uint8_t>(number);
            else if (c == 'r')
                options.rom_code = static_cast<uint8_t>(number);
            else if (c == 'a')
                options.ram_code = static_cast<uint8_t>(number);
            else
                options.size = static_cast<size_t>(number);
            break;
        }
        case 1:  // a name
            if (out_path)
                bad_usage(prog, "more than one output file");
            out_path = optarg;
            break;
        case ':':
            bad_usage(prog, "option " + option_name(LONG_OPTIONS, optopt) + " needs a value");
        default:  // '?': an unknown option, or a value given to a long option that takes none
            if (optopt != 0 && std::strncmp(argv[at], "--", 2) == 0)
                bad_usage(prog, "option " + option_name(LONG_OPTIONS, optopt) + " takes no value");
            bad_usage(prog, "unknown option " + std::string(argv[at]));
        }
    }
    // Everything after "--" is a name.
    for (; optind < argc; ++optind) {
        if (out_path)
            bad_usage(prog, "more than one output file");
        out_path = argv[optind];
    }
    if (!out_path)
        bad_usage(prog, "no output file");

    std::vector<uint8_t> image = romgen::make(options);
    FILE* out = std::fopen(out_path, "wb");
    if (!out) {
        std::fprintf(stderr, "%s: cannot create %s: %s\n", prog, out_path, std::strerror(errno));
        return 1;
    }
    size_t written = std::fwrite(image.data(), 1, image.size(), out);
    int write_errno = errno;
    bool short_write = written != image.size();
    if (std::fclose(out) != 0 && !short_write) {
        std::fprintf(stderr, "%s: cannot write %s: %s\n", prog, out_path, std::strerror(errno));
        return 1;
    }
    if (short_write) {
        std::fprintf(stderr, "%s: cannot write %s: %s\n", prog, out_path, std::strerror(write_errno));
        return 1;
    }
    return 0;
}

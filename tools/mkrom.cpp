// mkrom: writes a synthetic ROM image (see romgen.h) to a file.
//
//   mkrom [-t TYPE] [-r ROMCODE] [-a RAMCODE] [-n TITLE] [-s SIZE]
//         [--bad-logo] [--bad-complement] [--bad-checksum] OUT
//   mkrom --help | --version
//
// Exit status: 0 written (or the help or version shown), 1 the file (or the
// help or version) could not be written, 2 bad arguments.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/romgen.h"

namespace {

// The name it is installed under, as --version shows it.
constexpr const char* INSTALLED_NAME = "porter-mkrom";

// Larger images are surely a typing error; the biggest cartridge ROM is 8 MB.
constexpr unsigned long long MAX_SIZE = 64ull << 20;

void print_usage(FILE* out, const char* prog)
{
    std::fprintf(out,
                 "Usage: %s [-t TYPE] [-r ROMCODE] [-a RAMCODE] [-n TITLE] [-s SIZE]\n"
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
                 "Numbers are decimal or 0x hexadecimal.\n",
                 prog);
}

// Ends a run that answered --help or --version on standard output.
int answered()
{
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "%s: cannot write to standard output: %s\n", INSTALLED_NAME, std::strerror(errno));
        return 1;
    }
    return 0;
}

[[noreturn]] void bad_usage(const char* prog, const std::string& why)
{
    std::fprintf(stderr, "%s: %s\n", prog, why.c_str());
    print_usage(stderr, prog);
    std::exit(2);
}

// A whole decimal or 0x-hexadecimal number no larger than max; false otherwise.
bool parse_number(const char* text, unsigned long long max, unsigned long long& value)
{
    if (text[0] < '0' || text[0] > '9')
        return false;  // strtoull would take a sign or leading blanks
    int base = (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) ? 16 : 10;
    const char* digits = base == 16 ? text + 2 : text;
    if (*digits == '\0')
        return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtoull(digits, &end, base);
    return errno == 0 && *end == '\0' && value <= max;
}

}  // namespace

int main(int argc, char** argv)
{
    const char* prog = argc > 0 ? argv[0] : "mkrom";
    romgen::Options options;
    const char* out_path = nullptr;

    for (int n = 1; n < argc; ++n) {
        std::string arg = argv[n];
        if (arg == "-h" || arg == "--help") {
            print_usage(stdout, prog);
            return answered();
        }
        if (arg == "--version") {
            std::printf("%s %s\n", INSTALLED_NAME, PORTER_VERSION);
            return answered();
        }
        if (arg == "--bad-logo") {
            options.bad_logo = true;
        } else if (arg == "--bad-complement") {
            options.bad_complement = true;
        } else if (arg == "--bad-checksum") {
            options.bad_checksum = true;
        } else if (arg == "-t" || arg == "-r" || arg == "-a" || arg == "-n" || arg == "-s") {
            if (n + 1 >= argc)
                bad_usage(prog, "option " + arg + " needs a value");
            const char* value = argv[++n];
            if (arg == "-n") {
                if (std::strlen(value) > 16)
                    bad_usage(prog, "title longer than 16 characters: " + std::string(value));
                options.title = value;
                continue;
            }
            unsigned long long number = 0;
            unsigned long long max = arg == "-s" ? MAX_SIZE : 255;
            if (!parse_number(value, max, number) || (arg == "-s" && number == 0))
                bad_usage(prog, "bad value for " + arg + ": " + std::string(value));
            if (arg == "-t")
                options.type = static_cast<uint8_t>(number);
            else if (arg == "-r")
                options.rom_code = static_cast<uint8_t>(number);
            else if (arg == "-a")
                options.ram_code = static_cast<uint8_t>(number);
            else
                options.size = static_cast<size_t>(number);
        } else if (arg.size() > 1 && arg[0] == '-') {
            bad_usage(prog, "unknown option " + arg);
        } else if (out_path) {
            bad_usage(prog, "more than one output file");
        } else {
            out_path = argv[n];
        }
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

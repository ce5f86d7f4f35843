// libFuzzer target over the DAT readers: the input is written to a file and
// read as a DAT (its first bytes choose the XML or the text form), every
// entry offered to a matcher, every name made printable. A crash, a leak or
// an escaped name that still holds a control byte aborts the run.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dat/dat_file.h"
#include "dat/printable.h"
#include "dat/verdict.h"

namespace {

std::string temp_path;

void no_control_bytes(const std::string& text)
{
    for (unsigned char c : dat::printable(text)) {
        if (c < 0x20 || c == 0x7F)
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (temp_path.empty()) {
        char name[] = "/tmp/fuzz-dat-XXXXXX";
        int fd = mkstemp(name);
        if (fd < 0)
            std::abort();
        close(fd);
        temp_path = name;
    }
    FILE* f = std::fopen(temp_path.c_str(), "wb");
    if (!f || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0)
        std::abort();

    dat::Dump dump;
    dump.whole = dat::digest_of(data, size);
    dat::Matcher matcher(dump);
    dat::DatReport report;
    dat::read_dat(
        temp_path,
        [&matcher](const dat::Rom& rom) {
            no_control_bytes(rom.game);
            matcher.offer(rom);
        },
        report);
    no_control_bytes(report.header.name);
    no_control_bytes(report.header.version);
    no_control_bytes(report.error);
    no_control_bytes(report.first_left_out);
    return 0;
}

// The verdict on a dump against the DAT named by VEKDAT.
#include "dat/check.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "dat/dat_file.h"
#include "dat/digest.h"
#include "dat/printable.h"
#include "dat/verdict.h"

namespace {

// The environment variable naming the DAT.
constexpr char DAT_VARIABLE[] = "VEKDAT";

// One line on standard error, after what standard output holds so far.
void complain(const std::string& line)
{
    std::fflush(stdout);
    std::fprintf(stderr, "porter: %s\n", line.c_str());
}

void print(const std::string& text)
{
    // fputs takes the text as it is, so a percent sign in a name or path is not read as a format.
    std::fputs(text.c_str(), stdout);
}

std::string sums(const dat::Digest& digest)
{
    return "CRC32 " + dat::crc32_hex(digest.crc32) + ", SHA-1 " + dat::sha1_hex(digest.sha1);
}

}  // namespace

void report_dump_against_dat(const char* dump_path)
{
    const char* dat_path = std::getenv(DAT_VARIABLE);
    // An empty VEKDAT counts as unset, and a null dump_path ends the call before it reaches the
    // std::string parameter of read_dump, which may not be built from null.
    if (!dat_path || !*dat_path || !dump_path)
        return;
    std::string shown_dat = dat::printable(dat_path);

    dat::Dump dump;
    std::string error;
    switch (dat::read_dump(dump_path, dump, error)) {
    case dat::DumpRead::absent:
        return;
    case dat::DumpRead::failed:
        complain(dat::printable(dump_path) + " cannot be read for its checksums (" + error + ")");
        return;
    case dat::DumpRead::ok:
        break;
    }
    print("dump: " + std::to_string(dump.whole.size) + " bytes, " + sums(dump.whole) + "\n");
    if (dump.has_prefix)
        print("first " + std::to_string(dump.prefix.size) + " bytes, the size the header declares: " +
              sums(dump.prefix) + "\n");

    dat::Matcher matcher(dump);
    dat::DatReport report;
    // The lambda offers each well-formed entry to the matcher while the file is still being read,
    // so after a false return the matcher may hold entries from part of a DAT; that is why the
    // branch below returns before verdict_lines can use them.
    bool read = dat::read_dat(dat_path, [&matcher](const dat::Rom& rom) { matcher.offer(rom); }, report);
    if (!read) {
        complain("the DAT " + shown_dat + " " + report.error + "; the dump is not looked up");
        std::fflush(stdout);
        return;
    }
    if (report.left_out > 0) {
        // The first malformed entry is quoted with its reason and the others are only counted:
        // left_out 1 adds nothing, 2 adds "and 1 more malformed entry", 5 adds "and 4 more
        // malformed entries".
        long others = report.left_out - 1;
        std::string more = others == 0   ? ""
                           : others == 1 ? ", and 1 more malformed entry"
                                         : ", and " + std::to_string(others) + " more malformed entries";
        complain("the DAT " + shown_dat + ", " + report.first_left_out + more + ": left out of the search");
    }
    print(dat::verdict_lines(dump, matcher, report, dat_path));
    std::fflush(stdout);
}

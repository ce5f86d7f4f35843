// The DAT check of one dump: the dump's sums, the lines that say how its
// size relates to what was expected of it, and the DAT's verdict.
#include "dat/check.h"

#include <cstdio>
#include <string>

#include "dat/dat_file.h"
#include "dat/digest.h"
#include "dat/printable.h"
#include "dat/verdict.h"

// Reads the dump and prints its sums, then passes the DAT's entries to a matcher as they are read
// and prints the verdict. Results go to standard output, complaints to standard error after this
// name. It and dat_check_match_status are read during the check, so a caller sets them first. An
// unusable dump or DAT ends the check before any verdict.
const char* dat_check_caller = "porter-dat";

namespace {

// One line on standard error, after what standard output holds so far.
void complain(const std::string& line)
{
    // Standard output may be buffered, so without this flush a complaint could appear above lines
    // printed before it.
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", dat_check_caller, line.c_str());
}

void print(const std::string& text)
{
    std::fputs(text.c_str(), stdout);
}

std::string sums(const dat::Digest& digest)
{
    return "CRC32 " + dat::crc32_hex(digest.crc32) + ", SHA-1 " + dat::sha1_hex(digest.sha1);
}

}  // namespace

bool dat_check_match_status;

int check_dump_against_dat(const char* dump_path, const char* dat_path, int64_t expected_size)
{
    std::string shown_dump = dat::printable(dump_path);
    std::string shown_dat = dat::printable(dat_path);

    dat::Dump dump;
    std::string error;
    switch (dat::read_dump(dump_path, dump, error)) {
    case dat::DumpRead::absent:
        complain(shown_dump + " is not there, or is not a regular file; it is not looked up");
        return DAT_CHECK_UNUSABLE;
    case dat::DumpRead::failed:
        complain(shown_dump + " cannot be read for its checksums (" + error + ")");
        return DAT_CHECK_UNUSABLE;
    case dat::DumpRead::ok:
        break;
    }
    // A negative expected_size means not known; testing it first keeps the cast from turning -1
    // into a huge size.
    if (expected_size >= 0 && dump.whole.size != static_cast<uint64_t>(expected_size))
        complain(shown_dump + " holds " + std::to_string(dump.whole.size) + " bytes, not the " +
                 std::to_string(expected_size) + " it held when the command was done with it: it changed since; " +
                 "what it holds now is looked up");
    print("dump: \"" + shown_dump + "\", " + std::to_string(dump.whole.size) + " bytes, " + sums(dump.whole) + "\n");
    if (dump.has_prefix)
        print("first " + std::to_string(dump.prefix.size) + " bytes, the size the header declares: " +
              sums(dump.prefix) + "\n");
    std::fflush(stdout);  // out before the DAT is read, whatever the DAT does
    // Size code 5 declares 32 KB << 5 = 1048576 bytes, so a file of 524288 gets this line. A
    // declared size of 0, meaning none was found, never does.
    if (dump.declared > dump.whole.size)
        print("the header declares " + std::to_string(dump.declared) + " bytes, more than the file holds: " +
              "a dump cut short, or a wrong header\n");

    dat::Matcher matcher(dump);
    dat::DatReport report;
    // Entries read before a fault have already reached the matcher, so on failure the return below
    // must come before its matches are used.
    bool read = dat::read_dat(dat_path, [&matcher](const dat::Rom& rom) { matcher.offer(rom); }, report);
    if (!read) {
        complain("the DAT " + shown_dat + " " + report.error + "; the dump is not looked up");
        std::fflush(stdout);
        return DAT_CHECK_UNUSABLE;
    }
    if (report.left_out > 0) {
        // The first malformed entry is described in full, the rest only counted: left_out 3 gives
        // "and 2 more malformed entries".
        long others = report.left_out - 1;
        std::string more = others == 0   ? ""
                           : others == 1 ? ", and 1 more malformed entry"
                                         : ", and " + std::to_string(others) + " more malformed entries";
        complain("the DAT " + shown_dat + ", " + report.first_left_out + more + ": left out of the search");
    }
    print(dat::verdict_lines(dump, matcher, report, dat_path));
    std::fflush(stdout);
    bool listed = matcher.whole().match || matcher.prefix().match;
    // Without --match-status an unlisted dump still ends as DAT_CHECK_DONE; with it, a match of
    // the prefix alone counts as listed.
    return dat_check_match_status && !listed ? DAT_CHECK_NOT_LISTED : DAT_CHECK_DONE;
}

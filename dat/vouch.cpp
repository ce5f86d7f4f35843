// The DAT's word on a dump, asked by the line diagnosis.
#include "dat/vouch.h"

#include <cstdlib>
#include <string>

#include "dat/dat_file.h"
#include "dat/digest.h"
#include "dat/verdict.h"

bool dump_in_dat(const char* dump_path)
{
    const char* dat_path = std::getenv("VEKDAT");
    if (!dat_path || !*dat_path || !dump_path)
        return false;
    dat::Dump dump;
    std::string error;
    if (dat::read_dump(dump_path, dump, error) != dat::DumpRead::ok)
        return false;
    // The matcher keeps a reference to dump, so dump must outlive it.
    dat::Matcher matcher(dump);
    dat::DatReport report;
    // A failed read gives false even if an entry offered before the fault had matched.
    if (!dat::read_dat(dat_path, [&matcher](const dat::Rom& rom) { matcher.offer(rom); }, report))
        return false;
    // An entry without a SHA-1 counts here on size and CRC32 alone; a differing SHA-1 is no match.
    return matcher.whole().match || matcher.prefix().match;
}

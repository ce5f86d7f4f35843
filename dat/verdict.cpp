// Turning the entries a DAT offers into one verdict on a dump: the matcher
// keeps the best entry for each byte range, and the verdict lines say what
// they are.
#include "dat/verdict.h"

#include "dat/printable.h"
#include "rom/header_offsets.h"

namespace dat {

namespace {

// The erased value of a flash chip's byte.
constexpr uint8_t ERASED = 0xFF;

// "Name (version)" from the DAT's header; its path when it has no name.
std::string dat_title(const DatReport& report, const std::string& dat_path)
{
    std::string title = printable(report.header.name.empty() ? dat_path : report.header.name);
    if (!report.header.version.empty())
        title += " (" + printable(report.header.version) + ")";
    return title;
}

std::string entry(const Rom& rom, const std::string& title)
{
    return "\"" + printable(rom.game) + "\" in " + title;
}

// What the matched entry is, and, for an entry without a SHA-1, that only
// the size and CRC32 could be compared.
std::string kind_of(const Rom& rom)
{
    std::string kind = rom.bad_dump ? "a known bad dump" : "a good dump";
    if (!rom.has_sha1)
        kind += " (the DAT gives no SHA-1 for it: only the size and CRC32 were compared)";
    return kind;
}

std::string ending_line(uint64_t end, Rest rest)
{
    std::string at = std::to_string(end);
    // Rest::other adds no reason. It can only come from a prefix match, since image_end never
    // returns an end whose rest is other.
    std::string how = rest == Rest::erased   ? ", the rest is erased (0xff)"
                      : rest == Rest::repeat ? ", the rest repeats it"
                                             : "";
    return "the image ends at " + at + " bytes" + how + ": keep the first " + at + " bytes\n";
}

}  // namespace

// Sorts one entry against one byte range. Match and conflict are filled independently, so both can
// be set, and verdict_lines looks at match first.
void Matcher::offer_to(const Digest& digest, const Rom& rom, Found& found)
{
    if (rom.size != digest.size || rom.crc32 != digest.crc32)
        return;
    // An entry without a SHA-1 is accepted on size and CRC32 alone, so it can never become a
    // conflict.
    if (!rom.has_sha1 || rom.sha1 == digest.sha1) {
        if (!found.match) {
            found.match = true;
            found.matched = rom;
        }
    } else if (!found.conflict) {
        found.conflict = true;
        found.conflicting = rom;
    }
}

void Matcher::offer(const Rom& rom)
{
    offer_to(dump_.whole, rom, whole_);
    if (dump_.has_prefix)
        offer_to(dump_.prefix, rom, prefix_);
}

Rest rest_after(const std::vector<uint8_t>& bytes, uint64_t image_end)
{
    // Both hold until a byte disproves them, so an empty rest counts as erased.
    bool erased = true, repeat = true;
    for (uint64_t at = image_end; at < bytes.size() && (erased || repeat); ++at) {
        erased = erased && bytes[at] == ERASED;
        // Comparing with the byte one image length back covers any number of copies: with
        // image_end 4, byte 9 is checked against byte 5, itself already checked against byte 1. A
        // cut-off last copy passes too.
        repeat = repeat && bytes[at] == bytes[at - image_end];
    }
    // When both hold, as with an image entirely of 0xFF, erased wins.
    return erased ? Rest::erased : repeat ? Rest::repeat : Rest::other;
}

uint64_t image_end(const std::vector<uint8_t>& bytes, uint64_t from)
{
    // Only doublings of from are tried: from 0x8000 in a 0x20000-byte file, that is 0x8000 and
    // 0x10000. The end > 0 test stops a zero from, which doubling would never change.
    for (uint64_t end = from; end > 0 && end < bytes.size(); end *= 2) {
        if (rest_after(bytes, end) != Rest::other)
            return end;
    }
    return 0;
}

std::string verdict_lines(const Dump& dump, const Matcher& matcher, const DatReport& report,
                          const std::string& dat_path)
{
    std::string title = dat_title(report, dat_path);
    const Found& whole = matcher.whole();
    const Found& prefix = matcher.prefix();
    std::string first = std::to_string(dump.prefix.size);
    if (whole.match)
        return "match: " + entry(whole.matched, title) + ", " + kind_of(whole.matched) + "\n";
    if (prefix.match) {
        return "match of the first " + first + " bytes: " + entry(prefix.matched, title) + ", " +
               kind_of(prefix.matched) + "\n" +
               ending_line(dump.prefix.size, rest_after(dump.bytes, dump.prefix.size));
    }

    std::string lines;
    if (whole.conflict)
        lines = "no match: " + entry(whole.conflicting, title) + " has this size and CRC32 but another SHA-1\n";
    else if (prefix.conflict)
        lines = "no match: " + entry(prefix.conflicting, title) + " has the size and CRC32 of the first " + first +
                " bytes but another SHA-1\n";
    else
        lines = "no match in " + title + ": a bad dump, or a game the DAT lacks\n";
    // Where the image ends: searched from the size the header declares, or
    // from the smallest image a cartridge holds when it declares none below
    // the file's size.
    uint64_t end = image_end(dump.bytes, dump.has_prefix ? dump.prefix.size : ROM_SIZE_SMALLEST);
    if (end != 0)
        lines += ending_line(end, rest_after(dump.bytes, end));
    return lines;
}

}  // namespace dat

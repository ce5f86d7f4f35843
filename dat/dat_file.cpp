// Opening a DAT, telling its two forms apart, and the checks every rom
// entry passes whichever form it came in.
#include "dat/dat_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "dat/printable.h"

namespace dat {

namespace {

// Bytes looked at to tell XML from text: a byte-order mark and blanks may
// come before the first '<'.
constexpr size_t SNIFF_BYTES = 4096;

bool hex_digit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Expects a character that hex_digit has accepted; anything that is neither a decimal digit nor a
// to f falls through to the upper-case case and gives a meaningless number.
unsigned hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<unsigned>(c - 'a' + 10);
    return static_cast<unsigned>(c - 'A' + 10);
}

// A CRC32 as DATs write it: 1 to 8 hexadecimal digits (leading zeros may be
// left out), optionally after "0x".
bool parse_crc(const std::string& text, uint32_t& crc)
{
    // The prefix is dropped only when something follows it: "0x1F" starts at 2 and leaves two
    // digits, while a bare "0x" keeps start 0 and fails in the loop at the x.
    size_t start = (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) ? 2 : 0;
    size_t digits = text.size() - start;
    if (digits < 1 || digits > 8)
        return false;
    crc = 0;
    for (size_t n = start; n < text.size(); ++n) {
        if (!hex_digit(text[n]))
            return false;
        // Each digit moves the earlier ones up four bits, so "1F" gives 1 and then 0x1F, 31. With
        // at most eight digits nothing is shifted out of the 32 bits.
        crc = (crc << 4) | hex_value(text[n]);
    }
    return true;
}

bool parse_sha1(const std::string& text, Sha1& sha1)
{
    if (text.size() != sha1.size() * 2)
        return false;
    for (size_t n = 0; n < sha1.size(); ++n) {
        if (!hex_digit(text[2 * n]) || !hex_digit(text[2 * n + 1]))
            return false;
        sha1[n] = static_cast<uint8_t>(hex_value(text[2 * n]) << 4 | hex_value(text[2 * n + 1]));
    }
    return true;
}

// A size in decimal digits only, below 2^63.
bool parse_size(const std::string& text, uint64_t& size)
{
    // Eighteen digits reach at most 999,999,999,999,999,999, so the multiplication below cannot
    // overflow. Leading zeros count towards the limit, and signs or blanks are refused in the
    // loop.
    if (text.empty() || text.size() > 18)
        return false;
    size = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        size = size * 10 + static_cast<uint64_t>(c - '0');
    }
    return true;
}

std::string entry_name(const RomFields& fields)
{
    return "\"" + printable(fields.game.empty() ? fields.rom_name : fields.game) + "\"";
}

}  // namespace

bool check_rom(const RomFields& fields, Rom& rom, bool& skip, std::string& why)
{
    skip = false;
    rom = Rom();
    rom.game = fields.game.empty() ? fields.rom_name : fields.game;
    rom.bad_dump = fields.status == "baddump";
    // Tested before the fields, so a nodump entry without a size or sums is passed over and not
    // counted as malformed. Callers tell the two false results apart by skip; why is left
    // untouched here.
    if (fields.status == "nodump") {
        skip = true;
        return false;
    }
    std::string at = "line " + std::to_string(fields.line) + ": " + entry_name(fields);
    if (!fields.has_size || !parse_size(fields.size, rom.size)) {
        why = at + (fields.has_size ? " has a malformed size \"" + printable(fields.size) + "\""
                                    : " has no size");
        return false;
    }
    if (!fields.has_crc || !parse_crc(fields.crc, rom.crc32)) {
        why = at + (fields.has_crc ? " has a malformed CRC32 \"" + printable(fields.crc) + "\""
                                   : " has no CRC32");
        return false;
    }
    // A missing SHA-1 is accepted and leaves has_sha1 false with an all-zero sum, so users of the
    // Rom must look at has_sha1 first.
    if (fields.has_sha1) {
        if (!parse_sha1(fields.sha1, rom.sha1)) {
            why = at + " has a malformed SHA-1 \"" + printable(fields.sha1) + "\"";
            return false;
        }
        rom.has_sha1 = true;
    }
    return true;
}

void take_rom(const RomFields& fields, const RomSink& sink, DatReport& report)
{
    Rom rom;
    bool skip = false;
    std::string why;
    if (check_rom(fields, rom, skip, why)) {
        report.entries++;
        sink(rom);
    } else if (!skip) {
        if (report.left_out == 0)
            report.first_left_out = why;
        report.left_out++;
    }
}

bool read_dat(const std::string& path, const RomSink& sink, DatReport& report)
{
    report = DatReport();
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO, which the
    // S_ISREG test then turns away; O_NOCTTY keeps a terminal from becoming the controlling one.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        report.error = std::string("cannot be opened (") + std::strerror(errno) + ")";
        return false;
    }
    struct stat info;
    if (fstat(fd, &info) != 0) {
        report.error = std::string("cannot be read (") + std::strerror(errno) + ")";
        close(fd);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        report.error = S_ISDIR(info.st_mode) ? "is a directory, not a DAT file" : "is not a regular file";
        close(fd);
        return false;
    }
    // The first byte that is neither blank nor part of a byte-order mark
    // tells the form: '<' for XML, anything else for text.
    char head[SNIFF_BYTES];
    // pread leaves the file offset at 0, where both readers expect to start; a plain read would
    // make them miss the bytes looked at here.
    ssize_t got = pread(fd, head, sizeof head, 0);
    if (got < 0) {
        report.error = std::string("cannot be read (") + std::strerror(errno) + ")";
        close(fd);
        return false;
    }
    // A DAT is distributed packed; the packed file itself is not one.
    if (got >= 4 && std::memcmp(head, "PK\x03\x04", 4) == 0) {
        report.error = "is a zip archive: unpack it and name the DAT file inside";
        close(fd);
        return false;
    }
    if (got >= 2 && std::memcmp(head, "\x1f\x8b", 2) == 0) {
        report.error = "is compressed with gzip: unpack it and name the DAT file itself";
        close(fd);
        return false;
    }
    // An empty file, or a head of nothing but blanks, leaves xml false and goes to the text
    // reader.
    bool xml = false;
    for (ssize_t n = 0; n < got; ++n) {
        unsigned char c = static_cast<unsigned char>(head[n]);
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == 0xEF || c == 0xBB || c == 0xBF)
            continue;
        xml = c == '<';
        break;
    }
    bool ok = xml ? read_xml_dat(fd, sink, report) : read_text_dat(fd, sink, report);
    close(fd);
    // Reaching the end is not enough: a DAT with no usable entry counts as failed. One whose
    // entries are all nodump has both counters at 0 and gets this message; when the reader itself
    // failed, its own error stands.
    if (ok && report.entries == 0 && report.left_out == 0) {
        report.error = "holds no rom entries";
        return false;
    }
    if (ok && report.entries == 0) {
        report.error = "holds no well-formed rom entry (" + report.first_left_out + ")";
        return false;
    }
    return ok;
}

}  // namespace dat

// Reading a DAT, the database of verified dumps, in either of the two forms
// it is distributed in: the XML datafile (<datafile>, <header>, <game> with
// <rom> elements) and the text form of clrmamepro blocks. Each rom entry is
// handed to a sink as it is read, so a DAT of any size is never held whole.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "dat/digest.h"

namespace dat {

// The longest value (a name, a size, a sum, a header field) either reader
// takes from a DAT: real names are a few hundred bytes at most, and a longer
// value is refused with the DAT as a whole.
constexpr size_t LONGEST_VALUE = 4096;

// One rom entry, its fields checked.
struct Rom {
    std::string game;  // the game's name, exactly as the DAT writes it
    uint64_t size = 0;
    uint32_t crc32 = 0;
    bool has_sha1 = false;
    Sha1 sha1{};
    bool bad_dump = false;  // status "baddump": a known bad dump
};

// The raw fields of a rom entry as the DAT writes them.
struct RomFields {
    std::string game, rom_name, size, crc, sha1, status;
    bool has_size = false, has_crc = false, has_sha1 = false;
    long line = 0;
};

struct DatHeader {
    std::string name;
    std::string version;
};

// What reading a DAT found besides its entries.
struct DatReport {
    DatHeader header;
    long entries = 0;     // rom entries handed to the sink
    long left_out = 0;    // malformed entries, not handed on
    std::string first_left_out;  // why the first of them was left out, with its line
    std::string error;    // set when the DAT could not be read as a whole
};

using RomSink = std::function<void(const Rom&)>;

// Reads the DAT at path. False, with report.error set, when it cannot be
// opened or read or is malformed as a whole; the entries seen before such a
// fault have reached the sink, and the caller then trusts none of them.
bool read_dat(const std::string& path, const RomSink& sink, DatReport& report);

// Checks an entry's fields and turns them into a Rom: false, with why set,
// when the size, CRC32 or SHA-1 is malformed or the CRC32 is missing. An
// entry marked "nodump" (no dump of it exists) is neither: skip is set.
bool check_rom(const RomFields& fields, Rom& rom, bool& skip, std::string& why);

// Each reader, on an open regular file at its start. Both fill report
// (header, counts, error) and return false on a fault of the whole file.
bool read_xml_dat(int fd, const RomSink& sink, DatReport& report);
bool read_text_dat(int fd, const RomSink& sink, DatReport& report);

// Hands a rom entry's fields to check_rom and then the sink, or counts it as
// left out; shared by both readers.
void take_rom(const RomFields& fields, const RomSink& sink, DatReport& report);

}  // namespace dat

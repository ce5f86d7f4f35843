// CRC32 (zlib) and SHA-1 (OpenSSL's libcrypto) of a dump: of the whole file
// and, when the header inside it declares a smaller ROM, of that prefix too.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace dat {

using Sha1 = std::array<uint8_t, 20>;

struct Digest {
    uint64_t size = 0;
    uint32_t crc32 = 0;
    Sha1 sha1{};
};

// The two sums of a byte range.
Digest digest_of(const uint8_t* data, size_t size);

// Lower-case hexadecimal: 8 digits for a CRC32, 40 for a SHA-1.
std::string crc32_hex(uint32_t crc);
std::string sha1_hex(const Sha1& sha1);

// A dump as read from its file.
struct Dump {
    Digest whole;
    // The ROM size the header at 0x148 declares (32 KB << code, codes 0-8);
    // 0 when the file is too short to hold the code, or the code is none of
    // those.
    uint64_t declared = 0;
    // Set when the declared size is smaller than the file: the image a
    // full-chip backup holds before the rest of the chip.
    bool has_prefix = false;
    Digest prefix;
    // The file's bytes, held when it is no larger than a cartridge ROM can
    // be (8 MB), so that where the image ends can be found; empty otherwise.
    std::vector<uint8_t> bytes;
};

enum class DumpRead {
    ok,
    absent,  // not there, or not a regular file: the command has said so
    failed,  // there, but reading it failed: error holds why
};

DumpRead read_dump(const std::string& path, Dump& dump, std::string& error);

}  // namespace dat

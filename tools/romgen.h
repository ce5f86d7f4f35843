// Synthetic ROM images with a correct logo, header complement and global
// checksum, whose every bank differs: byte 0 of bank N holds N and the rest
// of the bank follows a bank-dependent pattern.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace romgen {

struct Options {
    uint8_t type = 0x00;       // header byte 0x147
    uint8_t rom_code = 0;      // header byte 0x148; size 32 KB << code when size is 0
    uint8_t ram_code = 0;      // header byte 0x149
    std::string title = "PORTER TEST";  // up to 16 bytes at 0x134
    size_t size = 0;           // image size in bytes; 0: from rom_code (codes above 6 give 32 KB)
    bool bad_logo = false;        // last logo byte (0x133) changed
    bool bad_complement = false;  // header complement off by one
    bool bad_checksum = false;    // global checksum off by one
};

std::vector<uint8_t> make(const Options& options);

// Recomputes the header complement and global checksum of an image in place.
void fix_checksums(std::vector<uint8_t>& image);

}  // namespace romgen

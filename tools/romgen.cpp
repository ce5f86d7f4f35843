// Synthetic ROM images for tests and the demo.
#include "tools/romgen.h"

#include <algorithm>

namespace romgen {

namespace {

constexpr size_t BANK_BYTES = 0x4000;
constexpr size_t MIN_IMAGE = 0x8000;  // the smallest cartridge ROM, 2 banks

// Header byte addresses.
constexpr size_t ENTRY = 0x100;       // 4 bytes of entry code
constexpr size_t LOGO = 0x104;        // 48 bytes of logo bitmap
constexpr size_t LOGO_LAST = 0x133;
constexpr size_t TITLE = 0x134;       // 16 bytes, zero padded
constexpr size_t TITLE_BYTES = 16;
constexpr size_t TYPE = 0x147;
constexpr size_t ROM_CODE = 0x148;
constexpr size_t RAM_CODE = 0x149;
constexpr size_t DESTINATION = 0x14A;
constexpr size_t COMPLEMENT = 0x14D;  // over 0x134-0x14C
constexpr size_t CHECKSUM_HIGH = 0x14E;
constexpr size_t CHECKSUM_LOW = 0x14F;
constexpr size_t HEADER_END = 0x150;

// The bitmap every cartridge carries at 0x104-0x133; the console's boot code
// refuses a cartridge whose copy differs. Sum 0x46 modulo 256.
constexpr uint8_t LOGO_BYTES[48] = {
    0xCE, 0xED, 0x66, 0x66, 0xCC, 0x0D, 0x00, 0x0B, 0x03, 0x73, 0x00, 0x83,
    0x00, 0x0C, 0x00, 0x0D, 0x00, 0x08, 0x11, 0x1F, 0x88, 0x89, 0x00, 0x0E,
    0xDC, 0xCC, 0x6E, 0xE6, 0xDD, 0xDD, 0xD9, 0x99, 0xBB, 0xBB, 0x67, 0x63,
    0x6E, 0x0E, 0xEC, 0xCC, 0xDD, 0xDC, 0x99, 0x9F, 0xBB, 0xB9, 0x33, 0x3E,
};

// nop; jp 0x150: what a real cartridge's entry code usually holds.
constexpr uint8_t ENTRY_CODE[4] = {0x00, 0xC3, 0x50, 0x01};

// The filler of byte `offset` in bank `bank_number`. Taken modulo 255 so it is
// never 0xFF (an unprogrammed flash byte always shows). For a fixed offset,
// 31 is coprime to 255, so two banks below 255 apart never hold the same byte
// there; the page term (offset >> 8) makes the 64 pages of one bank differ
// from each other at every position as well.
uint8_t filler(size_t bank_number, size_t offset)
{
    return static_cast<uint8_t>((bank_number * 31 + offset + (offset >> 8)) % 255);
}

// Header complement: the byte x for which 0x134-0x14C plus x plus 25 is 0
// modulo 256, the sum the console's boot code checks.
void set_complement(std::vector<uint8_t>& image)
{
    uint8_t sum = 0;
    for (size_t pos = TITLE; pos < COMPLEMENT; ++pos)
        sum = static_cast<uint8_t>(sum - image[pos] - 1);
    image[COMPLEMENT] = sum;
}

// Global checksum: the 16-bit sum of every byte but its own two, high byte first.
void set_global_checksum(std::vector<uint8_t>& image)
{
    uint16_t sum = 0;
    for (size_t pos = 0; pos < image.size(); ++pos)
        if (pos != CHECKSUM_HIGH && pos != CHECKSUM_LOW)
            sum = static_cast<uint16_t>(sum + image[pos]);
    image[CHECKSUM_HIGH] = static_cast<uint8_t>(sum >> 8);
    image[CHECKSUM_LOW] = static_cast<uint8_t>(sum);
}

}  // namespace

std::vector<uint8_t> make(const Options& options)
{
    size_t size = options.size;
    if (size == 0)
        size = options.rom_code <= 6 ? MIN_IMAGE << options.rom_code : MIN_IMAGE;

    // Built at least as large as the header so every field has its place,
    // then cut to the asked size; an image shorter than the header gets no
    // checksums.
    std::vector<uint8_t> image(std::max(size, HEADER_END));
    for (size_t pos = 0; pos < image.size(); ++pos) {
        size_t offset = pos % BANK_BYTES;
        size_t bank_number = pos / BANK_BYTES;
        image[pos] = offset == 0 ? static_cast<uint8_t>(bank_number) : filler(bank_number, offset);
    }

    std::copy(std::begin(ENTRY_CODE), std::end(ENTRY_CODE), image.begin() + ENTRY);
    std::copy(std::begin(LOGO_BYTES), std::end(LOGO_BYTES), image.begin() + LOGO);
    std::fill(image.begin() + TITLE, image.begin() + HEADER_END, 0);
    size_t title_len = std::min(options.title.size(), TITLE_BYTES);
    std::copy(options.title.begin(), options.title.begin() + title_len, image.begin() + TITLE);
    image[TYPE] = options.type;
    image[ROM_CODE] = options.rom_code;
    image[RAM_CODE] = options.ram_code;
    image[DESTINATION] = 0x01;  // non-Japanese
    if (options.bad_logo)
        image[LOGO_LAST] ^= 0x01;

    image.resize(size);
    if (size < HEADER_END)
        return image;
    set_complement(image);
    if (options.bad_complement)
        image[COMPLEMENT] = static_cast<uint8_t>(image[COMPLEMENT] + 1);
    // The global checksum stays right for a broken complement, so each
    // option breaks exactly one check.
    set_global_checksum(image);
    if (options.bad_checksum) {
        uint16_t wrong = static_cast<uint16_t>((image[CHECKSUM_HIGH] << 8 | image[CHECKSUM_LOW]) + 1);
        image[CHECKSUM_HIGH] = static_cast<uint8_t>(wrong >> 8);
        image[CHECKSUM_LOW] = static_cast<uint8_t>(wrong);
    }
    return image;
}

void fix_checksums(std::vector<uint8_t>& image)
{
    if (image.size() < HEADER_END)
        return;
    set_complement(image);
    set_global_checksum(image);
}

}  // namespace romgen

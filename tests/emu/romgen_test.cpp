// The synthetic image generator, checked against the header rules computed
// here independently and against the logo of a real cartridge image.
#include <gtest/gtest.h>

#include "tests/support/support.h"
#include "tools/romgen.h"

namespace {

using testsupport::Bytes;

unsigned complement_check(const Bytes& image)
{
    // The boot code's rule: 0xD3 plus header bytes 0x104-0x14C plus the
    // complement is 0 modulo 256 when the logo is right.
    unsigned sum = 0xD3;
    for (size_t pos = 0x104; pos <= 0x14D; ++pos)
        sum += image[pos];
    return sum & 0xFF;
}

unsigned global_sum(const Bytes& image)
{
    unsigned sum = 0;
    for (size_t pos = 0; pos < image.size(); ++pos)
        if (pos != 0x14E && pos != 0x14F)
            sum += image[pos];
    return sum & 0xFFFF;
}

unsigned stored_global(const Bytes& image)
{
    return image[0x14E] << 8 | image[0x14F];
}

TEST(Romgen, LogoMatchesARealCartridgeAndSumsTo0x46)
{
    SKIP_WITHOUT_REAL_IMAGES();
    Bytes real = testsupport::read_file(testsupport::roms_dir() + "/rtc3test/rtc3test.gb");
    ASSERT_EQ(real.size(), 32768u);
    Bytes image = romgen::make({});
    unsigned sum = 0;
    for (size_t pos = 0x104; pos <= 0x133; ++pos) {
        EXPECT_EQ(image[pos], real[pos]) << "logo byte " << std::hex << pos;
        sum += image[pos];
    }
    EXPECT_EQ(sum & 0xFF, 0x46u);
}

TEST(Romgen, HeaderFieldsAndChecksumsForEachSizeCode)
{
    for (uint8_t code = 0; code <= 8; ++code) {
        romgen::Options options;
        options.type = 0x1B;
        options.rom_code = code;
        options.ram_code = 3;
        options.title = "SIXTEEN CHARS OK";
        Bytes image = romgen::make(options);
        size_t expect_size = code <= 6 ? 0x8000u << code : 0x8000u;
        ASSERT_EQ(image.size(), expect_size) << "code " << int(code);
        EXPECT_EQ(std::string(image.begin() + 0x134, image.begin() + 0x144), "SIXTEEN CHARS OK");
        EXPECT_EQ(image[0x147], 0x1B);
        EXPECT_EQ(image[0x148], code);
        EXPECT_EQ(image[0x149], 3);
        EXPECT_EQ(complement_check(image), 0u) << "code " << int(code);
        EXPECT_EQ(stored_global(image), global_sum(image)) << "code " << int(code);
    }
}

TEST(Romgen, ShortTitleIsZeroPaddedAndLongTitleCut)
{
    romgen::Options options;
    options.title = "AB";
    Bytes image = romgen::make(options);
    EXPECT_EQ(image[0x134], 'A');
    EXPECT_EQ(image[0x135], 'B');
    for (size_t pos = 0x136; pos <= 0x143; ++pos)
        EXPECT_EQ(image[pos], 0) << std::hex << pos;
    options.title = "0123456789ABCDEFGHIJ";
    image = romgen::make(options);
    EXPECT_EQ(std::string(image.begin() + 0x134, image.begin() + 0x144), "0123456789ABCDEF");
    EXPECT_EQ(image[0x144], 0);
}

TEST(Romgen, EveryBankDiffersAndNoFillerByteIsFF)
{
    romgen::Options options;
    options.rom_code = 6;  // 2 MB, 128 banks
    Bytes image = romgen::make(options);
    ASSERT_EQ(image.size(), 0x200000u);
    for (size_t bank = 0; bank < 128; ++bank)
        EXPECT_EQ(image[bank * 0x4000], bank) << "bank " << bank;
    for (size_t pos = 0; pos < image.size(); ++pos) {
        bool header = pos >= 0x100 && pos < 0x150;
        if (!header && image[pos] == 0xFF)
            FAIL() << "0xFF at " << std::hex << pos;
    }
    // At every offset the 128 banks hold 128 different bytes, so a bank read
    // from the wrong place differs everywhere, not only in its first byte.
    for (size_t offset = 0x150; offset < 0x4000; offset += 0x3B) {
        bool seen[256] = {};
        for (size_t bank = 0; bank < 128; ++bank) {
            uint8_t value = image[bank * 0x4000 + offset];
            EXPECT_FALSE(seen[value]) << "offset " << std::hex << offset << " bank " << bank;
            seen[value] = true;
        }
    }
    // Within a bank no two 256-byte pages are the same, so a page written to
    // the wrong place shows too.
    for (size_t page = 1; page < 64; ++page)
        EXPECT_NE(image[0x4000 + page * 256 + 7], image[0x4000 + 7]) << "page " << page;
}

TEST(Romgen, EachBadOptionBreaksExactlyItsOwnCheck)
{
    Bytes good = romgen::make({});
    romgen::Options options;
    options.bad_logo = true;
    Bytes bad_logo = romgen::make(options);
    EXPECT_NE(bad_logo[0x133], good[0x133]);
    for (size_t pos = 0x104; pos < 0x133; ++pos)
        EXPECT_EQ(bad_logo[pos], good[pos]);
    EXPECT_EQ(stored_global(bad_logo), global_sum(bad_logo));

    options = {};
    options.bad_complement = true;
    Bytes bad_complement = romgen::make(options);
    EXPECT_NE(complement_check(bad_complement), 0u);
    EXPECT_EQ(stored_global(bad_complement), global_sum(bad_complement));

    options = {};
    options.bad_checksum = true;
    Bytes bad_checksum = romgen::make(options);
    EXPECT_EQ(complement_check(bad_checksum), 0u);
    EXPECT_NE(stored_global(bad_checksum), global_sum(bad_checksum));
}

TEST(Romgen, ExplicitSizeAndFixChecksums)
{
    romgen::Options options;
    options.size = 0xA000;  // 40 KB: not a cartridge size, for the size rule
    Bytes image = romgen::make(options);
    ASSERT_EQ(image.size(), 0xA000u);
    EXPECT_EQ(image[0x8000], 2);
    EXPECT_EQ(stored_global(image), global_sum(image));

    image[0x140] = 'Z';
    image[0x7000] ^= 0x55;
    romgen::fix_checksums(image);
    EXPECT_EQ(complement_check(image), 0u);
    EXPECT_EQ(stored_global(image), global_sum(image));

    options.size = 0x100;  // shorter than the header: no fields to fix
    EXPECT_EQ(romgen::make(options).size(), 0x100u);
    Bytes tiny(0x20, 0x11);
    romgen::fix_checksums(tiny);
    EXPECT_EQ(tiny, Bytes(0x20, 0x11));
}

}  // namespace

// The sums the DAT verdict rests on, against the standard check values of
// both algorithms, and the escaping of what a DAT holds.
#include <gtest/gtest.h>

#include <string>

#include "dat/digest.h"
#include "dat/printable.h"

namespace {

dat::Digest of(const std::string& text)
{
    return dat::digest_of(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

TEST(DatSums, StandardCheckValues)
{
    // CRC-32 (IEEE 802.3, reflected, as in zip and gzip): "123456789".
    EXPECT_EQ(dat::crc32_hex(of("123456789").crc32), "cbf43926");
    EXPECT_EQ(dat::crc32_hex(of("").crc32), "00000000");
    // SHA-1, FIPS 180 examples: "abc", the empty message, the 448-bit one.
    EXPECT_EQ(dat::sha1_hex(of("abc").sha1), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(dat::sha1_hex(of("").sha1), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(dat::sha1_hex(of("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq").sha1),
              "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    EXPECT_EQ(of("123456789").size, 9u);
}

TEST(DatSums, LongInputInBlocks)
{
    // A million 'a's (the FIPS long message) crosses the summer's block size.
    dat::Digest d = of(std::string(1000000, 'a'));
    EXPECT_EQ(dat::sha1_hex(d.sha1), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
    EXPECT_EQ(d.size, 1000000u);
}

TEST(DatSums, PrintableEscapes)
{
    const struct {
        std::string in, out;
    } cases[] = {
        {"Tetris (World) (Rev 1)", "Tetris (World) (Rev 1)"},
        {"Pok\xc3\xa9mon \xe2\x98\x85", "Pok\xc3\xa9mon \xe2\x98\x85"},
        {"a\nb\tc\rd", "a\\nb\\tc\\rd"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"\x1b[2J\x7f", "\\x1b[2J\\x7f"},
        {"back\\slash", "back\\\\slash"},
        {"c1 \xc2\x9b \xc2\x85 \xc2\xa0", "c1 \\u009b \\u0085 \xc2\xa0"},
        {"stray \xff \xc3 \xe2\x98", "stray \\xff \\xc3 \\xe2\\x98"},
        {"overlong \xc0\xaf \xe0\x80\xaf", "overlong \\xc0\\xaf \\xe0\\x80\\xaf"},
        {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dat::printable(c.in), c.out) << c.in;
}

}  // namespace

// Reading and verifying ROM banks through the emulated bank controllers: the
// controller writes each bank needs, the pages read, and the bytes that
// arrive, on real images whose byte 0 of bank N holds N.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "rom/bank.h"
#include "tests/unit/bank_flash_rig.h"

using namespace bankrig;

namespace {

constexpr uint32_t BANK_BYTES = 0x4000;

struct BankCase {
    const char* name;
    const char* image;    // under the shared roms directory
    const char* conf;     // cart.conf; the image is its rom.bin
    uint8_t cart_type;    // as the header analysis would have set it
    uint8_t mbc1_exp;
    uint8_t eeprom_type;  // as the identification would have set it
    std::vector<uint8_t> before;  // banks read first, in this order
    uint8_t bank;
    std::vector<Cycle> controller_writes;  // what the bank selection writes
    uint16_t window;      // first cartridge address read
    uint32_t shows_bank;  // the image bank the cartridge then shows
};

void PrintTo(const BankCase& c, std::ostream* os) { *os << c.name; }

const char* const MBC1_8M = "mooneye/mbc1_rom_8Mb.gb";
const char* const MBC1_16M = "mooneye/mbc1_rom_16Mb.gb";
const char* const MBC2 = "mooneye/mbc2_rom_512kb.gb";
const char* const MBC5_16M = "mooneye/mbc5_rom_16Mb.gb";

const BankCase BANK_CASES[] = {
    // Without the extension the bank number goes to 0x2000 alone.
    {"mbc1_8m_bank0", MBC1_8M, "cartridge = mbc1\n", 0x01, 0, 0, {}, 0x00,
     {wr(0x2000, 0x00)}, 0x0000, 0x00},
    // A plain 0x21 on an MBC1 above 512 KB shows bank 1: why the extension exists.
    {"mbc1_8m_bank21_plain", MBC1_8M, "cartridge = mbc1\n", 0x01, 0, 0, {}, 0x21,
     {wr(0x2000, 0x21)}, 0x4000, 0x01},
    {"mbc1_8m_ext_bank0", MBC1_8M, "cartridge = mbc1\n", 0x01, 1, 0, {}, 0x00,
     {wr(0x6000, 0x00), wr(0x4000, 0x00), wr(0x2000, 0x00)}, 0x0000, 0x00},
    {"mbc1_8m_ext_bank20", MBC1_8M, "cartridge = mbc1\n", 0x01, 1, 0, {0x00}, 0x20,
     {wr(0x6000, 0x01), wr(0x4000, 0x01), wr(0x2000, 0x00)}, 0x0000, 0x20},
    {"mbc1_8m_ext_bank21", MBC1_8M, "cartridge = mbc1\n", 0x01, 1, 0, {0x20}, 0x21,
     {wr(0x6000, 0x00), wr(0x2000, 0x01)}, 0x4000, 0x21},
    {"mbc1_8m_ext_bank3f", MBC1_8M, "cartridge = mbc1\n", 0x01, 1, 0, {0x20, 0x21}, 0x3F,
     {wr(0x6000, 0x00), wr(0x2000, 0x1F)}, 0x4000, 0x3F},
    {"mbc1_16m_bank21_plain", MBC1_16M, "cartridge = mbc1\n", 0x01, 0, 0, {}, 0x21,
     {wr(0x2000, 0x21)}, 0x4000, 0x01},
    {"mbc1_16m_ext_bank0", MBC1_16M, "cartridge = mbc1\n", 0x01, 1, 0, {}, 0x00,
     {wr(0x6000, 0x00), wr(0x4000, 0x00), wr(0x2000, 0x00)}, 0x0000, 0x00},
    {"mbc1_16m_ext_bank20", MBC1_16M, "cartridge = mbc1\n", 0x01, 1, 0, {}, 0x20,
     {wr(0x6000, 0x01), wr(0x4000, 0x01), wr(0x2000, 0x00)}, 0x0000, 0x20},
    {"mbc1_16m_ext_bank21", MBC1_16M, "cartridge = mbc1\n", 0x01, 1, 0, {0x20}, 0x21,
     {wr(0x6000, 0x00), wr(0x2000, 0x01)}, 0x4000, 0x21},
    {"mbc1_16m_ext_bank40", MBC1_16M, "cartridge = mbc1\n", 0x01, 1, 0, {0x3F}, 0x40,
     {wr(0x6000, 0x01), wr(0x4000, 0x02), wr(0x2000, 0x00)}, 0x0000, 0x40},
    // 0x4000 still holds 0x02 from bank 0x40.
    {"mbc1_16m_ext_bank45", MBC1_16M, "cartridge = mbc1\n", 0x01, 1, 0,
     {0x40, 0x41, 0x42, 0x43, 0x44}, 0x45, {wr(0x6000, 0x00), wr(0x2000, 0x05)}, 0x4000, 0x45},
    {"mbc1_16m_ext_bank60", MBC1_16M, "cartridge = mbc1\n", 0x01, 1, 0, {0x5F}, 0x60,
     {wr(0x6000, 0x01), wr(0x4000, 0x03), wr(0x2000, 0x00)}, 0x0000, 0x60},
    {"mbc1_16m_ext_bank7f", MBC1_16M, "cartridge = mbc1\n", 0x01, 1, 0, {0x60}, 0x7F,
     {wr(0x6000, 0x00), wr(0x2000, 0x1F)}, 0x4000, 0x7F},
    // The MBC2 takes its ROM bank only with address bit 8 set.
    {"mbc2_bank0", MBC2, "cartridge = mbc2\n", 0x05, 0, 0, {}, 0x00, {wr(0x2100, 0x00)}, 0x0000,
     0x00},
    {"mbc2_bank1", MBC2, "cartridge = mbc2\n", 0x05, 0, 0, {0x00}, 0x01, {wr(0x2100, 0x01)},
     0x4000, 0x01},
    {"mbc2_bank3", MBC2, "cartridge = mbc2\n", 0x05, 0, 0, {0x02}, 0x03, {wr(0x2100, 0x03)},
     0x4000, 0x03},
    {"mbc2_battery_bank2", MBC2, "cartridge = mbc2\n", 0x06, 0, 0, {}, 0x02, {wr(0x2100, 0x02)},
     0x4000, 0x02},
    {"mbc5_bank0", MBC5_16M, "cartridge = mbc5\n", 0x19, 0, 0, {}, 0x00, {wr(0x2000, 0x00)},
     0x0000, 0x00},
    {"mbc5_bank21", MBC5_16M, "cartridge = mbc5\n", 0x19, 0, 0, {}, 0x21, {wr(0x2000, 0x21)},
     0x4000, 0x21},
    {"mbc5_bank7f", MBC5_16M, "cartridge = mbc5\n", 0x19, 0, 0, {0x7E}, 0x7F,
     {wr(0x2000, 0x7F)}, 0x4000, 0x7F},
    // A flash cartridge's bank register takes the whole number: neither the
    // MBC1 extension (set from an image's header by the verify command) nor
    // the MBC2 address applies there.
    {"flash_mbc1_image_bank20", MBC1_16M, "cartridge = flash-16m\n", 0x01, 1, 16, {}, 0x20,
     {wr(0x2000, 0x20)}, 0x4000, 0x20},
    {"flash_mbc1_image_bank45", MBC1_16M, "cartridge = flash-16m\n", 0x01, 1, 16, {0x44}, 0x45,
     {wr(0x2000, 0x45)}, 0x4000, 0x45},
    {"flash_mbc1_image_bank0", MBC1_16M, "cartridge = flash-16m\n", 0x01, 1, 16, {}, 0x00,
     {wr(0x2000, 0x00)}, 0x0000, 0x00},
    {"flash_mbc2_type_bank3", MBC1_16M, "cartridge = flash-16m\n", 0x05, 0, 16, {}, 0x03,
     {wr(0x2000, 0x03)}, 0x4000, 0x03},
};

class BankReadVerify : public testing::TestWithParam<BankCase> {};

std::vector<Cycle> reads_of(const std::vector<Cycle>& call)
{
    return only(call, Cycle::read);
}

}  // namespace

TEST_P(BankReadVerify, SelectsTheBankAndReadsItPageByPage)
{
    SKIP_WITHOUT_REAL_IMAGES();
    const BankCase& c = GetParam();
    Bytes image = real_image(c.image);
    ASSERT_GE(image.size(), (c.shows_bank + 1) * BANK_BYTES);
    Rig rig(c.conf, image);
    cart_type = c.cart_type;
    mbc1_exp = c.mbc1_exp;
    eeprom_type = c.eeprom_type;

    int8_t verified = -1;
    std::string out = stdout_of([&] {
        for (uint8_t b : c.before)
            read_eeprom_16k(b);
        read_eeprom_16k(c.bank);
        verified = verify_eeprom_16k(c.bank);
    });

    Bytes expected(image.begin() + c.shows_bank * BANK_BYTES,
                   image.begin() + (c.shows_bank + 1) * BANK_BYTES);
    EXPECT_EQ(mix[0], c.shows_bank & 0xFF);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), mix)) << "mix differs from bank";
    EXPECT_EQ(verified, 0);
    EXPECT_EQ(out, std::string(c.before.size() + 1, 'r') + "v");

    auto calls = split_calls(rig.cycles());
    ASSERT_EQ(calls.size(), c.before.size() + 2);
    for (size_t n = c.before.size(); n < calls.size(); ++n) {
        SCOPED_TRACE(n == c.before.size() ? "read" : "verify");
        EXPECT_EQ(writes_of(calls[n]), c.controller_writes);
        auto reads = reads_of(calls[n]);
        ASSERT_EQ(reads.size(), BANK_BYTES);
        for (uint32_t k = 0; k < BANK_BYTES; ++k) {
            ASSERT_EQ(reads[k].address, c.window + k) << "read " << k;
            ASSERT_EQ(reads[k].mode, MODE_BLOCK) << "read " << k;
        }
    }
    rig.expect_no_violations();
}

INSTANTIATE_TEST_SUITE_P(Cartridges, BankReadVerify, testing::ValuesIn(BANK_CASES),
                         [](const testing::TestParamInfo<BankCase>& p) { return p.param.name; });

// Each page is latched once: one address-high and one address-low write per
// 256 bytes, and no mode write between pages (the adapter stays in block mode).
TEST(BankPages, LatchOncePerPageAndStayInBlockMode)
{
    SKIP_WITHOUT_REAL_IMAGES();
    Bytes image = real_image(MBC5_16M);
    Rig rig("cartridge = mbc5\n", image);
    stdout_of([] { read_eeprom_16k(0x05); });
    auto trace = rig.trace();
    // From the ROM bank write on.
    size_t start = 0;
    unsigned sel = 0, high = 0, low = 0;
    std::vector<std::string> after;
    for (size_t n = 0; n < trace.size(); ++n) {
        char d;
        unsigned off, v;
        sscanf(trace[n].c_str(), "%c +%u %x", &d, &off, &v);
        if (d == 'W' && off == 3)
            sel = v;
        else if (d == 'W' && off == 4 && sel == 1)
            high = v;
        else if (d == 'W' && off == 4 && sel == 0)
            low = v;
        else if (d == 'W' && off == 4 && sel == 3 && ((high << 8) | low) == 0x2000)
            start = n + 1;
    }
    ASSERT_GT(start, 0u);
    int mode_writes = 0, high_writes = 0, low_writes = 0, data_reads = 0;
    sel = 0;
    for (size_t n = start; n < trace.size(); ++n) {
        char d;
        unsigned off, v;
        sscanf(trace[n].c_str(), "%c +%u %x", &d, &off, &v);
        if (d == 'W' && off == 3)
            sel = v;
        else if (d == 'W' && off == 4 && sel == 2 && v != MODE_BLOCK)
            ++mode_writes;
        else if (d == 'W' && off == 4 && sel == 1)
            ++high_writes;
        else if (d == 'W' && off == 4 && sel == 0)
            ++low_writes;
        else if (d == 'R' && off == 4)
            ++data_reads;
    }
    EXPECT_EQ(mode_writes, 0);
    EXPECT_EQ(high_writes, 64);
    EXPECT_EQ(low_writes, 64);
    EXPECT_EQ(data_reads, 0x4000);
    rig.expect_no_violations();
}

namespace {

struct VerifyErrorCase {
    const char* name;
    const char* image;
    const char* conf;
    uint8_t cart_type;
    uint8_t mbc1_exp;
    std::vector<uint8_t> before;  // banks verified first (they match)
    uint8_t bank;
    uint32_t offset;  // byte of the bank changed in the buffer
    const char* line;
};

void PrintTo(const VerifyErrorCase& c, std::ostream* os) { *os << c.name; }

const VerifyErrorCase VERIFY_ERROR_CASES[] = {
    {"first_byte_of_bank2", MBC5_16M, "cartridge = mbc5\n", 0x19, 0, {}, 0x02, 0x0000,
     " error at 8000!\a\n"},
    {"page3_byte10_of_bank0", MBC5_16M, "cartridge = mbc5\n", 0x19, 0, {}, 0x00, 0x0310,
     " error at 310!\a\n"},
    {"last_byte_of_bank7f", MBC5_16M, "cartridge = mbc5\n", 0x19, 0, {}, 0x7F, 0x3FFF,
     " error at 1fffff!\a\n"},
    // With the MBC1 extension the address names the full bank number, so it
    // is the byte's offset in the image, not that of bank 2.
    {"mbc1_ext_bank22", MBC1_16M, "cartridge = mbc1\n", 0x01, 1, {0x20, 0x21}, 0x22, 0x0000,
     " error at 88000!\a\n"},
    {"mbc1_ext_bank40_low_window", MBC1_16M, "cartridge = mbc1\n", 0x01, 1, {}, 0x40, 0x0123,
     " error at 100123!\a\n"},
};

class BankVerifyError : public testing::TestWithParam<VerifyErrorCase> {};

}  // namespace

TEST_P(BankVerifyError, OneLineAndNoFurtherReads)
{
    SKIP_WITHOUT_REAL_IMAGES();
    const VerifyErrorCase& c = GetParam();
    Bytes image = real_image(c.image);
    Rig rig(c.conf, image);
    cart_type = c.cart_type;
    mbc1_exp = c.mbc1_exp;

    std::vector<int> before_results;
    int8_t result = 0;
    std::string out = stdout_of([&] {
        for (uint8_t b : c.before) {
            memcpy(mix, image.data() + b * BANK_BYTES, BANK_BYTES);
            before_results.push_back(verify_eeprom_16k(b));
        }
        memcpy(mix, image.data() + c.bank * BANK_BYTES, BANK_BYTES);
        mix[c.offset] ^= 0x5A;
        result = verify_eeprom_16k(c.bank);
    });

    EXPECT_EQ(before_results, std::vector<int>(c.before.size(), 0));
    EXPECT_EQ(result, -1);
    EXPECT_EQ(out, std::string(c.before.size(), 'v') + "v" + c.line);
    auto calls = split_calls(rig.cycles());
    ASSERT_EQ(calls.size(), c.before.size() + 1);
    // Reads stop at the differing byte: nothing further of the bank is read.
    auto reads = only(calls.back(), Cycle::read);
    ASSERT_EQ(reads.size(), c.offset + 1);
    EXPECT_EQ(reads.back().value, image[c.bank * BANK_BYTES + c.offset]);
    rig.expect_no_violations();
}

INSTANTIATE_TEST_SUITE_P(Differences, BankVerifyError, testing::ValuesIn(VERIFY_ERROR_CASES),
                         [](const testing::TestParamInfo<VerifyErrorCase>& p) {
                             return p.param.name;
                         });

// The RAM bank register write: 0x4000 latched, the value written as an
// ordinary cycle in the mode the caller left (single).
TEST(SetSramBank, WritesTheValueAt4000)
{
    SKIP_WITHOUT_REAL_IMAGES();
    Rig rig("cartridge = mbc5\n", real_image(MBC5_16M));
    set_sram_bank(0x03);
    set_sram_bank(0x0F);
    auto writes = writes_of(rig.cycles());
    EXPECT_EQ(writes, (std::vector<Cycle>{wr(0x4000, 0x03), wr(0x4000, 0x0F)}));
    for (const Cycle& w : writes)
        EXPECT_EQ(w.mode, MODE_SINGLE);
    rig.expect_no_violations();
}

// Images written into emulated flash cartridges, verified and backed up
// again; and real images backed up from and verified on ordinary cartridges.
#include <gtest/gtest.h>

#include "tests/e2e/image_support.h"

namespace {

using namespace imagetest;
using testsupport::TempDir;

struct FlashCase {
    std::string name;
    std::string kind;  // flash-4m or flash-16m
    Bytes image;
    Bytes prior;       // chip contents before the write; empty: a new, erased chip
};

std::string ends_backup(size_t banks) { return repeat("rv.", banks) + "Backup Rom success\n"; }

TEST(ImageRoundTrip, WriteVerifyAndBackUpOnBothFlashKinds)
{
    SKIP_WITHOUT_REAL_IMAGES();
    Bytes other_512k = synthetic(WINBOND_BYTES, 0x19, "OLD CONTENTS");
    Bytes other_2m = synthetic(MACRONIX_BYTES, 0x19, "OLD CONTENTS");
    std::vector<FlashCase> cases = {
        {"32k on winbond", "flash-4m", synthetic(0x8000), {}},
        {"512k mbc1 on winbond", "flash-4m", real_image("mooneye/mbc1_rom_4Mb.gb"), {}},
        {"32k over old data on winbond", "flash-4m", synthetic(0x8000, 0x01, "SMALL"), other_512k},
        {"32k on macronix", "flash-16m", synthetic(0x8000), {}},
        {"32k over old data on macronix", "flash-16m", synthetic(0x8000, 0x01, "SMALL"), other_2m},
        {"512k mbc5 on macronix", "flash-16m", real_image("mooneye/mbc5_rom_4Mb.gb"), {}},
        {"2m mbc1 on macronix", "flash-16m", real_image("mooneye/mbc1_rom_16Mb.gb"), {}},
        {"2m mbc5 on macronix", "flash-16m", real_image("mooneye/mbc5_rom_16Mb.gb"), {}},
    };
    for (const FlashCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string cart = dir.file("cart");
        bool macronix = c.kind == "flash-16m";
        size_t capacity = macronix ? MACRONIX_BYTES : WINBOND_BYTES;
        testsupport::make_cart(cart, conf(c.kind), c.prior);
        std::string image_file = dir.file("image.gb");
        testsupport::write_file(image_file, c.image);

        // The Winbond-type sector write replaces its sector; what lies beyond
        // the image stays. The Macronix-type chip is erased first.
        Bytes chip = !macronix && !c.prior.empty() ? c.prior : Bytes(capacity, 0xFF);
        std::copy(c.image.begin(), c.image.end(), chip.begin());

        EXPECT_EQ(run_ok({image_file}, cart), found_line() + clean_write_text(c.image, macronix));
        EXPECT_TRUE(testsupport::read_file(cart + "/rom.bin") == chip);

        EXPECT_EQ(run_ok({"-v", image_file}, cart), found_line() + clean_verify_text(c.image));

        std::string by_header = dir.file("header.gb");
        std::string out = run_ok({"-b", by_header}, cart);
        EXPECT_TRUE(out.size() >= ends_backup(c.image.size() / BANK).size() &&
                    out.substr(out.size() - ends_backup(c.image.size() / BANK).size()) ==
                        ends_backup(c.image.size() / BANK))
            << out;
        EXPECT_TRUE(testsupport::read_file(by_header) == c.image);

        std::string whole = dir.file("whole.gb");
        out = run_ok({"-ba", whole}, cart);
        EXPECT_NE(out.find(ends_backup(capacity / BANK)), std::string::npos);
        EXPECT_TRUE(testsupport::read_file(whole) == chip);
        // The chip itself is left as it was by the reading commands.
        EXPECT_TRUE(testsupport::read_file(cart + "/rom.bin") == chip);
    }
}

struct OrdinaryCase {
    std::string kind;
    Bytes image;
};

TEST(ImageRoundTrip, RealImagesBackedUpAndVerifiedOnOrdinaryCartridges)
{
    SKIP_WITHOUT_REAL_IMAGES();
    std::vector<OrdinaryCase> cases = {
        {"mbc1", real_image("mooneye/mbc1_rom_512kb.gb")},
        {"mbc1", real_image("mooneye/mbc1_rom_4Mb.gb")},
        {"mbc1", real_image("mooneye/mbc1_rom_8Mb.gb")},   // banks 0x20 and above need the upper bits
        {"mbc1", real_image("mooneye/mbc1_rom_16Mb.gb")},  // 0x20, 0x40, 0x60 through the low area
        {"mbc2", real_image("mooneye/mbc2_rom_512kb.gb")},
        {"mbc3", real_image("rtc3test/rtc3test.gb")},
        {"mbc5", real_image("mooneye/mbc5_rom_512kb.gb")},
        {"mbc5", real_image("mooneye/mbc5_rom_16Mb.gb")},
        {"rom", synthetic(0x8000)},
    };
    for (const OrdinaryCase& c : cases) {
        SCOPED_TRACE(c.kind + " " + std::to_string(c.image.size()));
        TempDir dir;
        std::string cart = dir.file("cart");
        testsupport::make_cart(cart, conf(c.kind), c.image);
        std::string image_file = dir.file("image.gb");
        testsupport::write_file(image_file, c.image);

        EXPECT_EQ(run_ok({"-v", image_file}, cart), found_line() + clean_verify_text(c.image));

        // Without a flash chip -ba goes by the header exactly as -b does.
        for (std::string option : {"-b", "-ba"}) {
            std::string backup = dir.file("backup" + option + ".gb");
            std::string out = run_ok({option, backup}, cart);
            std::string tail = ends_backup(c.image.size() / BANK);
            ASSERT_GE(out.size(), tail.size()) << option << "\n" << out;
            EXPECT_EQ(out.substr(out.size() - tail.size()), tail) << option;
            Bytes got = testsupport::read_file(backup);
            ASSERT_EQ(got.size(), c.image.size()) << option;
            // Byte 0 of bank N holds N in the real images: name the first
            // bank that came back wrong.
            for (size_t b = 0; b < got.size() / BANK; ++b) {
                bool same = std::equal(got.begin() + b * BANK, got.begin() + (b + 1) * BANK,
                                       c.image.begin() + b * BANK);
                EXPECT_TRUE(same) << option << ": bank " << b << " reads as bank "
                                  << int(got[b * BANK]);
                if (!same)
                    break;
            }
        }
    }
}

}  // namespace

// Whole cartridges through the backup and verify commands: every bank of an
// MBC1 above 512 KB and of an MBC2 must come back as itself, not as bank 0 or
// bank 1 repeated.
#include <gtest/gtest.h>

#include <string>

#include "rom/backup.h"
#include "rom/image.h"
#include "tests/unit/bank_flash_rig.h"

using namespace bankrig;

namespace {

struct WholeCase {
    const char* name;
    const char* image;
    const char* conf;
};

void PrintTo(const WholeCase& c, std::ostream* os) { *os << c.name; }

const WholeCase WHOLE_CASES[] = {
    {"mbc1_8m", "mooneye/mbc1_rom_8Mb.gb", "cartridge = mbc1\n"},
    {"mbc1_16m", "mooneye/mbc1_rom_16Mb.gb", "cartridge = mbc1\n"},
    {"mbc1_4m", "mooneye/mbc1_rom_4Mb.gb", "cartridge = mbc1\n"},
    {"mbc2", "mooneye/mbc2_rom_512kb.gb", "cartridge = mbc2\n"},
    {"mbc5_16m", "mooneye/mbc5_rom_16Mb.gb", "cartridge = mbc5\n"},
};

class WholeCart : public testing::TestWithParam<WholeCase> {};

}  // namespace

TEST_P(WholeCart, BackupEqualsTheImageAndVerifies)
{
    SKIP_WITHOUT_REAL_IMAGES();
    const WholeCase& c = GetParam();
    Bytes image = real_image(c.image);
    Rig rig(c.conf, image, UNTRACED);
    std::string backup_path = rig.file("backup.gb");
    std::string image_path = rig.file("image.gb");
    testsupport::write_file(image_path, image);

    cmd = 'b';
    file_name = backup_path.c_str();
    std::string out = stdout_of([] { backup(); });
    EXPECT_NE(out.find("Backup Rom success\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("error at"), std::string::npos) << out;
    Bytes saved = testsupport::read_file(backup_path);
    ASSERT_EQ(saved.size(), image.size());
    for (size_t b = 0; b < image.size() / 0x4000; ++b)
        EXPECT_EQ(saved[b * 0x4000], image[b * 0x4000]) << "bank " << b;
    EXPECT_TRUE(saved == image);

    // The verify command takes the MBC1 extension from the image's header.
    mbc1_exp = 0;
    cmd = 'v';
    file_name = image_path.c_str();
    int8_t result = -1;
    out = stdout_of([&] { result = verify_cart_from_file(); });
    EXPECT_EQ(result, 0) << out;
    EXPECT_NE(out.find("verify cart ok\n"), std::string::npos) << out;
    rig.expect_no_violations();
}

INSTANTIATE_TEST_SUITE_P(Images, WholeCart, testing::ValuesIn(WHOLE_CASES),
                         [](const testing::TestParamInfo<WholeCase>& p) { return p.param.name; });

// A whole 2 MB cartridge read through the rig page by page, as a backup
// reads it: every access is counted, every byte arrives, and none breaks the
// protocol. (What this path costs in CPU time is measured by make bench.)
#include <gtest/gtest.h>

#include "emu/rig.h"
#include "tests/support/support.h"
#include "tools/romgen.h"

namespace {

using testsupport::BASE;

TEST(RigBankReads, EveryBankPageByPageCountedAndIntact)
{
    testsupport::TempDir tmp;
    romgen::Options o;
    o.type = 0x19;
    o.rom_code = 6;  // 2 MB
    const std::vector<uint8_t> rom = romgen::make(o);
    testsupport::make_cart(tmp.path(), "cartridge = mbc5\n", rom);
    std::string error;
    auto rig = emu::Rig::open(tmp.path(), error);
    ASSERT_NE(rig, nullptr) << error;
    rig->set_base(BASE);
    auto set_ai_data = [&](uint8_t reg, uint8_t v) {
        rig->out(BASE + 2, 0x05);
        rig->out(BASE + 3, reg);
        rig->out(BASE + 2, 0x01);
        rig->out(BASE + 4, v);
    };
    unsigned sum = 0;
    // Every bank above 0, page by page, as a backup reads them: about 2.2
    // million port accesses.
    for (int bank = 1; bank < 128; ++bank) {
        set_ai_data(2, 0x80);
        set_ai_data(0, 0x00);
        set_ai_data(1, 0x20);
        set_ai_data(3, static_cast<uint8_t>(bank));
        for (int page = 0; page < 64; ++page) {
            set_ai_data(1, static_cast<uint8_t>(0x40 + page));
            set_ai_data(0, 0x00);
            set_ai_data(2, 0x81);
            rig->out(BASE + 2, 0x05);
            rig->out(BASE + 3, 3);
            rig->out(BASE + 2, 0x00);
            for (int k = 0; k < 256; ++k)
                sum += rig->in(BASE + 4);
        }
    }
    ASSERT_TRUE(rig->close(error)) << error;
    std::string report = testsupport::read_text(tmp.file("report.txt"));
    EXPECT_TRUE(testsupport::no_violations(report));
    const uint64_t n = 127ull * (16 + 64 * (12 + 3 + 256));
    EXPECT_NE(report.find("accesses: " + std::to_string(n) + "\n"), std::string::npos) << report;
    unsigned want = 0;
    for (size_t i = 0x4000; i < rom.size(); ++i)
        want += rom[i];
    EXPECT_EQ(sum, want) << "the banks read back wrong";
}

}  // namespace

// -i and -e through the built porter, and what the identification at
// start-up decides for the other commands (largest image, flash banks, RAM
// banks), on emulated flash and ordinary cartridges.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/support.h"
#include "tools/romgen.h"

using testsupport::Bytes;
using testsupport::run_porter;
using testsupport::TempDir;

namespace {

const std::string FOUND = testsupport::card_found_line();

Bytes patterned(size_t size)
{
    Bytes rom(size);
    for (size_t n = 0; n < size; ++n)
        rom[n] = static_cast<uint8_t>(n * 13 + (n >> 14));
    return rom;
}

bool all_erased(const Bytes& b)
{
    return !b.empty() && std::all_of(b.begin(), b.end(), [](uint8_t v) { return v == 0xFF; });
}

struct PorterRun {
    testsupport::RunResult result;
    std::string out;  // standard output after the banner
};

PorterRun porter_on(const std::string& dir, const std::vector<std::string>& args)
{
    PorterRun r;
    r.result = run_porter(args, dir, {{"VEKPORT", "378"}});
    r.out = testsupport::strip_banner(r.result.out);
    return r;
}

struct CmdCase {
    const char* name;
    const char* conf;
    size_t rom_size;  // patterned rom.bin of this size; 0: none (a new, erased flash cart)
    const char* option;
    std::string out;  // after the banner
    bool erased;      // rom.bin is all 0xFF afterwards
    std::string err = "";  // standard error on a flash cartridge
};

// What standard error says before the 16 Mbit chip's erase, and after -i.
const std::string MX_ERASE = "porter: erasing the 16 Mbit chip, about 16 s\n";
std::string winbond_line(const char* first, const char* last)
{
    return std::string("porter: flash chip: Winbond-type 4 Mbit (512 KB, 32 banks of 16 KB); first boot block ") +
           first + ", last boot block " + last + "\n";
}
std::string macronix_line(const char* first)
{
    return std::string("porter: flash chip: Macronix-type 16 Mbit (2 MB, 128 banks of 16 KB); first sector ") +
           first + " (the others are not read by -i)\n";
}

void PrintTo(const CmdCase& c, std::ostream* os) { *os << c.name; }

const std::vector<CmdCase>& cmd_cases()
{
    static const std::vector<CmdCase> cases = {
        {"id_winbond", "cartridge = flash-4m\n", 0, "-i",
         std::string(FOUND) + "Manufacturer Code : da\nDevice Code : 46\n"
                              "First 16k protection Code : fe\nLast 16k protection Code : fe\n",
         true, winbond_line("not locked", "not locked")},
        {"id_winbond_locked", "cartridge = flash-4m\nboot_block_locked = yes\n", 0, "-i",
         std::string(FOUND) + "Manufacturer Code : da\nDevice Code : 46\n"
                              "First 16k protection Code : ff\nLast 16k protection Code : ff\n",
         true, winbond_line("locked", "locked")},
        // Each boot block's lockout code answers only at its own address:
        // the last one is flash 0x7FFF2, bank 31.
        {"id_winbond_first_locked", "cartridge = flash-4m\nboot_block_locked = first\n", 0, "-i",
         std::string(FOUND) + "Manufacturer Code : da\nDevice Code : 46\n"
                              "First 16k protection Code : ff\nLast 16k protection Code : fe\n",
         true, winbond_line("locked", "not locked")},
        {"id_winbond_last_locked", "cartridge = flash-4m\nboot_block_locked = last\n", 0, "-i",
         std::string(FOUND) + "Manufacturer Code : da\nDevice Code : 46\n"
                              "First 16k protection Code : fe\nLast 16k protection Code : ff\n",
         true, winbond_line("not locked", "locked")},
        {"id_macronix", "cartridge = flash-16m\n", 0, "-i",
         std::string(FOUND) + "Manufacturer Code : c2\nDevice Code : f1\n"
                              "First 16k protection Code : 0\n",
         true, macronix_line("not locked")},
        {"id_macronix_locked", "cartridge = flash-16m\nboot_block_locked = yes\n", 0, "-i",
         std::string(FOUND) + "Manufacturer Code : c2\nDevice Code : f1\n"
                              "First 16k protection Code : 1\n",
         true, macronix_line("locked")},
        {"erase_winbond", "cartridge = flash-4m\n", 0x80000, "-e",
         std::string(FOUND) + "erase ok!\n", true},
        {"erase_macronix", "cartridge = flash-16m\nchip_erase_ms = 20\n", 0x200000, "-e",
         std::string(FOUND) + "erase ok\n", true, MX_ERASE},
        {"erase_macronix_fail_bit", "cartridge = flash-16m\nchip_erase_ms = 20\nstatus_fail = erase\n",
         0x200000, "-e", std::string(FOUND) + "Fail in erase!!!\a\nerase error!!!\a\n", false, MX_ERASE},
        // A status that never becomes ready and a toggle that never stops
        // wait out their whole bounds: proved once, in process (PollBound).
        // Every row of the status byte's table, reached through the erase:
        // ready is bit 7 alone (bits 1-0 ignored), then bit 5 (erase
        // failed) before bit 4 (program failed), anything else busy.
        {"erase_status_b0", "cartridge = flash-16m\nchip_erase_ms = 20\nstatus_byte = 0xb0\n", 0x200000,
         "-e", std::string(FOUND) + "Fail in erase!!!\a\nerase error!!!\a\n", true, MX_ERASE},
        {"erase_status_a0", "cartridge = flash-16m\nchip_erase_ms = 20\nstatus_byte = 0xa0\n", 0x200000,
         "-e", std::string(FOUND) + "Fail in erase!!!\a\nerase error!!!\a\n", true, MX_ERASE},
        {"erase_status_ff", "cartridge = flash-16m\nchip_erase_ms = 20\nstatus_byte = 0xff\n", 0x200000,
         "-e", std::string(FOUND) + "Fail in erase!!!\a\nerase error!!!\a\n", true, MX_ERASE},
        {"erase_status_90", "cartridge = flash-16m\nchip_erase_ms = 20\nstatus_byte = 0x90\n", 0x200000,
         "-e", std::string(FOUND) + "Fail in program!!!\a\nerase error!!!\a\n", true, MX_ERASE},
        // Ready (bits 1-0 ignored) while the chip still erases: the reset
        // is not taken and the read-back finds the status, not erased flash.
        {"erase_status_83_too_early", "cartridge = flash-16m\nchip_erase_ms = 20\nstatus_byte = 0x83\n",
         0x200000, "-e", std::string(FOUND) + "erase error!!!\a\n", true, MX_ERASE},
        {"erase_status_84_busy",
         "cartridge = flash-16m\nchip_erase_ms = 20\nstatus_byte = 0x84\nstatus_byte_reads = 1000\n",
         0x200000, "-e", std::string(FOUND) + "erase ok\n", true, MX_ERASE},
        {"erase_status_c0_busy",
         "cartridge = flash-16m\nchip_erase_ms = 20\nstatus_byte = 0xc0\nstatus_byte_reads = 1000\n",
         0x200000, "-e", std::string(FOUND) + "erase ok\n", true, MX_ERASE},
        {"erase_status_40_busy",
         "cartridge = flash-16m\nchip_erase_ms = 20\nstatus_byte = 0x40\nstatus_byte_reads = 1000\n",
         0x200000, "-e", std::string(FOUND) + "erase ok\n", true, MX_ERASE},
        // A chip whose boot-block lockout is set reports the erase finished
        // but keeps the locked part: the read-back of -e finds it.
        {"erase_winbond_boot_locked", "cartridge = flash-4m\nboot_block_locked = yes\n", 0x80000,
         "-e", std::string(FOUND) + "erase error!!!\n", false},
        {"erase_macronix_boot_locked",
         "cartridge = flash-16m\nchip_erase_ms = 20\nboot_block_locked = yes\n", 0x200000, "-e",
         std::string(FOUND) + "erase error!!!\a\n", false, MX_ERASE},
        // On an ordinary cartridge neither command runs.
        {"id_ordinary", "cartridge = mbc5\n", 0x80000, "-i", FOUND, false},
        {"erase_ordinary", "cartridge = mbc5\n", 0x80000, "-e", FOUND, false},
        {"id_plain_rom", "cartridge = rom\n", 0x8000, "-i", FOUND, false},
        {"erase_plain_rom", "cartridge = rom\n", 0x8000, "-e", FOUND, false},
    };
    return cases;
}

class FlashCommand : public testing::TestWithParam<CmdCase> {};

}  // namespace

TEST_P(FlashCommand, OutputStatusAndChip)
{
    const CmdCase& c = GetParam();
    TempDir dir;
    Bytes rom = c.rom_size ? patterned(c.rom_size) : Bytes{};
    if (std::string(c.conf).find("mbc5") != std::string::npos) {
        romgen::Options o;
        o.type = 0x19;
        o.size = c.rom_size;
        rom = romgen::make(o);
    }
    testsupport::make_cart(dir.path(), c.conf, rom);
    PorterRun r = porter_on(dir.path(), {c.option});
    EXPECT_EQ(r.result.status, 0);
    EXPECT_EQ(r.out, c.out);
    // On a cartridge without flash the command runs nothing, and says so.
    bool flash = std::string(c.conf).find("flash") != std::string::npos;
    EXPECT_EQ(testsupport::without_summary(r.result.err), flash ? c.err : "porter: " + std::string(c.option) +
                                             " needs a flash cartridge, and no known flash chip "
                                             "answered; nothing was done\n");
    Bytes after = testsupport::read_file(dir.file("rom.bin"));
    if (c.erased) {
        EXPECT_TRUE(all_erased(after));
    } else if (!rom.empty() && c.out == FOUND) {
        EXPECT_EQ(after, rom);  // untouched
    }
    EXPECT_TRUE(testsupport::no_violations(testsupport::read_text(dir.path() + "/report.txt")));
}

INSTANTIATE_TEST_SUITE_P(Cartridges, FlashCommand, testing::ValuesIn(cmd_cases()),
                         [](const testing::TestParamInfo<CmdCase>& p) { return p.param.name; });

// What the identification decides for the other commands. The largest image
// (512 KB on the Winbond-type chip, 2 MB otherwise) shows in the size rule of
// -v; the flash bank count in -ba; the RAM bank count in -bsa.
TEST(FlashKindLimits, LargestImageFollowsTheChip)
{
    struct Case {
        const char* conf;
        size_t rom;
        bool refused;
    } cases[] = {
        {"cartridge = flash-4m\n", 0x80000, true},
        {"cartridge = flash-16m\n", 0x200000, false},
        {"cartridge = mbc5\n", 0x100000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.conf);
        TempDir dir;
        romgen::Options o;
        o.type = 0x19;
        o.rom_code = 5;  // 1 MB
        Bytes image = romgen::make(o);
        ASSERT_EQ(image.size(), 0x100000u);
        Bytes rom(c.rom, 0xFF);
        std::copy(image.begin(), image.begin() + static_cast<long>(std::min(c.rom, image.size())),
                  rom.begin());
        testsupport::make_cart(dir.path(), c.conf, rom);
        testsupport::write_file(dir.file("image.gb"), image);
        PorterRun r = porter_on(dir.path(), {"-v", dir.file("image.gb")});
        EXPECT_EQ(r.result.status, 0);
        std::string head = std::string(FOUND) + "file length= 1048576\n";
        EXPECT_EQ(r.out.substr(0, head.size()), head);
        if (c.refused) {
            EXPECT_EQ(r.out, head + "filesize error!\a\n");
        } else {
            EXPECT_EQ(r.out.find("filesize error"), std::string::npos);
            EXPECT_NE(r.out.find("verify cart ok\n"), std::string::npos) << r.out;
        }
        EXPECT_TRUE(testsupport::no_violations(testsupport::read_text(dir.path() + "/report.txt")));
    }
}

TEST(FlashKindLimits, FullBackupAndRamBanksFollowTheChip)
{
    struct Case {
        const char* conf;
        size_t rom;
        size_t all_ram;
    } cases[] = {
        {"cartridge = flash-4m\n", 0x80000, 4 * 0x2000},
        {"cartridge = flash-16m\n", 0x200000, 16 * 0x2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.conf);
        TempDir dir;
        // A 32 KB header without a bank controller in bank 0: -ba takes the
        // count from the chip, not from the header.
        Bytes rom = patterned(c.rom);
        Bytes header = romgen::make(romgen::Options{});
        std::copy(header.begin(), header.end(), rom.begin());
        testsupport::make_cart(dir.path(), c.conf, rom);
        PorterRun b = porter_on(dir.path(), {"-ba", dir.file("full.gb")});
        EXPECT_EQ(b.result.status, 0);
        EXPECT_EQ(testsupport::read_file(dir.file("full.gb")), rom) << b.out;
        PorterRun s = porter_on(dir.path(), {"-bsa", dir.file("ram.sav")});
        EXPECT_EQ(s.result.status, 0);
        EXPECT_EQ(testsupport::read_file(dir.file("ram.sav")).size(), c.all_ram) << s.out;
        EXPECT_TRUE(testsupport::no_violations(testsupport::read_text(dir.path() + "/report.txt")));
    }
}

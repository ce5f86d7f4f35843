// The emulated adapter in a directory: which files it needs, refuses and
// creates, and what it leaves in report.txt.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include <string>
#include <vector>

#include "emu/adapter.h"
#include "emu/rig.h"
#include "tests/emu/adapter_driver.h"
#include "tests/support/support.h"
#include "tools/romgen.h"

using testsupport::Bytes;
using testsupport::TempDir;

namespace {

using testsupport::BASE;

// For messages where only a part matters. Where the message must begin with a given text, the
// tests use rfind(text, 0) == 0 instead.
bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

TEST(RigFiles, MissingDirectoryAndCartConfAreRefusedWithTheirPath)
{
    TempDir tmp;
    std::string error;
    EXPECT_EQ(emu::Rig::open(tmp.file("nothing"), error), nullptr);
    EXPECT_TRUE(contains(error, tmp.file("nothing") + ": ")) << error;
    EXPECT_TRUE(contains(error, "create the directory")) << error;

    testsupport::write_text(tmp.file("plain"), "x");
    // Cleared before each further attempt, so that a message left from the one before cannot
    // satisfy the checks.
    error.clear();
    EXPECT_EQ(emu::Rig::open(tmp.file("plain"), error), nullptr);
    EXPECT_TRUE(contains(error, "not a directory")) << error;

    error.clear();
    EXPECT_EQ(emu::Rig::open(tmp.path(), error), nullptr);
    EXPECT_TRUE(contains(error, tmp.file("cart.conf") + ": cannot read")) << error;
    EXPECT_TRUE(contains(error, "cartridge = ")) << error;
}

TEST(RigFiles, ABadCartConfIsRefusedWithItsPathAndLine)
{
    TempDir tmp;
    // The fault is on the second line, so the expected line number cannot be met by a count that
    // stays at its start.
    testsupport::make_cart(tmp.path(), "cartridge = none\nram_banks = 3\n");
    std::string error;
    EXPECT_EQ(emu::Rig::open(tmp.path(), error), nullptr);
    EXPECT_EQ(error.rfind(tmp.file("cart.conf") + " line 2: ram_banks = '3'", 0), 0u) << error;
    EXPECT_TRUE(contains(error, "accepted values: 0, 1, 4, 16")) << error;

    // A file with only a comment has no line to blame, so the message names the file alone.
    testsupport::make_cart(tmp.path(), "# nothing here\n");
    error.clear();
    EXPECT_EQ(emu::Rig::open(tmp.path(), error), nullptr);
    EXPECT_EQ(error.rfind(tmp.file("cart.conf") + " has no 'cartridge = ...' line", 0), 0u) << error;
}

// One refused ROM: the cart.conf text, the size of the rom.bin to create, and a piece of the
// message that must appear.
struct RomCase {
    const char* conf;
    size_t size;  // 0: no rom.bin
    const char* said;
};

TEST(RigFiles, RomImagesOfTheWrongSizeOrMissingAreRefused)
{
    // The sizes in the last group are whole multiples of 32768, so they pass that rule and meet
    // the limit of the bank register: 3145728 is 96 times 32768 but above the 2097152 an mbc1
    // reaches. No flash kind is listed with a missing rom.bin, because a flash cartridge may start
    // without one, as an erased chip.
    const std::vector<RomCase> cases = {
        {"cartridge = rom", 0, "missing; a rom cartridge needs its ROM: copy a ROM image to "},
        {"cartridge = mbc1", 0, "copy a ROM image to "},
        {"cartridge = camera", 0, "copy a ROM image to "},
        {"cartridge = rom", 65536, "65536 bytes, but a rom cartridge holds exactly 32768"},
        {"cartridge = rom", 16384, "holds exactly 32768"},
        {"cartridge = mbc1", 40000, "40000 bytes, but a mbc1 cartridge needs a ROM of a whole number of 32768"},
        {"cartridge = mbc5", 16384, "whole number of 32768"},
        {"cartridge = flash-4m", 32768, "32768 bytes, but the flash-4m chip holds exactly 524288"},
        {"cartridge = flash-16m", 524288, "delete it to start with an erased chip"},
        // More ROM than the kind's bank register reaches.
        {"cartridge = mbc1", 3 * 1024 * 1024, "3145728 bytes, but a mbc1 cartridge reaches at most 2097152 bytes"},
        {"cartridge = mbc2", 512 * 1024, "a mbc2 cartridge reaches at most 262144 bytes"},
        {"cartridge = mbc3", 4 * 1024 * 1024, "a mbc3 cartridge reaches at most 2097152 bytes"},
        {"cartridge = camera", 2 * 1024 * 1024, "a camera cartridge reaches at most 1048576 bytes"},
        {"cartridge = mbc5", 16 * 1024 * 1024, "a mbc5 cartridge reaches at most 8388608 bytes"},
    };
    for (const RomCase& c : cases) {
        // A new directory for each case, so no rom.bin or ram.bin is carried over from the last
        // one.
        TempDir tmp;
        testsupport::make_cart(tmp.path(), c.conf);
        if (c.size)
            testsupport::write_file(tmp.file("rom.bin"), Bytes(c.size, 0x11));
        std::string error;
        EXPECT_EQ(emu::Rig::open(tmp.path(), error), nullptr) << c.conf;
        // Whatever the reason, the message has to start with the path of rom.bin.
        EXPECT_EQ(error.rfind(tmp.file("rom.bin") + ": ", 0), 0u) << c.conf << ": " << error;
        EXPECT_TRUE(contains(error, c.said)) << c.conf << ": " << error;
        if (c.size) {
            // The refused image must still hold its 0x11 filler: opening may not resize or erase a
            // file it does not accept.
            EXPECT_EQ(testsupport::read_file(tmp.file("rom.bin")), Bytes(c.size, 0x11)) << c.conf;
        } else {
            EXPECT_TRUE(contains(error, tmp.file("rom.bin"))) << error;
            // A missing ROM is asked for, not created as a blank file.
            EXPECT_FALSE(testsupport::file_exists(tmp.file("rom.bin"))) << c.conf;
        }
        // The ROM is judged before any RAM file is made, so a refusal leaves no ram.bin behind.
        EXPECT_FALSE(testsupport::file_exists(tmp.file("ram.bin"))) << c.conf;
    }
}

TEST(RigFiles, RomImageThatIsADirectoryIsRefused)
{
    TempDir tmp;
    testsupport::make_cart(tmp.path(), "cartridge = mbc1");
    // A directory has the right name but cannot be read as an image, so the message is about the
    // file type and not its size.
    ASSERT_EQ(mkdir(tmp.file("rom.bin").c_str(), 0755), 0);
    std::string error;
    EXPECT_EQ(emu::Rig::open(tmp.path(), error), nullptr);
    EXPECT_TRUE(contains(error, tmp.file("rom.bin") + ": not a regular file")) << error;
}

// The empty slot: every cartridge read floats high, writes go nowhere, and
// no file but report.txt appears.
TEST(RigFiles, EmptySlotReadsFloatingAndKeepsNoFiles)
{
    TempDir tmp;
    testsupport::make_cart(tmp.path(), "cartridge = none\n");
    std::string error;
    auto rig = emu::Rig::open(tmp.path(), error);
    ASSERT_NE(rig, nullptr) << error;
    rig->set_base(BASE);
    // Writes one adapter register: its number through base+3 under control 0x05, its value through
    // base+4 under 0x01.
    auto sel = [&](uint8_t reg, uint8_t v) {
        rig->out(BASE + 2, 0x05);
        rig->out(BASE + 3, reg);
        rig->out(BASE + 2, 0x01);
        rig->out(BASE + 4, v);
    };
    rig->out(BASE + 1, 0x01);
    sel(2, 0x00);
    sel(2, 0x80);
    // Write 0x0A to 0x0000 and a byte to RAM, then read both back.
    for (uint16_t a : {0x0000, 0xA000}) {
        // On a cartridge with RAM the first pass would enable it and the second store 0x0A at
        // 0xA000; here the read of 0xA000 below must still give 0xFF.
        sel(0, a & 0xFF);
        sel(1, a >> 8);
        sel(3, 0x0A);
    }
    for (uint16_t a : {0x0000, 0x0100, 0x4000, 0xA000, 0xFFFF}) {
        sel(0, a & 0xFF);
        sel(1, a >> 8);
        // Selects register 3 and turns the port to reading, so that base+4 returns the cartridge
        // side.
        rig->out(BASE + 2, 0x05);
        rig->out(BASE + 3, 3);
        rig->out(BASE + 2, 0x00);
        EXPECT_EQ(rig->in(BASE + 4), 0xFF) << a;
    }
    // The adapter itself is there: the address registers echo.
    sel(1, 0x12);
    // Reading register 1 back tells an empty slot from a dead adapter, which would also give 0xFF
    // everywhere above.
    rig->out(BASE + 2, 0x05);
    rig->out(BASE + 3, 1);
    rig->out(BASE + 2, 0x00);
    EXPECT_EQ(rig->in(BASE + 4), 0x12);
    EXPECT_EQ(rig->adapter().violation_count(), 0u);
    ASSERT_TRUE(rig->close(error)) << error;
    EXPECT_FALSE(testsupport::file_exists(tmp.file("rom.bin")));
    EXPECT_FALSE(testsupport::file_exists(tmp.file("ram.bin")));
    EXPECT_TRUE(testsupport::file_exists(tmp.file("report.txt")));
}

TEST(RigFiles, ReportCountsAccessesTimeAndViolations)
{
    TempDir tmp;
    // With 1500 ns for each access, the six below come to 9000 ns, the 9 microseconds in the
    // report.
    testsupport::make_cart(tmp.path(), "cartridge = none\naccess_ns = 1500\n");
    std::string error;
    auto rig = emu::Rig::open(tmp.path(), error);
    ASSERT_NE(rig, nullptr) << error;
    // A base other than the usual one, so the offsets in the report must be worked out from the
    // base that was set.
    rig->set_base(0x278);
    rig->out(0x279, 0x01);  // fine
    rig->out(0x27a, 0x06);  // control value never written
    rig->in(0x279);         // status is never read
    rig->out(0x278, 0x00);  // base+0 is never touched
    // 0x377 is 0xFF above 0x278, hence "R +255" in the report. Accesses outside the adapter are
    // still counted and take modelled time.
    EXPECT_EQ(rig->in(0x377), 0xFF);  // far outside the adapter
    rig->out(0x27d, 0x00);  // base+5
    ASSERT_TRUE(rig->close(error)) << error;
    // The whole text is compared, so the order of the lines and the access numbers are fixed too.
    // The numbering starts at 1 and includes the correct first access, which is why the first
    // violation is access 2.
    EXPECT_EQ(testsupport::read_text(tmp.file("report.txt")),
              "accesses: 6\n"
              "modelled_time_us: 9\n"
              "busy_time_us: 0\n"
              "violations: 5\n"
              "violation: access 2 (W +2 06): control register: value 0x06 is not one of 0x05, "
              "0x01, 0x00, 0x04\n"
              "violation: access 3 (R +1): port: base+1 .. base+3 are written only, never read\n"
              "violation: access 4 (W +0 00): port: only base+1 .. base+4 belong to the adapter\n"
              "violation: access 5 (R +255): port: only base+1 .. base+4 belong to the adapter\n"
              "violation: access 6 (W +5 00): port: only base+1 .. base+4 belong to the adapter\n");
}

TEST(RigFiles, ReportListsTenViolationsAndCountsAll)
{
    TempDir tmp;
    testsupport::make_cart(tmp.path(), "cartridge = none\n");
    std::string error;
    auto rig = emu::Rig::open(tmp.path(), error);
    ASSERT_NE(rig, nullptr) << error;
    rig->set_base(BASE);
    // Each read of base+0 is a violation of its own; repeats are not merged.
    for (int i = 0; i < 14; ++i)
        rig->in(BASE);
    ASSERT_TRUE(rig->close(error)) << error;
    auto lines = testsupport::read_trace(tmp.file("report.txt"));
    // Four lines of figures and ten listed violations. That this equals the 14 accesses is chance:
    // the last index, 13, is the tenth violation, and accesses 11 to 14 appear only in the total.
    ASSERT_EQ(lines.size(), 14u);
    EXPECT_EQ(lines[0], "accesses: 14");
    EXPECT_EQ(lines[3], "violations: 14");
    EXPECT_EQ(lines[13], "violation: access 10 (R +0): port: only base+1 .. base+4 belong to the adapter");
}

TEST(RigFiles, AccessesAfterCloseAreIgnoredAndCloseTwiceIsHarmless)
{
    TempDir tmp;
    testsupport::make_cart(tmp.path(), "cartridge = none\n");
    std::string error;
    auto rig = emu::Rig::open(tmp.path(), error);
    ASSERT_NE(rig, nullptr) << error;
    rig->set_base(BASE);
    rig->out(BASE + 1, 0x01);
    ASSERT_TRUE(rig->close(error)) << error;
    // While the rig was open, 0x07 would have been a violation of the control register. The report
    // below must still show one access and none.
    rig->out(BASE + 2, 0x07);
    EXPECT_EQ(rig->in(BASE + 4), 0xFF);
    // The second close succeeds and leaves the report as the first one wrote it.
    EXPECT_TRUE(rig->close(error)) << error;
    EXPECT_EQ(testsupport::read_text(tmp.file("report.txt")),
              "accesses: 1\nmodelled_time_us: 1\nbusy_time_us: 0\nviolations: 0\n");
}

TEST(RigFiles, DestroyingAnOpenRigStillWritesTheReport)
{
    TempDir tmp;
    testsupport::make_cart(tmp.path(), "cartridge = none\n");
    std::string error;
    {
        // The inner block ends the rig's life without a call to close, so the destructor has to
        // write the report.
        auto rig = emu::Rig::open(tmp.path(), error);
        ASSERT_NE(rig, nullptr) << error;
        // No base has been set, yet the report calls this access +2: a rig starts out with base
        // 0x378.
        rig->in(BASE + 2);
    }
    EXPECT_EQ(testsupport::read_text(tmp.file("report.txt")),
              "accesses: 1\nmodelled_time_us: 1\nbusy_time_us: 0\nviolations: 1\n"
              "violation: access 1 (R +2): port: base+1 .. base+3 are written only, never read\n");
}

// Runs body in a child that is not root, in a cartridge folder of its own
// that it may make read-only: the folder's mode then stops the emulator as
// it stops a user. The child's exit status: 0 when body returned "", else
// 1 with body's message on its standard error.
int as_user_in_own_folder(const std::function<std::string(const std::string& dir)>& body)
{
    pid_t child = fork();
    if (child == 0) {
        if (!testsupport::drop_root())
            _exit(3);
        char pattern[] = "/tmp/rig-files-XXXXXX";
        if (!mkdtemp(pattern))
            _exit(4);
        std::string failure = body(pattern);
        ::chmod(pattern, 0700);
        std::filesystem::remove_all(pattern);
        if (!failure.empty())
            std::fprintf(stderr, "%s\n", failure.c_str());
        _exit(failure.empty() ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A run whose report cannot be put in place as a new file (here the folder
// takes no new file by then; on a full disk it cannot be made) still ends
// with its figures in report.txt, not with the note that it is in progress.
TEST(RigFiles, AReportThatCannotBeReplacedIsWrittenInPlace)
{
    int status = as_user_in_own_folder([](const std::string& dir) -> std::string {
        testsupport::make_cart(dir, "cartridge = none\n");
        std::string error;
        auto rig = emu::Rig::open(dir, error);
        if (!rig)
            return "open: " + error;
        if (testsupport::read_text(dir + "/report.txt").rfind("run in progress", 0) != 0)
            return "no run-in-progress note";
        ::chmod(dir.c_str(), 0555);
        rig->set_base(BASE);
        rig->out(BASE + 1, 0x01);
        if (!rig->close(error))
            return "close: " + error;
        std::string report = testsupport::read_text(dir + "/report.txt");
        if (report != "accesses: 1\nmodelled_time_us: 1\nbusy_time_us: 0\nviolations: 0\n")
            return "report.txt holds: " + report;
        return "";
    });
    EXPECT_EQ(status, 0);
}

// A folder that takes no new file: the report cannot be written, and the
// failure says an earlier run's figures are left only when there were some.
TEST(RigFiles, AReportNotWrittenNamesEarlierFiguresOnlyWhenThereWere)
{
    for (bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "an earlier report" : "no earlier report");
        int status = as_user_in_own_folder([earlier](const std::string& dir) -> std::string {
            testsupport::make_cart(dir, "cartridge = none\n");
            if (earlier)
                testsupport::write_text(dir + "/report.txt", "accesses: 7\n");
            ::chmod(dir.c_str(), 0555);
            std::string error;
            auto rig = emu::Rig::open(dir, error);
            if (!rig)
                return "open: " + error;
            rig->set_base(BASE);
            rig->out(BASE + 1, 0x01);
            if (rig->close(error))
                return "the close succeeded";
            if (!contains(error, "report.txt not written"))
                return "said: " + error;
            if (contains(error, "earlier run's figures") != earlier)
                return "earlier figures wrongly named: " + error;
            return "";
        });
        EXPECT_EQ(status, 0);
    }
}

// The report goes through a temporary name of the emulator's own, made
// anew: a file the user named report.txt.new, or a FIFO of that name, is
// left alone and never waited on; the temporary name is one of the
// cartridge's own files, and one a killed run left is cleared.
TEST(RigFiles, TheReportsTemporaryFileIsMadeAnewAndCountsAsTheCartridgesOwn)
{
    TempDir tmp;
    testsupport::make_cart(tmp.path(), "cartridge = none\n");
    testsupport::write_text(tmp.file("report.txt.new"), "my own backup\n");
    TempDir fifo_cart;
    testsupport::make_cart(fifo_cart.path(), "cartridge = none\n");
    ASSERT_EQ(mkfifo(fifo_cart.file("report.txt.new").c_str(), 0600), 0);
    for (const TempDir* dir : {&tmp, &fifo_cart}) {
        std::string error;
        auto rig = emu::Rig::open(dir->path(), error);
        ASSERT_NE(rig, nullptr) << error;
        rig->set_base(BASE);
        rig->out(BASE + 1, 0x01);
        EXPECT_TRUE(rig->close(error)) << error;
        EXPECT_EQ(testsupport::read_text(dir->file("report.txt")),
                  "accesses: 1\nmodelled_time_us: 1\nbusy_time_us: 0\nviolations: 0\n");
    }
    EXPECT_EQ(testsupport::read_text(tmp.file("report.txt.new")), "my own backup\n");

    EXPECT_EQ(emu::cart_file_of(tmp.path(), tmp.file(".porter-emu-Ab3dE9")), "temporary file .porter-emu-Ab3dE9");
    EXPECT_EQ(emu::cart_file_of(tmp.path(), tmp.file("report.txt.new")), "");
    EXPECT_EQ(emu::cart_file_of(tmp.path(), tmp.file(".porter-emu-short")), "");

    testsupport::write_text(tmp.file(".porter-emu-Ab3dE9"), "left by a killed run");
    std::string error;
    auto rig = emu::Rig::open(tmp.path(), error);
    ASSERT_NE(rig, nullptr) << error;
    EXPECT_TRUE(rig->close(error)) << error;
    EXPECT_EQ(testsupport::hidden_names(tmp.path()), std::vector<std::string>{});
}

}  // namespace

namespace {

// A cart.conf that never ends (a link to /dev/zero) is refused with one
// message instead of being read until memory runs out, and so is one far
// larger than any real one.
TEST(RigFiles, AnEndlessCartConfIsRefused)
{
    TempDir tmp;
    ASSERT_EQ(symlink("/dev/zero", tmp.file("cart.conf").c_str()), 0);
    std::string error;
    EXPECT_EQ(emu::Rig::open(tmp.path(), error), nullptr);
    // The message speaks of a device, so the check looks at what the link leads to and not at the
    // link.
    EXPECT_TRUE(contains(error, tmp.file("cart.conf") + ": not a regular file (a device)")) << error;
    TempDir big;
    // The first line is valid, so only the size, 17 + 70000 bytes, can be the reason for refusing
    // it. The error text is not cleared before, but the check asks for this directory's own path,
    // which the earlier message does not hold.
    testsupport::write_text(big.file("cart.conf"), "cartridge = mbc1\n" + std::string(70000, '#'));
    EXPECT_EQ(emu::Rig::open(big.path(), error), nullptr);
    EXPECT_TRUE(contains(error, big.file("cart.conf") + ": more than 65536 bytes")) << error;
}

// Any cartridge file that is not a plain file (a FIFO would hang the
// start-up) is refused with one line naming it, before anything is read.
TEST(RigFiles, CartridgeFilesThatAreNotPlainFilesAreRefused)
{
    for (const std::string name : {"cart.conf", "rom.bin", "ram.bin", "report.txt", "power.txt"}) {
        SCOPED_TRACE(name);
        TempDir tmp;
        // The image and a ram.bin of matching size make a cartridge that is valid in all but one
        // file, so the FIFO alone can cause the refusal.
        romgen::Options o;
        o.type = 0x03;
        o.rom_code = 1;
        o.ram_code = 3;
        testsupport::make_cart(tmp.path(), "cartridge = mbc1\npower = kept\n", romgen::make(o));
        testsupport::write_file(tmp.file("ram.bin"), Bytes(0x8000, 0x42));
        // mkfifo fails on a name that exists, so the file goes first. The result is ignored
        // because some of these names have not been created at this point.
        std::remove(tmp.file(name).c_str());
        ASSERT_EQ(mkfifo(tmp.file(name).c_str(), 0600), 0);
        std::string error;
        EXPECT_EQ(emu::Rig::open(tmp.path(), error), nullptr);
        EXPECT_EQ(error.rfind(tmp.file(name) + ": not a regular file (a FIFO); ", 0), 0u) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        // In the ram.bin round that name is the FIFO itself, and reading it would block the test.
        // In the other rounds the saved RAM must be untouched.
        if (name != "ram.bin") {
            EXPECT_EQ(testsupport::read_file(tmp.file("ram.bin")), Bytes(0x8000, 0x42));
        }
    }
}

// MBC2 RAM is built in: ram_banks does not apply, so it is not advised.
TEST(RigFiles, AWrongSizeMbc2RamAdvisesWhatApplies)
{
    TempDir tmp;
    romgen::Options o;
    o.type = 0x06;
    o.rom_code = 1;
    testsupport::make_cart(tmp.path(), "cartridge = mbc2", romgen::make(o));
    // Sixteen times the 512 bytes an mbc2 has, a size that would be right for one RAM bank of
    // another kind.
    testsupport::write_file(tmp.file("ram.bin"), Bytes(8192, 0x42));
    std::string error;
    EXPECT_EQ(emu::Rig::open(tmp.path(), error), nullptr);
    EXPECT_TRUE(contains(error, ": 8192 bytes, but this mbc2 cartridge has 512 bytes")) << error;
    EXPECT_FALSE(contains(error, "ram_banks")) << error;
    EXPECT_TRUE(contains(error, "delete it to start with blank RAM")) << error;
}

// Programs one Macronix-type page at flash 0x8100 (bank 2 through 0x4100).
void program_page(emutest::Driver& p)
{
    // A command byte: bank register, address, one flash write cycle.
    auto command = [&p](uint32_t flash, uint8_t value) {
        // Splits a flash address into a 16 KB bank and a place in the window: 0xAAAA is bank 2 at
        // 0x6AAA, 0x5554 is bank 1 at 0x5554. Bank 0 would be reached through the lower window,
        // without the 0x40.
        uint8_t bank = static_cast<uint8_t>(flash >> 14);
        p.set_ai_data(2, 0x80);
        // The bank number is written to 0x2000 before the command's own address is set, since both
        // use the same address registers.
        p.set_adr(0x2000);
        p.out(emutest::CONTROL, 0x01);
        p.out(emutest::EPP_DATA, bank);
        p.set_ai_data(1, static_cast<uint8_t>(((flash >> 8) & 0x3F) | (bank ? 0x40 : 0)));
        p.set_ai_data(0, static_cast<uint8_t>(flash & 0xFF));
        p.out_byte_eeprom(value);
    };
    p.init_port();
    // The unlock pair and the page program command. The order matters twice: the chip accepts only
    // this sequence, and the last address, 0xAAAA, leaves bank 2 selected, so 0x4100 below means
    // flash 0x8100.
    command(0xAAAA, 0xAA);
    command(0x5554, 0x55);
    command(0xAAAA, 0xA0);
    p.flash_block_write(0x41, 0x00);
    // 128 bytes counting up from 0x30, so byte 5 of the page is 0x35, the value the test looks
    // for.
    p.write_n(128, 0x30);
    // Turns the port round to reading register 3, which shows the chip's status until the reset
    // command below.
    p.set_ai_data(2, 0x80);
    p.set_ai(3);
    p.out(emutest::CONTROL, 0x00);
    // Waits until bit 7 is set and bits 2 to 6 are clear; bits 0 and 1 are not looked at. The
    // limit keeps a chip that never gets ready from hanging the test, and the caller's check of
    // the page then tells whether the programming worked.
    for (int i = 0; i < 10000 && (p.in(emutest::EPP_DATA) & 0xFC) != 0x80; ++i) {
    }
    // The reset sequence puts the chip back to reading its array; without it the caller would read
    // status bytes instead of the page.
    command(0xAAAA, 0xAA);
    command(0x5554, 0x55);
    command(0xAAAA, 0xF0);
}

// Another program cuts or replaces rom.bin while the emulator runs: the run
// goes on with the contents it started with, nothing crashes, and closing
// reports it; the other program's file is kept and the run's contents are
// saved beside it.
TEST(RigFiles, AFileChangedDuringTheRunIsReportedNotACrash)
{
    for (const char* how : {"truncated", "replaced"}) {
        SCOPED_TRACE(how);
        TempDir tmp;
        // No rom.bin is supplied, so the run starts from an erased 2 MB chip, and opening creates
        // the file that is cut or replaced below.
        testsupport::make_cart(tmp.path(), "cartridge = flash-16m\nchip_erase_ms = 1\n");
        std::string error;
        auto rig = emu::Rig::open(tmp.path(), error);
        ASSERT_NE(rig, nullptr) << error;
        emutest::Driver p(*rig, BASE);
        if (std::string(how) == "truncated") {
            // The same file, cut to nothing while the rig has it in use.
            ASSERT_EQ(truncate(tmp.file("rom.bin").c_str(), 0), 0);
        } else {
            // Renaming puts a different file under the name. It has the right size, so the change
            // cannot be noticed by size alone, and its 0x11 filler differs from the erased 0xFF of
            // the run.
            testsupport::write_file(tmp.file("rom.new"), Bytes(2048 * 1024, 0x11));
            ASSERT_EQ(rename(tmp.file("rom.new").c_str(), tmp.file("rom.bin").c_str()), 0);
        }
        // Programming starts after the change, so the chip has to go on working from contents that
        // no longer match rom.bin.
        program_page(p);
        p.set_bank(0x2000, 0x02);
        p.block_read(0x41, 0x00);
        auto page = p.read_n(128);
        EXPECT_EQ(page[5], 0x35);
        p.end_port();
        // Closing fails although the emulation went well, because the results are not in the file
        // where the user expects them.
        EXPECT_FALSE(rig->close(error));
        EXPECT_TRUE(contains(error, tmp.file("rom.bin") + " was changed by another program during the run")) << error;
        EXPECT_TRUE(contains(error, "the run's contents are in " + tmp.file("rom.bin.run"))) << error;
        Bytes kept = testsupport::read_file(tmp.file("rom.bin.run"));
        ASSERT_EQ(kept.size(), 2048u * 1024);
        // 0x8100 + 5 holds 0x30 + 5: the page programmed after the change was saved.
        EXPECT_EQ(kept[0x8105], 0x35);
        // Still erased. If the other program's data had been mixed in, this would be 0x11 in the
        // replaced round.
        EXPECT_EQ(kept[0], 0xFF);
        Bytes theirs = testsupport::read_file(tmp.file("rom.bin"));
        // The other program's file keeps its own size: empty if it was cut, the full 2 MB if it
        // was replaced.
        EXPECT_EQ(theirs.size(), std::string(how) == "truncated" ? 0u : 2048u * 1024);
    }
}

}  // namespace

// `porter -c FILE` run as a user runs it, with no adapter: on the real
// images, a sparse file past 4 GiB and an unreadable file. Compares
// everything after the banner and the exit status. The cases on images made
// with mkrom are written out as files in tests/cli/check.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "tests/support/support.h"
#include "tools/romgen.h"

namespace {

using testsupport::Bytes;
using testsupport::RunResult;
using testsupport::TempDir;

// Runs porter with an emulator directory that does not exist (so no adapter
// answers) and VEKPORT set, so that the banner is all that comes before the
// command's own output.
RunResult check(const std::vector<std::string>& args)
{
    // The directory must stay alive until porter has finished, so it is a local here and goes away
    // when the result is returned.
    TempDir none;
    RunResult r = testsupport::run_porter(args, none.file("no-cartridge-here"), {{"VEKPORT", "378"}});
    // Only standard output is stripped and later compared; standard error stays in r.err as porter
    // wrote it.
    r.out = testsupport::strip_banner(r.out);
    return r;
}

// The path is handed on unchecked, so the tests can also pass a missing file or a directory.
RunResult check_file(const std::string& path)
{
    return check({"-c", path});
}

using testsupport::mkrom;

// Builds the whole report of an image without faults. The type and size arguments start at the
// code in brackets, because the labels carry no space: "Cartridge type" and "(1) = ROM+MBC1" join
// to "Cartridge type(1) = ROM+MBC1". No complement or checksum line is included, so an exact match
// also proves that porter complained of neither.
std::string accepted(long length, const std::string& title, const std::string& type_line,
                     const std::string& rom_line, const std::string& ram_line)
{
    return "file length= " + std::to_string(length) + "\n" +
           "checking rom information...\n"
           "Game Name = " + title + "\n" +
           "Cartridge type" + type_line + "\n" +
           "Rom size" + rom_line + "\n" +
           "Ram size" + ram_line + "\n";
}

TEST(CheckCommand, EveryRealImageIsAccepted)
{
    SKIP_WITHOUT_REAL_IMAGES();
    struct Case {
        const char* file;
        long length;
        const char* title;
        const char* type;
        const char* rom;
        const char* ram;
    };
    // Each length is 32768 shifted left by the ROM size code: code 4 gives 524288, code 6 gives
    // 2097152. The type codes are printed in decimal, so header byte 0x19 appears as 25.
    const Case cases[] = {
        {"mooneye/mbc1_rom_512kb.gb", 65536, "mooneye-gb test", "(1) = ROM+MBC1",
         "(1) = 512kBit = 64kB = 4 banks", "(0) = None"},
        {"mooneye/mbc1_rom_4Mb.gb", 524288, "mooneye-gb test", "(1) = ROM+MBC1",
         "(4) = 4MBit = 512kB = 32 banks", "(0) = None"},
        {"mooneye/mbc1_rom_8Mb.gb", 1048576, "mooneye-gb test", "(1) = ROM+MBC1",
         "(5) = 8MBit = 1MB = 64 banks", "(0) = None"},
        {"mooneye/mbc1_rom_16Mb.gb", 2097152, "mooneye-gb test", "(1) = ROM+MBC1",
         "(6) = 16MBit = 2MB = 128 banks", "(0) = None"},
        {"mooneye/mbc1_multicart_rom_8Mb.gb", 1048576, "mooneye-gb test", "(1) = ROM+MBC1",
         "(5) = 8MBit = 1MB = 64 banks", "(0) = None"},
        {"mooneye/mbc1_ram_256kb.gb", 65536, "mooneye-gb test", "(3) = ROM+MBC1+RAM+BATTERY",
         "(1) = 512kBit = 64kB = 4 banks", "(3) = 256kBit = 32kB = 4 banks"},
        {"mooneye/mbc2_rom_512kb.gb", 65536, "mooneye-gb test", "(5) = ROM+MBC",
         "(1) = 512kBit = 64kB = 4 banks", "(0) = None"},
        {"mooneye/mbc5_rom_512kb.gb", 65536, "mooneye-gb test", "(25) = ROM+MBC5",
         "(1) = 512kBit = 64kB = 4 banks", "(0) = None"},
        {"mooneye/mbc5_rom_4Mb.gb", 524288, "mooneye-gb test", "(25) = ROM+MBC5",
         "(4) = 4MBit = 512kB = 32 banks", "(0) = None"},
        {"mooneye/mbc5_rom_16Mb.gb", 2097152, "mooneye-gb test", "(25) = ROM+MBC5",
         "(6) = 16MBit = 2MB = 128 banks", "(0) = None"},
        // The title fills all 16 bytes; its last is 0x80, shown as it is.
        {"rtc3test/rtc3test.gb", 32768, "MBC3RTCTESTRTC3\x80", "(15) = ROM+MBC3+TIMER+BATTERY",
         "(0) = 256kBit = 32kB = 2 banks", "(0) = None"},
    };
    // EXPECT rather than ASSERT lets the loop go on after a mismatch, and the file name in the
    // message tells which image failed.
    for (const Case& c : cases) {
        RunResult r = check_file(testsupport::roms_dir() + "/" + c.file);
        EXPECT_EQ(r.status, 0) << c.file;
        EXPECT_EQ(r.out, accepted(c.length, c.title, c.type, c.rom, c.ram)) << c.file;
    }
}

// The other sizes, and -c without an adapter, are cases of tests/cli/check.
TEST(CheckCommand, SizeAbove4GiBIsNotWrapped)
{
    TempDir dir;
    // Just over 4 GiB, sparse. Its low 32 bits alone would read as 32 KB.
    std::string huge = dir.file("huge.gb");
    mkrom(dir, "huge.gb", {});
    ASSERT_EQ(truncate(huge.c_str(), (off_t(1) << 32) + 0x8000), 0);
    RunResult r = check_file(huge);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "file length= 4295000064\nfilesize error!\a\n");
}

TEST(CheckCommand, UnreadableFile)
{
    // Run as an unprivileged user, so that a mode-000 file is unreadable even
    // when the tests themselves run as root.
    TempDir dir;
    // Other users need search permission on the directory, so that the file's own mode is what
    // keeps it from being read.
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    std::string path = mkrom(dir, "locked.gb", {});
    // The mode is removed only after mkrom has written the image.
    ASSERT_EQ(chmod(path.c_str(), 0), 0);
    // This helper takes the full command with the program path, and the emulator directory goes in
    // through VEKIO, so neither check() nor its banner stripping applies.
    RunResult r = testsupport::run_unprivileged({testsupport::porter_bin(), "-c", path},
                                                {{"VEKIO", "emu:" + dir.file("no-cartridge-here")}, {"VEKPORT", "378"}});
    EXPECT_EQ(r.status, 0) << r.err;
    // An unreadable file is reported like a missing one, before any length line.
    EXPECT_EQ(testsupport::strip_banner(r.out), "file not found!\a\n");
}

}  // namespace

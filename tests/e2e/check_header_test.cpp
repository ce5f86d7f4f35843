// `porter -c FILE` run as a user runs it, with no adapter: on the real images
// and on images made with mkrom. Compares everything after the banner and
// the exit status.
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

TEST(CheckCommand, NoAdapterIsNeeded)
{
    // With the emulated slot empty, and with no emulator at all: -c still runs.
    TempDir dir;
    // Without options mkrom makes a 32 KB image titled PORTER TEST with type, ROM and RAM codes 0,
    // which is what the expected text below spells out.
    std::string image = mkrom(dir, "a.gb", {});
    testsupport::make_cart(dir.file("cart"), "cartridge = none\n");
    // check() can't be used for this run, since it passes a directory that does not exist. The
    // banner is therefore stripped separately below.
    RunResult empty_slot = testsupport::run_porter({"-c", image}, dir.file("cart"), {{"VEKPORT", "378"}});
    RunResult missing = check_file(image);
    std::string expect = accepted(32768, "PORTER TEST", "(0) = ROM only",
                                  "(0) = 256kBit = 32kB = 2 banks", "(0) = None");
    EXPECT_EQ(empty_slot.status, 0);
    EXPECT_EQ(testsupport::strip_banner(empty_slot.out), expect);
    EXPECT_EQ(missing.status, 0);
    EXPECT_EQ(missing.out, expect);
}

// Every code's name and size text is proved in process (HeaderCheck); here
// one listed and one unlisted type code, and the largest size codes, go
// through the whole program.
TEST(CheckCommand, TypeNamesAndSizeTexts)
{
    TempDir dir;
    struct Case {
        std::vector<std::string> options;
        long length;
        std::string type, rom, ram;
    };
    // Options are given in hex but reported in decimal: 0x13 is 19, 0xfc is 252. Only the ROM code
    // sets the image size here, so code 6 yields 32768 << 6 = 0x200000 bytes.
    const Case cases[] = {
        {{"-t", "0x13"}, 32768, "(19) = ROM+MBC3+RAM+BATTERY", "(0) = 256kBit = 32kB = 2 banks", "(0) = None"},
        {{"-t", "0x14"}, 32768, "(20) = Not define", "(0) = 256kBit = 32kB = 2 banks", "(0) = None"},
        {{"-t", "0xfc", "-r", "6", "-a", "4"}, 0x200000, "(252) = Pocket Camera",
         "(6) = 16MBit = 2MB = 128 banks", "(4) = 1Mbit = 128kB = 16 banks"},
    };
    for (const Case& c : cases) {
        std::string image = mkrom(dir, "t.gb", c.options);
        RunResult r = check_file(image);
        EXPECT_EQ(r.status, 0) << c.type;
        EXPECT_EQ(r.out, accepted(c.length, "PORTER TEST", c.type, c.rom, c.ram)) << c.type;
    }
}

// The report stops at the first size code it refuses, and the exit status stays 0, so only the
// text tells a refusal from an accepted image.
TEST(CheckCommand, SizeCodesOutOfRangeRefuseWithStatus0)
{
    TempDir dir;
    const std::string head =
        "file length= 32768\nchecking rom information...\nGame Name = PORTER TEST\n"
        "Cartridge type(1) = ROM+MBC1\n";
    struct Case {
        std::vector<std::string> args;
        std::string tail;
    };
    // 7 and 5 are the first codes past the largest ones accepted above, ROM 6 and RAM 4. The
    // second case has both codes wrong and expects only the ROM line (0x52 is 82), which fixes the
    // order of the checks. A bad RAM code still lets the ROM size line out first.
    const std::vector<Case> cases = {
        {{"-r", "7"}, "Rom size error!!! (7)\n"},
        {{"-r", "0x52", "-a", "9"}, "Rom size error!!! (82)\n"},
        {{"-a", "5"}, "Rom size(0) = 256kBit = 32kB = 2 banks\nRam size error!!! (5)\n"},
        {{"-a", "255"}, "Rom size(0) = 256kBit = 32kB = 2 banks\nRam size error!!! (255)\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        // The type option goes in front, giving for example -t 1 -r 7, so that every case matches
        // the type line in head.
        args.insert(args.begin(), {"-t", "1"});
        RunResult r = check_file(mkrom(dir, "c.gb", args));
        EXPECT_EQ(r.status, 0) << c.tail;
        EXPECT_EQ(r.out, head + c.tail);
    }
}

// The dump is 80 bytes from cartridge address 0x100, so offset 0x33 is address 0x133, the last
// logo byte. It holds 3f where the right logo has 3e; a comparison that stopped one byte early
// would accept this image. Bytes that are not printable ASCII appear as dots, and no header field
// is reported after the dump.
TEST(CheckCommand, LogoWrongInItsLastByteShowsTheDump)
{
    TempDir dir;
    RunResult r = check_file(mkrom(dir, "logo.gb", {"--bad-logo"}));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "file length= 32768\n"
              "checking rom information...\n"
              "no GB data present!\a\n"
              "0000 : 00 c3 50 01 ce ed 66 66 - cc 0d 00 0b 03 73 00 83 -> ..P...ff.....s..\n"
              "0010 : 00 0c 00 0d 00 08 11 1f - 88 89 00 0e dc cc 6e e6 -> ..............n.\n"
              "0020 : dd dd d9 99 bb bb 67 63 - 6e 0e ec cc dd dc 99 9f -> ......gcn.......\n"
              "0030 : bb b9 33 3f 50 4f 52 54 - 45 52 20 54 45 53 54 00 -> ..3?PORTER TEST.\n"
              "0040 : 00 00 00 00 00 00 00 00 - 00 00 01 00 00 aa 74 ec -> ..............t.\n");
}

TEST(CheckCommand, WrongComplementIsReportedAndAccepted)
{
    TempDir dir;
    // Header bytes 0x134 to 0x14C are two times 0x73 and a single 1, together 231. With the 25
    // that the complement rule adds this makes 256, so the right complement is 0.
    const std::string fields = accepted(32768, "ss", "(0) = ROM only",
                                        "(0) = 256kBit = 32kB = 2 banks", "(0) = None");
    // "ss" makes the right complement 0: it is printed as 0.
    RunResult zero = check_file(mkrom(dir, "z.gb", {"-n", "ss", "--bad-complement"}));
    EXPECT_EQ(zero.status, 0);
    EXPECT_EQ(zero.out, fields + "Error Complement($1), Correct Complement($0)\a\n");

    std::string path = mkrom(dir, "c.gb", {"-n", "COMPLEMENT", "--bad-complement"});
    Bytes image = testsupport::read_file(path);
    // The expected value is worked out here independently of porter. The 48 bytes of a right logo
    // come to 70 modulo 256, so a start of 0xD3 (211) leaves 25 when the loop reaches the title at
    // 0x134. A wrong logo would spoil this sum.
    unsigned sum = 0xD3;
    for (size_t pos = 0x104; pos <= 0x14C; ++pos)
        sum += image[pos];
    // The outer remainder turns 256 into 0 when the sum is a multiple of 256.
    unsigned correct = (256 - sum % 256) % 256;
    // Makes sure the image really is damaged; otherwise the expected line would describe an error
    // that is not there.
    ASSERT_NE(image[0x14D], correct);
    char line[80];
    snprintf(line, sizeof line, "Error Complement($%x), Correct Complement($%x)\a\n", image[0x14D], correct);
    RunResult r = check_file(path);
    EXPECT_EQ(r.status, 0);
    // The complaint comes after all the fields and ends the output, so a wrong complement does not
    // cut the report short.
    EXPECT_EQ(r.out, accepted(32768, "COMPLEMENT", "(0) = ROM only", "(0) = 256kBit = 32kB = 2 banks",
                              "(0) = None") +
                         line);
}

TEST(CheckCommand, WrongGlobalChecksumIsReportedWithStatus0)
{
    TempDir dir;
    // Code 0 gives the smallest image and code 6 one of 2 MB, so the sum must run over the whole
    // file and not just its first banks.
    for (const char* rom_code : {"0", "6"}) {
        std::string path = mkrom(dir, "g.gb", {"-r", rom_code, "--bad-checksum"});
        Bytes image = testsupport::read_file(path);
        // Adds up every byte except the two that store the checksum. Even 2 MB of 0xFF stays far
        // below 32 bits, so cutting to 16 bits can wait until the line is printed.
        unsigned sum = 0;
        for (size_t pos = 0; pos < image.size(); ++pos)
            if (pos != 0x14E && pos != 0x14F)
                sum += image[pos];
        // The checksum is stored high byte first: 0x74 at 0x14E and 0xEC at 0x14F are printed as
        // $74ec.
        char line[80];
        snprintf(line, sizeof line, "Error Checksum($%x), Correct Checksum($%x)\a\n",
                 unsigned(image[0x14E] << 8 | image[0x14F]), sum & 0xFFFF);
        RunResult r = check_file(path);
        EXPECT_EQ(r.status, 0);
        // The subtraction below is unsigned and would wrap on output shorter than the line, making
        // substr throw, so the test stops here instead.
        ASSERT_GT(r.out.size(), std::string(line).size());
        EXPECT_EQ(r.out.substr(r.out.size() - std::string(line).size()), line) << r.out;
        EXPECT_EQ(r.out.find("Complement"), std::string::npos);
    }
}

TEST(CheckCommand, SizeRule)
{
    TempDir dir;
    struct Case {
        const char* what;
        long size;
        bool accepted;
    };
    // 48 KB is three whole 16 KB banks but no multiple of 32 KB. 2 MB + 32 KB is such a multiple,
    // so its refusal shows the upper limit.
    const Case cases[] = {
        {"empty", 0, false},
        {"16 KB", 0x4000, false},
        {"32 KB", 0x8000, true},
        {"40 KB", 0xA000, false},
        {"48 KB", 0xC000, false},
        {"2 MB", 0x200000, true},
        {"2 MB + 32 KB", 0x208000, false},
    };
    for (const Case& c : cases) {
        std::string path = dir.file("sized.gb");
        if (c.size == 0)
            testsupport::write_file(path, {});
        else
            mkrom(dir, "sized.gb", {"-s", std::to_string(c.size)});
        RunResult r = check_file(path);
        EXPECT_EQ(r.status, 0) << c.what;
        std::string length = "file length= " + std::to_string(c.size) + "\n";
        // rfind with position 0 can match only at the start, so this tests a prefix. What follows
        // the second line is left open, as this test is about size alone.
        if (c.accepted)
            EXPECT_EQ(r.out.rfind(length + "checking rom information...\n", 0), 0u) << c.what << r.out;
        else
            EXPECT_EQ(r.out, length + "filesize error!\a\n") << c.what;
    }

    // Just over 4 GiB, sparse. Its low 32 bits alone would read as 32 KB.
    std::string huge = dir.file("huge.gb");
    mkrom(dir, "huge.gb", {});
    // Extends a good 32 KB image to 4294967296 + 32768 bytes without writing the data. Its header
    // is intact, so a size cut to 32 bits would let it through. off_t(1) keeps the shift from
    // overflowing an int.
    ASSERT_EQ(truncate(huge.c_str(), (off_t(1) << 32) + 0x8000), 0);
    RunResult r = check_file(huge);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "file length= 4295000064\nfilesize error!\a\n");

    // A file that can't be found gets no length line, unlike a directory, whose size is reported
    // as -1 and then refused.
    RunResult missing = check_file(dir.file("missing.gb"));
    EXPECT_EQ(missing.status, 0);
    EXPECT_EQ(missing.out, "file not found!\a\n");

    RunResult directory = check_file(dir.path());
    EXPECT_EQ(directory.status, 0);
    EXPECT_EQ(directory.out, "file length= -1\nfilesize error!\a\n");

    // With no file name at all the answer is the same as for a missing file.
    RunResult no_name = check({"-c"});
    EXPECT_EQ(no_name.status, 0);
    EXPECT_EQ(no_name.out, "file not found!\a\n");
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

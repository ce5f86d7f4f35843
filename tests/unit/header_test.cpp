// The header analysis in process: what check_card prints and leaves in the
// program state, the title display, the global checksum over a file, the
// hex dump, and the files left open on every path.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "front/state.h"
#include "rom/file_block.h"
#include "rom/header.h"
#include "tests/support/support.h"
#include "tools/romgen.h"

namespace {

using testsupport::Bytes;
using testsupport::TempDir;

// Puts the header of an image at mix 0x00-0x4F, where check_card reads it.
void load_header_copy(const Bytes& image)
{
    // An image offset p lands at mix[p - 0x100], so the title at 0x134 is found at mix[0x34]. The
    // 80 bytes end with the global checksum at 0x14E-0x14F, and the image must hold at least 0x150
    // bytes.
    std::memcpy(mix, image.data() + 0x100, 80);
}

// The size stays 32 kB whatever rom_code says, so the header may claim more than the image holds.
// That does not matter to check_card, which sees just the 80 copied bytes, and it lets
// out-of-range codes such as 0xFF be built the same way.
Bytes image_with(uint8_t type, uint8_t rom_code, uint8_t ram_code)
{
    romgen::Options options;
    options.type = type;
    options.rom_code = rom_code;
    options.ram_code = ram_code;
    options.size = 0x8000;
    return romgen::make(options);
}

// Returns the printed text and hands the status back through result. Presetting result to a value
// the test does not expect shows that the status really came from check_card. No other stdout
// capture may be active during the call, since googletest allows one at a time.
std::string run_check_card(int8_t& result)
{
    testing::internal::CaptureStdout();
    result = check_card();
    return testing::internal::GetCapturedStdout();
}

// State that a refused header must leave alone.
void set_sentinels()
{
    // These values differ from what the test headers hold, so a field that was stored by mistake
    // shows up. mbc1_exp is cleared instead, because the header check sets it but does not clear
    // it, and a 1 left by an earlier test would stay.
    cart_type = 0x77;
    rom_size = 0x66;
    ram_size = 0x55;
    gcrc = 0x4444;
    mbc1_exp = 0;
}

// The type code is printed in decimal, 0x1B as 27. ROM code 3 means 32 kB shifted left by 3, which
// is 256 kB or 16 banks of 16 kB.
TEST(HeaderCheck, SoundHeaderPrintsItsFieldsAndSetsTheState)
{
    romgen::Options options;
    options.type = 0x1B;
    options.rom_code = 3;
    options.ram_code = 2;
    options.title = "SOUND";
    Bytes image = romgen::make(options);
    load_header_copy(image);
    set_sentinels();
    int8_t result = 1;
    std::string out = run_check_card(result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(out,
              "checking rom information...\n"
              "Game Name = SOUND\n"
              "Cartridge type(27) = ROM+MBC5+RAM+BATTERY\n"
              "Rom size(3) = 2MBit = 256kB = 16 banks\n"
              "Ram size(2) = 64kBit = 8kB = 1 bank\n");
    EXPECT_EQ(header_ok, 1);
    EXPECT_EQ(cart_type, 0x1B);
    EXPECT_EQ(rom_size, 3);
    EXPECT_EQ(ram_size, 2);
    // The stored checksum is big-endian: the high byte is at 0x14E and the low byte at 0x14F.
    EXPECT_EQ(gcrc, unsigned(image[0x14E] << 8 | image[0x14F]));
    EXPECT_EQ(mbc1_exp, 0);
}

// The lines the header check prints for every type code and every size
// code, written out beside the tests.
std::vector<std::string> expected_lines(const std::string& name)
{
    // Each line keeps its newline, so a search for it also proves that nothing follows the
    // expected text on that line. Text after the last newline is dropped, so the data file must
    // end with one.
    std::vector<std::string> lines;
    std::string text = testsupport::read_text(std::string(SOURCE_DIR) + "/tests/unit/data/" + name);
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end + 1 - start));
    return lines;
}

// Line n of the data file belongs to type code n, hence the count of 256 before indexing. No type
// code causes a refusal: each one is stored in cart_type and gives status 0.
TEST(HeaderCheck, EveryTypeCodeIsNamed)
{
    std::vector<std::string> lines = expected_lines("cart_type_lines.txt");
    ASSERT_EQ(lines.size(), 256u);
    for (int code = 0; code < 256; ++code) {
        load_header_copy(image_with(static_cast<uint8_t>(code), 0, 0));
        int8_t result = 1;
        std::string out = run_check_card(result);
        EXPECT_NE(out.find(lines[code]), std::string::npos) << out;
        EXPECT_EQ(result, 0);
        EXPECT_EQ(cart_type, code);
    }
}

// The logo fills 0x104-0x133, so its last byte is at 0x33 of the dump, where 3f stands in place of
// 3e. The refusal comes before any field is stored, which is why the sentinels must survive.
TEST(HeaderCheck, LogoDifferingInItsLastByteIsRefusedWithTheDump)
{
    romgen::Options options;
    options.bad_logo = true;
    Bytes image = romgen::make(options);
    load_header_copy(image);
    set_sentinels();
    int8_t result = 0;
    std::string out = run_check_card(result);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(out,
              "checking rom information...\n"
              "no GB data present!\a\n"
              "0000 : 00 c3 50 01 ce ed 66 66 - cc 0d 00 0b 03 73 00 83 -> ..P...ff.....s..\n"
              "0010 : 00 0c 00 0d 00 08 11 1f - 88 89 00 0e dc cc 6e e6 -> ..............n.\n"
              "0020 : dd dd d9 99 bb bb 67 63 - 6e 0e ec cc dd dc 99 9f -> ......gcn.......\n"
              "0030 : bb b9 33 3f 50 4f 52 54 - 45 52 20 54 45 53 54 00 -> ..3?PORTER TEST.\n"
              "0040 : 00 00 00 00 00 00 00 00 - 00 00 01 00 00 aa 74 ec -> ..............t.\n");
    EXPECT_EQ(header_ok, 0);
    EXPECT_EQ(cart_type, 0x77);
    EXPECT_EQ(rom_size, 0x66);
    EXPECT_EQ(ram_size, 0x55);
    EXPECT_EQ(gcrc, 0x4444u);
}

TEST(HeaderCheck, AnyLogoByteDifferingRefuses)
{
    Bytes image = image_with(0, 0, 0);
    // Walks the 48 logo bytes, mix[0x04] to mix[0x33]. The header is copied afresh each time so
    // that exactly one byte differs, and flipping one bit is enough for a refusal.
    for (size_t pos = 0x104; pos <= 0x133; ++pos) {
        load_header_copy(image);
        mix[pos - 0x100] ^= 0x80;
        int8_t result = 0;
        std::string out = run_check_card(result);
        EXPECT_EQ(result, -1) << std::hex << pos;
        EXPECT_EQ(header_ok, 0) << std::hex << pos;
        EXPECT_NE(out.find("no GB data present!\a\n"), std::string::npos);
    }
}

TEST(HeaderCheck, SizeCodesOutOfRange)
{
    struct Case {
        uint8_t rom_code, ram_code;
        std::string last_line;
        // True when the ROM code is in range and the check therefore reaches the RAM code. Then
        // the "Rom size(" line has been printed and ram_size has been stored, although the header
        // is still refused.
        bool ram_line;
    };
    // 7 and 5 are the first codes past the accepted ranges, 0-6 for ROM and 0-4 for RAM. In the
    // third row both codes are bad, and the ROM error alone is reported because it ends the check.
    const Case cases[] = {
        {7, 0, "Rom size error!!! (7)\n", false},
        {0x52, 0, "Rom size error!!! (82)\n", false},
        {0xFF, 9, "Rom size error!!! (255)\n", false},
        {0, 5, "Ram size error!!! (5)\n", true},
        {6, 0xFF, "Ram size error!!! (255)\n", true},
    };
    for (const Case& c : cases) {
        load_header_copy(image_with(0x01, c.rom_code, c.ram_code));
        set_sentinels();
        int8_t result = 0;
        std::string out = run_check_card(result);
        EXPECT_EQ(result, -1);
        // Guards the subtraction below, which would wrap around if the output were shorter than
        // the expected line.
        ASSERT_GE(out.size(), c.last_line.size());
        EXPECT_EQ(out.substr(out.size() - c.last_line.size()), c.last_line) << out;
        EXPECT_EQ(out.find("Ram size(") != std::string::npos, false) << out;
        // The error line reads "Rom size error", without the parenthesis, so this search matches
        // the normal line alone.
        EXPECT_EQ(out.find("Rom size(") != std::string::npos, c.ram_line) << out;
        EXPECT_EQ(rom_size, c.rom_code) << "stored before it is tested";
        EXPECT_EQ(ram_size, c.ram_line ? c.ram_code : 0x55);
        EXPECT_EQ(gcrc, 0x4444u) << "refused before the checksum is taken";
        // The row with ROM code 6 and type 0x01 would qualify for the flag, so this also shows
        // that a bad RAM code stops the check before the flag is set.
        EXPECT_EQ(mbc1_exp, 0);
    }
}

TEST(HeaderCheck, EverySizeText)
{
    std::vector<std::string> rom_lines = expected_lines("rom_size_lines.txt");
    std::vector<std::string> ram_lines = expected_lines("ram_size_lines.txt");
    ASSERT_EQ(rom_lines.size(), 7u);
    ASSERT_EQ(ram_lines.size(), 5u);
    for (int code = 0; code <= 6; ++code) {
        // There are seven ROM codes but five RAM codes, so ROM codes 5 and 6 go with RAM codes 0
        // and 1 again. Searching for the two lines joined together also checks that the RAM line
        // directly follows the ROM line.
        load_header_copy(image_with(0, static_cast<uint8_t>(code), static_cast<uint8_t>(code % 5)));
        int8_t result = 1;
        std::string out = run_check_card(result);
        EXPECT_EQ(result, 0);
        EXPECT_NE(out.find(rom_lines[code] + ram_lines[code % 5]), std::string::npos) << out;
    }
}

// The flag needs both a type of 0x01-0x03 and a ROM code of at least 5. Code 5 is 32 kB << 5 = 1
// MB, or 64 banks, more than the 32 that a five-bit bank number can select; code 4 is 512 kB and
// just fits.
TEST(HeaderCheck, Mbc1RuleSetsTheFlagOnlyForLargeMbc1)
{
    struct Case {
        uint8_t type, rom_code;
        uint8_t expect;
    };
    // The rows expecting 0 each miss one condition: the fourth has an MBC1 type with too small a
    // size, and the others have a large size with a type outside 0x01-0x03.
    const Case cases[] = {
        {0x01, 5, 1}, {0x02, 6, 1}, {0x03, 5, 1}, {0x01, 4, 0},
        {0x13, 6, 0}, {0x00, 6, 0}, {0x19, 6, 0}, {0x04, 6, 0},
    };
    for (const Case& c : cases) {
        mbc1_exp = 0;
        load_header_copy(image_with(c.type, c.rom_code, 0));
        int8_t result = 1;
        run_check_card(result);
        EXPECT_EQ(mbc1_exp, c.expect) << "check_card type " << int(c.type) << " code " << int(c.rom_code);

        Bytes image = image_with(c.type, c.rom_code, 0);
        // chk_dsp_name finds the header at mix + 0x100, within a whole first block, whereas
        // check_card expects it at the start of mix. So the full 16 kB is loaded here.
        std::memcpy(mix, image.data(), 0x4000);
        mbc1_exp = 0;
        testing::internal::CaptureStdout();
        chk_dsp_name(1);
        // The second call, without permission to set the flag, must leave the result of the first
        // as it is, whether 0 or 1.
        chk_dsp_name(0);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(mbc1_exp, c.expect) << "chk_dsp_name(1) type " << int(c.type);
    }
    // Once set, a later small header does not clear it.
    mbc1_exp = 1;
    // ROM code 1 is 64 kB, far too small to need the flag. Code that moves on to another cartridge
    // or file must clear mbc1_exp itself.
    load_header_copy(image_with(0x01, 1, 0));
    int8_t result = 1;
    run_check_card(result);
    EXPECT_EQ(mbc1_exp, 1);
}

// Type 0x03 with ROM code 5 would qualify for the flag, so the 0 argument alone keeps it clear.
// cart_type and rom_size are stored all the same.
TEST(HeaderCheck, TitleDisplayNeverSetsTheFlagWithoutPermission)
{
    Bytes image = image_with(0x03, 5, 0);
    std::memcpy(mix, image.data(), 0x4000);
    mbc1_exp = 0;
    ram_size = 0x55;
    testing::internal::CaptureStdout();
    chk_dsp_name(0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Game Name = PORTER TEST\n");
    EXPECT_EQ(mbc1_exp, 0);
    EXPECT_EQ(cart_type, 0x03);
    EXPECT_EQ(rom_size, 5);
    EXPECT_EQ(ram_size, 0x55) << "the title display reads no RAM size";
}

TEST(HeaderCheck, TitleEndsAtItsFirstZeroOrRunsAllSixteen)
{
    Bytes image = image_with(0, 0, 0);
    const char full[] = "ABCDEFGHIJKLMNOP";
    // Copies 16 bytes without the terminator, so the title fills 0x134-0x143 and the display has
    // to stop by count. The "\nCartridge" in the search proves that nothing is printed after the
    // P.
    std::memcpy(image.data() + 0x134, full, 16);
    romgen::fix_checksums(image);
    load_header_copy(image);
    int8_t result = 1;
    EXPECT_NE(run_check_card(result).find("Game Name = ABCDEFGHIJKLMNOP\nCartridge"), std::string::npos);

    // 0x13F is the twelfth title byte, the L. The display stops after the eleven letters before
    // it, and the M to P behind the zero stay hidden.
    image[0x13F] = 0;
    romgen::fix_checksums(image);
    load_header_copy(image);
    EXPECT_NE(run_check_card(result).find("Game Name = ABCDEFGHIJK\nCartridge"), std::string::npos);

    // The title display reads the same 16 bytes from a whole first block.
    std::memcpy(mix, image.data(), 0x4000);
    testing::internal::CaptureStdout();
    chk_dsp_name(0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Game Name = ABCDEFGHIJK\n");
}

TEST(HeaderCheck, WrongComplementNamesBothValuesAndStillAccepts)
{
    // Title "ss" makes the right complement exactly 0: 2 * 0x73 + 1
    // (destination byte) + 25 = 256.
    romgen::Options options;
    options.title = "ss";
    options.bad_complement = true;
    Bytes image = romgen::make(options);
    // bad_complement stores the right value plus one, here 0 + 1.
    ASSERT_EQ(image[0x14D], 1);
    load_header_copy(image);
    int8_t result = 1;
    std::string out = run_check_card(result);
    EXPECT_EQ(result, 0);
    // Taking everything from the RAM line on shows that the complaint comes after the normal
    // fields and is the last thing printed.
    EXPECT_EQ(out.substr(out.find("Ram size")),
              "Ram size(0) = None\nError Complement($1), Correct Complement($0)\a\n");

    options.title = "PORTER TEST";
    image = romgen::make(options);
    load_header_copy(image);
    out = run_check_card(result);
    EXPECT_EQ(result, 0);
    // bad_complement is still set in options, so the right value is again one less than the stored
    // byte. The cast keeps this within eight bits: a stored 0 would give ff.
    char line[80];
    snprintf(line, sizeof line, "Error Complement($%x), Correct Complement($%x)\a\n", image[0x14D],
             uint8_t(image[0x14D] - 1));
    EXPECT_NE(out.find(line), std::string::npos) << out;
}

TEST(HeaderCheck, FileVariantReadsTheFirstBlockAndClosesTheFile)
{
    TempDir dir;
    romgen::Options options;
    options.rom_code = 1;
    options.title = "FROM FILE";
    Bytes image = romgen::make(options);
    testsupport::write_file(dir.file("a.gb"), image);
    std::string path = dir.file("a.gb");
    // file_name holds a bare pointer into path, so path must stay alive and unchanged until the
    // last call that opens the file.
    file_name = path.c_str();
    int fds = testsupport::open_fd_count();
    testing::internal::CaptureStdout();
    int8_t result = check_header(0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(out,
              "file length= 65536\n"
              "checking rom information...\n"
              "Game Name = FROM FILE\n"
              "Cartridge type(0) = ROM only\n"
              "Rom size(1) = 512kBit = 64kB = 4 banks\n"
              "Ram size(0) = None\n");
    EXPECT_EQ(testsupport::open_fd_count(), fds);
    // The first 16 kB block is read into mix and the header is then copied over its start. So
    // mix[0] holds image byte 0x100, while from mix[0x50] on the offsets are again those of the
    // file.
    EXPECT_TRUE(std::equal(mix, mix + 80, image.begin() + 0x100));
    EXPECT_TRUE(std::equal(mix + 0x50, mix + 0x4000, image.begin() + 0x50))
        << "the rest of the first block stays in mix";

    testing::internal::CaptureStdout();
    // A matching checksum prints nothing. The call reads the file again through mix, block by
    // block, so the header copy is lost; the last 16 kB block of this 64 kB image starts at
    // 0xC000.
    EXPECT_EQ(chk_gcrc(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testsupport::open_fd_count(), fds);
    EXPECT_TRUE(std::equal(mix, mix + 0x4000, image.begin() + 0xC000)) << "the last block stays in mix";
}

TEST(HeaderCheck, FileVariantFailuresCloseEverything)
{
    TempDir dir;
    // 0xC000 bytes are three 16 kB banks, a length that the file check does not accept.
    testsupport::write_file(dir.file("48k.gb"), romgen::make([] {
                                romgen::Options o;
                                o.size = 0xC000;
                                return o;
                            }()));
    struct Case {
        std::string path;  // "" for no file name
        std::string out;
    };
    // The length is printed before it is judged, so both size failures show it. A directory can be
    // opened but gives the length -1, and so ends as a size error and not as a missing file.
    const Case cases[] = {
        {"", "file not found!\a\n"},
        {dir.file("missing.gb"), "file not found!\a\n"},
        {dir.file("48k.gb"), "file length= 49152\nfilesize error!\a\n"},
        {dir.path(), "file length= -1\nfilesize error!\a\n"},
    };
    for (const Case& c : cases) {
        file_name = c.path.empty() ? nullptr : c.path.c_str();
        // Counted anew for each case, so a descriptor left open is charged to the path that leaked
        // it.
        int fds = testsupport::open_fd_count();
        testing::internal::CaptureStdout();
        EXPECT_EQ(check_header(0), -1) << c.path;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out) << c.path;
        EXPECT_EQ(testsupport::open_fd_count(), fds) << c.path;
    }
}

TEST(HeaderCheck, GlobalChecksumLeavesOutItsOwnTwoBytes)
{
    TempDir dir;
    romgen::Options options;
    options.bad_checksum = true;
    Bytes image = romgen::make(options);
    // The expected sum is built independently over the whole image, not just the header. It is cut
    // to 16 bits when printed, as the stored checksum has just two bytes.
    unsigned sum = 0;
    for (size_t pos = 0; pos < image.size(); ++pos)
        if (pos != 0x14E && pos != 0x14F)
            sum += image[pos];
    std::string path = dir.file("bad.gb");
    testsupport::write_file(path, image);
    file_name = path.c_str();
    testing::internal::CaptureStdout();
    // check_header has to run first, because it takes the stored checksum from the header into the
    // program state.
    ASSERT_EQ(check_header(0), 0);
    testing::internal::GetCapturedStdout();

    testing::internal::CaptureStdout();
    EXPECT_EQ(chk_gcrc(), 0) << "a wrong checksum is reported, not refused";
    char line[80];
    snprintf(line, sizeof line, "Error Checksum($%x), Correct Checksum($%x)\a\n",
             unsigned(image[0x14E] << 8 | image[0x14F]), sum & 0xFFFF);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), line);
}

TEST(HeaderCheck, GlobalChecksumRefusesAFileThatChangedSize)
{
    TempDir dir;
    std::string path = dir.file("shrinks.gb");
    testsupport::write_file(path, image_with(0, 1, 0));
    file_name = path.c_str();
    testing::internal::CaptureStdout();
    ASSERT_EQ(check_header(0), 0);
    testing::internal::GetCapturedStdout();
    // The file was written with 0x8000 bytes, so this call lengthens it with zeros to 49152.
    // chk_gcrc must look at the length again and not rely on what check_header accepted.
    ASSERT_EQ(truncate(path.c_str(), 0xC000), 0);
    int fds = testsupport::open_fd_count();
    testing::internal::CaptureStdout();
    EXPECT_EQ(chk_gcrc(), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "filesize error!\a\n");
    // With the file gone, the second call must fail at opening, which shows that chk_gcrc opens
    // the file by name each time.
    std::filesystem::remove(path);
    testing::internal::CaptureStdout();
    EXPECT_EQ(chk_gcrc(), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "file not found!\a\n");
    EXPECT_EQ(testsupport::open_fd_count(), fds);
}

TEST(HeaderDump, EightyBytesAreFiveFullLines)
{
    // The values run from 0x30 to 0x7F, all of which the character column shows as they are, so no
    // dots appear.
    for (int n = 0; n < 80; ++n)
        mix[n] = static_cast<uint8_t>(0x30 + n);
    testing::internal::CaptureStdout();
    disp_buffer(80);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "0000 : 30 31 32 33 34 35 36 37 - 38 39 3a 3b 3c 3d 3e 3f -> 0123456789:;<=>?\n"
              "0010 : 40 41 42 43 44 45 46 47 - 48 49 4a 4b 4c 4d 4e 4f -> @ABCDEFGHIJKLMNO\n"
              "0020 : 50 51 52 53 54 55 56 57 - 58 59 5a 5b 5c 5d 5e 5f -> PQRSTUVWXYZ[\\]^_\n"
              "0030 : 60 61 62 63 64 65 66 67 - 68 69 6a 6b 6c 6d 6e 6f -> `abcdefghijklmno\n"
              "0040 : 70 71 72 73 74 75 76 77 - 78 79 7a 7b 7c 7d 7e 7f -> pqrstuvwxyz{|}~\x7f\n");
}

TEST(HeaderDump, ShortLastLineIsCompleted)
{
    for (int n = 0; n < 20; ++n)
        mix[n] = static_cast<uint8_t>(0x41 + n);
    mix[20] = 0x42;  // beyond len: must not show
    testing::internal::CaptureStdout();
    disp_buffer(20);
    // Twenty bytes leave four on the second line. Each missing byte is replaced by three spaces,
    // four before the dash and eight after it, and the dash itself is still printed.
    std::string second = "0010 : 51 52 53 54 " + std::string(4 * 3, ' ') + "- " +
                         std::string(8 * 3, ' ') + "-> QRST\n";
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "0000 : 41 42 43 44 45 46 47 48 - 49 4a 4b 4c 4d 4e 4f 50 -> ABCDEFGHIJKLMNOP\n" + second);

    // The "-> " column lines up with that of a full line for every length.
    for (uint32_t len = 1; len <= 48; ++len) {
        testing::internal::CaptureStdout();
        disp_buffer(len);
        std::string out = testing::internal::GetCapturedStdout();
        // Starting two from the end skips the final newline, so this finds the one before the last
        // line. Up to 16 bytes there is just one line and nothing is found, hence the fallback to
        // 0.
        size_t last = out.rfind('\n', out.size() - 2);
        std::string line = out.substr(last == std::string::npos ? 0 : last + 1);
        EXPECT_EQ(line.find("-> "), 57u) << "len " << len << ": " << line;
        EXPECT_EQ(line.size(), 60 + (len % 16 == 0 ? 16 : len % 16) + 1) << "len " << len;
    }
    testing::internal::CaptureStdout();
    // A length of zero prints nothing at all, not even an offset.
    disp_buffer(0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(HeaderDump, CharacterColumn)
{
    // The bytes sit on both sides of the limits: 0x20 to 0x80 are shown as they are, including
    // 0x7F and 0x80, while 0x1F, 0x81 and above become dots. The newline and tab must become dots
    // too, or they would break the line. The last dot is a real 0x2E.
    const uint8_t bytes[16] = {0x1F, 0x20, 0x7F, 0x80, 0x81, 0x00, 0xFF, 0x41,
                               0x7E, 0x21, 0x0A, 0x09, 0xA0, 0xC3, 0x30, 0x2E};
    std::memcpy(mix, bytes, 16);
    testing::internal::CaptureStdout();
    disp_buffer(16);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "0000 : 1f 20 7f 80 81 00 ff 41 - 7e 21 0a 09 a0 c3 30 2e -> . \x7f\x80...A~!....0.\n");
}

}  // namespace

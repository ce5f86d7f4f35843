// Saving and restoring cartridge RAM as a user does it: the built program on
// emulated cartridges, checking the output, the files and the RAM left behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/sram_cart.h"
#include "tests/support/support.h"

using namespace sramtest;
using testsupport::Bytes;
using testsupport::file_exists;
using testsupport::read_file;
using testsupport::write_file;

namespace {

// Checks saving and restoring by comparing exact program output, file contents and the RAM
// afterwards with copies built in the test. The usual path is: create a Cart, copy its RAM before
// the first command, run an option, then compare file and RAM with that copy, so the copy must be
// taken before anything is run. Rows of RoundTrip drive the parameterised suite, while most later
// tests loop over small tables of their own and name the current row with SCOPED_TRACE. Cart::run
// gives the text to compare; tests that also need standard error call run_porter directly.
struct RoundTrip {
    std::string kind;
    std::string save;       // save option
    std::string load;       // matching load option
    size_t first_bank;      // first bank moved
    size_t banks;           // banks moved
    std::string save_out;   // output after the found-card line
    std::string load_out;
};

// The expected text follows from the bank count. Moving all banks prints one dot per 32 KB block,
// so 4 banks give one dot and a length of 4 * 8192 = 32768, while 16 banks give four dots and
// 131072. A one-bank save prints one dot and a one-bank load prints none. In a new row, first_bank
// + banks must not exceed the RAM banks of the kind, because the test copies that range.
const std::vector<RoundTrip> round_trips = {
    {"mbc1", "-bsa", "-lsa", 0, 4, ".sram 256kbits saved\n", "file length= 32768\n.write sram 256kbits ok\n"},
    {"mbc1", "-bs2", "-ls2", 2, 1, ".sram 64kbits saved from bank 2\n",
     "file length= 8192\nwrite sram 64kbits at bank 2 ok\n"},
    {"mbc1", "-bs3", "-ls3", 3, 1, ".sram 64kbits saved from bank 3\n",
     "file length= 8192\nwrite sram 64kbits at bank 3 ok\n"},
    {"mbc3", "-bsa", "-lsa", 0, 4, ".sram 256kbits saved\n", "file length= 32768\n.write sram 256kbits ok\n"},
    {"mbc3", "-bs1", "-ls1", 1, 1, ".sram 64kbits saved from bank 1\n",
     "file length= 8192\nwrite sram 64kbits at bank 1 ok\n"},
    // An ordinary cartridge is handled as 4 banks; banks 4-15 are left alone.
    {"mbc5", "-bsa", "-lsa", 0, 4, ".sram 256kbits saved\n", "file length= 32768\n.write sram 256kbits ok\n"},
    {"mbc5", "-bs3", "-ls3", 3, 1, ".sram 64kbits saved from bank 3\n",
     "file length= 8192\nwrite sram 64kbits at bank 3 ok\n"},
    {"camera", "-bsa", "-lsa", 0, 4, ".sram 256kbits saved\n", "file length= 32768\n.write sram 256kbits ok\n"},
    {"camera", "-bs1", "-ls1", 1, 1, ".sram 64kbits saved from bank 1\n",
     "file length= 8192\nwrite sram 64kbits at bank 1 ok\n"},
    {"flash-4m", "-bsa", "-lsa", 0, 4, ".sram 256kbits saved\n", "file length= 32768\n.write sram 256kbits ok\n"},
    {"flash-4m", "-bs3", "-ls3", 3, 1, ".sram 64kbits saved from bank 3\n",
     "file length= 8192\nwrite sram 64kbits at bank 3 ok\n"},
    {"flash-16m", "-bsa", "-lsa", 0, 16, "....sram 1Mbits saved\n",
     "file length= 131072\n....write sram 1Mbits ok\n"},
    {"flash-16m", "-bs15", "-ls15", 15, 1, ".sram 64kbits saved from bank 15\n",
     "file length= 8192\nwrite sram 64kbits at bank 15 ok\n"},
    {"flash-16m", "-bs9", "-ls9", 9, 1, ".sram 64kbits saved from bank 9\n",
     "file length= 8192\nwrite sram 64kbits at bank 9 ok\n"},
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the namespace of RoundTrip. Without it a failing row would be shown as raw bytes.
void PrintTo(const RoundTrip& t, std::ostream* os) { *os << t.kind << " " << t.save << "/" << t.load; }

// The fixture is empty because a row carries all the input. GetParam() returns the row, and the
// Cart is built in the test body, so no RAM is carried over from one row to the next.
class SramRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

// The save holds the banks in order, leaves the RAM as it was, and the load
// of that file into RAM overwritten elsewise brings every byte back.
TEST_P(SramRoundTrip, SaveThenLoadRestoresEveryBankAsItself)
{
    const RoundTrip& t = GetParam();
    Cart cart(t.kind);
    const Bytes original = cart.ram();
    std::string save = cart.file("save.sav");

    // The whole text after the banner is compared, so an extra or missing line fails as well as a
    // wrong one.
    EXPECT_EQ(cart.run({t.save, save}), FOUND + t.save_out);
    // ASSERT rather than EXPECT: with no file there is nothing to compare or to load back, so the
    // row ends here.
    ASSERT_TRUE(file_exists(save));
    EXPECT_EQ(read_file(save), slice(original, t.first_bank, t.banks));
    EXPECT_EQ(cart.ram(), original) << "a save changed the RAM";

    // Just the banks under test are overwritten; the others keep their original bytes. With -bs2
    // that is offsets 16384 to 24575. The final comparison of the whole RAM then shows both that
    // the load filled its own banks and that it left the neighbours alone.
    Bytes clobbered = original;
    // Built at the full size of the RAM, so that the same offsets are valid in the source and in
    // the destination of the copy.
    Bytes other = ram_pattern(cart.kind_info().ram_banks, 0x9C);
    std::copy(other.begin() + static_cast<long>(t.first_bank * RAM_BANK),
              other.begin() + static_cast<long>((t.first_bank + t.banks) * RAM_BANK),
              clobbered.begin() + static_cast<long>(t.first_bank * RAM_BANK));
    cart.set_ram(clobbered);

    EXPECT_EQ(cart.run({t.load, save}), FOUND + t.load_out);
    EXPECT_EQ(cart.ram(), original);
}

// GoogleTest accepts only letters, digits and underscores in these names, and they must be unique
// within the suite. substr(1) drops the leading dash of the option and the loop replaces the rest,
// so flash-16m with -bs15 becomes flash_16m_bs15. Two rows with the same kind and save option
// would clash.
INSTANTIATE_TEST_SUITE_P(Carts, SramRoundTrip, ::testing::ValuesIn(round_trips),
                         [](const ::testing::TestParamInfo<RoundTrip>& p) {
                             std::string n = p.param.kind + "_" + p.param.save.substr(1);
                             for (char& c : n)
                                 if (c == '-')
                                     c = '_';
                             return n;
                         });

// Without RAM banking (no controller, or the MBC2's built-in RAM) every bank
// number shows the same window: saves hold that window, untouched, and
// loads of those saves give the RAM back as it was.
TEST(SramNoBanking, SavesAndLoadsLeaveTheRamAsItWas)
{
    for (const char* kind_name : {"rom", "mbc2"}) {
        SCOPED_TRACE(kind_name);
        Cart cart(kind_name);
        const Bytes original = cart.ram();
        // The expected view of one 8 KB bank. A RAM smaller than that repeats through the window:
        // with the 512 cells of the MBC2, offset 513 shows cell 1 again. The remainder needs a RAM
        // that is not empty.
        Bytes window(RAM_BANK);
        for (size_t o = 0; o < RAM_BANK; o++)
            window[o] = original[o % original.size()];

        std::string all = cart.file("all.sav");
        EXPECT_EQ(cart.run({"-bsa", all}), FOUND + ".sram 256kbits saved\n");
        // The bank number has no effect here, so saving banks 0 to 3 reads the same window four
        // times and the file holds four equal copies.
        Bytes four_windows;
        for (int n = 0; n < 4; n++)
            four_windows.insert(four_windows.end(), window.begin(), window.end());
        EXPECT_EQ(read_file(all), four_windows);
        EXPECT_EQ(cart.ram(), original) << "a save changed the RAM";

        std::string one = cart.file("one.sav");
        EXPECT_EQ(cart.run({"-bs0", one}), FOUND + ".sram 64kbits saved from bank 0\n");
        EXPECT_EQ(read_file(one), window);
        EXPECT_EQ(cart.ram(), original);

        // New contents before the load. Otherwise the RAM would still hold the original bytes, and
        // the check would pass even if the load wrote nothing.
        cart.set_ram(cart.initial_ram(0x6D));
        EXPECT_EQ(cart.run({"-ls0", one}), FOUND + "file length= 8192\nwrite sram 64kbits at bank 0 ok\n");
        EXPECT_EQ(cart.ram(), original);

        cart.set_ram(cart.initial_ram(0x6D));
        // All four banks of the file land in the same window, one over the other. This can end in
        // "ok" and the original RAM because the four copies are equal; a file with differing banks
        // would leave the last one behind and fail the read-back.
        EXPECT_EQ(cart.run({"-lsa", all}), FOUND + "file length= 32768\n.write sram 256kbits ok\n");
        EXPECT_EQ(cart.ram(), original);
    }
}

// The Pocket Camera pair: the whole 128 KB, after the header analysis.
TEST(SramCamera, SaveThenLoadMovesAllSixteenBanks)
{
    // The two kinds qualify in different ways: one by the camera's cartridge type, the other as an
    // MBC5 whose header gives the 1 Mbit RAM code.
    for (const char* kind_name : {"camera", "mbc5"}) {
        SCOPED_TRACE(kind_name);
        Cart cart(kind_name);
        // A plain pattern would not do here: -lsc checks the file's protected blocks and refuses
        // one that does not verify, so the RAM to be saved must already be a valid camera save.
        cart.set_ram(camera_save(0x11));
        const Bytes original = cart.ram();
        ASSERT_EQ(original.size(), 16 * RAM_BANK);
        std::string save = cart.file("camera.sav");

        std::string out = cart.run({"-bsc", save});
        EXPECT_EQ(out.substr(0, FOUND.size()), FOUND);
        // 22 is the length of the text compared: four dots, 17 characters and the newline. It has
        // to change with that text. Just the start and the end of the output are checked, since
        // the lines of the header analysis stand between them.
        EXPECT_EQ(out.substr(out.size() - 22), "....sram 1Mbits saved\n") << out;
        EXPECT_EQ(read_file(save), original);

        cart.set_ram(ram_pattern(16, 0x3B));
        out = cart.run({"-lsc", save});
        EXPECT_NE(out.find("file length= 131072\n....write sram 1Mbits ok\n"), std::string::npos) << out;
        EXPECT_EQ(cart.ram(), original);
    }
}

// The camera commands run only on an ordinary cartridge.
TEST(SramCamera, DoNothingOnFlashCartridges)
{
    for (const char* kind_name : {"flash-4m", "flash-16m"}) {
        for (const char* opt : {"-bsc", "-lsc"}) {
            SCOPED_TRACE(std::string(kind_name) + " " + opt);
            Cart cart(kind_name);
            const Bytes original = cart.ram();
            std::string save = cart.file("camera.sav");
            // The load gets a file of the full 16 banks, so the refusal cannot come from a missing
            // file or a wrong length. The save gets none, so that a file created by mistake would
            // be noticed.
            if (std::string(opt) == "-lsc")
                write_file(save, ram_pattern(16, 0x77));
            testsupport::RunResult r = testsupport::run_porter({opt, save}, cart.dir(), {{"VEKPORT", "378"}});
            EXPECT_EQ(testsupport::strip_banner(r.out), FOUND);
            EXPECT_NE(r.err.find("porter: " + std::string(opt) + " works on a Pocket Camera only"),
                      std::string::npos)
                << r.err;
            EXPECT_EQ(cart.ram(), original);
            // One check for both directions: the file to load must still be there, and the refused
            // save must not have created one.
            EXPECT_EQ(file_exists(save), std::string(opt) == "-lsc");
        }
    }
}

// The kind selects the emulated hardware, while type, ram_code and bad_logo go into the header.
// They are separate so that a header can disagree with the hardware behind it.
struct CameraCheck {
    std::string name;
    std::string kind;
    uint8_t type;
    uint8_t ram_code;
    bool bad_logo;
    bool accepted;
};

// What the header must say for a cartridge to count as a Pocket Camera.
TEST(SramCamera, HeaderDecides)
{
    // Type 0xFC is accepted even with RAM code 3, and RAM code 4 is accepted even with the MBC5
    // type 0x1B. With neither, the cartridge is refused, and a bad logo refuses it although type
    // and RAM code are both right.
    const std::vector<CameraCheck> cases = {
        {"camera type", "camera", 0xFC, 4, false, true},
        {"camera type, small RAM code", "camera", 0xFC, 3, false, true},
        {"1 Mbit RAM code on MBC5", "mbc5", 0x1B, 4, false, true},
        {"MBC1 with 256 Kbit", "mbc1", 0x03, 3, false, false},
        {"header refused", "camera", 0xFC, 4, true, false},
    };
    for (const CameraCheck& c : cases) {
        for (const char* opt : {"-bsc", "-lsc"}) {
            SCOPED_TRACE(c.name + " " + opt);
            romgen::Options h;
            h.type = c.type;
            // The ROM size stays that of the kind, so a row varies nothing but the type, the RAM
            // code and the logo.
            h.rom_code = kind(c.kind).rom_code;
            h.ram_code = c.ram_code;
            h.bad_logo = c.bad_logo;
            Cart cart(c.kind, "", &h);
            const Bytes original = cart.ram();
            std::string save = cart.file("camera.sav");
            size_t banks = cart.kind_info().ram_banks;
            // Kinds with 16 banks get a valid camera save, so in the bad-logo row the header is
            // the sole reason for the refusal, not the contents of the file. The 4-bank MBC1 is
            // turned away by its header, so a pattern is enough there.
            Bytes incoming = banks == 16 ? camera_save(0x5A) : ram_pattern(banks, 0x5A);
            bool load = std::string(opt) == "-lsc";
            if (load)
                write_file(save, incoming);

            std::string out = cart.run({opt, save});
            const std::string refused = "No Pocket Camera found!!!!\n";
            // The length is tested first because the subtraction is unsigned: with output shorter
            // than the refusal it would wrap round to a huge position, and substr would throw
            // instead of the check failing.
            bool says_refused = out.size() >= refused.size() &&
                                out.substr(out.size() - refused.size()) == refused;
            EXPECT_EQ(says_refused, !c.accepted) << out;
            if (c.bad_logo) {
                EXPECT_NE(out.find("no GB data present!\a\n"), std::string::npos) << out;
            }
            if (!load) {
                EXPECT_EQ(file_exists(save), c.accepted);
                if (c.accepted) {
                    // The size is 131072 bytes in the row with RAM code 3 too: once a cartridge is
                    // accepted as a camera, all 16 banks are saved, not the 32 KB its header
                    // declares.
                    EXPECT_EQ(read_file(save).size(), 16 * RAM_BANK);
                }
                EXPECT_EQ(cart.ram(), original);
            } else if (c.accepted) {
                EXPECT_EQ(cart.ram(), incoming);
            } else {
                EXPECT_EQ(cart.ram(), original);
            }
        }
    }
}

// Beside the refusal, standard error says which banks the cartridge has.
TEST(SramBankNumber, StandardErrorNamesTheBanksTheCartridgeHas)
{
    // Bank 16 is one too many for both kinds, as numbering starts at 0: 16 banks end at number 15.
    // One option therefore draws the message from a small and from a large RAM.
    for (const auto& c : std::vector<std::pair<std::string, std::string>>{
             {"mbc1", "porter: this cartridge has 4 RAM banks of 8 KB, numbered 0 to 3\n"},
             {"flash-16m", "porter: this cartridge has 16 RAM banks of 8 KB, numbered 0 to 15\n"}}) {
        SCOPED_TRACE(c.first);
        Cart cart(c.first);
        testsupport::RunResult r =
            testsupport::run_porter({"-bs16", cart.file("bank.sav")}, cart.dir(), {{"VEKPORT", "378"}});
        EXPECT_EQ(testsupport::strip_banner(r.out), FOUND + "bank number error!!!\a\n");
        EXPECT_EQ(r.err, c.second);
    }
}

// The one-bank commands refuse a bank beyond the cartridge's RAM, or a
// bank number mistyped on the command line, before anything reaches the
// cartridge or a file.
TEST(SramBankNumber, LimitsPerCartridgeKind)
{
    struct Case {
        std::string kind;
        std::string opt;
        bool accepted;
    };
    // The rows sit on both sides of the limits: 3 and 4 for four banks, 15 and 16 for sixteen.
    // -bs1x is tried on a cartridge that does have bank 1, so it must be the trailing letter that
    // refuses it, whereas -ls01 is a valid way to write bank 1.
    const std::vector<Case> cases = {
        {"mbc1", "-bs3", true},       {"mbc1", "-bs4", false},      {"mbc1", "-ls4", false},
        {"mbc5", "-bs4", false},      {"mbc1", "-bs99", false},     {"flash-4m", "-bs4", false},
        {"flash-4m", "-ls4", false},  {"flash-16m", "-bs15", true}, {"flash-16m", "-bs16", false},
        {"flash-16m", "-ls16", false}, {"flash-16m", "-ls15", true},
        // Typos: none of them acts on bank 0 or on bank 1.
        {"mbc1", "-lsb", false},      {"mbc1", "-ls-1", false},     {"mbc1", "-ls015", false},
        {"mbc1", "-bsx", false},      {"flash-16m", "-bs1x", false}, {"mbc1", "-ls01", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind + " " + c.opt);
        Cart cart(c.kind);
        const Bytes original = cart.ram();
        std::string f = cart.file("bank.sav");
        bool load = c.opt.substr(0, 3) == "-ls";
        // Exactly one bank long, so a refused load is refused for its number and not for its size.
        Bytes incoming(RAM_BANK, 0xE7);
        if (load)
            write_file(f, incoming);
        std::string out = cart.run({c.opt, f});
        if (!c.accepted) {
            EXPECT_EQ(out, FOUND + "bank number error!!!\a\n");
            EXPECT_EQ(cart.ram(), original);
            // A refused save must not leave even an empty file, while a refused load must leave
            // its input in place.
            EXPECT_EQ(file_exists(f), load);
            if (load) {
                EXPECT_EQ(read_file(f), incoming);
            }
            continue;
        }
        // Skips the three characters of -bs or -ls. The text is read as decimal, so "01" gives 1,
        // matching the number the program prints. Mistyped options such as -lsb would make stoul
        // throw, but the continue above keeps them away.
        size_t n = std::stoul(c.opt.substr(3));
        if (load) {
            EXPECT_EQ(out, FOUND + "file length= 8192\nwrite sram 64kbits at bank " + std::to_string(n) + " ok\n");
            EXPECT_EQ(slice(cart.ram(), n, 1), incoming);
        } else {
            EXPECT_EQ(out, FOUND + ".sram 64kbits saved from bank " + std::to_string(n) + "\n");
            EXPECT_EQ(read_file(f), slice(original, n, 1));
        }
    }
}

// -ls<n> takes exactly one bank's worth of bytes.
TEST(SramLoadSize, OneBankFileMustBeExactly8192Bytes)
{
    // One byte to either side of a bank, plus an empty file and two whole banks. The last shows
    // that a longer file is refused, not cut down to its first bank.
    for (size_t size : {size_t(0), size_t(8191), size_t(8192), size_t(8193), size_t(16384)}) {
        SCOPED_TRACE(size);
        Cart cart("mbc1");
        const Bytes original = cart.ram();
        std::string f = cart.file("bank1.sav");
        Bytes incoming(size);
        // Mixing in the high part of the offset makes neighbouring 256-byte pages differ: offset 0
        // gives 0xC3 and offset 256 gives 0xC2. A page repeated or written to the wrong place
        // would show.
        for (size_t o = 0; o < size; o++)
            incoming[o] = static_cast<uint8_t>(0xC3 ^ o ^ (o >> 8));
        write_file(f, incoming);
        std::string out = cart.run({"-ls1", f});
        std::string length = "file length= " + std::to_string(size) + "\n";
        if (size == RAM_BANK) {
            EXPECT_EQ(out, FOUND + length + "write sram 64kbits at bank 1 ok\n");
            Bytes expected = original;
            // Bank 1 starts at offset 8192. The rest of the expected RAM stays original, so a
            // write to any other bank fails the comparison.
            std::copy(incoming.begin(), incoming.end(), expected.begin() + RAM_BANK);
            EXPECT_EQ(cart.ram(), expected);
        } else {
            EXPECT_EQ(out, FOUND + length + "filesize error!\a\n");
            EXPECT_EQ(cart.ram(), original);
        }
    }
}

// A restore from a file without one whole bank writes nothing; standard
// output is the length line alone, and standard error says why.
TEST(SramLoadSize, AFileWithoutAWholeBankSaysNothingWasWritten)
{
    struct Case {
        std::string kind, opt;
        size_t size;
    };
    // (On a Pocket Camera such a file is no whole camera save: see
    // SramCameraSave.)
    for (const Case& c : {Case{"mbc1", "-lsa", 0}, Case{"flash-16m", "-lsa", 100}}) {
        SCOPED_TRACE(c.kind + " " + c.opt + " " + std::to_string(c.size));
        Cart cart(c.kind);
        const Bytes original = cart.ram();
        std::string f = cart.file("short.sav");
        write_file(f, Bytes(c.size, 0x99));
        // Called directly rather than through Cart::run, because the reason is given on standard
        // error.
        testsupport::RunResult r = testsupport::run_porter({c.opt, f}, cart.dir(), {{"VEKPORT", "378"}});
        EXPECT_EQ(r.status, 0);
        std::string out = testsupport::strip_banner(r.out);
        std::string length = "file length= " + std::to_string(c.size) + "\n";
        ASSERT_GE(out.size(), length.size()) << out;
        EXPECT_EQ(out.substr(out.size() - length.size()), length);
        EXPECT_EQ(r.err, "porter: " + f + " holds no whole 8 KB bank; no save RAM was written\n");
        EXPECT_EQ(cart.ram(), original);
    }
}

// -lsa takes as many whole banks as the file holds, in 32 KB blocks.
TEST(SramLoadSize, AllBanksFollowsTheFilesWholeBanks)
{
    // banks_written counts from bank 0 and covers what reached the RAM even when the command ends
    // in an error.
    struct Case {
        std::string kind;
        size_t size;
        std::string out_after_length;
        size_t banks_written;
    };
    // The size is judged in whole banks, then read in 32 KB blocks. 36000 bytes are 4 banks and
    // 3232 spare bytes, which are ignored; 40960 are 5 banks, too many for a 4-bank cartridge. On
    // flash-16m those 5 banks pass the size check: the first block is written, one dot, and the
    // second breaks off after 8192 bytes, leaving 4 banks changed. One or two banks on the MBC1
    // fail in the first block, so nothing is written.
    const std::vector<Case> cases = {
        {"mbc1", 0, "", 0},
        {"mbc1", 8192, "read error!!!\a\nload file error\n", 0},
        {"mbc1", 16384, "read error!!!\a\nload file error\n", 0},
        {"mbc1", 36000, ".write sram 256kbits ok\n", 4},
        {"mbc1", 131072, "filesize error!\a\n", 0},
        {"mbc1", 40960, "filesize error!\a\n", 0},
        {"flash-4m", 40960, "filesize error!\a\n", 0},
        {"flash-16m", 65536, "..", 8},
        {"flash-16m", 40960, ".read error!!!\a\nload file error\n", 4},
        {"flash-16m", 139264, "filesize error!\a\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind + " " + std::to_string(c.size));
        Cart cart(c.kind);
        const Bytes original = cart.ram();
        std::string f = cart.file("all.sav");
        Bytes incoming(c.size);
        for (size_t o = 0; o < c.size; o++)
            incoming[o] = ram_byte(o / RAM_BANK, o % RAM_BANK, 0xA5);
        write_file(f, incoming);
        std::string out = cart.run({"-lsa", f});
        EXPECT_EQ(out, FOUND + "file length= " + std::to_string(c.size) + "\n" + c.out_after_length);
        // Starts from the original RAM and replaces just the banks that should have been written,
        // so bytes of a block that failed to read, or of an incomplete last bank, would show up as
        // a difference.
        Bytes expected = original;
        std::copy(incoming.begin(), incoming.begin() + static_cast<long>(c.banks_written * RAM_BANK),
                  expected.begin());
        EXPECT_EQ(cart.ram(), expected);
    }
}

// Files that are not there, and no file name at all.
TEST(SramFiles, MissingFileOrName)
{
    struct Case {
        std::string kind;
        std::vector<std::string> args;  // "@" is replaced by a path that does not exist
        std::string out;
    };
    // "@" alone is a missing file; "@/x.sav" lies in a directory that does not exist, so it cannot
    // be created for a save either. A missing name gives the same text as a bad path. The one-bank
    // save adds a second line that the whole save does not print.
    const std::vector<Case> cases = {
        {"mbc1", {"-lsa", "@"}, "file not found!\a\n"},
        {"mbc1", {"-lsa"}, "file not found!\a\n"},
        {"mbc1", {"-ls2", "@"}, "file not found!\a\n"},
        {"mbc1", {"-ls2"}, "file not found!\a\n"},
        {"flash-16m", {"-lsa", "@"}, "file not found!\a\n"},
        {"mbc1", {"-bsa"}, "open error !!!\a\n"},
        {"mbc1", {"-bsa", "@/x.sav"}, "open error !!!\a\n"},
        {"mbc1", {"-bs2"}, "open error !!!\a\nwrite file 64kbits error\a\n"},
        {"flash-4m", {"-bs2", "@/x.sav"}, "open error !!!\a\nwrite file 64kbits error\a\n"},
    };
    for (const Case& c : cases) {
        Cart cart(c.kind);
        std::vector<std::string> args;
        // Only a leading "@" is replaced and the rest is kept, so "@/x.sav" becomes the missing
        // path followed by /x.sav. Options start with a dash and pass through unchanged.
        for (const std::string& a : c.args)
            args.push_back(a[0] == '@' ? cart.file("missing") + a.substr(1) : a);
        SCOPED_TRACE(c.kind + " " + args[0] + (args.size() > 1 ? " " + args[1] : ""));
        const Bytes original = cart.ram();
        EXPECT_EQ(cart.run(args), FOUND + c.out);
        EXPECT_EQ(cart.ram(), original);
        // Neither a failed load nor a failed save may create the path it was given.
        EXPECT_FALSE(file_exists(cart.file("missing")));
    }
    // The camera load reads the header first, then looks for its file.
    Cart camera("camera");
    const Bytes original = camera.ram();
    std::string out = camera.run({"-lsc", camera.file("missing")});
    const std::string not_found = "file not found!\a\n";
    ASSERT_GE(out.size(), not_found.size());
    EXPECT_EQ(out.substr(out.size() - not_found.size()), not_found) << out;
    // The camera text shows that the header was analysed although the file is missing, which is
    // why just the end of the output is compared above.
    EXPECT_NE(out.find("Pocket Camera"), std::string::npos) << out;
    EXPECT_EQ(camera.ram(), original);
}

// A save the disk cannot take is a failed save, never "saved".
TEST(SramFiles, FullDiskIsAFailedSave)
{
    struct Case {
        std::string kind;
        std::string opt;
        std::string error;
    };
    // The closing line depends on the command: the one-bank save names its 64kbits, while -bsa and
    // -bsc share the plain message.
    const std::vector<Case> cases = {
        {"mbc1", "-bsa", "write file error\a\n"},
        {"flash-16m", "-bsa", "write file error\a\n"},
        {"mbc1", "-bs1", "write file 64kbits error\a\n"},
        {"camera", "-bsc", "write file error\a\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind + " " + c.opt);
        Cart cart(c.kind);
        // On Linux this device opens normally and then fails writes with "no space left". The run
        // therefore gets past the open and tests the write error, unlike the bad paths in the test
        // before.
        std::string out = cart.run({c.opt, "/dev/full"});
        EXPECT_EQ(out.find("saved"), std::string::npos) << out;
        ASSERT_GE(out.size(), c.error.size());
        EXPECT_EQ(out.substr(out.size() - c.error.size()), c.error) << out;
    }
}

// A save into an existing file replaces it whole.
TEST(SramFiles, SaveTruncatesAnExistingFile)
{
    Cart cart("mbc3");
    std::string f = cart.file("old.sav");
    // Longer than either save that follows: 100000 bytes against 32768 and then 8192. If the file
    // were overwritten without being cut, old bytes would remain after the new ones, first these
    // and then those of the larger save.
    write_file(f, Bytes(100000, 0x42));
    EXPECT_EQ(cart.run({"-bsa", f}), FOUND + ".sram 256kbits saved\n");
    EXPECT_EQ(read_file(f), cart.ram());
    EXPECT_EQ(cart.run({"-bs0", f}), FOUND + ".sram 64kbits saved from bank 0\n");
    EXPECT_EQ(read_file(f), slice(cart.ram(), 0, 1));
}

// The single-bank save is the matching slice of the whole save.
TEST(SramFiles, OneBankSaveEqualsItsSliceOfTheWholeSave)
{
    Cart cart("flash-16m");
    std::string all = cart.file("all.sav");
    std::string one = cart.file("two.sav");
    cart.run({"-bsa", all});
    EXPECT_EQ(cart.run({"-bs2", one}), FOUND + ".sram 64kbits saved from bank 2\n");
    Bytes whole = read_file(all);
    // Makes sure the whole save is complete before the slice of bank 2, bytes 16384 to 24575, is
    // taken from it.
    ASSERT_EQ(whole.size(), 16 * RAM_BANK);
    EXPECT_EQ(read_file(one), slice(whole, 2, 1));
}

}  // namespace

// The image size rule, missing files, refused headers and output files that
// cannot be written: what the verify, write and backup commands print and
// what they leave behind.
#include <gtest/gtest.h>

#include "tests/e2e/image_support.h"

namespace {

using namespace imagetest;
using testsupport::TempDir;

struct Refused {
    std::string kind;
    std::string option;  // "" writes, "-v" verifies
    size_t size;
};

// Refused right after the length line; the cartridge is not touched.
TEST(ImageSize, ImagesBreakingTheSizeRuleAreRefused)
{
    std::vector<Refused> cases = {
        {"flash-16m", "", 40 * 1024}, {"flash-16m", "", 0},      {"flash-16m", "", 16 * 1024},
        {"flash-16m", "-v", 40 * 1024}, {"flash-16m", "-v", 0},  {"flash-16m", "-v", 16 * 1024},
        {"flash-4m", "", 40 * 1024},  {"flash-4m", "", 0x100000}, {"flash-4m", "-v", 0x100000},
        {"flash-16m", "", 0x200000 + 0x8000},
        {"mbc5", "-v", 0x200000 + 0x8000}, {"mbc5", "-v", 0x18000 + 0x4000},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.kind + " " + c.option + " " + std::to_string(c.size));
        Bytes prior = synthetic(0x8000, 0x19, "PRIOR");
        if (c.kind == "flash-4m")
            prior = erased_with(prior, WINBOND_BYTES);
        if (c.kind == "flash-16m")
            prior = erased_with(prior, MACRONIX_BYTES);
        TempDir dir;
        std::string cart = dir.file("cart");
        testsupport::make_cart(cart, conf(c.kind), prior);
        // Contents that would pass every other check.
        Bytes image = synthetic(0x8000);
        image.resize(c.size, 0x5A);
        testsupport::write_file(dir.file("game.gb"), image);
        std::vector<std::string> args;
        if (!c.option.empty())
            args.push_back(c.option);
        args.push_back(dir.file("game.gb"));
        EXPECT_EQ(run_ok(args, cart),
                  found_line() + "file length= " + std::to_string(c.size) + "\nfilesize error!\a\n");
        EXPECT_TRUE(testsupport::read_file(cart + "/rom.bin") == prior);
    }
}

TEST(ImageSize, MissingFileOrNameIsNotFound)
{
    TempDir dir;
    std::string cart = dir.file("cart");
    testsupport::make_cart(cart, conf("flash-16m"));
    std::vector<std::vector<std::string>> cases = {
        {dir.file("absent.gb")}, {"-l", dir.file("absent.gb")}, {"-v", dir.file("absent.gb")},
        {"-l"}, {"-v"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args[0]);
        EXPECT_EQ(run_ok(args, cart), found_line() + "file not found!\a\n");
    }
    EXPECT_TRUE(testsupport::read_file(cart + "/rom.bin") == Bytes(MACRONIX_BYTES, 0xFF));
}

// Bank numbers in the verify error are lower-case hex; the cartridge's
// first differing address comes first, from the bank comparison.
TEST(ImageSize, VerifyNamesTheFirstDifferingBankInHex)
{
    SKIP_WITHOUT_REAL_IMAGES();
    struct Case {
        size_t bank;
        std::string address;
        std::string bank_text;
    };
    std::vector<Case> cases = {{0, "5", "0"}, {10, "28005", "a"}, {31, "7c005", "1f"}};
    Bytes image = real_image("mooneye/mbc5_rom_4Mb.gb");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bank_text);
        TempDir dir;
        std::string cart = dir.file("cart");
        Bytes changed = image;
        changed[c.bank * BANK + 5] ^= 0x01;
        changed[c.bank * BANK + 9] ^= 0x01;
        testsupport::make_cart(cart, conf("mbc5"), changed);
        testsupport::write_file(dir.file("game.gb"), image);
        EXPECT_EQ(run_ok({"-v", dir.file("game.gb")}, cart),
                  found_line() + "file length= 524288\nGame Name = " + title_of(image) + "\n" +
                      repeat("v", c.bank + 1) + " error at " + c.address + "!\a\n" +
                      "verify cart error at bank=" + c.bank_text + "\n");
    }
}

// On a flash cartridge an MBC1 image above 512 KB is compared bank by bank
// as itself: a difference in bank 0x22 is found there, not in bank 2.
TEST(ImageSize, LargeMbc1ImageOnFlashIsComparedBankByBank)
{
    SKIP_WITHOUT_REAL_IMAGES();
    TempDir dir;
    std::string cart = dir.file("cart");
    Bytes image = real_image("mooneye/mbc1_rom_16Mb.gb");
    Bytes chip = image;
    chip[0x22 * BANK + 0x100] ^= 0x80;
    testsupport::make_cart(cart, conf("flash-16m"), chip);
    testsupport::write_file(dir.file("game.gb"), image);
    std::string out = run_ok({"-v", dir.file("game.gb")}, cart);
    std::string tail = "verify cart error at bank=22\n";
    ASSERT_GE(out.size(), tail.size()) << out;
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
    EXPECT_NE(out.find(repeat("v", 0x23) + " error at "), std::string::npos) << out;
}

// A refused header ends the backup before any file is opened.
TEST(ImageSize, RefusedHeaderCreatesNoFileAndKeepsAnOldOne)
{
    romgen::Options bad_logo;
    bad_logo.bad_logo = true;
    romgen::Options bad_size;
    Bytes size_code = romgen::make(bad_size);
    size_code[0x148] = 0x52;
    romgen::fix_checksums(size_code);
    struct Case {
        std::string name;
        Bytes cart_rom;
        std::string message;
    };
    std::vector<Case> cases = {
        {"logo", romgen::make(bad_logo), "no GB data present!\a\n"},
        {"rom size code", size_code, "Rom size error!!! (82)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string cart = dir.file("cart");
        testsupport::make_cart(cart, conf("rom"), c.cart_rom);
        for (std::string option : {"-b", "-ba"}) {
            std::string fresh = dir.file("fresh" + option + ".gb");
            std::string out = run_ok({option, fresh}, cart);
            EXPECT_NE(out.find(c.message), std::string::npos) << out;
            // The dump's last line is that of header offset 0x40.
            EXPECT_NE(out.find("0040 : "), std::string::npos) << out;
            EXPECT_EQ(out.find("Backup"), std::string::npos) << out;
            EXPECT_FALSE(testsupport::file_exists(fresh));

            std::string old = dir.file("old" + option + ".gb");
            testsupport::write_text(old, "keep me");
            run_ok({option, old}, cart);
            EXPECT_EQ(testsupport::read_text(old), "keep me");
        }
    }
}

// An output file that cannot be written in full is a failed backup.
TEST(ImageSize, BackupThatCannotBeWrittenIsAnError)
{
    SKIP_WITHOUT_REAL_IMAGES();
    TempDir dir;
    std::string cart = dir.file("cart");
    testsupport::make_cart(cart, conf("mbc5"), real_image("mooneye/mbc5_rom_512kb.gb"));
    std::string out = run_ok({"-b", "/dev/full"}, cart);
    EXPECT_NE(out.find("Backup Error!!!\a\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Backup Rom success"), std::string::npos) << out;

    // A file that cannot be created, and no file name at all.
    for (std::vector<std::string> args : {std::vector<std::string>{"-b", dir.file("no/such/dir.gb")},
                                          std::vector<std::string>{"-b"}}) {
        out = run_ok(args, cart);
        std::string tail = "Ram size(0) = None\nopen error !!!\a\n";
        ASSERT_GE(out.size(), tail.size()) << out;
        EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
    }
}

}  // namespace

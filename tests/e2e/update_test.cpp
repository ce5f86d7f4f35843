// -u on both flash chips: a cartridge that holds an image and other data
// past it is updated to a new image. Each case checks the console, the
// exit status and protocol, and the chip's contents afterwards: the new
// image where it succeeds, with everything past the image as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <signal.h>

#include "tests/support/held_run.h"

#include "tests/e2e/image_support.h"

namespace {

using namespace imagetest;
using testsupport::TempDir;

constexpr size_t SECTOR = 0x20000;  // Macronix-type erase sector, 8 banks

// What was on the chip before: a pattern unlike any synthetic image, so
// that data past the image and bytes left alone are seen.
Bytes other_data(size_t capacity)
{
    Bytes chip(capacity);
    for (size_t a = 0; a < capacity; ++a)
        chip[a] = static_cast<uint8_t>((a * 7 + (a >> 9)) ^ 0x5A);
    return chip;
}

Bytes with(const Bytes& chip, const Bytes& image)
{
    Bytes out = chip;
    std::copy(image.begin(), image.end(), out.begin());
    return out;
}

// Every byte of [from, from + n) plus one: each page then needs bits set.
Bytes plus_one(Bytes b, size_t from, size_t n)
{
    for (size_t a = from; a < from + n; ++a)
        b[a] = static_cast<uint8_t>(b[a] + 1);
    return b;
}

// Bits cleared only: the bytes at the offsets AND 0x0F.
Bytes cleared(Bytes b, const std::vector<size_t>& at)
{
    for (size_t a : at)
        b[a] &= 0x0F;
    return b;
}

std::string head(const Bytes& image)
{
    return "file length= " + std::to_string(image.size()) + "\nGame Name = " + title_of(image) + "\n";
}

long busy_us(const std::string& cart)
{
    std::string report = testsupport::read_text(cart + "/report.txt");
    size_t at = report.find("busy_time_us: ");
    return at == std::string::npos ? -1 : std::stol(report.substr(at + 14));
}

struct UpdateCase {
    std::string name;
    std::string kind;
    std::string extra;   // cart.conf lines besides the kind and the quick erases
    Bytes before;        // the chip's contents at the start
    Bytes image;         // the file given to -u
    std::string shown;   // standard output after the found line
    Bytes after;         // the chip's contents at the end
    long busy = -1;      // the chip's busy time in us, when it tells what was programmed
    std::string said = "";  // a line standard error must hold, when not empty
};

void check(const UpdateCase& c)
{
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string cart = dir.file("cart");
    std::string text = conf(c.kind, c.extra);
    if (c.kind == "flash-16m")
        text += "sector_erase_ms = 2\n";
    testsupport::make_cart(cart, text, c.before);
    testsupport::write_file(dir.file("new.gb"), c.image);
    RunResult r = run_on({"-u", dir.file("new.gb")}, cart);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(violations(cart), 0);
    EXPECT_EQ(testsupport::strip_banner(r.out), found_line() + c.shown);
    if (!c.said.empty()) {
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    }
    Bytes chip = testsupport::read_file(cart + "/rom.bin");
    ASSERT_EQ(chip.size(), c.after.size());
    EXPECT_TRUE(chip == c.after) << "first difference at 0x" << std::hex
                                 << (std::mismatch(chip.begin(), chip.end(), c.after.begin()).first -
                                     chip.begin());
    if (c.busy >= 0) {
        EXPECT_EQ(busy_us(cart), c.busy);
    }
}

TEST(Update, MacronixType)
{
    const size_t cap = MACRONIX_BYTES;
    const Bytes a = synthetic(0x40000);  // 16 banks: sectors 0 and 1
    const Bytes before = with(other_data(cap), a);
    const std::string reads = repeat("r", 16);
    const std::string ok = "verify cart ok\nupdate cart ok: ";

    // Bank 9 needs an erase; so does a page of bank 10 that the image has
    // all 0xFF (erased, and then not programmed).
    Bytes one = plus_one(a, 9 * BANK, BANK);
    std::fill(one.begin() + 10 * BANK + 0x80, one.begin() + 10 * BANK + 0x100, 0xFF);
    // Bits cleared in two pages of bank 3.
    const Bytes clears = cleared(a, {3 * BANK + 0x100, 3 * BANK + 0x101, 3 * BANK + 0x3F80});
    // 160 KB: sector 1 holds banks 8 and 9 of the image and six banks of the
    // other data past it, read before the erase and programmed back first.
    const Bytes short_a(a.begin(), a.begin() + 10 * BANK);
    const Bytes short_new = plus_one(short_a, 9 * BANK, BANK);
    const Bytes protected_change = plus_one(a, 2 * BANK + 0x200, 0x80);

    std::vector<UpdateCase> cases = {
        {"identical", "flash-16m", "", before, a,
         head(a) + reads + repeat("=", 16) + ok + "0 banks programmed, 0 sectors erased\n", before, 0},
        {"one bank needs an erase", "flash-16m", "", before, one,
         head(one) + reads + repeat("=", 8) + repeat("wv", 8) + repeat("v", 8) + ok +
             "8 banks programmed, 1 sector erased\n",
         with(before, one)},
        // Only the two differing pages are programmed: 2 x 0.9 ms.
        {"bits cleared only", "flash-16m", "", before, clears,
         head(clears) + reads + "===wv" + repeat("=", 12) + "v" + ok + "1 bank programmed, 0 sectors erased\n",
         with(before, clears), 1800},
        {"image ends inside a sector", "flash-16m", "", with(other_data(cap), short_a), short_new,
         head(short_new) + repeat("r", 10) + repeat("=", 8) + repeat("wv", 8) + repeat("v", 8) + ok +
             "8 banks programmed, 1 sector erased\n",
         with(other_data(cap), short_new)},
        // The chip says its first sector is protected: the plan that would
        // erase it (or program in it) is refused before anything is done.
        {"change in a protected sector", "flash-16m", "boot_block_locked = first\n", before, protected_change,
         head(protected_change) + reads + "write cart error at bank=0\n", before, 0,
         "porter: bank 0 lies in a sector of the 16 Mbit chip (banks 0-7) that is protected"},
        {"bits cleared in a protected sector", "flash-16m", "boot_block_locked = first\n", before, clears,
         head(clears) + reads + "write cart error at bank=3\n", before, 0,
         "porter: bank 3 lies in a sector of the 16 Mbit chip (banks 0-7) that is protected"},
        {"change past the protected sector", "flash-16m", "boot_block_locked = first\n", before, one,
         head(one) + reads + repeat("=", 8) + repeat("wv", 8) + repeat("v", 8) + ok +
             "8 banks programmed, 1 sector erased\n",
         with(before, one)},
        // The page at offset 0x100 of bank 3 (page 2) fails all three
        // tries; the chip holds the old data everywhere else.
        {"a page fails its tries", "flash-16m",
         "bad_program_units = 3\nbad_unit_bank = 3\nbad_unit_index = 2\n", before, clears,
         head(clears) + reads + "===wretry write error!!!\nwrite cart error at bank=3\n",
         cleared(before, {3 * BANK + 0x101})},
        {"a page's status fails", "flash-16m", "status_fail = program\n", before, clears,
         head(clears) + reads + "===wFail in program!!!\a\nwrite error !!!\nwrite cart error at bank=3\n",
         before},
        {"the sector erase fails", "flash-16m", "status_fail = erase\n", before, one,
         head(one) + reads + repeat("=", 8) + "Fail in erase!!!\a\nerase error!!!\a\nwrite cart error at bank=8\n",
         before},
    };
    for (const UpdateCase& c : cases)
        check(c);
}

// An image that fills the chip and needs every sector erased: one chip
// erase costs less than sixteen sector erases and is chosen, and the closing
// line says so. The image is mostly 0xFF, so there is little to program.
// With one sector to erase, the sector erase stays the cheaper.
TEST(Update, MacronixTypeChoosesTheChipEraseWhereItWins)
{
    const size_t cap = MACRONIX_BYTES;
    Bytes image(cap, 0xFF);
    const Bytes a = synthetic(0x8000);
    std::copy(a.begin(), a.end(), image.begin());
    check({"every sector needs an erase", "flash-16m", "", other_data(cap), image,
           head(image) + repeat("r", 128) + "erase ok\n" + repeat("wv", 128) + repeat("v", 128) +
               "verify cart ok\nupdate cart ok: 128 banks programmed, chip erased\n",
           image, -1,
           // The erase and the programming after it are each announced:
           // 128 banks checked twice, 256 pages with data.
           "porter: erasing the 16 Mbit chip, about 16 s\nporter: programming 128 banks, about 5 s\n"});

    const Bytes before = with(other_data(cap), a);
    const Bytes one = plus_one(before, 20 * BANK, BANK);  // sector 2
    check({"one sector of a full image needs an erase", "flash-16m", "", before, one,
           head(one) + repeat("r", 128) + repeat("=", 16) + repeat("wv", 8) + repeat("=", 104) +
               repeat("v", 8) + "verify cart ok\nupdate cart ok: 8 banks programmed, 1 sector erased\n",
           one});
}

TEST(Update, WinbondType)
{
    const size_t cap = WINBOND_BYTES;
    const Bytes a = synthetic(0x10000);  // 4 banks
    const Bytes before = with(other_data(cap), a);
    const std::string ok = "verify cart ok\nupdate cart ok: ";

    const Bytes one = plus_one(a, 2 * BANK, BANK);
    // Two sectors of bank 1: 2 x 5 ms.
    const Bytes clears = cleared(a, {BANK + 0x10, BANK + 0x3FFF});
    // Bits set in one sector of bank 3.
    const Bytes sets = plus_one(a, 3 * BANK + 5 * 256, 256);
    // Sectors 3, 7 and 9 of bank 2 changed; sector 7 fails all 16 tries.
    Bytes three = plus_one(plus_one(plus_one(a, 2 * BANK + 3 * 256, 256), 2 * BANK + 7 * 256, 256),
                           2 * BANK + 9 * 256, 256);
    Bytes three_after = with(before, plus_one(a, 2 * BANK + 3 * 256, 256));
    Bytes bank0 = plus_one(a, 0x1000, 0x100);

    std::vector<UpdateCase> cases = {
        {"identical", "flash-4m", "", before, a,
         head(a) + "====" + ok + "0 banks programmed, 0 sectors written\n", before, 0},
        {"one bank changed", "flash-4m", "", before, one,
         head(one) + "==wv=v" + ok + "1 bank programmed, 64 sectors written\n", with(before, one)},
        {"bits cleared only", "flash-4m", "", before, clears,
         head(clears) + "=wv==v" + ok + "1 bank programmed, 2 sectors written\n", with(before, clears),
         10000},
        {"bits set in one sector", "flash-4m", "", before, sets,
         head(sets) + "===wvv" + ok + "1 bank programmed, 1 sector written\n", with(before, sets), 5000},
        {"change in the locked first boot block", "flash-4m", "boot_block_locked = first\n", before, bank0,
         head(bank0) + "write cart error at bank=0\n", before, 0,
         "porter: bank 0 lies in a boot block of the 4 Mbit chip that is locked"},
        {"change past the locked first boot block", "flash-4m", "boot_block_locked = first\n", before, one,
         head(one) + "==wv=v" + ok + "1 bank programmed, 64 sectors written\n", with(before, one)},
        {"a sector fails its tries", "flash-4m",
         "bad_program_units = 16\nbad_unit_bank = 2\nbad_unit_index = 7\n", before, three,
         head(three) + "==wretry write error!!!\a\nwrite cart error at bank=2\n", three_after},
    };
    for (UpdateCase& c : cases) {
        if (c.name == "a sector fails its tries") {
            // The failed sector holds what its last try left: the image's
            // bytes but the one the fault spoils. Nothing else changed.
            TempDir dir;
            std::string cart = dir.file("cart");
            testsupport::make_cart(cart, conf(c.kind, c.extra), c.before);
            testsupport::write_file(dir.file("new.gb"), c.image);
            std::string out = run_ok({"-u", dir.file("new.gb")}, cart);
            EXPECT_EQ(out, found_line() + c.shown);
            Bytes chip = testsupport::read_file(cart + "/rom.bin");
            const size_t unit = 2 * BANK + 7 * 256;
            std::copy(chip.begin() + unit, chip.begin() + unit + 256, c.after.begin() + unit);
            EXPECT_NE(std::vector<uint8_t>(chip.begin() + unit, chip.begin() + unit + 256),
                      std::vector<uint8_t>(three.begin() + unit, three.begin() + unit + 256));
            EXPECT_TRUE(chip == c.after);
            continue;
        }
        check(c);
    }
}

// An image that ends inside a sector that must be erased: sector 1 holds
// banks 8 and 9 of the image and banks a-f of other data past it. Those are
// read twice before the erase and kept in a file beside the image until
// they are back on the chip.
struct PastTheImage {
    TempDir dir;
    std::string cart = dir.file("cart");
    std::string image_file = dir.file("new.gb");
    std::string held = dir.file("new.gb.banks-a-f");
    Bytes before;
    Bytes image;

    explicit PastTheImage(const std::string& faults)
    {
        const Bytes a = synthetic(0x40000);
        const Bytes short_a(a.begin(), a.begin() + 10 * BANK);
        before = with(other_data(MACRONIX_BYTES), short_a);
        image = plus_one(short_a, 9 * BANK, BANK);
        testsupport::make_cart(cart, conf("flash-16m", "sector_erase_ms = 2\n" + faults), before);
        testsupport::write_file(image_file, image);
    }
    RunResult run() { return run_on({"-u", image_file}, cart); }
    Bytes chip() const { return testsupport::read_file(cart + "/rom.bin"); }
    Bytes past() const { return Bytes(before.begin() + 10 * BANK, before.begin() + 16 * BANK); }
};

TEST(UpdatePastTheImage, TheHeldCopyIsRemovedOnceTheBanksAreBack)
{
    PastTheImage t("");
    RunResult r = t.run();
    EXPECT_EQ(testsupport::strip_banner(r.out),
              found_line() + head(t.image) + repeat("r", 10) + repeat("=", 8) + repeat("wv", 8) +
                  repeat("v", 8) + "verify cart ok\nupdate cart ok: 8 banks programmed, 1 sector erased\n");
    EXPECT_TRUE(t.chip() == with(t.before, t.image));
    EXPECT_FALSE(testsupport::file_exists(t.held));
}

// Programming bank c back fails: banks c-f are lost from the chip, and the
// line names the file that holds what banks a-f held.
TEST(UpdatePastTheImage, BanksThatCannotBeProgrammedBackAreNamedAndKeptInAFile)
{
    PastTheImage t("bad_program_units = 3\nbad_unit_bank = 12\n");
    RunResult r = t.run();
    EXPECT_EQ(testsupport::strip_banner(r.out),
              found_line() + head(t.image) + repeat("r", 10) + repeat("=", 8) +
                  "wvwvwretry write error!!!\nwrite cart error at bank=c\n");
    EXPECT_NE(r.err.find("porter: banks c-f past the image were erased and are not on the cartridge any "
                         "more; what banks a-f held is kept in " +
                         t.held + " (bank a first)"),
              std::string::npos)
        << r.err;
    ASSERT_TRUE(testsupport::file_exists(t.held));
    EXPECT_TRUE(testsupport::read_file(t.held) == t.past());
}

// The first reading of one byte of bank c is wrong: the two readings
// differ, and nothing is erased or programmed.
TEST(UpdatePastTheImage, ABankPastTheImageThatReadsDifferentlyTwiceStopsBeforeTheErase)
{
    PastTheImage t("flaky_read_bank = 12\nflaky_read_offset = 0x123\n");
    RunResult r = t.run();
    EXPECT_EQ(testsupport::strip_banner(r.out),
              found_line() + head(t.image) + repeat("r", 10) + "write cart error at bank=c\n");
    EXPECT_NE(r.err.find("porter: bank c past the image read differently twice (first at flash address "
                         "30123)"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(t.chip() == t.before);
    EXPECT_FALSE(testsupport::file_exists(t.held));
}

// The image file is rewritten in place while -u programs: the cartridge
// holds the image as read at the start, and the run ends with a failure
// line instead of "update cart ok".
TEST(UpdateImageFile, AnImageChangedDuringTheRunGivesAFailureLine)
{
    TempDir dir;
    const std::string cart = dir.file("cart");
    const Bytes a = synthetic(0x10000);
    const Bytes before = with(other_data(WINBOND_BYTES), a);
    const Bytes image = plus_one(a, 2 * BANK, BANK);
    testsupport::make_cart(cart, conf("flash-4m"), before);
    testsupport::write_file(dir.file("new.gb"), image);
    std::map<std::string, std::string> env = {{"VEKIO", "emu:" + cart}, {"VEKPORT", "378"}};
    testsupport::HeldRun run({"-u", "new.gb"}, env, dir.path(), {"83", 3}, [&](pid_t) {
        std::fstream f(dir.file("new.gb"), std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(3 * BANK);
        f.put(0x42);
    });
    RunResult r = run.finish();
    ASSERT_TRUE(run.acted());
    EXPECT_EQ(r.status, 0) << r.err;
    std::string out = testsupport::strip_banner(r.out);
    EXPECT_EQ(out, found_line() + head(image) + "==wv=vverify cart ok\nupdate cart error: the image file changed\a\n");
    EXPECT_NE(r.err.find("porter: new.gb changed while -u ran"), std::string::npos) << r.err;
    EXPECT_TRUE(testsupport::read_file(cart + "/rom.bin") == with(before, image));
}

// What standard error says besides the console: an image the cartridge
// holds already, and the time of a long plan before it is carried out.
TEST(UpdateLines, UpToDateAndTheTimeOfALongPlan)
{
    TempDir dir;
    const std::string cart = dir.file("cart");
    const Bytes image = synthetic(0x80000);
    testsupport::make_cart(cart, conf("flash-4m"), image);
    testsupport::write_file(dir.file("same.gb"), image);
    RunResult same = run_on({"-u", dir.file("same.gb")}, cart);
    EXPECT_EQ(testsupport::without_summary(same.err), "porter: the cartridge is up to date: it already holds " + dir.file("same.gb") + "\n");

    // Every sector of 32 banks: 2048 x 5.8 ms, each bank read twice.
    const Bytes other = plus_one(image, 0, image.size());
    testsupport::write_file(dir.file("other.gb"), other);
    RunResult changed = run_on({"-u", dir.file("other.gb")}, cart);
    EXPECT_EQ(testsupport::without_summary(changed.err), "porter: programming 32 banks, about 13 s\n");
    EXPECT_TRUE(testsupport::read_file(cart + "/rom.bin") == other);
}

// The write command's file checks and refusals, and nothing at all on a
// cartridge without flash.
TEST(Update, RefusalsAsTheWriteCommand)
{
    TempDir dir;
    std::string flash = dir.file("flash");
    testsupport::make_cart(flash, conf("flash-4m"), other_data(WINBOND_BYTES));
    testsupport::write_file(dir.file("40k.gb"), Bytes(0xA000, 0x00));
    testsupport::write_file(dir.file("1m.gb"), synthetic(0x100000));
    EXPECT_EQ(run_ok({"-u", dir.file("missing.gb")}, flash), found_line() + "file not found!\a\n");
    EXPECT_EQ(run_ok({"-u"}, flash), found_line() + "file not found!\a\n");
    RunResult odd = run_on({"-u", dir.file("40k.gb")}, flash);
    EXPECT_EQ(testsupport::strip_banner(odd.out), found_line() + "file length= 40960\nfilesize error!\a\n");
    EXPECT_EQ(odd.err, "porter: " + dir.file("40k.gb") +
                           " is 40960 bytes; a ROM image for this cartridge's Winbond-type 4 Mbit chip is "
                           "whole 32 KB blocks, at most 524288 bytes\n");
    EXPECT_EQ(run_ok({"-u", dir.file("1m.gb")}, flash),
              found_line() + "file length= 1048576\nfilesize error!\a\n");
    EXPECT_TRUE(testsupport::read_file(flash + "/rom.bin") == other_data(WINBOND_BYTES));

    std::string rom = dir.file("rom");
    Bytes cart_rom = synthetic(0x8000);
    testsupport::make_cart(rom, conf("rom"), cart_rom);
    testsupport::write_file(dir.file("game.gb"), synthetic(0x8000, 0x00, "OTHER"));
    EXPECT_EQ(run_ok({"-u", dir.file("game.gb")}, rom), found_line());
    EXPECT_TRUE(testsupport::read_file(rom + "/rom.bin") == cart_rom);
}

}  // namespace

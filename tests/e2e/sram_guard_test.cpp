// What keeps a one-of-a-kind save safe: an empty slot is refused before
// anything is read or written, a reading of nothing but 0xFF never replaces
// a save holding data, a restore is read back before it says "ok", the part
// of a 128 KB RAM that -bsa and -lsa leave out is named, and a Pocket
// Camera gets only a save it would keep.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/sram_cart.h"
#include "tests/support/support.h"
#include "tools/romgen.h"

using namespace sramtest;
using testsupport::Bytes;
using testsupport::file_exists;
using testsupport::read_file;
using testsupport::RunResult;
using testsupport::TempDir;
using testsupport::write_file;

namespace {

const std::string NO_CARTRIDGE =
    "porter: every byte of the cartridge header read 0xff: no cartridge is in the slot, or the one in it "
    "makes no contact (clean its contacts and seat it firmly)";

RunResult porter(const std::vector<std::string>& args, const std::string& cart,
                 std::map<std::string, std::string> env = {})
{
    env["VEKPORT"] = "378";
    return testsupport::run_porter(args, cart, env);
}

// An empty slot: every RAM command says so on standard error and touches
// nothing; standard output has nothing past the found line. The header
// refused by -b and -bsc adds the same line beside its own lines.
TEST(SramEmptySlot, EveryRamCommandRefusesIt)
{
    for (const char* opt : {"-bsa", "-bs0", "-lsa", "-ls0"}) {
        SCOPED_TRACE(opt);
        TempDir dir;
        std::string cart = dir.file("cart");
        testsupport::make_cart(cart, "cartridge = none\n");
        std::string save = dir.file("game.sav");
        Bytes old = ram_pattern(std::string(opt) == "-bs0" || std::string(opt) == "-ls0" ? 1 : 4, 0x31);
        write_file(save, old);
        RunResult r = porter({opt, save}, cart);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(testsupport::strip_banner(r.out), FOUND);
        EXPECT_EQ(r.err, NO_CARTRIDGE + "; nothing was done\n");
        EXPECT_EQ(read_file(save), old);
        // Nothing but the header was read: no RAM enable was sent.
        std::string missing = dir.file("none.sav");
        if (opt[1] == 'b') {
            r = porter({opt, missing}, cart);
            EXPECT_FALSE(file_exists(missing));
        }
    }
    for (const char* opt : {"-b", "-bsc"}) {
        SCOPED_TRACE(opt);
        TempDir dir;
        std::string cart = dir.file("cart");
        testsupport::make_cart(cart, "cartridge = none\n");
        RunResult r = porter({opt, dir.file("out")}, cart);
        EXPECT_NE(r.out.find("no GB data present!\a\n"), std::string::npos) << r.out;
        // The empty-slot line first; the lines that could also explain it follow.
        EXPECT_EQ(r.err.rfind(NO_CARTRIDGE + "\n", 0), 0u) << r.err;
        EXPECT_FALSE(file_exists(dir.file("out")));
    }
}

// A header that reads, but not 0xFF throughout, is a cartridge: refused as
// ever by its logo, without the empty-slot line.
TEST(SramEmptySlot, ABadLogoIsNotAnEmptySlot)
{
    romgen::Options o;
    o.type = 0xFC;
    o.rom_code = 5;
    o.ram_code = 4;
    o.bad_logo = true;
    Cart cart("camera", "", &o);
    RunResult r = porter({"-bsc", cart.file("x.sav")}, cart.dir());
    EXPECT_NE(r.out.find("No Pocket Camera found!!!!\n"), std::string::npos);
    EXPECT_EQ(r.err.find(NO_CARTRIDGE), std::string::npos) << r.err;
}

// A cartridge without RAM reads 0xFF at every RAM address: a save of that
// replaces no file that holds data, and is written as a new file.
TEST(SramBlankReading, NeverReplacesASaveHoldingData)
{
    struct Case {
        const char* opt;
        size_t banks;
        std::string saved;
    };
    for (const Case& c : {Case{"-bsa", 4, ".sram 256kbits saved\n"}, Case{"-bs2", 1, ".sram 64kbits saved from bank 2\n"}}) {
        SCOPED_TRACE(c.opt);
        romgen::Options o;
        o.type = 0x1B;
        o.rom_code = 1;
        Cart cart("mbc5", "", &o);
        testsupport::write_text(cart.dir() + "/cart.conf", "cartridge = mbc5\nram_banks = 0\n");
        std::remove((cart.dir() + "/ram.bin").c_str());

        // An old save that holds data is kept, and the run says so.
        std::string kept = cart.file("kept.sav");
        Bytes old = ram_pattern(c.banks, 0x44);
        write_file(kept, old);
        RunResult r = porter({c.opt, kept}, cart.dir());
        std::string refusal = "sram not saved: every byte read 0xff, and " + kept +
                              " holds other data, which was kept (remove it first if the RAM really is blank)\a\n";
        EXPECT_EQ(testsupport::strip_banner(r.out), FOUND + "." + refusal);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(read_file(kept), old);

        // A new file, and an old one of nothing but 0xFF, are written.
        std::string fresh = cart.file("fresh.sav");
        r = porter({c.opt, fresh}, cart.dir());
        EXPECT_EQ(testsupport::strip_banner(r.out), FOUND + c.saved);
        EXPECT_EQ(read_file(fresh), Bytes(c.banks * RAM_BANK, 0xFF));
        std::string blank = cart.file("blank.sav");
        write_file(blank, Bytes(100, 0xFF));
        r = porter({c.opt, blank}, cart.dir());
        EXPECT_EQ(testsupport::strip_banner(r.out), FOUND + c.saved);
        EXPECT_EQ(read_file(blank), Bytes(c.banks * RAM_BANK, 0xFF));
    }
}

// A restore is read back before its ok line: RAM that does not keep what
// was written (a bank register without effect, no RAM at all) gives the
// failure line.
TEST(SramRestoreReadBack, ADifferenceIsAFailure)
{
    struct Case {
        const char* name;
        std::string kind;
        std::string conf;
        std::vector<std::string> args;
        size_t banks;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"bank register ignored, -lsa", "mbc5", "cartridge = mbc5\nram_banks = 4\nram_bank_ignored = yes\n",
         {"-lsa"}, 4, "file length= 32768\n.write sram verify error at bank 0\a\n"},
        {"no RAM, -ls1", "mbc5", "cartridge = mbc5\nram_banks = 0\n", {"-ls1"}, 1,
         "file length= 8192\nwrite sram verify error at bank 1\a\n"},
        {"no RAM, -lsa", "mbc5", "cartridge = mbc5\nram_banks = 0\n", {"-lsa"}, 4,
         "file length= 32768\n.write sram verify error at bank 0\a\n"},
        {"flash cartridge bank register ignored, -lsa", "flash-16m",
         "cartridge = flash-16m\nram_bank_ignored = yes\n", {"-lsa"}, 16,
         "file length= 131072\n....write sram verify error at bank 0\a\n"},
        {"sound RAM, -lsa", "mbc5", "cartridge = mbc5\nram_banks = 4\n", {"-lsa"}, 4,
         "file length= 32768\n.write sram 256kbits ok\n"},
    };
    // A header of 32 KB of RAM, so that nothing is said of RAM left out.
    romgen::Options header;
    header.type = 0x1B;
    header.rom_code = 1;
    header.ram_code = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Cart cart(c.kind, "", c.kind == "mbc5" ? &header : nullptr);
        testsupport::write_text(cart.dir() + "/cart.conf", c.conf);
        std::remove((cart.dir() + "/ram.bin").c_str());
        std::string save = cart.file("in.sav");
        write_file(save, ram_pattern(c.banks, 0x27));
        std::vector<std::string> args = c.args;
        args.push_back(save);
        RunResult r = porter(args, cart.dir());
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(testsupport::strip_banner(r.out), FOUND + c.out);
        // The summary only after a restore that read back right.
        bool ok = c.out.find(" ok\n") != std::string::npos;
        EXPECT_EQ(testsupport::without_summary(r.err), "");
        EXPECT_EQ(r.err.find("restored and read back") != std::string::npos, ok) << r.err;
        EXPECT_TRUE(testsupport::no_violations(testsupport::read_text(cart.dir() + "/report.txt")));
    }
}

// The MBC2's cells are four bits wide and read back with the upper four
// set: a restore compares the four bits the RAM keeps.
TEST(SramRestoreReadBack, TheMbc2ComparesTheBitsItKeeps)
{
    Cart cart("mbc2");
    std::string save = cart.file("cells.sav");
    Bytes cells(RAM_BANK);
    for (size_t k = 0; k < cells.size(); k++)
        cells[k] = static_cast<uint8_t>((k * 7 + (k >> 4)) % 512 & 0x0F);  // the same in every 512-byte mirror
    for (size_t k = 512; k < cells.size(); k++)
        cells[k] = cells[k % 512];
    write_file(save, cells);
    RunResult r = porter({"-ls0", save}, cart.dir());
    EXPECT_EQ(testsupport::strip_banner(r.out), FOUND + "file length= 8192\nwrite sram 64kbits at bank 0 ok\n");
    Bytes ram = cart.ram();
    ASSERT_EQ(ram.size(), MBC2_CELLS);
    for (size_t k = 0; k < MBC2_CELLS; k++)
        EXPECT_EQ(ram[k] & 0x0F, cells[k]) << k;
}

// An ordinary cartridge whose header declares 128 KB of RAM: -bsa and -lsa
// move 32 KB as ever and say so; a header of 32 KB gets no such line.
TEST(SramHeaderRam, ALargerRamThanMovedIsNamed)
{
    for (uint8_t code : {uint8_t(4), uint8_t(3)}) {
        SCOPED_TRACE(int(code));
        romgen::Options o;
        o.type = 0x1B;
        o.rom_code = 1;
        o.ram_code = code;
        Cart cart("mbc5", "", &o);
        std::string save = cart.file("game.sav");
        RunResult r = porter({"-bsa", save}, cart.dir());
        EXPECT_EQ(testsupport::strip_banner(r.out), FOUND + ".sram 256kbits saved\n");
        EXPECT_EQ(read_file(save), slice(cart.ram(), 0, 4));
        std::string note_saved =
            "porter: the cartridge header declares 128 KB of RAM; 32 KB (banks 0-3) were saved, and -bsc "
            "saves all of it\n";
        EXPECT_EQ(testsupport::without_summary(r.err), code == 4 ? note_saved : "");

        r = porter({"-lsa", save}, cart.dir());
        EXPECT_EQ(testsupport::strip_banner(r.out), FOUND + "file length= 32768\n.write sram 256kbits ok\n");
        std::string note_restored =
            "porter: the cartridge header declares 128 KB of RAM; 32 KB (banks 0-3) were restored, and -lsc "
            "restores all of it\n";
        EXPECT_EQ(testsupport::without_summary(r.err), code == 4 ? note_restored : "");
    }
}

// -lsc takes only a whole camera save whose protected blocks verify; any
// other file is refused before the RAM is written, unless VEKFORCE names it.
TEST(SramCameraSave, OnlyASaveTheCameraKeeps)
{
    struct Case {
        const char* name;
        Bytes file;
        std::string fault;  // "" for a save that is restored
    };
    Bytes good = camera_save(0x61);
    Bytes album = good;
    album[0x1000 + 0xD2 + 5] ^= 0x01;
    Bytes no_magic = good;
    no_magic[0x2FB8 + 0x12] = 'm';
    Bytes twice = good;
    twice[0x11B2 + 4] = 0x00;  // photo 1 in slots 3 and 4 (the list's check bytes made right)
    {
        uint8_t sum = 0x2F, xr = 0x15;
        for (size_t k = 0; k < 30; k++) {
            sum = static_cast<uint8_t>(sum + twice[0x11B2 + k]);
            xr = static_cast<uint8_t>(xr ^ twice[0x11B2 + k]);
        }
        twice[0x11D5] = sum;
        twice[0x11D6] = xr;
    }
    Bytes slot = good;
    slot[0x2000 + 3 * 0x1000 + 0xF10] ^= 0x40;
    Bytes free_slot_damaged = good;  // a free slot's information is not looked at
    free_slot_damaged[0x2000 + 8 * 0x1000 + 0xF10] ^= 0x40;
    const std::vector<Case> cases = {
        {"a sound save", good, ""},
        {"a free slot's leftovers", free_slot_damaged, ""},
        {"32 KB", slice(good, 0, 4), "it is 32768 bytes, not a whole camera save of 131072"},
        {"one bank more", Bytes(17 * RAM_BANK, 0x00), ""},
        {"album check byte", album, "the album data has check bytes "},
        {"owner without Magic", no_magic, "the owner block lacks its \"Magic\""},
        {"a photo listed twice", twice, "the list of photos names photo 1 twice"},
        {"a listed slot damaged", slot, "the information of slot 3 (photo 1) has check bytes "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Cart cart("camera");
        const Bytes before = cart.ram();
        std::string save = cart.file("in.sav");
        write_file(save, c.file);
        RunResult r = porter({"-lsc", save}, cart.dir());
        EXPECT_EQ(r.status, 0);
        std::string out = testsupport::strip_banner(r.out);
        std::string length = "file length= " + std::to_string(c.file.size()) + "\n";
        if (c.file.size() > 16 * RAM_BANK) {
            // Too large for the RAM: the size rule refuses it first.
            EXPECT_NE(out.find(length + "filesize error!\a\n"), std::string::npos) << out;
            EXPECT_EQ(cart.ram(), before);
            continue;
        }
        if (c.fault.empty()) {
            EXPECT_NE(out.find(length + "....write sram 1Mbits ok\n"), std::string::npos) << out;
            EXPECT_EQ(cart.ram(), c.file);
            EXPECT_EQ(testsupport::without_summary(r.err), "");
            continue;
        }
        EXPECT_EQ(out.substr(out.size() - length.size()), length) << out;
        std::string refused = "porter: " + save + " is not a save the camera would keep (" + c.fault;
        EXPECT_EQ(r.err.rfind(refused, 0), 0u) << r.err;
        EXPECT_NE(r.err.find("nothing was written (VEKFORCE=camera-save restores it all the same)\n"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(cart.ram(), before);

        // The override restores it, and says what the camera may do.
        r = porter({"-lsc", save}, cart.dir(), {{"VEKFORCE", "camera-save"}});
        out = testsupport::strip_banner(r.out);
        if (c.file.size() == 16 * RAM_BANK) {
            EXPECT_NE(out.find(length + "....write sram 1Mbits ok\n"), std::string::npos) << out;
            EXPECT_EQ(cart.ram(), c.file);
        } else {
            EXPECT_NE(out.find(length + ".write sram 256kbits ok\n"), std::string::npos) << out;
            EXPECT_EQ(slice(cart.ram(), 0, 4), c.file);
        }
        EXPECT_NE(r.err.find("restored anyway as VEKFORCE=camera-save asks: the camera may erase every photo "
                             "at power-on\n"),
                  std::string::npos)
            << r.err;
    }
}

}  // namespace

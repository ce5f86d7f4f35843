// The save-RAM pattern test as a user runs it: -tsf, -ts and -ta on emulated
// cartridges, checking the output, the RAM left behind and the bus traffic.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/sram_bus.h"
#include "tests/e2e/sram_cart.h"
#include "tests/support/support.h"

using namespace sramtest;
using testsupport::Bytes;
using testsupport::read_file;
using testsupport::read_trace;
using testsupport::write_file;

namespace {

// The test pattern, written out independently: bank b holds the 32-bit words
// b, b+1, ... b+2047, least significant byte first.
Bytes test_pattern(size_t banks)
{
    Bytes r(banks * RAM_BANK);
    for (size_t b = 0; b < banks; b++)
        for (size_t k = 0; k < RAM_BANK / 4; k++) {
            size_t v = b + k;
            r[b * RAM_BANK + 4 * k] = static_cast<uint8_t>(v & 0xFF);
            r[b * RAM_BANK + 4 * k + 1] = static_cast<uint8_t>(v >> 8);
        }
    return r;
}

struct FlashKind {
    std::string kind;
    std::string size;  // "256k" or "1M"
    size_t banks;
};
const std::vector<FlashKind> flash_kinds = {{"flash-4m", "256k", 4}, {"flash-16m", "1M", 16}};

TEST(SramSelfTest, WriteThenVerifyThenVerifyAgain)
{
    for (const FlashKind& f : flash_kinds) {
        SCOPED_TRACE(f.kind);
        Cart cart(f.kind);
        EXPECT_EQ(cart.run({"-tsf"}), FOUND + f.size + " sram pattern written\n" + f.size + " sram verify ok\n");
        EXPECT_EQ(cart.ram(), test_pattern(f.banks));

        std::string trace = cart.file("trace");
        EXPECT_EQ(cart.run({"-ts"}, trace), FOUND + f.size + " sram verify ok\n");
        EXPECT_EQ(cart.ram(), test_pattern(f.banks));
        // The verify pass only reads the RAM: every byte once, in block
        // mode, and no block write.
        size_t block_writes = 0, block_reads = 0;
        for (const BusCycle& c : bus_cycles(read_trace(trace))) {
            if (c.address < 0xA000 || c.address > 0xBFFF || c.mode != 0x81)
                continue;
            (c.is_write() ? block_writes : block_reads)++;
        }
        EXPECT_EQ(block_writes, 0u);
        EXPECT_EQ(block_reads, f.banks * RAM_BANK);
    }
}

TEST(SramSelfTest, VerifyFailsOnAnyDifference)
{
    struct Case {
        std::string name;
        size_t bank;
        size_t offset;
    };
    const std::vector<Case> cases = {
        {"first byte", 0, 0}, {"inside bank 2", 2, 0x1234}, {"last byte of bank 3", 3, RAM_BANK - 1}};
    for (const FlashKind& f : flash_kinds) {
        for (const Case& c : cases) {
            SCOPED_TRACE(f.kind + " " + c.name);
            Cart cart(f.kind);
            Bytes ram = test_pattern(f.banks);
            ram[c.bank * RAM_BANK + c.offset] ^= 0x10;
            cart.set_ram(ram);
            EXPECT_EQ(cart.run({"-ts"}), FOUND + "sram verify error!\a\n");
            EXPECT_EQ(cart.ram(), ram);
        }
        // The last byte of the last bank is checked too.
        Cart cart(f.kind);
        Bytes ram = test_pattern(f.banks);
        ram.back() ^= 0x01;
        cart.set_ram(ram);
        EXPECT_EQ(cart.run({"-ts"}), FOUND + "sram verify error!\a\n");
    }
}

TEST(SramSelfTest, VerifyAfterLoadingOtherDataFails)
{
    for (const FlashKind& f : flash_kinds) {
        SCOPED_TRACE(f.kind);
        Cart cart(f.kind);
        cart.run({"-tsf"});
        std::string other = cart.file("other.sav");
        Bytes data = ram_pattern(f.banks, 0x21);
        write_file(other, data);
        cart.run({"-lsa", other});
        ASSERT_EQ(cart.ram(), data);
        EXPECT_EQ(cart.run({"-ts"}), FOUND + "sram verify error!\a\n");
    }
}

// A bank register that is ignored leaves the last bank's pattern in the one
// bank there is; the verify stops at the very first byte of bank 0, which
// holds that bank's number.
TEST(SramSelfTest, IgnoredBankRegisterFailsAtFirstByteOfBankZero)
{
    for (const FlashKind& f : flash_kinds) {
        SCOPED_TRACE(f.kind);
        Cart cart(f.kind, "ram_bank_ignored = yes\n");
        std::string trace = cart.file("trace");
        EXPECT_EQ(cart.run({"-tsf"}, trace), FOUND + f.size + " sram pattern written\nsram verify error!\a\n");

        std::vector<BusCycle> cycles = bus_cycles(read_trace(trace));
        // The page reads of the RAM window: exactly one, at 0xA000, after
        // bank 0 was selected for the verify pass.
        std::vector<BusCycle> ram_reads;
        size_t last_bank_write = 0;
        for (size_t n = 0; n < cycles.size(); n++) {
            if (!cycles[n].is_write() && cycles[n].mode == 0x81 && cycles[n].address >= 0xA000 &&
                cycles[n].address <= 0xBFFF)
                ram_reads.push_back(cycles[n]);
            if (cycles[n].is_write() && cycles[n].address == 0x4000)
                last_bank_write = n;
        }
        ASSERT_EQ(ram_reads.size(), 1u);
        EXPECT_EQ(ram_reads[0].address, 0xA000);
        EXPECT_EQ(ram_reads[0].value, f.banks - 1);
        EXPECT_EQ(cycles[last_bank_write].value, 0);
    }
}

TEST(SramSelfTest, SaveAfterPatternHoldsThePattern)
{
    for (const FlashKind& f : flash_kinds) {
        SCOPED_TRACE(f.kind);
        Cart cart(f.kind);
        cart.run({"-tsf"});
        std::string save = cart.file("pattern.sav");
        cart.run({"-bsa", save});
        Bytes saved = read_file(save);
        ASSERT_EQ(saved.size(), f.banks * RAM_BANK);
        for (size_t b = 0; b < f.banks; b++)
            for (size_t k : {size_t(0), size_t(1), size_t(255), size_t(256), size_t(2047)}) {
                size_t at = b * RAM_BANK + 4 * k;
                EXPECT_EQ(saved[at], (b + k) & 0xFF) << at;
                EXPECT_EQ(saved[at + 1], (b + k) >> 8) << at;
                EXPECT_EQ(saved[at + 2], 0) << at;
                EXPECT_EQ(saved[at + 3], 0) << at;
            }
        EXPECT_EQ(saved, test_pattern(f.banks));
    }
}

// -ta with an image the write refuses: that command's lines only, and the
// RAM is not touched at all.
TEST(SramSelfTest, FullTestStopsWhenTheImageIsRefused)
{
    for (const FlashKind& f : flash_kinds) {
        SCOPED_TRACE(f.kind);
        Cart cart(f.kind);
        const Bytes original = cart.ram();
        std::string image = cart.file("odd.gb");
        write_file(image, Bytes(40 * 1024, 0x00));  // not a multiple of 32 KB
        std::string trace = cart.file("trace");
        std::string out = cart.run({"-ta", image}, trace);
        EXPECT_EQ(out.find("sram"), std::string::npos) << out;
        EXPECT_EQ(ram_window_cycles(bus_cycles(read_trace(trace))), 0u);
        EXPECT_EQ(cart.ram(), original);

        std::string missing_out = cart.run({"-ta", cart.file("missing.gb")}, trace);
        EXPECT_EQ(missing_out.find("sram"), std::string::npos) << missing_out;
        EXPECT_EQ(ram_window_cycles(bus_cycles(read_trace(trace))), 0u);
        EXPECT_EQ(cart.ram(), original);
    }
}

TEST(SramSelfTest, FullTestWritesTheImageThenTestsTheRam)
{
    for (const FlashKind& f : flash_kinds) {
        SCOPED_TRACE(f.kind);
        Cart cart(f.kind);
        romgen::Options o;
        o.rom_code = 1;  // 64 KB
        Bytes rom = romgen::make(o);
        std::string image = cart.file("game.gb");
        write_file(image, rom);
        std::string out = cart.run({"-ta", image});
        std::string tail = f.size + " sram pattern written\n" + f.size + " sram verify ok\n";
        ASSERT_GE(out.size(), tail.size());
        EXPECT_EQ(out.substr(out.size() - tail.size()), tail) << out;
        EXPECT_NE(out.find("write cart ok"), std::string::npos) << out;
        Bytes flash = read_file(cart.dir() + "/rom.bin");
        ASSERT_GE(flash.size(), rom.size());
        EXPECT_EQ(Bytes(flash.begin(), flash.begin() + static_cast<long>(rom.size())), rom);
        EXPECT_EQ(cart.ram(), test_pattern(f.banks));
    }
}

// On an ordinary cartridge the self-test commands run nothing.
TEST(SramSelfTest, NothingOnAnOrdinaryCartridge)
{
    for (const char* kind_name : {"mbc1", "mbc5", "camera"}) {
        for (const char* opt : {"-ts", "-tsf", "-ta"}) {
            SCOPED_TRACE(std::string(kind_name) + " " + opt);
            Cart cart(kind_name);
            const Bytes original = cart.ram();
            std::string image = cart.file("game.gb");
            romgen::Options o;
            write_file(image, romgen::make(o));
            std::vector<std::string> args{opt};
            if (std::string(opt) == "-ta")
                args.push_back(image);
            std::string trace = cart.file("trace");
            EXPECT_EQ(cart.run(args, trace), FOUND);
            EXPECT_EQ(ram_window_cycles(bus_cycles(read_trace(trace))), 0u);
            EXPECT_EQ(cart.ram(), original);
        }
    }
}

}  // namespace

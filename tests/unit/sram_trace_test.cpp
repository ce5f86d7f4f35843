// The port traffic of the save-RAM routines, run in process against the
// emulated adapter: the RAM enable sequence and the page transfers byte for
// byte, and the refusals that must send nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "front/state.h"
#include "link/adapter.h"
#include "link/iowrap.h"
#include "sram/transfer.h"
#include "tests/support/support.h"
#include "tests/support/wire.h"
#include "tools/romgen.h"
#include "tests/unit/emu_port.h"

using testsupport::Bytes;

namespace {

constexpr size_t RAM_BANK = 0x2000;

// The expected port accesses of the save-RAM routines.
class Wire : public testsupport::Wire {
public:
    // first and second: what 0xA000 and 0xA100 answer while the RAM is
    // disabled (0xFF behind a controller, the RAM's bytes without one).
    void enable_sequence(uint8_t first = 0xFF, uint8_t second = 0xFF)
    {
        init_port();
        set_adr(0x0000);
        out_byte(0x0A);
        out_byte(0xC0);
        set_adr(0xA000);
        read_byte(first);
        set_adr(0xA100);
        read_byte(second);
        set_adr(0xA000);
        out_byte(0xA0);
        set_adr(0xA100);
        out_byte(0xC0);
        set_adr(0xA000);
        out_byte(first);
        set_adr(0xA100);
        out_byte(second);
        set_adr(0x0000);
        out_byte(0x0A);
        set_bank(0x6000, 0x01);  // MBC1 RAM banking mode
    }
    void set_sram_bank(uint8_t b) { set_adr(0x4000); out_byte(b); }
    // The header read that comes first on a cartridge without flash: the
    // MBC1 banking mode to 0, then one address load and one read a byte.
    void header(const Bytes& rom)
    {
        set_bank(0x6000, 0x00);
        for (uint16_t a = 0x100; a < 0x150; a++) {
            set_adr(a);
            r(4, rom[a]);
        }
    }
    void read_bank(uint8_t b, const Bytes& bank_bytes)
    {
        set_sram_bank(b);
        for (int p = 0; p < 32; p++) {
            ai_data(1, static_cast<uint8_t>(0xA0 + p));
            ai_data(0, 0x00);
            ai_data(2, 0x81);
            ai(3);
            w(2, 0x00);
            for (int k = 0; k < 256; k++)
                r(4, bank_bytes[p * 256 + k]);
            ai_data(2, 0x80);
        }
    }
    void write_bank(uint8_t b, const Bytes& bank_bytes)
    {
        set_sram_bank(b);
        for (int p = 0; p < 32; p++) {
            ai_data(1, static_cast<uint8_t>(0xA0 + p));
            ai_data(0, 0x00);
            ai_data(2, 0x81);
            ai(3);
            w(2, 0x01);
            for (int k = 0; k < 256; k++)
                w(4, bank_bytes[p * 256 + k]);
            ai_data(2, 0x80);
        }
    }
};

Bytes ram_pattern(size_t banks)
{
    Bytes r(banks * RAM_BANK);
    for (size_t n = 0; n < r.size(); n++)
        r[n] = static_cast<uint8_t>(n / RAM_BANK * 0x45 + n * 3 + (n >> 8));
    return r;
}

Bytes ram_bank_of(const Bytes& ram, size_t b)
{
    return Bytes(ram.begin() + static_cast<long>(b * RAM_BANK),
                 ram.begin() + static_cast<long>((b + 1) * RAM_BANK));
}

class SramTrace : public ::testing::Test {
protected:
    void start(const std::string& kind, size_t banks, const std::string& extra_conf = "",
               const Bytes& rom = {})
    {
        std::string conf = "cartridge = " + kind + "\n" + extra_conf;
        if (kind.rfind("mbc", 0) == 0)
            conf += "ram_banks = " + std::to_string(banks) + "\n";
        Bytes image = rom;
        if (image.empty() && kind.rfind("flash", 0) != 0) {
            romgen::Options o;
            o.type = 0x1B;  // the controller comes from cart.conf; any valid image will do
            o.rom_code = 1;
            image = romgen::make(o);
        }
        testsupport::make_cart(cart_dir, conf, image);
        rom_image = image;
        ram = ram_pattern(banks);
        testsupport::write_file(cart_dir + "/ram.bin", ram);
        open_emulated_port(cart_dir, trace_path);
        bank_size = static_cast<uint32_t>(banks);
        ::testing::internal::CaptureStdout();
    }
    // Ends the run; returns what was printed and leaves the trace in trace.
    std::string finish()
    {
        fflush(stdout);
        std::string out = ::testing::internal::GetCapturedStdout();
        iowrap_shutdown();
        trace = testsupport::read_trace(trace_path);
        std::string report = testsupport::read_text(cart_dir + "/report.txt");
        EXPECT_TRUE(testsupport::no_violations(report));
        return out;
    }
    Bytes ram_now() const { return testsupport::read_file(cart_dir + "/ram.bin"); }

    testsupport::TempDir tmp;
    std::string cart_dir = tmp.file("cart");
    std::string trace_path = tmp.file("trace");
    std::string save_path = tmp.file("bank.sav");
    Bytes ram;
    Bytes rom_image;
    std::vector<std::string> trace;
};

TEST_F(SramTrace, EnableSequenceOnTheWire)
{
    start("mbc5", 16);
    enable_sram_bank();
    EXPECT_EQ(finish(), "");
    Wire expected;
    expected.enable_sequence();
    EXPECT_EQ(trace, expected.lines());
    // The two writes into the window come while the RAM is disabled.
    EXPECT_EQ(ram_now(), ram);
}

// Without a controller the RAM is never disabled: the sequence's two writes
// into the window land, and the bytes read before them are put back.
TEST_F(SramTrace, EnableSequenceLeavesRamWithoutControllerAsItWas)
{
    start("rom", 1, "ram_banks = 1\n", Bytes(0x8000, 0x00));
    enable_sram_bank();
    EXPECT_EQ(finish(), "");
    Wire expected;
    expected.enable_sequence(ram[0x0000], ram[0x0100]);
    EXPECT_EQ(trace, expected.lines());
    EXPECT_EQ(ram_now(), ram);
}

TEST_F(SramTrace, OneBankSaveIsThirtyTwoPageReads)
{
    start("mbc5", 16);
    sram_bank_num = 2;
    file_name = save_path.c_str();
    cmd = 'r';
    EXPECT_EQ(read_8k_sram_to_file(), 0);
    EXPECT_EQ(finish(), ".sram 64kbits saved from bank 2\n");
    Wire expected;
    expected.header(rom_image);
    expected.enable_sequence();
    expected.read_bank(2, ram_bank_of(ram, 2));
    EXPECT_EQ(trace, expected.lines());
    EXPECT_EQ(testsupport::read_file(save_path), ram_bank_of(ram, 2));
}

TEST_F(SramTrace, OneBankLoadIsThirtyTwoPageWrites)
{
    start("mbc3", 4);
    Bytes incoming(RAM_BANK);
    for (size_t n = 0; n < incoming.size(); n++)
        incoming[n] = static_cast<uint8_t>(0xFF - n * 7);
    testsupport::write_file(save_path, incoming);
    sram_bank_num = 3;
    file_name = save_path.c_str();
    cmd = 'l';
    EXPECT_EQ(write_8k_sram_from_file(), 0);
    EXPECT_EQ(finish(), "file length= 8192\nwrite sram 64kbits at bank 3 ok\n");
    // The bank written, then read back (with the same page reads as a save)
    // before the ok line.
    Wire expected;
    expected.header(rom_image);
    expected.enable_sequence();
    expected.write_bank(3, incoming);
    expected.read_bank(3, incoming);
    EXPECT_EQ(trace, expected.lines());
    Bytes after = ram;
    std::copy(incoming.begin(), incoming.end(), after.begin() + 3 * RAM_BANK);
    EXPECT_EQ(ram_now(), after);
}

// A bank number beyond the RAM is refused before a single port access.
struct Refusal {
    uint32_t banks;
    uint8_t num;
    bool load;
};

void PrintTo(const Refusal& c, std::ostream* os)
{
    *os << (c.load ? "-ls" : "-bs") << unsigned(c.num) << " on " << c.banks << " banks";
}

class SramBankRefusal : public SramTrace, public ::testing::WithParamInterface<Refusal> {};

TEST_P(SramBankRefusal, SendsNothing)
{
    const Refusal& c = GetParam();
    if (c.load)
        testsupport::write_file(save_path, Bytes(RAM_BANK, 0x5A));
    start(c.banks == 4 ? "mbc1" : "mbc5", c.banks);
    sram_bank_num = c.num;
    file_name = save_path.c_str();
    cmd = c.load ? 'l' : 'r';
    EXPECT_EQ(c.load ? write_8k_sram_from_file() : read_8k_sram_to_file(), -1);
    EXPECT_EQ(finish(), "bank number error!!!\a\n");
    EXPECT_TRUE(trace.empty()) << trace.size() << " accesses";
    EXPECT_EQ(testsupport::file_exists(save_path), c.load);
    EXPECT_EQ(ram_now(), ram);
}

INSTANTIATE_TEST_SUITE_P(Limits, SramBankRefusal,
                         ::testing::Values(Refusal{4, 4, false}, Refusal{4, 4, true},
                                           Refusal{16, 16, false}, Refusal{16, 16, true},
                                           Refusal{4, 99, true}));

// A load file that breaks the size rule: the enable sequence and nothing else.
TEST_F(SramTrace, RefusedLoadFileSendsOnlyTheEnableSequence)
{
    start("mbc1", 4);
    testsupport::write_file(save_path, Bytes(8193, 0x00));
    sram_bank_num = 1;
    file_name = save_path.c_str();
    cmd = 'l';
    EXPECT_EQ(write_8k_sram_from_file(), -1);
    EXPECT_EQ(finish(), "file length= 8193\nfilesize error!\a\n");
    Wire expected;
    expected.header(rom_image);
    expected.enable_sequence();
    EXPECT_EQ(trace, expected.lines());
    EXPECT_EQ(ram_now(), ram);
}

}  // namespace

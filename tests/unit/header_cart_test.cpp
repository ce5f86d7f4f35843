// The header read from the cartridge, in process against the emulated
// adapter: banking mode 0 for an MBC1 left in mode 1, then 80 single reads,
// each after a full address load, and nothing else on the wire; then the
// same analysis as for a file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "front/state.h"
#include "link/adapter.h"
#include "link/iowrap.h"
#include "rom/header.h"
#include "tests/support/support.h"
#include "tests/unit/emu_port.h"

namespace {

using testsupport::Bytes;
using testsupport::TempDir;

std::string access_line(char kind, int offset, uint8_t value)
{
    char line[16];
    snprintf(line, sizeof line, "%c +%d %02x", kind, offset, value);
    return line;
}

// What the port sees for one header byte: the low then the high address
// byte latched, the data register selected, the read control, one read.
void expect_single_read(std::vector<std::string>& wire, uint16_t address, uint8_t value)
{
    const std::vector<std::string> load = {
        access_line('W', 2, 0x05), access_line('W', 3, 0x00),
        access_line('W', 2, 0x01), access_line('W', 4, address & 0xFF),
        access_line('W', 2, 0x05), access_line('W', 3, 0x01),
        access_line('W', 2, 0x01), access_line('W', 4, address >> 8),
        access_line('W', 2, 0x05), access_line('W', 3, 0x03),
        access_line('W', 2, 0x00), access_line('R', 4, value),
    };
    wire.insert(wire.end(), load.begin(), load.end());
}

// 0 into the MBC1 banking mode register at 0x6000, in single mode, so that
// 0x0000-0x3FFF shows bank 0 whatever an earlier run left.
void expect_mode_0(std::vector<std::string>& wire)
{
    const std::vector<std::string> write = {
        access_line('W', 2, 0x05), access_line('W', 3, 0x02), access_line('W', 2, 0x01), access_line('W', 4, 0x80),
        access_line('W', 2, 0x05), access_line('W', 3, 0x00), access_line('W', 2, 0x01), access_line('W', 4, 0x00),
        access_line('W', 2, 0x05), access_line('W', 3, 0x01), access_line('W', 2, 0x01), access_line('W', 4, 0x60),
        access_line('W', 2, 0x05), access_line('W', 3, 0x03), access_line('W', 2, 0x01), access_line('W', 4, 0x00),
        access_line('W', 2, 0x00),
    };
    wire.insert(wire.end(), write.begin(), write.end());
}

struct CartRun {
    int8_t result = 0;
    std::string out;
    std::vector<std::string> trace;  // after the adapter start
    std::string report;
};

CartRun read_header_from(const std::string& conf, const Bytes& rom)
{
    TempDir dir;
    std::string cart = dir.file("cart");
    testsupport::make_cart(cart, conf, rom);
    std::string trace_path = dir.file("trace.txt");
    open_emulated_port(cart, trace_path);
    init_port();

    CartRun run;
    testing::internal::CaptureStdout();
    run.result = check_header(1);
    run.out = testing::internal::GetCapturedStdout();
    iowrap_shutdown();

    run.trace = testsupport::read_trace(trace_path);
    // The adapter start: status clear, off mode, single mode (9 accesses).
    const size_t start = 9;
    EXPECT_GE(run.trace.size(), start);
    if (run.trace.size() >= start)
        run.trace.erase(run.trace.begin(), run.trace.begin() + start);
    run.report = testsupport::read_text(cart + "/report.txt");
    return run;
}

TEST(HeaderFromCart, RealMbc1ImageIsReadAsEightySingleReads)
{
    SKIP_WITHOUT_REAL_IMAGES();
    Bytes rom = testsupport::read_file(testsupport::roms_dir() + "/mooneye/mbc1_rom_8Mb.gb");
    ASSERT_EQ(rom.size(), 0x100000u);
    mbc1_exp = 0;
    CartRun run = read_header_from("cartridge = mbc1\n", rom);
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.out,
              "checking rom information...\n"
              "Game Name = mooneye-gb test\n"
              "Cartridge type(1) = ROM+MBC1\n"
              "Rom size(5) = 8MBit = 1MB = 64 banks\n"
              "Ram size(0) = None\n");
    EXPECT_EQ(mbc1_exp, 1) << "an 8 Mbit MBC1 needs the upper bank bits";
    EXPECT_EQ(gcrc, unsigned(rom[0x14E] << 8 | rom[0x14F]));

    std::vector<std::string> wire;
    expect_mode_0(wire);
    for (uint16_t a = 0x100; a < 0x150; ++a)
        expect_single_read(wire, a, rom[a]);
    EXPECT_EQ(run.trace, wire);
    EXPECT_TRUE(std::equal(mix, mix + 80, rom.begin() + 0x100));
    EXPECT_TRUE(testsupport::no_violations(run.report));
}

TEST(HeaderFromCart, RomOnlyCartridgeWithTheSixteenByteTitle)
{
    SKIP_WITHOUT_REAL_IMAGES();
    Bytes rom = testsupport::read_file(testsupport::roms_dir() + "/rtc3test/rtc3test.gb");
    ASSERT_EQ(rom.size(), 0x8000u);
    CartRun run = read_header_from("cartridge = rom\n", rom);
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.out,
              "checking rom information...\n"
              "Game Name = MBC3RTCTESTRTC3\x80\n"
              "Cartridge type(15) = ROM+MBC3+TIMER+BATTERY\n"
              "Rom size(0) = 256kBit = 32kB = 2 banks\n"
              "Ram size(0) = None\n");
    EXPECT_EQ(run.trace.size(), 17u + 80u * 12);
    EXPECT_TRUE(testsupport::no_violations(run.report));
}

TEST(HeaderFromCart, EmptySlotIsRefusedByTheLogo)
{
    cart_type = 0x77;
    CartRun run = read_header_from("cartridge = none\n", {});
    EXPECT_EQ(run.result, -1);
    std::string ff_line = "ff ff ff ff ff ff ff ff - ff ff ff ff ff ff ff ff -> ................\n";
    EXPECT_EQ(run.out, "checking rom information...\n"
                       "no GB data present!\a\n"
                       "0000 : " + ff_line + "0010 : " + ff_line + "0020 : " + ff_line +
                       "0030 : " + ff_line + "0040 : " + ff_line);
    EXPECT_EQ(header_ok, 0);
    EXPECT_EQ(cart_type, 0x77);
    std::vector<std::string> wire;
    expect_mode_0(wire);
    for (uint16_t a = 0x100; a < 0x150; ++a)
        expect_single_read(wire, a, 0xFF);
    EXPECT_EQ(run.trace, wire);
    EXPECT_TRUE(testsupport::no_violations(run.report));
}

}  // namespace

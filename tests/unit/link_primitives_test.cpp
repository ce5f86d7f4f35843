// Port traffic of every adapter primitive, read from the trace of a run
// against the emulated adapter with an empty slot behind it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "front/state.h"
#include "link/adapter.h"
#include "link/iowrap.h"
#include "tests/support/support.h"
#include "tests/unit/emu_port.h"

namespace {

using testsupport::TempDir;

// "W +2 05|W +3 00" -> the two trace lines.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::stringstream s(text);
    std::string line;
    // Splitting at the bar gives one entry per port access. Expected texts are built from adjacent
    // literals, so each piece but the last must end in a bar or two accesses would fuse into one
    // entry. A bar at the very end adds no empty entry.
    while (std::getline(s, line, '|'))
        out.push_back(line);
    return out;
}

// Each test gets a fresh fixture, so skip starts at 0 and the directory is new. A test calls
// start() or open(), drives the primitives, then calls finish() and compares its result with the
// expected port lines. In those lines W is a write and R a read, followed by the port's offset
// from the base and the value in hex.
class LinkTraffic : public testing::Test {
protected:
    // Opens the port with the adapter started, as the entry leaves it
    // before any command; finish() leaves that start out of the trace.
    void start(const std::string& conf = "cartridge = none\n")
    {
        open(conf);
        init_port();
        // Set only here, so a test that uses open() alone keeps every line in its trace.
        skip = INIT_PORT_LINES;
    }

    // Opens the port without starting the adapter.
    void open(const std::string& conf)
    {
        // The cartridge directory has to exist with its configuration before the port is opened on
        // it.
        testsupport::make_cart(cart_dir(), conf);
        open_emulated_port(cart_dir(), trace_path());
    }

    // Ends the run and returns everything the port saw.
    std::vector<std::string> finish()
    {
        // The port is shut down before the trace is read, so no primitive may be called after
        // finish().
        iowrap_shutdown();
        std::vector<std::string> trace = testsupport::read_trace(trace_path());
        EXPECT_GE(trace.size(), skip);
        // EXPECT_GE does not stop the test, so the min keeps the erase inside a trace shorter than
        // skip.
        trace.erase(trace.begin(), trace.begin() + std::min(skip, trace.size()));
        return trace;
    }

    // Call it after finish(), when the run that the report describes has ended.
    void expect_no_violations()
    {
        std::string report = testsupport::read_text(cart_dir() + "/report.txt");
        EXPECT_TRUE(testsupport::no_violations(report));
    }

    std::string cart_dir() const { return tmp.file("cart"); }
    std::string trace_path() const { return tmp.file("trace.txt"); }

    // One line starts the adapter, then two register writes of four lines each set register 2 to
    // 0x00 and 0x80: 1 + 4 + 4 = 9. InitAndEndPort spells them out.
    static constexpr size_t INIT_PORT_LINES = 9;
    size_t skip = 0;
    TempDir tmp;
};

TEST_F(LinkTraffic, RegisterSelectAndWrite)
{
    start();
    set_ai(2);
    set_ai_data(1, 0xab);
    // set_ai() stops after selecting the register; set_ai_data() goes on with control 01 and the
    // value at +4.
    EXPECT_EQ(finish(), lines("W +2 05|W +3 02|"
                              "W +2 05|W +3 01|W +2 01|W +4 ab"));
    expect_no_violations();
}

TEST_F(LinkTraffic, SetAdrLatchesLowSixteenBitsAndLeavesDataSelected)
{
    start();
    set_adr(0x12345);  // bit 16 is not part of a cartridge address
    uint8_t value = inportb(port_c);
    EXPECT_EQ(value, 0xff);  // empty slot
    // For 0x12345, register 0 gets 0x45 and register 1 gets 0x23. Register 3 is then selected with
    // control 00, so the caller's read needs no further setup.
    EXPECT_EQ(finish(), lines("W +2 05|W +3 00|W +2 01|W +4 45|"
                              "W +2 05|W +3 01|W +2 01|W +4 23|"
                              "W +2 05|W +3 03|W +2 00|R +4 ff"));
    expect_no_violations();
}

TEST_F(LinkTraffic, SetBankWritesSingleModeFirstAndDropsBitFifteen)
{
    start();
    // 0xA000 without bit 15 is 0x2000, so register 1 gets 0x20; 0x6000 has that bit clear and goes
    // out as 0x60.
    set_bank(0xA000, 0x07);  // reaches 0x2000
    set_bank(0x6000, 0x00);
    EXPECT_EQ(finish(), lines("W +2 05|W +3 02|W +2 01|W +4 80|"
                              "W +2 05|W +3 00|W +2 01|W +4 00|"
                              "W +2 05|W +3 01|W +2 01|W +4 20|"
                              "W +2 05|W +3 03|W +2 01|W +4 07|"
                              "W +2 00|"
                              "W +2 05|W +3 02|W +2 01|W +4 80|"
                              "W +2 05|W +3 00|W +2 01|W +4 00|"
                              "W +2 05|W +3 01|W +2 01|W +4 60|"
                              "W +2 05|W +3 03|W +2 01|W +4 00|"
                              "W +2 00"));
    expect_no_violations();
}

TEST_F(LinkTraffic, SingleByteWriteReadAndFlashWrite)
{
    start();
    set_adr(0xA000);
    out_byte(0x5a);
    uint8_t value = read_byte();
    out_byte_eeprom(0xaa);
    EXPECT_EQ(value, 0xff);
    std::vector<std::string> trace = finish();
    // set_adr() makes 4 + 4 + 3 = 11 accesses, which are skipped here.
    std::vector<std::string> tail(trace.begin() + 11, trace.end());  // after set_adr
    EXPECT_EQ(tail, lines("W +2 05|W +3 03|W +2 01|W +4 5a|"
                          "W +2 05|W +3 03|W +2 00|R +4 ff|"
                          "W +2 05|W +3 02|W +2 01|W +4 82|"
                          "W +2 05|W +3 03|W +2 01|W +4 aa|"
                          "W +2 05|W +3 02|W +2 01|W +4 80|"
                          "W +2 05|W +3 03"));
    expect_no_violations();
}

TEST_F(LinkTraffic, BlockReadSetsUpThenCallerReads)
{
    start();
    block_read(0x41, 0x80, 128);
    for (int k = 0; k < 3; ++k)
        inportb(port_c);  // a comparison may stop early: nothing ends a block
    set_bank(0x2000, 1);  // the next mode write closes the block
    std::vector<std::string> trace = finish();
    ASSERT_GE(trace.size(), 22u);
    EXPECT_EQ(std::vector<std::string>(trace.begin(), trace.begin() + 18),
              lines("W +2 05|W +3 01|W +2 01|W +4 41|"
                    "W +2 05|W +3 00|W +2 01|W +4 80|"
                    "W +2 05|W +3 02|W +2 01|W +4 81|"
                    "W +2 05|W +3 03|W +2 00|"
                    "R +4 ff|R +4 ff|R +4 ff"));
    // set_bank starts with its mode write, so its bank write is a single cycle.
    EXPECT_EQ(std::vector<std::string>(trace.begin() + 18, trace.begin() + 22),
              lines("W +2 05|W +3 02|W +2 01|W +4 80"));
    expect_no_violations();
}

TEST_F(LinkTraffic, BlockWriteUsesDataWriteControl)
{
    start();
    block_write(0xA3, 0x00, 256);
    for (int k = 0; k < 256; ++k)
        outportb(port_c, static_cast<uint8_t>(k));
    set_ai_data(2, 0x80);
    std::vector<std::string> trace = finish();
    // 15 setup lines, 256 data writes and the 4 lines of the closing mode write. Checking the size
    // first keeps the fixed indexes below in range.
    ASSERT_EQ(trace.size(), 15u + 256u + 4u);
    EXPECT_EQ(std::vector<std::string>(trace.begin(), trace.begin() + 15),
              lines("W +2 05|W +3 01|W +2 01|W +4 a3|"
                    "W +2 05|W +3 00|W +2 01|W +4 00|"
                    "W +2 05|W +3 02|W +2 01|W +4 81|"
                    "W +2 05|W +3 03|W +2 01"));
    EXPECT_EQ(trace[15], "W +4 00");
    // The last data byte is k = 255, at index 15 + 255 = 270.
    EXPECT_EQ(trace[15 + 255], "W +4 ff");
    expect_no_violations();
}

TEST_F(LinkTraffic, FlashBlockWriteKeepsSelectControlForData)
{
    start();
    flash_block_write(0x7f, 0x80, 128);
    std::vector<std::string> trace = finish();
    // Fourteen writes: no control write after the register select.
    EXPECT_EQ(trace, lines("W +2 05|W +3 01|W +2 01|W +4 7f|"
                           "W +2 05|W +3 00|W +2 01|W +4 80|"
                           "W +2 05|W +3 02|W +2 01|W +4 83|"
                           "W +2 05|W +3 03"));
}

TEST_F(LinkTraffic, InitAndEndPort)
{
    // start() would drop the first init_port() from the trace, and its lines are part of what is
    // compared here.
    open("cartridge = none\n");
    init_port();
    init_port();  // a restart passes through off mode again
    end_port();
    EXPECT_EQ(finish(), lines("W +1 01|"
                              "W +2 05|W +3 02|W +2 01|W +4 00|"
                              "W +2 05|W +3 02|W +2 01|W +4 80|"
                              "W +1 01|"
                              "W +2 05|W +3 02|W +2 01|W +4 00|"
                              "W +2 05|W +3 02|W +2 01|W +4 80|"
                              "W +2 05|W +3 02|W +2 01|W +4 00|"
                              "W +2 04"));
    expect_no_violations();
}

// The presence test up to its first read-back.
const std::string CHECK_PORT_START =
    "W +1 01|"
    "W +2 05|W +3 02|W +2 01|W +4 00|"
    "W +2 05|W +3 02|W +2 01|W +4 80|"
    "W +2 05|W +3 01|W +2 01|W +4 12|"
    "W +2 05|W +3 00|W +2 01|W +4 34|"
    "W +2 05|W +3 01|W +2 00|";

TEST_F(LinkTraffic, CheckPortFindsAdapterAndStopsIt)
{
    open("cartridge = none\nadapter = ok\n");
    // The test writes 0x12 to register 1 and 0x34 to register 0, then reads both back. On success
    // it ends with the same five writes as end_port().
    EXPECT_EQ(check_port(), 0);
    EXPECT_EQ(finish(), lines(CHECK_PORT_START + "R +4 12|"
                                                 "W +2 05|W +3 00|W +2 00|R +4 34|"
                                                 "W +2 05|W +3 02|W +2 01|W +4 00|"
                                                 "W +2 04"));
    expect_no_violations();
}

TEST_F(LinkTraffic, CheckPortGivesUpAtFirstReadWithoutAdapter)
{
    open("cartridge = none\nadapter = absent\n");
    EXPECT_EQ(check_port(), 1);
    // The first read gives 0xff instead of 0x12, so the trace ends there: neither the second read
    // nor the stop sequence follows.
    EXPECT_EQ(finish(), lines(CHECK_PORT_START + "R +4 ff"));
    expect_no_violations();
}

TEST_F(LinkTraffic, CheckPortGivesUpAtSecondReadWhenOnlyHighEchoes)
{
    open("cartridge = none\nadapter = echo-high-only\n");
    EXPECT_EQ(check_port(), 1);
    std::vector<std::string> trace = finish();
    std::vector<std::string> expected = lines(CHECK_PORT_START + "R +4 12|"
                                                                 "W +2 05|W +3 00|W +2 00");
    // The extra line is the second read-back. Its value is not fixed, so it is checked apart from
    // the rest: it must be a read at +4 that gives something other than 0x34.
    ASSERT_EQ(trace.size(), expected.size() + 1);
    EXPECT_EQ(std::vector<std::string>(trace.begin(), trace.end() - 1), expected);
    EXPECT_NE(trace.back(), "R +4 34");
    EXPECT_EQ(trace.back().substr(0, 5), "R +4 ");
    expect_no_violations();
}

}  // namespace

// Accesses the protocol never makes are counted and described; the
// sequences the program does make are not.
#include <gtest/gtest.h>

#include <memory>

#include "tests/emu/adapter_driver.h"

using emutest::CONTROL;
using emutest::Driver;
using emutest::EPP_ADDRESS;
using emutest::EPP_DATA;
using emutest::RecordingCart;

namespace {

// Checks the adapter's protocol watchdog: wrong port accesses must be counted and described, while
// the program's own sequences must report nothing. Two tables, CORRECT and WRONG, hold sequences
// as functions on a Driver, and each entry runs on a new bench so that no mode, address or count
// carries over. The tests call end_of_run before the final count where a run of flash data bytes
// may still be open, because such a run is judged when something ends it. The later tests cover
// the wording, the limit on stored descriptions, and how the program unit depends on the chip. The
// members keep their order because the adapter is built from cart and clock, and the driver from
// the adapter.
struct ViolationBench {
    ViolationBench() : adapter(cart, clock, emu::AdapterKind::ok, 1000), port(adapter) {}
    RecordingCart cart;
    emu::Clock clock;
    emu::Adapter adapter;
    Driver port;
};

// The function gets a driver on an adapter that has seen no access yet, so a sequence that needs
// the port started must call init_port itself.
struct Sequence {
    const char* name;
    std::function<void(Driver&)> run;
};

// Correct traffic: every primitive, and the combinations the flash and
// RAM routines make of them.
const std::vector<Sequence> CORRECT = {
    {"presence test", [](Driver& p) { p.check_port(); }},
    {"start twice, stop", [](Driver& p) { p.init_port(); p.init_port(); p.end_port(); }},
    {"header read by set_adr",
     [](Driver& p) {
         p.init_port();
         for (uint16_t a = 0x100; a < 0x150; ++a) {
             p.set_adr(a);
             p.in(EPP_DATA);
         }
     }},
    {"bank write, block read of a ROM bank without closing mode write",
     [](Driver& p) {
         p.init_port();
         // The 64 pages from 0x40 to 0x7F make up the 16 KB bank window. set_bank begins with a
         // write of mode 0x80, which takes the adapter out of the previous page's block mode.
         for (int page = 0; page < 64; ++page) {
             p.set_bank(0x2000, 1);
             p.block_read(static_cast<uint8_t>(0x40 + page), 0x00);
             p.read_n(256);
         }
     }},
    {"abandoned block read, then set_bank",
     [](Driver& p) {
         p.init_port();
         p.block_read(0x40, 0x00);
         // Stopping after 3 of 256 bytes is allowed for reads. The whole-unit rule concerns flash
         // block writes.
         p.read_n(3);
         p.set_bank(0x2000, 2);
     }},
    {"RAM restore and backup pages",
     [](Driver& p) {
         p.init_port();
         p.set_bank(0x0000, 0x0A);
         p.set_bank(0x4000, 0x01);
         p.block_write(0xA0, 0x00);
         p.write_n(256);
         p.set_ai_data(2, 0x80);
         p.block_read(0xA0, 0x00);
         p.read_n(256);
         p.set_ai_data(2, 0x80);
     }},
    {"command write in block mode after a read-back (one bank-register write)",
     [](Driver& p) {
         p.init_port();
         p.block_read(0x40, 0x00);
         p.read_n(256);
         // set_adr does not touch register 2, so the adapter is still in block mode 0x81 when the
         // bank number is written to 0x2000. One such write into ROM space is accepted; the last
         // entry of WRONG shows that a second one in the same block is reported.
         p.set_adr(0x2000);
         p.out(CONTROL, 0x01);
         p.out(EPP_DATA, 0x01);
         p.set_ai_data(1, 0x55);
         p.set_ai_data(0, 0x55);
         p.out_byte_eeprom(0xAA);
     }},
    {"sector write, status poll and read-back without the high byte",
     [](Driver& p) {
         p.init_port();
         p.flash_block_write(0x41, 0x00);
         p.write_n(256);
         p.set_ai_data(2, 0x80);
         // The high byte is still 0x41 after the full sector, so the polls read 0x41FF, the last
         // byte just written. The read-back below relies on the same latched high byte.
         p.set_ai_data(0, 0xFF);
         for (int i = 0; i < 50; ++i)
             p.read_byte();
         p.block_read(0, 0x00, false);
         p.read_n(256);
     }},
    {"page writes at 0x00 and 0x80 with status polls",
     [](Driver& p) {
         p.init_port();
         for (uint8_t l : {0x00, 0x80}) {
             p.set_bank(0x2000, 3);
             p.flash_block_write(0x40, l);
             p.write_n(128);
             p.set_ai_data(2, 0x80);
             // The mode write left register 2 selected and the control register at 0x01. Without a
             // new select and control 0x00, the polls would be reported as wrong reads.
             p.set_ai(3);
             p.out(CONTROL, 0x00);
             for (int i = 0; i < 20; ++i)
                 p.in(EPP_DATA);
             p.block_read(0x40, l);
             p.read_n(128);
         }
     }},
    {"status write 0x01", [](Driver& p) { p.out(emutest::STATUS, 0x01); }},
};

TEST(AdapterViolations, CorrectSequencesReportNone)
{
    for (const Sequence& s : CORRECT) {
        ViolationBench b;
        s.run(b.port);
        // Ends a run of flash bytes that a sequence left open, so that an incomplete unit cannot
        // escape the count.
        b.adapter.end_of_run();
        EXPECT_EQ(b.adapter.violation_count(), 0u) << s.name << "\n" << emutest::joined(b.adapter);
        EXPECT_TRUE(b.adapter.violations().empty()) << s.name;
    }
}

// An entry must break exactly one rule, since the test demands a count of one. Any set-up it needs
// has to be correct traffic.
struct Wrong {
    const char* name;
    std::function<void(Driver&)> run;
    const char* said;  // a part of the description
};

const std::vector<Wrong> WRONG = {
    {"control 0x07", [](Driver& p) { p.out(CONTROL, 0x07); }, "value 0x07 is not one of"},
    {"control 0x20 (direction bit)", [](Driver& p) { p.out(CONTROL, 0x20); }, "0x20"},
    {"data read with control 0x01",
     [](Driver& p) {
         p.init_port();
         p.set_adr(0x0000);
         p.out(CONTROL, 0x01);
         p.in(EPP_DATA);
     },
     "control register at 0x01"},
    {"data read with control 0x05 (straight after set_ai)",
     [](Driver& p) {
         p.init_port();
         p.set_ai(3);
         p.in(EPP_DATA);
     },
     "control register at 0x05"},
    {"mode 0x84", [](Driver& p) { p.set_ai_data(2, 0x84); }, "mode 0x84"},
    {"mode 0x01", [](Driver& p) { p.set_ai_data(2, 0x01); }, "mode 0x01"},
    {"register 4 selected", [](Driver& p) { p.set_ai(4); }, "register 4"},
    {"register 2 read",
     [](Driver& p) {
         p.set_ai(2);
         p.out(CONTROL, 0x00);
         p.in(EPP_DATA);
     },
     "write only"},
    {"register 3 read in flash write mode",
     [](Driver& p) {
         p.init_port();
         p.set_ai_data(2, 0x82);
         p.read_byte();
     },
     "flash write mode 0x82"},
    {"register 3 read in flash block write mode",
     [](Driver& p) {
         p.init_port();
         p.set_ai_data(2, 0x83);
         p.read_byte();
     },
     "flash write mode 0x83"},
    {"register 3 written in off mode",
     [](Driver& p) {
         p.end_port();
         p.set_ai_data(3, 0x00);
     },
     "off mode"},
    {"register 3 read in off mode",
     [](Driver& p) {
         p.end_port();
         p.read_byte();
     },
     "off mode"},
    {"write of base+0", [](Driver& p) { p.out(0, 0x00); }, "W +0 00"},
    {"read of base+0", [](Driver& p) { p.in(0); }, "R +0"},
    {"write of base+5", [](Driver& p) { p.out(5, 0x01); }, "W +5 01"},
    {"read of base+1", [](Driver& p) { p.in(1); }, "never read"},
    {"read of base+2", [](Driver& p) { p.in(2); }, "never read"},
    {"read of base+3", [](Driver& p) { p.in(3); }, "never read"},
    {"257 block reads from 0x00",
     [](Driver& p) {
         p.init_port();
         p.block_read(0x40, 0x00);
         // 300 reads go 44 bytes past the page and still give one violation: an overrun is
         // reported once, not per byte.
         p.read_n(300);
     },
     "past the end of page 0x40"},
    {"129 block reads from 0x80",
     [](Driver& p) {
         p.init_port();
         p.block_read(0x40, 0x80);
         // From 0x80 the page has room for 128 bytes, 0x80 to 0xFF, so the last read alone is too
         // many.
         p.read_n(129);
     },
     "past the end of page 0x40"},
    {"257 block writes into RAM",
     [](Driver& p) {
         p.init_port();
         p.block_write(0xA0, 0x00);
         p.write_n(257);
     },
     "past the end of page 0xa0"},
    {"block read after a full block without a new address",
     [](Driver& p) {
         p.init_port();
         p.block_read(0xA0, 0x00);
         p.read_n(256);
         // Leaving block mode and entering it again does not rewind the address. Registers 0 and 1
         // are not written here, so the block is still at its end and the next read is reported.
         p.set_ai_data(2, 0x80);
         p.set_ai_data(2, 0x81);
         p.set_ai(3);
         p.out(CONTROL, 0x00);
         p.in(EPP_DATA);
     },
     "past the end"},
    {"flash block write starting at 0x10",
     [](Driver& p) {
         p.init_port();
         p.flash_block_write(0x40, 0x10);
         // The length of 128 is a whole unit, which leaves the start address as the single fault.
         p.write_n(128);
         p.set_ai_data(2, 0x80);
     },
     "starts at low byte 0x10"},
    {"flash block write of 100 bytes",
     [](Driver& p) {
         p.init_port();
         p.flash_block_write(0x40, 0x00);
         p.write_n(100);
         // This mode write ends the run and has it judged: the start is good, but 100 bytes are no
         // whole unit. end_of_run then finds nothing open and adds no second report.
         p.set_ai_data(2, 0x80);
     },
     "run of 100 data bytes"},
    {"flash bytes in block mode",
     [](Driver& p) {
         p.init_port();
         p.block_write(0x40, 0x00);
         // The first byte, at 0x4000, passes as a single command write. The second, at 0x4001, is
         // reported, and the other 126 add nothing.
         p.write_n(128);
         p.set_ai_data(2, 0x80);
     },
     "second block-mode write into ROM space 0x4001"},
};

TEST(AdapterViolations, EachWrongAccessIsReportedOnce)
{
    for (const Wrong& w : WRONG) {
        ViolationBench b;
        w.run(b.port);
        b.adapter.end_of_run();
        EXPECT_EQ(b.adapter.violation_count(), 1u) << w.name << "\n" << emutest::joined(b.adapter);
        // Stops the test here if the list is empty, because the next check reads its first
        // element.
        ASSERT_EQ(b.adapter.violations().size(), 1u) << w.name;
        EXPECT_NE(b.adapter.violations()[0].find(w.said), std::string::npos)
            << w.name << ": " << b.adapter.violations()[0];
    }
}

TEST(AdapterViolations, DescriptionNamesTheAccessAsATraceLine)
{
    ViolationBench b;
    b.port.out(emutest::STATUS, 0x01);
    b.port.out(EPP_ADDRESS, 0x02);
    b.port.out(CONTROL, 0x07);
    ASSERT_EQ(b.adapter.violations().size(), 1u);
    // The text gives the access number counted from 1, the direction, the port offset and the
    // value in hex. The two correct writes before it count as accesses, which makes this one
    // access 3.
    EXPECT_EQ(b.adapter.violations()[0],
              "access 3 (W +2 07): control register: value 0x07 is not one of 0x05, 0x01, "
              "0x00, 0x04");
}

// A unit broken by another access leaves two runs, neither of them a
// whole unit, and the second one starts in the middle of a page half.
TEST(AdapterViolations, AnAccessInsideAProgramUnitBreaksIt)
{
    ViolationBench b;
    b.port.init_port();
    b.port.flash_block_write(0x40, 0x80);
    b.port.write_n(64);
    // The control register already holds 0x05 after flash_block_write, and the value is a legal
    // one. The access itself is what splits the unit: the first run covers 0x80 to 0xBF, and the
    // second starts at 0xC0.
    b.port.out(CONTROL, 0x05);
    b.port.write_n(64);
    b.port.set_ai_data(2, 0x80);
    ASSERT_EQ(b.adapter.violation_count(), 3u) << emutest::joined(b.adapter);
    EXPECT_NE(b.adapter.violations()[0].find("run of 64 data bytes"), std::string::npos);
    EXPECT_NE(b.adapter.violations()[1].find("starts at low byte 0xc0"), std::string::npos);
    EXPECT_NE(b.adapter.violations()[2].find("run of 64 data bytes"), std::string::npos);
    // The bytes still reached the chip where the address pointed.
    ASSERT_EQ(b.cart.cycles.size(), 128u);
    EXPECT_EQ(b.cart.cycles[127].address, 0x40FF);
}

TEST(AdapterViolations, AProgramUnitLeftOpenAtTheEndIsReported)
{
    ViolationBench b;
    b.port.init_port();
    b.port.flash_block_write(0x40, 0x00);
    b.port.write_n(200);
    // Nothing is reported yet, because the run could still grow to 256 bytes. Once end_of_run
    // closes it at 200, it is neither 128 nor 256 long.
    EXPECT_EQ(b.adapter.violation_count(), 0u);
    b.adapter.end_of_run();
    ASSERT_EQ(b.adapter.violation_count(), 1u);
    EXPECT_NE(b.adapter.violations()[0].find("run of 200 data bytes"), std::string::npos);
}

TEST(AdapterViolations, AViolationChangesNothingElse)
{
    ViolationBench b;
    b.port.init_port();
    b.port.set_adr(0x1234);
    b.port.out(CONTROL, 0x07);      // wrong control value
    b.port.set_ai_data(2, 0x90);    // unknown mode: no cycles in it
    b.port.set_ai_data(2, 0x80);
    b.port.set_ai(3);
    b.port.out(CONTROL, 0x00);
    EXPECT_EQ(b.port.in(EPP_DATA), emutest::pattern(0x1234));
    // Selecting register 7 is the third and last violation. The data write that follows has no
    // target and is not counted again.
    b.port.set_ai(7);
    b.port.out(CONTROL, 0x01);
    b.port.out(EPP_DATA, 0x99);     // reaches no register
    b.port.set_ai(0);
    b.port.out(CONTROL, 0x00);
    // The low address byte is still the one from set_adr, so 0x99 did not end up in register 0.
    // Reading it back makes no cartridge cycle, which keeps the log at the one read of 0x1234.
    EXPECT_EQ(b.port.in(EPP_DATA), 0x34);
    EXPECT_EQ(b.cart.cycles.size(), 1u);
    EXPECT_EQ(b.adapter.violation_count(), 3u) << emutest::joined(b.adapter);
}

TEST(AdapterViolations, AllAreCountedTheFirstTenDescribed)
{
    ViolationBench b;
    // The values run from 0x40 to 0x58, and none is a legal control value. The tenth, 0x49, is the
    // last one described; the remaining 15 are counted without a text.
    for (int i = 0; i < 25; ++i)
        b.port.out(CONTROL, static_cast<uint8_t>(0x40 + i));
    EXPECT_EQ(b.adapter.violation_count(), 25u);
    ASSERT_EQ(b.adapter.violations().size(), 10u);
    EXPECT_NE(b.adapter.violations()[0].find("0x40"), std::string::npos);
    EXPECT_NE(b.adapter.violations()[9].find("0x49"), std::string::npos);
}

TEST(AdapterViolations, EveryBadDataReadCountsOnItsOwn)
{
    ViolationBench b;
    b.port.init_port();
    b.port.set_ai(3);
    // Unlike a block overrun, which is reported once, a data read under the wrong control value is
    // reported for each access.
    b.port.read_n(4);  // control still 0x05 from set_ai
    EXPECT_EQ(b.adapter.violation_count(), 4u);
}

}  // namespace

namespace {

// One row of the program unit table. The expected phrases are matched by position, so they must
// follow the order in which the adapter reports.
struct UnitCase {
    const char* name;
    emu::CartKind kind;  // none: a cartridge that names no program unit
    std::vector<std::pair<uint8_t, int>> runs;  // (start low byte, data bytes), each latched anew
    std::vector<std::string> expected;          // a phrase of each violation, in order
};

}  // namespace

// A flash cartridge holds every run of data bytes to its chip's unit: the
// Winbond-type 256-byte sector, the Macronix-type 128-byte page.
TEST(AdapterViolations, ProgramUnitsFollowTheChip)
{
    // The same traffic is judged differently by chip. Two halves of 128 bytes are complete pages
    // on flash_16m, but on flash_4m they give three reports: both runs are short and the second
    // starts at 0x80. A cartridge that names no unit accepts 128 as well as 256 bytes.
    const UnitCase cases[] = {
        {"sector", emu::CartKind::flash_4m, {{0x00, 256}}, {}},
        {"sector in two halves", emu::CartKind::flash_4m, {{0x00, 128}, {0x80, 128}},
         {"run of 128 data bytes ended inside a 256-byte program unit",
          "starts at low byte 0x80, not 0x00",
          "run of 128 data bytes ended inside a 256-byte program unit"}},
        {"pages", emu::CartKind::flash_16m, {{0x00, 128}, {0x80, 128}}, {}},
        {"two pages in one run", emu::CartKind::flash_16m, {{0x00, 256}},
         {"run of 256 data bytes is longer than the chip's 128-byte program unit"}},
        {"no chip, halves", emu::CartKind::none, {{0x00, 128}, {0x80, 128}}, {}},
        {"no chip, whole page", emu::CartKind::none, {{0x00, 256}}, {}},
    };
    for (const UnitCase& c : cases) {
        SCOPED_TRACE(c.name);
        // 512 KB for flash_4m, 2 MB otherwise. The chip is handed a pointer into this buffer, so
        // the buffer is declared before the cartridge and outlives it. RecordingCart does not use
        // it.
        std::vector<uint8_t> rom(c.kind == emu::CartKind::flash_4m ? 0x80000 : 0x200000, 0xFF);
        emu::Clock clock;
        emu::CartConfig config;
        config.cartridge = c.kind;
        std::unique_ptr<emu::Cartridge> cart =
            c.kind == emu::CartKind::none
                ? std::make_unique<RecordingCart>()
                : emu::make_flash_cart(c.kind, emu::Memory{rom.data(), rom.size()}, emu::Memory{},
                                       clock, config);
        ASSERT_NE(cart, nullptr);
        emu::Adapter adapter(*cart, clock, emu::AdapterKind::ok, 1000);
        Driver port(adapter);
        port.init_port();
        for (const auto& run : c.runs) {
            // No mode write is needed between two runs: the address writes that begin this call
            // end the run before it. The last run is ended by the mode write after the loop.
            port.flash_block_write(0x40, run.first);
            port.write_n(run.second);
        }
        port.set_ai_data(2, 0x80);
        adapter.end_of_run();
        // Stops on a wrong count, so the loop below cannot index past the list. The rows expect at
        // most three reports, well under the ten that are stored.
        ASSERT_EQ(adapter.violation_count(), c.expected.size()) << emutest::joined(adapter);
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_NE(adapter.violations()[i].find(c.expected[i]), std::string::npos)
                << adapter.violations()[i];
    }
}

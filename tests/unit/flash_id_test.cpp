// Flash command writes, identification, the identification display and the
// two completion tests, against the emulated cartridges.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "flash/command.h"
#include "flash/identify.h"
#include "tests/support/wire.h"
#include "tests/unit/bank_flash_rig.h"
#include "tools/romgen.h"

using namespace bankrig;

namespace {

// The port traffic of one command write: latch 0x2000, the bank value as a
// plain data write, the command address high byte first, then the flash
// write cycle and the return to single mode.
std::vector<std::string> command_write_lines(bool macronix, unsigned bank_value, unsigned high,
                                             unsigned low, unsigned value)
{
    testsupport::Wire t;
    if (macronix)
        t.ai_data(2, 0x80);
    t.set_adr(0x2000);
    t.w(2, 0x01);
    t.w(4, uint8_t(bank_value));
    t.ai_data(1, uint8_t(high));
    t.ai_data(0, uint8_t(low));
    t.ai_data(2, 0x82);
    t.out_byte(uint8_t(value));
    t.ai_data(2, 0x80);
    t.ai(3);
    return t.lines();
}

struct CommandCase {
    const char* name;
    bool macronix;
    uint8_t top, mid, low;  // out_data arguments
    uint32_t word;          // out_adr2_data argument
    uint8_t bank_value, high, low_reg;
    uint16_t cart_address;
};

void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

const CommandCase COMMAND_CASES[] = {
    {"win_5555", false, 0x00, 0x55, 0x55, 0, 1, 0x55, 0x55, 0x5555},
    {"win_2aaa", false, 0x00, 0x2A, 0xAA, 0, 0, 0x2A, 0xAA, 0x2AAA},
    // Bits 3-7 of the top byte fall outside the 5-bit bank value.
    {"win_top_08_ignored", false, 0x08, 0x55, 0x55, 0, 1, 0x55, 0x55, 0x5555},
    {"win_top_07_bank_1f", false, 0x07, 0xFF, 0xF2, 0, 0x1F, 0x7F, 0xF2, 0x7FF2},
    {"win_bank4_page0", false, 0x01, 0x00, 0x00, 0, 4, 0x40, 0x00, 0x4000},
    {"mx_5555", true, 0, 0, 0, 0x5555, 2, 0x6A, 0xAA, 0x6AAA},
    {"mx_2aaa", true, 0, 0, 0, 0x2AAA, 1, 0x55, 0x54, 0x5554},
    {"mx_word_0", true, 0, 0, 0, 0x0000, 0, 0x00, 0x00, 0x0000},
    // The top of the 2 MB chip: bank 0x7F keeps all eight bits.
    {"mx_last_word", true, 0, 0, 0, 0xFFFFF, 0x7F, 0x7F, 0xFE, 0x7FFE},
};

class CommandWrite : public testing::TestWithParam<CommandCase> {};

}  // namespace

TEST_P(CommandWrite, BankRegisterThenCommandAddress)
{
    const CommandCase& c = GetParam();
    Rig rig(c.macronix ? "cartridge = flash-16m\n" : "cartridge = flash-4m\n");
    if (c.macronix)
        out_adr2_data(c.word, 0xAA);
    else
        out_data(c.top, c.mid, c.low, 0xAA);
    auto trace = rig.trace();
    auto expected = command_write_lines(c.macronix, c.bank_value, c.high, c.low_reg, 0xAA);
    ASSERT_GE(trace.size(), expected.size());
    std::vector<std::string> tail(trace.end() - static_cast<long>(expected.size()), trace.end());
    EXPECT_EQ(tail, expected);
    // init_port's nine accesses come before it, nothing else.
    EXPECT_EQ(trace.size(), expected.size() + 9);
    EXPECT_EQ(writes_of(bus_cycles(trace)),
              (std::vector<Cycle>{wr(0x2000, c.bank_value), fw(c.cart_address, 0xAA)}));
    rig.expect_no_violations();
}

INSTANTIATE_TEST_SUITE_P(Examples, CommandWrite, testing::ValuesIn(COMMAND_CASES),
                         [](const testing::TestParamInfo<CommandCase>& p) { return p.param.name; });

// A Winbond-type command write after a bank read makes its bank-register
// write in block mode, as the adapter was left; the Macronix-type one always
// returns to single mode first.
TEST(CommandWrite, BankWriteKeepsTheModeTheAdapterWasIn)
{
    Rig rig("cartridge = flash-4m\n");
    block_read(0x40, 0x00, 256);
    for (int n = 0; n < 256; ++n)
        inportb(static_cast<uint16_t>(port_c));
    out_data(0x00, 0x55, 0x55, 0xAA);
    out_adr2_data(0x2AAA, 0x55);
    auto w = writes_of(rig.cycles());
    ASSERT_EQ(w.size(), 4u);
    EXPECT_EQ(w[0].mode, MODE_BLOCK);
    EXPECT_EQ(w[1].mode, MODE_FLASH);
    EXPECT_EQ(w[2].mode, MODE_SINGLE);
    EXPECT_EQ(w[3].mode, MODE_FLASH);
    rig.expect_no_violations();
}

namespace {

// Command cycles as the cartridge sees them: the bank-register write, then
// the flash write at the cartridge address.
void win(std::vector<Cycle>& v, uint32_t flash_address, uint8_t value)
{
    bool high = flash_address == 0x5555;
    v.push_back(wr(0x2000, high ? 1 : 0));
    v.push_back(fw(high ? 0x5555 : 0x2AAA, value));
}
void mx(std::vector<Cycle>& v, uint32_t word, uint8_t value)
{
    bool high = word == 0x5555;
    v.push_back(wr(0x2000, high ? 2 : 1));
    v.push_back(fw(high ? 0x6AAA : 0x5554, value));
}
void win_entry(std::vector<Cycle>& v)
{
    win(v, 0x5555, 0xAA);
    win(v, 0x2AAA, 0x55);
    win(v, 0x5555, 0x80);
    win(v, 0x5555, 0xAA);
    win(v, 0x2AAA, 0x55);
    win(v, 0x5555, 0x60);
}
void win_exit(std::vector<Cycle>& v)
{
    win(v, 0x5555, 0xAA);
    win(v, 0x2AAA, 0x55);
    win(v, 0x5555, 0xF0);
}
void mx_entry(std::vector<Cycle>& v)
{
    mx(v, 0x5555, 0xAA);
    mx(v, 0x2AAA, 0x55);
    mx(v, 0x5555, 0x90);
}
void mx_reset(std::vector<Cycle>& v)
{
    mx(v, 0x5555, 0xAA);
    mx(v, 0x2AAA, 0x55);
    mx(v, 0x5555, 0xF0);
}

Bytes rom_with(std::vector<std::pair<uint32_t, uint8_t>> bytes)
{
    Bytes rom(0x8000, 0x00);
    for (auto [a, v] : bytes)
        rom[a] = v;
    return rom;
}

struct IdCase {
    const char* name;
    const char* conf;
    Bytes rom;
    uint8_t type_before;  // eeprom_type from an earlier identification of the run
    int result;
    uint8_t type_after;
    std::vector<Cycle> cycles;
};

void PrintTo(const IdCase& c, std::ostream* os) { *os << c.name; }

Bytes mbc5_image()
{
    romgen::Options o;
    o.type = 0x19;
    o.rom_code = 4;
    return romgen::make(o);
}

std::vector<IdCase> id_cases()
{
    std::vector<IdCase> cases;
    {
        std::vector<Cycle> v;
        win_entry(v);
        v.push_back(rd(0x0000, 0xDA));
        v.push_back(rd(0x0001, 0x46));
        win_exit(v);
        cases.push_back({"winbond", "cartridge = flash-4m\n", {}, 0, 0, 4, v});
    }
    {
        // The Macronix-type chip first sees the six Winbond-type cycles and
        // stays in read mode (erased: 0xFF).
        std::vector<Cycle> v;
        win_entry(v);
        v.push_back(rd(0x0000, 0xFF));
        mx_entry(v);
        v.push_back(rd(0x0000, 0xC2));
        v.push_back(rd(0x0002, 0xF1));
        mx_reset(v);
        cases.push_back({"macronix", "cartridge = flash-16m\n", {}, 0, 0, 16, v});
    }
    {
        std::vector<Cycle> v;
        win_entry(v);
        v.push_back(rd(0x0000, 0x31));
        mx_entry(v);
        v.push_back(rd(0x0000, 0x31));
        mx_reset(v);
        Bytes rom = rom_with({{0, 0x31}, {1, 0x46}, {2, 0xF1}});
        cases.push_back({"ordinary", "cartridge = rom\n", rom, 0, -1, 0, v});
        // A later identification that finds nothing keeps the kind found first.
        cases.push_back({"ordinary_keeps_earlier_kind", "cartridge = rom\n", rom, 4, -1, 4, v});
    }
    {
        // 0xDA but not 0x46: no Winbond-type exit, the Macronix-type
        // identification and reset follow at once.
        std::vector<Cycle> v;
        win_entry(v);
        v.push_back(rd(0x0000, 0xDA));
        v.push_back(rd(0x0001, 0x47));
        mx_entry(v);
        v.push_back(rd(0x0000, 0xDA));
        mx_reset(v);
        cases.push_back({"da_without_46", "cartridge = rom\n", rom_with({{0, 0xDA}, {1, 0x47}}), 0,
                         -1, 0, v});
    }
    {
        std::vector<Cycle> v;
        win_entry(v);
        v.push_back(rd(0x0000, 0xC2));
        mx_entry(v);
        v.push_back(rd(0x0000, 0xC2));
        v.push_back(rd(0x0002, 0xF0));
        mx_reset(v);
        cases.push_back({"c2_without_f1", "cartridge = rom\n", rom_with({{0, 0xC2}, {2, 0xF0}}), 0,
                         -1, 0, v});
    }
    {
        // An MBC5 cartridge: byte 0 of bank 0 is 0, as on any game.
        std::vector<Cycle> v;
        win_entry(v);
        v.push_back(rd(0x0000, 0x00));
        mx_entry(v);
        v.push_back(rd(0x0000, 0x00));
        mx_reset(v);
        cases.push_back({"mbc5_cartridge", "cartridge = mbc5\n",
                         mbc5_image(), 0, -1, 0, v});
    }
    return cases;
}

class Identification : public testing::TestWithParam<IdCase> {};

}  // namespace

TEST_P(Identification, ProbesInOrderAndSetsTheKind)
{
    const IdCase& c = GetParam();
    Rig rig(c.conf, c.rom);
    eeprom_type = c.type_before;
    int8_t result = 0;
    std::string out = stdout_of([&] { result = check_eeprom(); });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(eeprom_type, c.type_after);
    EXPECT_EQ(out, "");
    auto cycles = rig.cycles();
    EXPECT_EQ(cycles, c.cycles);
    rig.expect_no_violations();
}

INSTANTIATE_TEST_SUITE_P(Chips, Identification, testing::ValuesIn(id_cases()),
                         [](const testing::TestParamInfo<IdCase>& p) { return p.param.name; });

// The entry identifies up to three times a run: every call repeats all the
// cycles and leaves the chip in read mode, so the array reads back.
TEST(Identification, RepeatedCallsLeaveTheChipReadable)
{
    for (const char* conf : {"cartridge = flash-4m\n", "cartridge = flash-16m\n"}) {
        SCOPED_TRACE(conf);
        bool is_4m = std::string(conf).find("4m") != std::string::npos;
        Bytes rom(is_4m ? 0x80000 : 0x200000, 0xFF);
        rom[0] = 0x12;
        rom[1] = 0x34;
        rom[2] = 0x56;
        Rig rig(conf, rom);
        for (int n = 0; n < 3; ++n)
            EXPECT_EQ(check_eeprom(), 0);
        EXPECT_EQ(eeprom_type, is_4m ? 4 : 16);
        set_adr(0x0000);
        EXPECT_EQ(read_byte(), 0x12);
        set_adr(0x0002);
        EXPECT_EQ(read_byte(), 0x56);
        auto flash_writes = only(rig.cycles(), Cycle::flash_write);
        EXPECT_EQ(flash_writes.size(), is_4m ? 3u * 9 : 3u * 12);
        rig.expect_no_violations();
    }
}

// disp_id: the codes in identification mode, then back to read mode.
TEST(IdentificationDisplay, WinbondFourLinesWithLastBankCode)
{
    Rig rig("cartridge = flash-4m\n");
    eeprom_type = 4;
    std::string out = stdout_of([] { disp_id(); });
    EXPECT_EQ(out.substr(0, 44), "Manufacturer Code : da\nDevice Code : 46\nFirs");
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 4);
    EXPECT_NE(out.find("\nFirst 16k protection Code : "), std::string::npos);
    EXPECT_NE(out.find("\nLast 16k protection Code : "), std::string::npos);

    std::vector<Cycle> v;
    win_entry(v);
    auto cycles = rig.cycles();
    ASSERT_GE(cycles.size(), v.size() + 5 + 6);
    EXPECT_EQ(std::vector<Cycle>(cycles.begin(), cycles.begin() + static_cast<long>(v.size())), v);
    size_t n = v.size();
    EXPECT_EQ(cycles[n].address, 0x0000);
    EXPECT_EQ(cycles[n + 1].address, 0x0001);
    EXPECT_EQ(cycles[n + 2].address, 0x0002);
    EXPECT_EQ(cycles[n + 3], wr(0x2000, 31));
    EXPECT_EQ(cycles[n + 3].mode, MODE_SINGLE);
    EXPECT_EQ(cycles[n + 4].kind, Cycle::read);
    EXPECT_EQ(cycles[n + 4].address, 0x7FF2);
    std::vector<Cycle> exit;
    win_exit(exit);
    EXPECT_EQ(std::vector<Cycle>(cycles.begin() + static_cast<long>(n + 5), cycles.end()), exit);
    rig.expect_no_violations();
}

TEST(IdentificationDisplay, MacronixThreeLinesForAnyOtherKind)
{
    for (uint8_t kind : {uint8_t{16}, uint8_t{0}}) {
        Rig rig("cartridge = flash-16m\n");
        eeprom_type = kind;
        std::string out = stdout_of([] { disp_id(); });
        EXPECT_EQ(out.substr(0, 40), "Manufacturer Code : c2\nDevice Code : f1\n");
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 3);
        EXPECT_NE(out.find("\nFirst 16k protection Code : "), std::string::npos);

        std::vector<Cycle> v;
        mx_entry(v);
        auto cycles = rig.cycles();
        std::vector<Cycle> reset;
        mx_reset(reset);
        ASSERT_EQ(cycles.size(), v.size() + 3 + reset.size());
        EXPECT_EQ(std::vector<Cycle>(cycles.begin(), cycles.begin() + 6), v);
        EXPECT_EQ(cycles[6].address, 0x0000);
        EXPECT_EQ(cycles[7].address, 0x0002);
        EXPECT_EQ(cycles[8].address, 0x0004);
        EXPECT_EQ(std::vector<Cycle>(cycles.begin() + 9, cycles.end()), reset);
        rig.expect_no_violations();
    }
}

namespace {

// Status bytes fed to the wait from one ROM page read in block mode: the k-th
// status read returns byte k of the page.
struct StatusCase {
    const char* name;
    Bytes sequence;
    int result;
    const char* message;
    size_t reads;
};

void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }

// After a fail bit the status is read REREADS times more, so that a fail
// bit that a bad data line made up is told from the chip's own failure.
constexpr size_t REREADS = 8;

const StatusCase STATUS_CASES[] = {
    {"ready_80", {0x80}, 0, "", 1},
    {"ready_81", {0x81}, 0, "", 1},
    {"ready_82", {0x82}, 0, "", 1},
    {"ready_83", {0x83}, 0, "", 1},
    {"erase_fail_a0", {0xA0, 0x80}, -1, "Fail in erase!!!\a\n", 1 + REREADS},
    // Bit 5 is tested before bit 4.
    {"erase_fail_b0", {0xB0, 0x80}, -1, "Fail in erase!!!\a\n", 1 + REREADS},
    {"erase_fail_ff", {0xFF, 0x80}, -1, "Fail in erase!!!\a\n", 1 + REREADS},
    {"erase_fail_20", {0x20, 0x80}, -1, "Fail in erase!!!\a\n", 1 + REREADS},
    {"program_fail_90", {0x90, 0x80}, -2, "Fail in program!!!\a\n", 1 + REREADS},
    {"program_fail_10", {0x10, 0x80}, -2, "Fail in program!!!\a\n", 1 + REREADS},
    {"busy_00", {0x00, 0x80}, 0, "", 2},
    {"busy_40", {0x40, 0x80}, 0, "", 2},
    {"busy_84", {0x84, 0x80}, 0, "", 2},
    {"busy_c0", {0xC0, 0x80}, 0, "", 2},
    {"busy_then_program_fail", {0x00, 0x40, 0xC0, 0x84, 0x90, 0x80}, -2,
     "Fail in program!!!\a\n", 5 + REREADS},
    {"busy_then_ready", {0x00, 0x08, 0x04, 0x40, 0xC4, 0x83}, 0, "", 6},
};

class StatusWait : public testing::TestWithParam<StatusCase> {};

}  // namespace

TEST_P(StatusWait, TableOfStatusBytes)
{
    const StatusCase& c = GetParam();
    Bytes rom(0x8000, 0x00);
    std::copy(c.sequence.begin(), c.sequence.end(), rom.begin() + 0x0100);
    Rig rig("cartridge = rom\n", rom);
    block_read(0x01, 0x00, 256);
    int8_t result = 0;
    std::string out = stdout_of([&] { result = wait_status(); });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(out, c.message);
    auto reads = only(rig.cycles(), Cycle::read);
    EXPECT_EQ(reads.size(), c.reads);
    // After the first read the status is read straight from the data
    // register: no register select or control write between reads.
    auto trace = rig.trace();
    size_t trailing = 0;
    while (trailing < trace.size() && trace[trace.size() - 1 - trailing].substr(0, 4) == "R +4")
        ++trailing;
    EXPECT_EQ(trailing, c.reads);
    rig.expect_no_violations();
}

INSTANTIATE_TEST_SUITE_P(Bytes, StatusWait, testing::ValuesIn(STATUS_CASES),
                         [](const testing::TestParamInfo<StatusCase>& p) { return p.param.name; });

namespace {

struct ToggleCase {
    const char* name;
    Bytes sequence;  // successive reads of the chip
    size_t reads;
};

void PrintTo(const ToggleCase& c, std::ostream* os) { *os << c.name; }

const ToggleCase TOGGLE_CASES[] = {
    {"equal_at_once", {0x40, 0x40}, 2},
    {"equal_at_once_low", {0x00, 0xBF}, 2},
    {"toggles_then_stops", {0x40, 0x00, 0x00}, 3},
    {"toggles_three_times", {0x00, 0x40, 0x00, 0x40, 0x40}, 5},
    // Only bit 6 counts.
    {"other_bits_ignored", {0xBF, 0xFF, 0xC0}, 3},
};

class TogglePoll : public testing::TestWithParam<ToggleCase> {};

}  // namespace

TEST_P(TogglePoll, EndsWhenBitSixRepeats)
{
    const ToggleCase& c = GetParam();
    Bytes rom(0x8000, 0x00);
    std::copy(c.sequence.begin(), c.sequence.end(), rom.begin() + 0x0100);
    Rig rig("cartridge = rom\n", rom);
    block_read(0x01, 0x00, 256);
    EXPECT_EQ(data_polling(), 0);
    auto reads = only(rig.cycles(), Cycle::read);
    EXPECT_EQ(reads.size(), c.reads);
    rig.expect_no_violations();
}

INSTANTIATE_TEST_SUITE_P(Reads, TogglePoll, testing::ValuesIn(TOGGLE_CASES),
                         [](const testing::TestParamInfo<ToggleCase>& p) { return p.param.name; });

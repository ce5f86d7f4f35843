// cart.conf: what each line sets, and how each wrong line is refused.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "emu/config.h"

namespace {

using emu::AdapterKind;
using emu::CartConfig;
using emu::CartKind;
using emu::StatusFail;

// Pairs one conf text with a predicate over the config it should give. The predicate sees a config
// that was default-built and then parsed, so it can check fields the text leaves out as well as
// those it sets.
struct Good {
    // Reaches the parser as a C string, so it ends at the first NUL. A row that needs a NUL inside
    // its text cannot live in this table; the escaping test below builds such texts with an
    // explicit length.
    const char* text;
    // std::function, because each lambda has its own type and the rows must share one element
    // type.
    std::function<bool(const CartConfig&)> holds;
};

// Each row is parsed into its own config, must be accepted without a message, and must satisfy its
// predicate. Besides plain values the rows cover layout: no blanks around '=', extra blanks, a
// CRLF ending, a trailing comment, comment and blank lines, and a last line without a newline.
TEST(ConfigParse, AcceptedLinesSetTheirFields)
{
    // Key order is free: "adapter = absent" stands before the cartridge line and still counts.
    // Numbers may be decimal or hex with digits of either case. 0x10 gives 16, 0x3e8 gives 3*256 +
    // 14*16 + 8 = 1000, and 0x1F gives 31, which differs from the default of 1000 and so shows
    // that the parsed number is really stored.
    const std::vector<Good> cases = {
        {"cartridge = none\n", [](const CartConfig& c) {
             // A text that names only the cartridge leaves these defaults. ram_banks and
             // flaky_read_bank use -1 for "no line given", because 0 is a value a line can set, as
             // the rows with ram_banks = 0 and flaky_read_bank = 0 show. Changing a default in
             // CartConfig means changing it here too.
             return c.cartridge == CartKind::none && c.ram_banks == -1 &&
                    c.adapter == AdapterKind::ok && c.access_ns == 1000 && c.chip_erase_ms == 0 &&
                    c.faults.flaky_read_bank == -1 && c.faults.bad_program_units == 0 &&
                    c.faults.status_fail == StatusFail::none && !c.faults.status_never_ready &&
                    c.faults.toggle_stuck == 0 && !c.faults.ram_bank_ignored &&
                    c.faults.boot_block_locked == emu::BootLock::none;
         }},
        {"cartridge = rom", [](const CartConfig& c) { return c.cartridge == CartKind::rom; }},
        {"cartridge=mbc1", [](const CartConfig& c) { return c.cartridge == CartKind::mbc1; }},
        {"  cartridge   =   mbc2  \r\n", [](const CartConfig& c) { return c.cartridge == CartKind::mbc2; }},
        {"cartridge = mbc3", [](const CartConfig& c) { return c.cartridge == CartKind::mbc3; }},
        {"cartridge = mbc5", [](const CartConfig& c) { return c.cartridge == CartKind::mbc5; }},
        {"cartridge = camera", [](const CartConfig& c) { return c.cartridge == CartKind::camera; }},
        {"cartridge = flash-4m", [](const CartConfig& c) { return c.cartridge == CartKind::flash_4m; }},
        {"cartridge = flash-16m # the big one\n",
         [](const CartConfig& c) { return c.cartridge == CartKind::flash_16m; }},
        {"# a cartridge\n\n   \ncartridge = rom\n# done\n",
         [](const CartConfig& c) { return c.cartridge == CartKind::rom; }},
        {"cartridge = mbc5\nram_banks = 0", [](const CartConfig& c) { return c.ram_banks == 0; }},
        {"cartridge = mbc5\nram_banks = 1", [](const CartConfig& c) { return c.ram_banks == 1; }},
        {"cartridge = mbc5\nram_banks = 4", [](const CartConfig& c) { return c.ram_banks == 4; }},
        {"cartridge = mbc5\nram_banks = 0x10", [](const CartConfig& c) { return c.ram_banks == 16; }},
        {"adapter = absent\ncartridge = rom",
         [](const CartConfig& c) { return c.adapter == AdapterKind::absent; }},
        {"cartridge = rom\nadapter = echo-high-only",
         [](const CartConfig& c) { return c.adapter == AdapterKind::echo_high_only; }},
        {"cartridge = rom\nadapter = ok", [](const CartConfig& c) { return c.adapter == AdapterKind::ok; }},
        {"cartridge = rom\naccess_ns = 250", [](const CartConfig& c) { return c.access_ns == 250; }},
        {"cartridge = rom\naccess_ns = 0x3e8", [](const CartConfig& c) { return c.access_ns == 1000; }},
        {"cartridge = flash-16m\nchip_erase_ms = 30000",
         [](const CartConfig& c) { return c.chip_erase_ms == 30000; }},
        {"cartridge = flash-16m\nsector_erase_ms = 1300",
         [](const CartConfig& c) { return c.sector_erase_ms == 1300 && c.chip_erase_ms == 0; }},
        {"cartridge = mbc1\nflaky_read_bank = 0x21\nflaky_read_offset = 0x3fff",
         [](const CartConfig& c) {
             // 0x3FFF is the highest offset accepted, the last byte of a 16 KB bank; the table of
             // refused lines has 0x4000 just past it. An offset needs a flaky_read_bank line
             // beside it, while a bank without an offset gets offset 0, as the next row shows.
             return c.faults.flaky_read_bank == 0x21 && c.faults.flaky_read_offset == 0x3FFF;
         }},
        {"cartridge = mbc1\nflaky_read_bank = 0",
         [](const CartConfig& c) { return c.faults.flaky_read_bank == 0 && c.faults.flaky_read_offset == 0; }},
        {"cartridge = flash-4m\nbad_program_units = 3",
         [](const CartConfig& c) { return c.faults.bad_program_units == 3; }},
        {"cartridge = flash-16m\nstatus_fail = program",
         [](const CartConfig& c) { return c.faults.status_fail == StatusFail::program; }},
        {"cartridge = flash-16m\nstatus_fail = erase",
         [](const CartConfig& c) { return c.faults.status_fail == StatusFail::erase; }},
        {"cartridge = flash-16m\nstatus_never_ready = yes",
         [](const CartConfig& c) { return c.faults.status_never_ready; }},
        {"cartridge = flash-16m\nstatus_never_ready = no",
         [](const CartConfig& c) { return !c.faults.status_never_ready; }},
        {"cartridge = flash-16m\nstatus_never_ready = no\nstatus_fail = program",
         [](const CartConfig& c) { return c.faults.status_fail == StatusFail::program; }},
        {"cartridge = camera\nram_banks = 16", [](const CartConfig& c) { return c.ram_banks == 16; }},
        {"cartridge = rom\naccess_ns = 0x1F", [](const CartConfig& c) { return c.access_ns == 31; }},
        {"cartridge = flash-4m\ntoggle_stuck = 2", [](const CartConfig& c) { return c.faults.toggle_stuck == 2; }},
        {"cartridge = mbc5\nram_bank_ignored = yes",
         [](const CartConfig& c) { return c.faults.ram_bank_ignored; }},
        {"cartridge = flash-4m\nboot_block_locked = yes",
         [](const CartConfig& c) { return c.faults.boot_block_locked == emu::BootLock::both; }},
        {"cartridge = flash-4m\nboot_block_locked = both",
         [](const CartConfig& c) { return c.faults.boot_block_locked == emu::BootLock::both; }},
        {"cartridge = flash-4m\nboot_block_locked = first",
         [](const CartConfig& c) { return c.faults.boot_block_locked == emu::BootLock::first; }},
        {"cartridge = flash-4m\nboot_block_locked = last",
         [](const CartConfig& c) { return c.faults.boot_block_locked == emu::BootLock::last; }},
        {"cartridge = flash-4m\nboot_block_locked = no",
         [](const CartConfig& c) { return c.faults.boot_block_locked == emu::BootLock::none; }},
        {"cartridge = flash-4m\nbad_program_units = 4\nbad_unit_bank = 3\nbad_unit_index = 63\n"
         "bad_unit_tries = 2\nbad_unit_byte = last",
         [](const CartConfig& c) {
             // Index 63 is the last sector of a flash-4m bank: 64 sectors of 256 bytes fill 16 KB.
             // The four bad_unit keys only qualify bad_program_units, so they are accepted here
             // because that count is present and not 0.
             return c.faults.bad_program_units == 4 && c.faults.bad_unit_bank == 3 &&
                    c.faults.bad_unit_index == 63 && c.faults.bad_unit_tries == 2 &&
                    c.faults.bad_unit_byte == emu::WeakByte::last;
         }},
        {"cartridge = flash-16m\nbad_program_units = 1\nbad_unit_byte = 0x7f",
         [](const CartConfig& c) {
             // One key fills two fields. The words first and last choose the WeakByte value alone,
             // while a number chooses WeakByte::offset and goes into bad_unit_offset. 0x7f is 127,
             // the last byte of a flash-16m page. With no bad_unit_bank line the bank stays -1.
             return c.faults.bad_unit_byte == emu::WeakByte::offset && c.faults.bad_unit_offset == 0x7F &&
                    c.faults.bad_unit_bank == -1;
         }},
        {"cartridge = flash-16m\nstatus_byte = 0xB0\nstatus_byte_reads = 3\nstatus_byte_during = erase",
         [](const CartConfig& c) {
             // status_byte_reads and status_byte_during are accepted only beside a status_byte
             // line, which supplies the value they qualify.
             return c.faults.status_byte == 0xB0 && c.faults.status_byte_reads == 3 &&
                    c.faults.status_byte_during == emu::StatusOp::erase;
         }},
        {"cartridge = flash-16m\nstatus_byte = 0",
         [](const CartConfig& c) {
             // Zero is an ordinary status byte, not a way to switch the fault off. A status_byte
             // line alone leaves its qualifiers at one read and any operation.
             return c.faults.status_byte == 0 && c.faults.status_byte_reads == 1 &&
                    c.faults.status_byte_during == emu::StatusOp::any;
         }},
        {"cartridge = mbc1\npower = kept", [](const CartConfig& c) { return c.power_kept; }},
        {"cartridge = mbc1\npower = cycled", [](const CartConfig& c) { return !c.power_kept; }},
    };
    for (const Good& g : cases) {
        // Built anew for each row, so no field set by an earlier row can satisfy a later
        // predicate.
        CartConfig c;
        std::string error;
        // ASSERT rather than EXPECT: after a refusal the fields say nothing about the row, so the
        // test ends here and the rows after it do not run.
        ASSERT_TRUE(emu::parse_config(g.text, c, error)) << g.text << "\n" << error;
        EXPECT_TRUE(g.holds(c)) << g.text;
        // The string starts empty, so this checks that an accepted text leaves no message behind.
        EXPECT_EQ(error, "") << g.text;
    }
}

// One refused text and two parts of its message: how it must begin, and what it must contain
// somewhere.
struct Bad {
    const char* text;
    const char* line;      // "cart.conf line N:" prefix expected, or "" for none
    // A fragment, not the whole message, so wording around it can change freely. For rows about
    // keys that conflict it holds the reason instead of a list of values.
    const char* accepted;  // what the message must offer instead
};

TEST(ConfigParse, WrongLinesAreRefusedNamingTheLineAndTheAcceptedValues)
{
    const std::vector<Bad> cases = {
        {"cartridge = mbc4\n", "cart.conf line 1: ",
         "accepted values: none, rom, mbc1, mbc2, mbc3, mbc5, camera, flash-4m, flash-16m"},
        {"# comment\n\ncartridge = Flash-4M", "cart.conf line 3: ", "flash-4m"},
        {"cartridge =\n", "cart.conf line 1: ", "accepted values: none, rom"},
        {"cartridge = rom\ncolour = red\n", "cart.conf line 2: ", "accepted keys: cartridge, ram_banks"},
        {"cartridge = rom\nram_banks = 2\n", "cart.conf line 2: ", "accepted values: 0, 1, 4, 16"},
        {"cartridge = rom\nram_banks = 8\n", "cart.conf line 2: ", "0, 1, 4, 16"},
        {"cartridge = rom\nram_banks = -1\n", "cart.conf line 2: ", "0, 1, 4, 16"},
        {"cartridge = rom\nram_banks = 4 banks\n", "cart.conf line 2: ", "0, 1, 4, 16"},
        {"cartridge = rom\nadapter = missing\n", "cart.conf line 2: ", "ok, absent, echo-high-only"},
        {"cartridge = rom\naccess_ns = 0\n", "cart.conf line 2: ", "from 1 to 1000000"},
        {"cartridge = rom\naccess_ns = 0x\n", "cart.conf line 2: ", "from 1 to 1000000"},
        {"cartridge = rom\naccess_ns = 99999999999999999999999\n", "cart.conf line 2: ", "from 1 to"},
        {"cartridge = rom\nchip_erase_ms = fast\n", "cart.conf line 2: ", "0 for the chip's default"},
        {"cartridge = rom\nflaky_read_bank = 512\n", "cart.conf line 2: ", "from 0 to 511"},
        {"cartridge = rom\nflaky_read_bank = 1\nflaky_read_offset = 0x4000\n", "cart.conf line 3: ",
         "0 to 0x3fff"},
        {"cartridge = rom\nflaky_read_offset = 5\n", "cart.conf line 2: ", "flaky_read_bank = N"},
        {"cartridge = rom\nbad_program_units = many\n", "cart.conf line 2: ", "a number from 0"},
        {"cartridge = rom\ntoggle_stuck = -3\n", "cart.conf line 2: ", "a number from 0"},
        {"cartridge = rom\nstatus_fail = yes\n", "cart.conf line 2: ", "program, erase"},
        {"cartridge = rom\nstatus_never_ready = 1\n", "cart.conf line 2: ", "yes, no"},
        {"cartridge = rom\nram_bank_ignored = true\n", "cart.conf line 2: ", "yes, no"},
        {"cartridge = rom\nboot_block_locked = YES\n", "cart.conf line 2: ", "first, last, both, yes (both), no"},
        {"cartridge = flash-4m\nbad_unit_bank = 2\n", "cart.conf line 2: ", "bad_program_units = N"},
        {"cartridge = mbc5\nbad_unit_bank = 2\n", "cart.conf line 2: ",
         "bad_unit_bank does nothing on a mbc5 cartridge; it applies to flash-4m, flash-16m"},
        {"cartridge = flash-4m\nstatus_byte = 0x90\n", "cart.conf line 2: ", "it applies to flash-16m"},
        {"cartridge = rom\nbad_program_units = 1\nbad_unit_index = 128\n", "cart.conf line 3: ", "from 0 to 127"},
        {"bad_program_units = 1\nbad_unit_index = 64\ncartridge = flash-4m\n", "cart.conf line 2: ",
         "not a sector of a flash-4m bank; accepted values: a number from 0 to 63"},
        {"cartridge = rom\nbad_program_units = 1\nbad_unit_byte = 256\n", "cart.conf line 3: ",
         "first, last, or an offset in the unit from 0 to 255"},
        {"cartridge = rom\nbad_unit_byte = last\nbad_program_units = 1\nbad_unit_tries = x\n", "cart.conf line 4: ",
         "0 for no limit"},
        {"cartridge = rom\nstatus_byte = 0x100\n", "cart.conf line 2: ", "from 0 to 255"},
        {"cartridge = flash-16m\nstatus_byte_reads = 2\n", "cart.conf line 2: ", "status_byte = N"},
        {"cartridge = rom\nstatus_byte = 1\nstatus_byte_reads = 0\n", "cart.conf line 3: ", "from 1 to"},
        {"cartridge = rom\nstatus_byte = 1\nstatus_byte_during = reset\n", "cart.conf line 3: ", "program, erase"},
        {"cartridge = rom\npower = on\n", "cart.conf line 2: ", "kept, cycled"},
        {"cartridge rom\n", "cart.conf line 1: ", "not a 'key = value' line"},
        {"cartridge = rom\n= rom\n", "cart.conf line 2: ", "accepted keys"},
        {"cartridge = rom\n\ncartridge = mbc1\n", "cart.conf line 3: ", "first on line 1"},
        {"Cartridge = rom\n", "cart.conf line 1: ", "unknown key 'Cartridge'"},
        {"", "", "no 'cartridge = ...' line; accepted values: none, rom"},
        {"# only comments\nram_banks = 4\n", "", "no 'cartridge = ...' line"},
        // A blank or a sign between the prefix and the digits.
        {"cartridge = rom\naccess_ns = 0x 5\n", "cart.conf line 2: ", "from 1 to 1000000"},
        {"cartridge = rom\naccess_ns = 0x\t5\n", "cart.conf line 2: ", "from 1 to 1000000"},
        {"cartridge = rom\naccess_ns = 0x+5\n", "cart.conf line 2: ", "from 1 to 1000000"},
        // Keys that contradict the cartridge or each other.
        {"cartridge = none\nram_banks = 0\n", "cart.conf line 2: ",
         "ram_banks = 0 does not fit a none cartridge: the empty slot has no RAM"},
        {"cartridge = mbc2\nram_banks = 1\n", "cart.conf line 2: ", "the MBC2's RAM is built into the controller"},
        {"ram_banks = 4\ncartridge = camera\n", "cart.conf line 1: ", "the Pocket Camera's RAM is 128 KB, 16 banks"},
        {"cartridge = flash-16m\nbad_program_units = 0\nbad_unit_bank = 3\n", "cart.conf line 3: ",
         "bad_unit_bank has no effect with bad_program_units = 0"},
        {"cartridge = flash-4m\nbad_unit_tries = 2\nbad_program_units = 0\n", "cart.conf line 2: ",
         "bad_unit_tries has no effect with bad_program_units = 0"},
        {"cartridge = flash-16m\nstatus_fail = program\nstatus_never_ready = yes\n", "cart.conf line 3: ",
         "status_never_ready and status_fail (line 2) would both decide the status reads"},
        {"cartridge = flash-16m\nstatus_byte = 0x80\nstatus_fail = erase\n", "cart.conf line 2: ",
         "status_byte and status_fail (line 3)"},
        {"cartridge = flash-16m\nstatus_never_ready = yes\nstatus_byte = 0x80\n", "cart.conf line 3: ",
         "status_byte and status_never_ready (line 2)"},
    };
    for (const Bad& b : cases) {
        CartConfig c;
        c.access_ns = 777;  // a refused text leaves the caller's config alone
        std::string error;
        // EXPECT lets the loop go on, so one run reports every row that fails.
        EXPECT_FALSE(emu::parse_config(b.text, c, error)) << b.text;
        // 777 is neither the default of 1000 nor a number in any row, so both a reset config and a
        // half-stored one would show up here.
        EXPECT_EQ(c.access_ns, 777u) << b.text;
        // rfind with position 0 can match only at the start, which makes this a prefix test. An
        // empty prefix matches every message, so rows without a line number are checked by the
        // next line alone.
        EXPECT_EQ(error.rfind(b.line, 0), 0u) << b.text << "\n" << error;
        EXPECT_NE(error.find(b.accepted), std::string::npos) << b.text << "\n" << error;
    }
}

// Checks both directions, kind to name and name back to kind, so kind_name and the parser cannot
// drift apart. For example flash_4m gives "flash-4m", with a hyphen, and parsing that must give
// flash_4m again.
TEST(ConfigParse, KindNamesAreTheConfNames)
{
    // Written out by hand: a kind added to CartKind is not covered until it gets a row here. The
    // names are std::string so that the concatenation below joins text.
    const std::vector<std::pair<CartKind, std::string>> names = {
        {CartKind::none, "none"},     {CartKind::rom, "rom"},       {CartKind::mbc1, "mbc1"},
        {CartKind::mbc2, "mbc2"},     {CartKind::mbc3, "mbc3"},     {CartKind::mbc5, "mbc5"},
        {CartKind::camera, "camera"}, {CartKind::flash_4m, "flash-4m"},
        {CartKind::flash_16m, "flash-16m"},
    };
    for (const auto& [kind, name] : names) {
        EXPECT_EQ(emu::kind_name(kind), name);
        CartConfig c;
        std::string error;
        ASSERT_TRUE(emu::parse_config("cartridge = " + name, c, error)) << error;
        EXPECT_EQ(c.cartridge, kind);
    }
}

}  // namespace

namespace {

// True only when the text is refused and the message contains part. False therefore covers two
// cases, an accepted text and a wrong message; callers print error to tell them apart. The parsed
// config is dropped.
bool refused_with(const std::string& text, const std::string& part, std::string& error)
{
    CartConfig c;
    // Callers reuse one string for several texts. Without this, a message left from the previous
    // call could satisfy the search.
    error.clear();
    // The order matters: && runs the parse first, and only then is there a message to search.
    return !emu::parse_config(text, c, error) && error.find(part) != std::string::npos;
}

// A fault key the chosen chip does not have would be accepted and do
// nothing: a test meant to show that failure would pass without it.
TEST(ConfigParse, FaultKeysOfPartsTheCartridgeLacksAreRefused)
{
    struct Case {
        const char* text;
        // Searched for anywhere in the message, so some rows start at "cart.conf line" and others
        // only at "line".
        const char* said;
    };
    const std::vector<Case> cases = {
        {"cartridge = flash-4m\nstatus_fail = erase\n",
         "cart.conf line 2: status_fail does nothing on a flash-4m cartridge; it applies to flash-16m"},
        {"cartridge = flash-4m\nstatus_never_ready = yes\n",
         "cart.conf line 2: status_never_ready does nothing on a flash-4m cartridge; it applies to flash-16m"},
        {"cartridge = flash-4m\nsector_erase_ms = 5\n",
         "cart.conf line 2: sector_erase_ms does nothing on a flash-4m cartridge; it applies to flash-16m"},
        {"toggle_stuck = 1\ncartridge = flash-16m\n",
         "cart.conf line 1: toggle_stuck does nothing on a flash-16m cartridge; it applies to flash-4m"},
        {"cartridge = mbc5\nbad_program_units = 2\n",
         "line 2: bad_program_units does nothing on a mbc5 cartridge; it applies to flash-4m, flash-16m"},
        {"cartridge = mbc1\nboot_block_locked = yes\n",
         "line 2: boot_block_locked does nothing on a mbc1 cartridge; it applies to flash-4m, flash-16m"},
        {"cartridge = mbc2\nram_bank_ignored = yes\n",
         "line 2: ram_bank_ignored does nothing on a mbc2 cartridge; it applies to mbc1, mbc3, mbc5, camera, flash-4m, flash-16m"},
        {"cartridge = none\nflaky_read_bank = 1\n",
         "line 2: flaky_read_bank does nothing on a none cartridge"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_TRUE(refused_with(c.text, c.said, error)) << c.text << " -> " << error;
    }
}

// A flash chip has a fixed size: a fault placed past its last bank, or past
// the last byte of its program unit, would never fire (or would spoil
// another byte), and a test meant to show it would pass without it.
TEST(ConfigParse, FaultPlacesOutsideTheFlashChipAreRefused)
{
    struct Case {
        const char* text;
        const char* said;  // empty: accepted
    };
    // Rows come as the last place that fits and the first that does not. flash-4m has banks 0 to
    // 31 (32 * 16 KB = 512 KB) and flash-16m 0 to 127 (2 MB). Bank 200 passes on mbc5, which has
    // no such fixed limit, only the general one of 511. bad_unit_byte depends on the chip as well:
    // 255 fits a 256-byte flash-4m sector, while 128 is already past a 128-byte flash-16m page.
    const std::vector<Case> cases = {
        {"cartridge = flash-4m\nflaky_read_bank = 32\n",
         "cart.conf line 2: flaky_read_bank = 32 is not a bank of a flash-4m cartridge; accepted values: a "
         "number from 0 to 31"},
        {"cartridge = flash-4m\nflaky_read_bank = 31\n", ""},
        {"cartridge = flash-16m\nflaky_read_bank = 128\n",
         "cart.conf line 2: flaky_read_bank = 128 is not a bank of a flash-16m cartridge"},
        {"cartridge = flash-16m\nflaky_read_bank = 127\n", ""},
        {"cartridge = mbc5\nflaky_read_bank = 200\n", ""},
        {"bad_program_units = 1\nbad_unit_bank = 40\ncartridge = flash-4m\n",
         "cart.conf line 2: bad_unit_bank = 40 is not a bank of a flash-4m cartridge; accepted values: a "
         "number from 0 to 31"},
        {"cartridge = flash-16m\nbad_program_units = 1\nbad_unit_bank = 128\n",
         "cart.conf line 3: bad_unit_bank = 128 is not a bank of a flash-16m cartridge"},
        {"cartridge = flash-16m\nbad_program_units = 1\nbad_unit_bank = 127\n", ""},
        {"cartridge = flash-16m\nbad_program_units = 1\nbad_unit_byte = 128\n",
         "cart.conf line 3: bad_unit_byte = 128 is not a byte of a page of a flash-16m cartridge; accepted "
         "values: first, last, or a number from 0 to 127"},
        {"cartridge = flash-16m\nbad_program_units = 1\nbad_unit_byte = 127\n", ""},
        {"cartridge = flash-4m\nbad_program_units = 1\nbad_unit_byte = 255\n", ""},
    };
    for (const Case& c : cases) {
        CartConfig config;
        std::string error;
        const bool accepted = emu::parse_config(c.text, config, error);
        // Looks at the first character, since comparing the pointer with "" would compare
        // addresses. An empty expectation marks a row that must be accepted.
        if (*c.said == '\0') {
            EXPECT_TRUE(accepted) << c.text << " -> " << error;
        } else {
            EXPECT_FALSE(accepted) << c.text;
            // Stricter than refused_with: the message must begin with the expected text, so each
            // refusal here has to be spelled from "cart.conf line" on.
            EXPECT_EQ(error.rfind(c.said, 0), 0u) << c.text << " -> " << error;
        }
    }
}

// What a cart.conf line holds reaches the terminal only escaped and cut to
// a readable length; a NUL anywhere refuses its line.
TEST(ConfigParse, RefusedLinesAreShownEscapedAndShort)
{
    // Shared by all checks below; refused_with clears it first, so after each call it holds that
    // call's message only.
    std::string error;
    // An array, so that sizeof sees the bytes after the NUL. The blank after \0 also ends the
    // octal escape; a digit there would be read as part of it.
    const char nul_in_value[] = "cartridge = flash-16m\nchip_erase_ms = 0xf\0 4240\n";
    // The explicit length carries the NUL into the string, and the -1 drops the literal's own
    // terminator. Built from the bare array, the string would stop after "0xf" and the parser
    // would never meet the NUL.
    EXPECT_TRUE(refused_with(std::string(nul_in_value, sizeof nul_in_value - 1),
                             "cart.conf line 2: 'chip_erase_ms = 0xf\\x00 4240' holds a NUL byte", error))
        << error;
    // The line would be valid without the NUL, which sits in the comment. The search for NULs must
    // therefore cover the whole line, before the comment is cut off, and the message quotes the
    // comment too.
    const char nul_in_comment[] = "cartridge = mbc5 # \0\n";
    EXPECT_TRUE(refused_with(std::string(nul_in_comment, sizeof nul_in_comment - 1),
                             "line 1: 'cartridge = mbc5 # \\x00' holds a NUL byte", error))
        << error;

    // The doubled backslashes expect the four visible characters \x1b, not the escape byte itself.
    // The carriage return stands inside the value, so it is neither a line end nor a trimmed blank
    // and must show as \x0d.
    EXPECT_TRUE(refused_with("cartridge = \x1b[2J\rmbc5\n",
                             "cartridge = '\\x1b[2J\\x0dmbc5' is not accepted", error))
        << error;
    // Without an '=' the message quotes the whole line, a different route from the quoted value
    // above, and it has to escape as well.
    EXPECT_TRUE(refused_with("\x1b]0;pwn\x07\n", "'\\x1b]0;pwn\\x07' is not a 'key = value' line", error))
        << error;
    // Third route, the quoted key. The first line is valid, so the refusal comes from the second.
    EXPECT_TRUE(refused_with("cartridge = none\n\x1b[31m = 1\n", "unknown key '\\x1b[31m'", error)) << error;

    // 12 bytes of key and '=' plus 1,048,576 of value, far above the limit of 1024 bytes for a
    // line.
    std::string long_line = "cartridge = " + std::string(1 << 20, 'x') + "\n";
    // Only the start of the quoted line is expected, so the test does not fix where the cut falls;
    // the reason after the cut is looked up separately.
    EXPECT_TRUE(refused_with(long_line, "cart.conf line 1: 'cartridge = xxx", error));
    EXPECT_NE(error.find("is longer than 1024 bytes"), std::string::npos);
    // The bound shows that the message does not grow with the line it quotes.
    EXPECT_LT(error.size(), 400u) << error.size();

    // 12 + 1000 = 1012 bytes, just under the line limit, so this text gets past the length check
    // and is refused for its value. That message has to shorten what it quotes on its own.
    std::string long_value = "cartridge = " + std::string(1000, 'y') + "\n";
    EXPECT_TRUE(refused_with(long_value, "is not accepted", error));
    EXPECT_LT(error.size(), 400u) << error.size();
    // Printable ASCII only, 0x20 to 0x7E, which rules out line breaks too. Bytes from 0x80 up fail
    // whether char is signed or not: they are negative in one case and above 0x7E in the other.
    // int(c) prints the code instead of the raw byte.
    for (char c : error)
        EXPECT_TRUE(c >= 0x20 && c < 0x7F) << int(c);
}

}  // namespace

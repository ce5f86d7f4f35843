// Steps of the flash routines that leave little in the chip's contents to
// show them: how long the toggle test and the status wait poll before they
// give up, and the Macronix-type reset after the last page of a bank.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "flash/command.h"
#include "flash/command_bytes.h"
#include "flash/erase.h"
#include "flash/program.h"
#include "tests/unit/bank_flash_rig.h"

namespace {

using namespace bankrig;

constexpr uint64_t TOGGLE_READS = uint64_t(1) << 27;  // the first read and 2^27 - 1 more

// The Winbond-type chip erase, as win_erase sends it, without its poll.
void send_winbond_chip_erase()
{
    const uint8_t erase[6] = {FLASH_UNLOCK_1, FLASH_UNLOCK_2, FLASH_ERASE_SETUP,
                              FLASH_UNLOCK_1, FLASH_UNLOCK_2, FLASH_CHIP_ERASE};
    const uint32_t address[6] = {UNLOCK_ADR_1, UNLOCK_ADR_2, UNLOCK_ADR_1,
                                 UNLOCK_ADR_1, UNLOCK_ADR_2, UNLOCK_ADR_1};
    for (int n = 0; n < 6; ++n)
        out_data(static_cast<uint8_t>(address[n] >> 16), static_cast<uint8_t>(address[n] >> 8),
                 static_cast<uint8_t>(address[n]), erase[n]);
}

const char* const STUCK_TOGGLE = "cartridge = flash-4m\ntoggle_stuck = 1\n";

// Port accesses of the erase sequence alone and of one read_byte after it.
uint64_t accesses_of(void (*then)())
{
    Rig rig(STUCK_TOGGLE, {}, UNTRACED);
    send_winbond_chip_erase();
    then();
    return rig.report_value("accesses");
}

}  // namespace

// The two polls that wait out a whole bound, proved once each (the
// optimised build runs them, the sanitizer build and the whole-binary run
// leave them out: each bound is millions of emulated reads).
//
// A chip whose bit 6 never stops toggling: the -e erase reads it exactly
// 1 + (2^27 - 1) times, each a full read_byte, and reports the erase
// failed; a sector write that meets the same poll only says so and lets
// its read-back decide, so the bank is written and verified.
TEST(PollBound, ToggleGivesUpAfterOnePlusTwoToTheTwentySevenMinusOneReads)
{
    uint64_t setup = accesses_of([] {});
    uint64_t one_read = accesses_of([] { read_byte(); }) - setup;
    ASSERT_GT(one_read, 0u);

    {
        Rig rig(STUCK_TOGGLE, {}, UNTRACED);
        eeprom_type = FLASH_WINBOND;
        int8_t result = 0;
        std::string out = stdout_of([&] { result = erase_checked(); });
        EXPECT_EQ(result, -1);
        EXPECT_EQ(out, "erase error!!!\n");
        uint64_t poll = rig.report_value("accesses") - setup;
        EXPECT_EQ(poll, TOGGLE_READS * one_read) << poll / double(one_read) << " reads";
        rig.expect_no_violations();
    }

    Rig rig(STUCK_TOGGLE, {}, UNTRACED);
    eeprom_type = FLASH_WINBOND;
    for (uint32_t k = 0; k < 0x4000; ++k)
        mix[k] = static_cast<uint8_t>(k * 5 + 1);
    Bytes image(mix, mix + 0x4000);
    int8_t result = -1;
    std::string out = stdout_of([&] { result = win_write_eeprom_16k(1); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(out, "wwrite error check(d6)!!!\nv");
    rig.expect_no_violations();
    Bytes chip = rig.rom();
    ASSERT_EQ(chip.size(), 0x80000u);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), chip.begin() + 0x4000));
}

// A status that never becomes ready (a cartridge pulled mid-erase reads 0x00
// for ever) ends the erase with a failure line after about two minutes of
// modelled reads, far beyond the longest chip erase, instead of hanging; the
// chip keeps its contents. (The erase of the write command: it has no
// read-back that would report the failure a second way.)
TEST(PollBound, StatusWaitGivesUpOnAStatusThatNeverBecomesReady)
{
    Bytes rom(0x200000);
    for (size_t n = 0; n < rom.size(); ++n)
        rom[n] = static_cast<uint8_t>(n * 13 + (n >> 14));
    Rig rig("cartridge = flash-16m\nchip_erase_ms = 20\nstatus_never_ready = yes\n", rom, UNTRACED);
    eeprom_type = FLASH_MACRONIX;
    int8_t result = 0;
    std::string out = stdout_of([&] { result = erase(); });
    EXPECT_EQ(result, -1);
    EXPECT_EQ(out, "Flash status never ready!!!\a\nerase error!!!\a\n");
    uint64_t us = rig.report_value("modelled_time_us");
    EXPECT_GT(us, 60000000u);
    EXPECT_LT(us, 300000000u);
    rig.expect_no_violations();
    EXPECT_TRUE(rig.rom() == rom);
}

namespace {

// The Macronix-type bank: after the read-back of the last page the chip gets
// one more reset to read mode, and only then does the bank verify read.
TEST(MacronixBank, ResetAfterTheLastPageBeforeTheVerify)
{
    for (uint8_t bank : {uint8_t(0), uint8_t(5)}) {
        SCOPED_TRACE(int(bank));
        Rig rig("cartridge = flash-16m\n");
        eeprom_type = FLASH_MACRONIX;
        for (uint32_t k = 0; k < 0x4000; ++k)
            mix[k] = static_cast<uint8_t>(k * 7 + 3);
        int8_t result = -1;
        std::string out = stdout_of([&] { result = mx_write_eeprom_16k(bank); });
        EXPECT_EQ(result, 0);
        EXPECT_EQ(out, "wv");

        std::vector<std::vector<Cycle>> calls = split_calls(rig.cycles());
        size_t last_page = calls.size();
        for (size_t k = 0; k < calls.size(); ++k)
            for (const Cycle& c : calls[k])
                if (c.kind == Cycle::flash_write && c.mode == MODE_FLASH_BLOCK)
                    last_page = k;
        // The last page's data and status wait, its reset and read-back, then
        // one more call: the bank's closing reset and the verify.
        ASSERT_EQ(last_page + 3, calls.size());
        EXPECT_EQ(only(calls[last_page + 1], Cycle::read).size(), 128u);
        const std::vector<Cycle>& closing = calls[last_page + 2];
        EXPECT_EQ(only(closing, Cycle::flash_write),
                  (std::vector<Cycle>{fw(0x6AAA, FLASH_UNLOCK_1), fw(0x5554, FLASH_UNLOCK_2),
                                      fw(0x6AAA, FLASH_READ_RESET)}));
        EXPECT_EQ(only(closing, Cycle::read).size(), 0x4000u);
        rig.expect_no_violations();
    }
}

}  // namespace

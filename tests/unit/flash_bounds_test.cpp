// Steps of the flash routines that leave nothing in the chip's contents to
// show them: how long the toggle test polls before it gives up, and the
// Macronix-type reset after the last page of a bank.
#include <gtest/gtest.h>

#include <cstdint>

#include "flash/command.h"
#include "flash/command_bytes.h"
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

// Port accesses of a run on a chip whose bit 6 never stops toggling: the
// erase command, then what `then` does at the erase's last address.
template <typename F>
uint64_t accesses_after_erase(F then)
{
    Rig rig("cartridge = flash-4m\ntoggle_stuck = 1\n", {}, UNTRACED);
    send_winbond_chip_erase();
    then();
    rig.expect_no_violations();
    return rig.report_value("accesses");
}

// A chip that never stops toggling is read exactly 1 + (2^27 - 1) times,
// each a full read_byte, and the test then reports the time-out.
TEST(TogglePollBound, GivesUpAfterOnePlusTwoToTheTwentySevenMinusOneReads)
{
    uint64_t setup = accesses_after_erase([] {});
    uint64_t one_read = accesses_after_erase([] { read_byte(); }) - setup;
    ASSERT_GT(one_read, 0u);
    uint8_t result = 0;
    uint64_t poll = accesses_after_erase([&] { result = data_polling(); }) - setup;
    EXPECT_EQ(result, 1);
    EXPECT_EQ(poll, TOGGLE_READS * one_read) << poll / double(one_read) << " reads";
}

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

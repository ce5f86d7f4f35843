// What both flash chips do alike, one row per chip: where their command
// addresses are decoded.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "flash_bus.h"

using namespace flashbench;
using emu::CartKind;

namespace {

struct ChipCase {
    const char* name;
    CartKind kind;
    // The two unlock addresses as the flash cartridge reaches them, and
    // aliases with address bits above the chip's command bits set.
    std::vector<std::pair<uint32_t, uint32_t>> unlock;
    std::pair<uint32_t, uint32_t> near_miss;  // one low command bit off
    uint8_t manufacturer;                     // read at 0 after 0x90
};

void PrintTo(const ChipCase& c, std::ostream* os) { *os << c.name; }

const ChipCase CHIPS[] = {
    // Winbond-type: A0-A14; 0x5555 and 0x2AAA as banks 1 and 0 give them.
    {"winbond", CartKind::flash_4m, {{0x5555, 0x2AAA}, {0xD555, 0xAAAA}, {0x75555, 0x42AAA}}, {0x5554, 0x2AAA}, 0xDA},
    // Macronix-type: A-1 and A0-A14; 0x6AAA in bank 2 and 0x5554 in bank 1
    // reach 0xAAAA and 0x5554.
    {"macronix", CartKind::flash_16m,
     {{0xAAAA, 0x5554}, {0x1AAAA, 0x15554}, {0x1FAAAA, 0x1F5554}}, {0xAAAB, 0x5554}, 0xC2},
};

class FlashChips : public testing::TestWithParam<ChipCase> {};

}  // namespace

// The identification command and the return to reading the array, at every
// alias of the command addresses; an address that differs in a command bit
// is no command address.
TEST_P(FlashChips, CommandsAreDecodedOnTheChipsCommandBitsOnly)
{
    const ChipCase& c = GetParam();
    for (const auto& [first, second] : c.unlock) {
        SCOPED_TRACE(first);
        ChipBench b(c.kind, {}, 0x00);
        b.send({{first, 0xAA}, {second, 0x55}, {first, 0x90}});
        EXPECT_EQ(b.read(0), c.manufacturer);
        b.send({{first, 0xAA}, {second, 0x55}, {first, 0xF0}});
        EXPECT_EQ(b.read(0), 0x00);
    }
    ChipBench b(c.kind, {}, 0x00);
    const auto& [first, second] = c.near_miss;
    b.send({{first, 0xAA}, {second, 0x55}, {first, 0x90}});
    EXPECT_EQ(b.read(0), 0x00);
}

INSTANTIATE_TEST_SUITE_P(Chips, FlashChips, testing::ValuesIn(CHIPS),
                         [](const testing::TestParamInfo<ChipCase>& p) { return std::string(p.param.name); });

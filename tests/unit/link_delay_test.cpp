// The busy-waits count a fixed number of passes, whatever the machine.
#include <gtest/gtest.h>

#include <cstdint>

#include "link/delay.h"

// The pass counter delay.cpp leaves at its last value.
extern volatile int32_t delay_count;

TEST(Delays, MakeExactPassCounts)
{
    delay_10us();
    EXPECT_EQ(delay_count, 8192);
    delay_100us();
    EXPECT_EQ(delay_count, 65536);
    delay_20ms();
    EXPECT_EQ(delay_count, 1048575);
    // Each wait starts its count afresh.
    delay_10us();
    EXPECT_EQ(delay_count, 8192);
}

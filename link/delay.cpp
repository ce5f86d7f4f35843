// Counted busy-waits. No timer is involved: the wait depends only on the
// processor. The counter is volatile so every pass reads and writes memory
// and the compiler keeps the loop.
#include "link/delay.h"

#include <cstdint>

// The pass counter; in memory so the loops stay, and left at its last value
// so a test can see the exact pass count.
volatile int32_t delay_count;

// Limits of the loops: the counter runs while it is at most the limit.
constexpr int32_t LIMIT_10US = 0x1FFF;    // 8,192 passes
constexpr int32_t LIMIT_100US = 0xFFFF;   // 65,536 passes
constexpr int32_t LIMIT_20MS = 0xFFFFE;   // 1,048,575 passes

static void count_to(int32_t limit)
{
    delay_count = 0;
    while (delay_count <= limit)
        delay_count = delay_count + 1;
}

void delay_10us() { count_to(LIMIT_10US); }
void delay_100us() { count_to(LIMIT_100US); }
void delay_20ms() { count_to(LIMIT_20MS); }

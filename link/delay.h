// Counted busy-waits: the wait depends only on the processor, no timer is
// involved. Each touches no port.
#pragma once

void delay_10us();   // 8,192 passes
void delay_100us();  // 65,536 passes
void delay_20ms();   // 1,048,575 passes

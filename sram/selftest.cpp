// Pattern test of a flash cartridge's save RAM: a write pass fills every
// bank with a pattern derived from its bank number, a verify pass reads the
// banks back against the pattern regenerated on the spot.
#include "sram/selftest.h"

#include <cstdio>

#include "front/state.h"
#include "link/adapter.h"
#include "rom/bank.h"
#include "rom/cart_bus.h"
#include "rom/image.h"
#include "sram/transfer.h"

constexpr uint32_t PATTERN_WORDS = RAM_BANK_BYTES / 4;  // 32-bit words in one bank

// Each bank's words start at its own bank number, so banks that alias one
// another never read back each other's pattern.
static void gen_pat(uint32_t seed)
{
    for (uint32_t k = 0; k < PATTERN_WORDS; k++) {
        uint32_t word = seed + k;
        mix[4 * k] = static_cast<uint8_t>(word);
        mix[4 * k + 1] = static_cast<uint8_t>(word >> 8);
        mix[4 * k + 2] = static_cast<uint8_t>(word >> 16);
        mix[4 * k + 3] = static_cast<uint8_t>(word >> 24);
    }
}

int8_t test_sram_v()
{
    enable_sram_bank();
    for (bank = 0; bank < bank_size; bank++) {
        idx = 0;
        set_sram_bank(static_cast<uint8_t>(bank));
        gen_pat(bank);
        for (j = 0; j < RAM_PAGES; j++) {
            block_read(static_cast<uint8_t>(RAM_PAGE_HIGH + j), 0x00, PAGE_BYTES);
            if (compare_data_run(&mix[idx], PAGE_BYTES) != PAGE_BYTES) {
                std::printf("sram verify error!\a\n");
                return -1;
            }
            set_ai_data(REG_MODE, MODE_SINGLE);
            idx += PAGE_BYTES;
        }
    }
    print_for_ram_size("256k sram verify ok\n", "1M sram verify ok\n");
    return 0;
}

int8_t test_sram_wv()
{
    enable_sram_bank();
    for (bank = 0; bank < bank_size; bank++) {
        idx = 0;
        gen_pat(bank);
        write_sram_bank_from_mix(bank);
    }
    print_for_ram_size("256k sram pattern written\n", "1M sram pattern written\n");
    return test_sram_v();
}

int8_t test_all()
{
    if (write_cart_from_file() != 0)
        return -1;
    return test_sram_wv();
}

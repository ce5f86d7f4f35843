#include "front/state.h"

#include <cstring>

uint8_t mix[MIX_SIZE];
uint32_t idx;
uint32_t i;
uint32_t j;
uint32_t bank;
uint8_t temp;

uint8_t cmd;
const char* file_name;
uint8_t sram_bank_num;
bool sram_bank_malformed;
uint8_t cmd_reported;

uint32_t port = DEFAULT_PORT;
uint32_t port_8;
uint32_t port_9;
uint32_t port_a;
uint32_t port_b;
uint32_t port_c;

uint8_t eeprom_type;
uint32_t maxfilesize = MAXFILE_DEFAULT;
uint32_t bank_size;

uint8_t cart_type;
uint8_t rom_size;
uint8_t ram_size;
uint8_t header_ok;
uint32_t gcrc;
uint8_t mbc1_exp;

FILE* fptr;
int64_t filesize;

void reset_state()
{
    std::memset(mix, 0, sizeof mix);
    idx = 0;
    i = 0;
    j = 0;
    bank = 0;
    temp = 0;

    cmd = 0;
    file_name = nullptr;
    sram_bank_num = 0;
    sram_bank_malformed = false;
    cmd_reported = REPORTED_DONE;

    port = DEFAULT_PORT;
    port_8 = 0;
    port_9 = 0;
    port_a = 0;
    port_b = 0;
    port_c = 0;

    eeprom_type = FLASH_NONE;
    maxfilesize = MAXFILE_DEFAULT;
    bank_size = 0;

    cart_type = 0;
    rom_size = 0;
    ram_size = 0;
    header_ok = 0;
    gcrc = 0;
    mbc1_exp = 0;

    // A stream still named here belongs to a routine that has ended; it is
    // forgotten, not closed, as it may already have been closed.
    fptr = nullptr;
    filesize = 0;
}

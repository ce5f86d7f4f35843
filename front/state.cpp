#include "front/state.h"

#include "flash/chips.h"

uint8_t mix[MIX_SIZE];
uint32_t idx;
uint32_t i;
uint32_t j;
uint32_t bank;
uint8_t temp;

uint8_t cmd;
const char* file_name;
uint8_t sram_bank_num;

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

void SetSramBank()
{
    const flash_chip* chip = chip_of(eeprom_type);
    bank_size = chip ? chip->ram_banks : 0;
}

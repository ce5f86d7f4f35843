// The adapter's register protocol: every cartridge access of the program is
// built from these sequences of port accesses, in exactly this order.
#include "link/adapter.h"

#include "front/state.h"
#include "link/iowrap.h"

void set_ai(uint8_t reg)
{
    outportb(port_a, CTRL_SELECT);
    outportb(port_b, reg);
}

void write_data(uint8_t value)
{
    outportb(port_a, CTRL_WRITE);
    outportb(port_c, value);
}

uint8_t read_data()
{
    return inportb(port_c);
}

// Control to read, then one data read: the read of a just-selected register.
static uint8_t read_selected()
{
    outportb(port_a, CTRL_READ);
    return read_data();
}

void set_ai_data(uint8_t reg, uint8_t value)
{
    set_ai(reg);
    write_data(value);
}

void set_adr(uint32_t address)
{
    set_ai_data(REG_ADR_LOW, address & 0xFF);
    set_ai_data(REG_ADR_HIGH, (address >> 8) & 0xFF);
    set_ai(REG_DATA);
    outportb(port_a, CTRL_READ);
}

void set_bank(uint32_t address, uint8_t value)
{
    // The mode is written first, so a block left open by a bank read is
    // closed before the bank controller sees the write.
    set_ai_data(REG_MODE, MODE_SINGLE);
    set_ai_data(REG_ADR_LOW, address & 0xFF);
    // Bit 15 is dropped: bank controller registers all lie below 0x8000.
    set_ai_data(REG_ADR_HIGH, (address >> 8) & 0x7F);
    set_ai_data(REG_DATA, value);
    outportb(port_a, CTRL_READ);
}

void out_byte(uint8_t value)
{
    set_ai_data(REG_DATA, value);
}

void out_byte_eeprom(uint8_t value)
{
    set_ai_data(REG_MODE, MODE_FLASH);
    set_ai_data(REG_DATA, value);
    set_ai_data(REG_MODE, MODE_SINGLE);
    set_ai(REG_DATA);
}

uint8_t read_byte()
{
    set_ai(REG_DATA);
    return read_selected();
}

// The start address's low byte and the transfer mode of a block; the data
// register is left selected. The adapter advances the low address byte after
// every data access, so the caller's n accesses need no further latching.
static void open_block(uint8_t l, uint8_t mode)
{
    set_ai_data(REG_ADR_LOW, l);
    set_ai_data(REG_MODE, mode);
    set_ai(REG_DATA);
}

void block_read_low(uint8_t l, uint32_t n)
{
    (void)n;
    open_block(l, MODE_BLOCK);
    outportb(port_a, CTRL_READ);
}

void block_read(uint8_t h, uint8_t l, uint32_t n)
{
    set_ai_data(REG_ADR_HIGH, h);
    block_read_low(l, n);
}

void block_write(uint8_t h, uint8_t l, uint32_t n)
{
    (void)n;
    set_ai_data(REG_ADR_HIGH, h);
    open_block(l, MODE_BLOCK);
    outportb(port_a, CTRL_WRITE);
}

void flash_block_write(uint8_t h, uint8_t l, uint32_t n)
{
    (void)n;
    set_ai_data(REG_ADR_HIGH, h);
    // No control write here: the program bytes go out with the control
    // register still at 0x05, as set_ai left it.
    open_block(l, MODE_FLASH_BLOCK);
}

// The two places where a run of bytes reaches the port-access layer, which
// moves it as one transfer where the port allows.
void read_data_run(uint8_t* dest, uint32_t n)
{
    inportb_run(port_c, dest, n);
}

void write_data_run(const uint8_t* src, uint32_t n)
{
    outportb_run(port_c, src, n);
}

uint32_t compare_data_run(const uint8_t* expected, uint32_t n)
{
    return inportb_compare_run(port_c, expected, n);
}

void grant_port_access()
{
    set_perm(static_cast<uint16_t>(port));
}

void name_run_file(const char* path)
{
    set_run_file(path);
}

void release_port_access()
{
    unset_perm(static_cast<uint16_t>(port));
}

void report_port_access_failure()
{
    report_port_failure();
}

bool port_holds_file(const char* path)
{
    return port_refuses_output(path);
}

void init_port()
{
    outportb(port_9, STATUS_CLEAR_TIMEOUT);
    // Through off mode first, so a restart of a running adapter is clean.
    set_ai_data(REG_MODE, MODE_OFF);
    set_ai_data(REG_MODE, MODE_SINGLE);
}

void end_port()
{
    set_ai_data(REG_MODE, MODE_OFF);
    outportb(port_a, CTRL_RELEASE);
}

// Pattern written to the address registers and read back: an adapter keeps
// registers 0 and 1 as written, an empty port reads 0xFF.
constexpr uint8_t PRESENCE_HIGH = 0x12;
constexpr uint8_t PRESENCE_LOW = 0x34;

int check_port()
{
    init_port();
    set_ai_data(REG_ADR_HIGH, PRESENCE_HIGH);
    set_ai_data(REG_ADR_LOW, PRESENCE_LOW);
    set_ai(REG_ADR_HIGH);
    if (read_selected() != PRESENCE_HIGH)
        return 1;
    set_ai(REG_ADR_LOW);
    if (read_selected() != PRESENCE_LOW)
        return 1;
    end_port();
    return 0;
}

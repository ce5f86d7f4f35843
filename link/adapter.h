// Register protocol of the VEK adapter over an EPP parallel port.
#pragma once
#include <cstdint>

// Control register values, the only four ever written.
constexpr uint8_t CTRL_SELECT = 0x05;   // Strobe+Initialize: before an EPP address write
constexpr uint8_t CTRL_WRITE = 0x01;    // Strobe: before an EPP data write
constexpr uint8_t CTRL_READ = 0x00;     // none: every EPP data read is made with this
constexpr uint8_t CTRL_RELEASE = 0x04;  // Initialize: adapter released by end_port

// Status register value written at every start: clears a pending EPP time-out.
constexpr uint8_t STATUS_CLEAR_TIMEOUT = 0x01;

// Adapter registers, selected through the EPP address register.
constexpr uint8_t REG_ADR_LOW = 0;   // cartridge address bits 0-7
constexpr uint8_t REG_ADR_HIGH = 1;  // cartridge address bits 8-15
constexpr uint8_t REG_MODE = 2;      // transfer mode
constexpr uint8_t REG_DATA = 3;      // each access is one cartridge bus cycle

// Transfer modes, the only values written to REG_MODE.
constexpr uint8_t MODE_OFF = 0x00;          // no cartridge accesses
constexpr uint8_t MODE_SINGLE = 0x80;       // one ordinary read or write cycle
constexpr uint8_t MODE_BLOCK = 0x81;        // ordinary cycle, then address advances
constexpr uint8_t MODE_FLASH = 0x82;        // one flash write cycle
constexpr uint8_t MODE_FLASH_BLOCK = 0x83;  // flash write cycle, then address advances

void set_ai(uint8_t reg);
void set_ai_data(uint8_t reg, uint8_t value);

void set_adr(uint32_t address);
void set_bank(uint32_t address, uint8_t value);
void out_byte(uint8_t value);
void out_byte_eeprom(uint8_t value);
uint8_t read_byte();

// Latch page h, start l, for n data accesses (256 from 0x00, or 128 from
// 0x00 or 0x80); the caller then makes the n EPP data accesses itself.
void block_read(uint8_t h, uint8_t l, uint32_t n);
void block_write(uint8_t h, uint8_t l, uint32_t n);
void flash_block_write(uint8_t h, uint8_t l, uint32_t n);

void init_port();
void end_port();
// 0 when the adapter answered, 1 when it did not.
int check_port();

// Counted busy-waits. The counter lives in memory so the loops stay; tests
// read it afterwards to see the exact pass count.
extern volatile int32_t delay_count;
void delay_10us();   // 8,192 passes
void delay_100us();  // 65,536 passes
void delay_20ms();   // 1,048,575 passes

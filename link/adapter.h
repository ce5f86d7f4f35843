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

// Selects adapter register reg: control to select, then an EPP address write.
void set_ai(uint8_t reg);
// Selects reg and writes value into it; the control register is left at write.
void set_ai_data(uint8_t reg, uint8_t value);

// Single accesses. set_adr latches a cartridge address and leaves the data
// register selected for reading; set_bank writes value to a bank controller
// register (bit 15 of the address dropped) in single mode; out_byte writes,
// read_byte reads one byte at the latched address in the current mode;
// out_byte_eeprom makes one flash write cycle and returns to single mode.
void set_adr(uint32_t address);
void set_bank(uint32_t address, uint8_t value);
void out_byte(uint8_t value);
void out_byte_eeprom(uint8_t value);
uint8_t read_byte();

// Latch page h, start l, for n data accesses (256 from 0x00, or 128 from
// 0x00 or 0x80); the data register is left selected and the caller then
// moves the n bytes with a run routine below. block_read leaves the control
// register at read, block_write at write, flash_block_write at select (the
// flash block write cycles go out that way). block_read_low is block_read
// for the page the address-high register already holds.
void block_read(uint8_t h, uint8_t l, uint32_t n);
void block_read_low(uint8_t l, uint32_t n);
void block_write(uint8_t h, uint8_t l, uint32_t n);
void flash_block_write(uint8_t h, uint8_t l, uint32_t n);

// The data register, already selected by one of the routines above, in the
// current mode. write_data sets the control register to write and makes one
// data write; read_data makes one data read with the control register as it
// stands (at read after set_adr, read_byte and block_read).
void write_data(uint8_t value);
uint8_t read_data();

// Runs of n data accesses back to back, with the control register as it
// stands: the one way a block of bytes moves. read_data_run stores the bytes
// at dest; write_data_run sends the bytes at src; compare_data_run reads
// each byte against expected and stops right after the first that differs,
// returning how many matched (n when all did). Through ppdev the rest of a
// compared run may still cross the wire in the same transfer; the program
// goes on exactly as if the reads had stopped there.
void read_data_run(uint8_t* dest, uint32_t n);
void write_data_run(const uint8_t* src, uint32_t n);
uint32_t compare_data_run(const uint8_t* expected, uint32_t n);

// Access to the ports of the base in port: granted before the presence test
// (on a refusal every read answers 0xFF), released after the run's last
// end_port. report_port_access_failure prints the refusal's line on standard
// error, once, when a command needs the card; nothing when access was granted.
void grant_port_access();
void release_port_access();
// The file the command line names, given before grant_port_access: the
// port-access layer keeps its trace out of it.
void name_run_file(const char* path);
void report_port_access_failure();

// True, after a line on standard error, when a file the program would create
// or truncate at path is one the port backend itself holds (the emulated
// cartridge's files): writing it would destroy the cartridge.
bool port_holds_file(const char* path);

// init_port clears a pending EPP time-out and puts the adapter through off
// mode into single mode; end_port puts it in off mode and releases it.
void init_port();
void end_port();
// The presence test: starts the adapter, writes and reads back both address
// registers. 0 when the adapter answered (and is stopped again), 1 when it
// did not.
int check_port();

// Flash command writes of both families, their command sequences and the
// two completion tests. Every routine leaves the adapter in single mode with
// the data register selected, except where it says otherwise.
#pragma once
#include <cstdint>

#include "flash/chips.h"

// One Winbond-type command cycle: value written as a flash write cycle at
// flash byte address (top << 16 | mid << 8 | low), bank bits 14-18 through
// the bank register. Afterwards the adapter holds that address.
void out_data(uint8_t top, uint8_t mid, uint8_t low, uint8_t value);
// One Macronix-type command cycle at word address `word` (byte 2 x word),
// after putting the adapter into single mode. Afterwards the adapter holds
// that address.
void out_adr2_data(uint32_t word, uint8_t value);

// Sends a command sequence of chip's family: cycle k writes bytes[k] at the
// chip's second unlock address when k is 1 or 4, at its first otherwise.
// Afterwards the adapter holds the address of the last cycle.
void send_command(const flash_chip& chip, const uint8_t* bytes, uint32_t cycles);

void win_id_entry();   // six cycles ending 0x5555<-0x60, then delay_10us
void win_id_exit();    // three cycles ending 0x5555<-0xF0
void mx_id_entry();    // three cycles ending 0x5555<-0x90
void enable_protection();  // three cycles ending 0x5555<-0xA0: the next writes are protected
void reset_to_read();  // Macronix-type: three cycles ending 0x5555<-0xF0, back to read mode

// Reads the data register at the address the adapter holds until bit 6
// reads the same twice running. 0 when it stopped toggling, 1 when it never
// did within its bound.
uint8_t data_polling();
// Reads the Macronix-type status byte until it is ready. 0 ready; -1 erase
// failure, -2 program failure, -3 never ready within its bound, each after
// its own line. The chip is left answering status reads (reset_to_read ends that).
int8_t wait_status();

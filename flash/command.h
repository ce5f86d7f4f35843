// Flash command writes of both families, their command sequences and the
// two completion tests.
#pragma once
#include <cstdint>

void out_data(uint8_t top, uint8_t mid, uint8_t low, uint8_t value);
void out_adr2_data(uint32_t word, uint8_t value);

void win_id_entry();   // six cycles ending 0x5555<-0x60, then delay_10us
void win_id_exit();    // three cycles ending 0x5555<-0xF0
void mx_id_entry();    // three cycles ending 0x5555<-0x90
void enable_protection();
void reset_to_read();

uint8_t data_polling();  // 0 when bit 6 stopped toggling, 1 when it never did
int8_t wait_status();    // 0 ready, -1 erase failure, -2 program failure, -3 never ready

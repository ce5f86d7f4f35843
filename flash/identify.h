// Flash chip identification and the display of its codes.
#pragma once
#include <cstdint>

// Tries the Winbond-type identification, then the Macronix-type one, and
// leaves the chip in read mode. 0 with eeprom_type set to the chip's kind
// when its codes answered; -1 (eeprom_type unchanged) when neither did.
int8_t check_eeprom();

// Shows the identified chip's manufacturer, device and protection codes.
void disp_id();

// Whether the DAT named by VEKDAT lists a dump: the one question the line
// diagnosis asks the DAT, since a listed dump is what the cartridge holds
// whatever its own patterns suggest.
#pragma once

// True when VEKDAT names a DAT that can be read and an entry matches the
// whole file at dump_path or the image the header declares at its start.
// Prints nothing; false on every failure.
bool dump_in_dat(const char* dump_path);

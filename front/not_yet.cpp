// Routines whose units are still being written. Each does nothing, prints
// nothing and reports failure, so no command claims a success it did not
// have. A unit's section goes when the unit arrives; the file goes with the
// last of them.
#include "flash/command.h"
#include "flash/erase.h"
#include "flash/identify.h"
#include "flash/program.h"
#include "rom/bank.h"
#include "rom/file_block.h"
#include "rom/header.h"
#include "rom/image.h"
#include "sram/selftest.h"
#include "sram/transfer.h"

// ----

// ----

// ----


// porter-dat's exit statuses, which porter reads back after a command. Only
// constants: porter includes this header without linking the check itself.
#pragma once

constexpr int DAT_CHECK_DONE = 0;      // the sums and a verdict were printed
constexpr int DAT_CHECK_UNUSABLE = 1;  // the dump or the DAT could not be used (one line said why)
// With --match-status: the sums and a verdict were printed, and the DAT
// lists no such dump (DAT_CHECK_DONE then means that it does).
constexpr int DAT_CHECK_NOT_LISTED = 3;

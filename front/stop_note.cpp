// What a stopped run leaves, per command, for the one line it ends with.
#include "front/stop_note.h"

#include <cstdio>

#include "front/state.h"
#include "link/run_stop.h"

// Room for the texts with a long file name in them; a longer one is cut.
constexpr size_t NOTE_SIZE = 1024;
// Static storage, so both texts stay valid after note returns.
static char doing[NOTE_SIZE];
static char leaves[NOTE_SIZE];

// Keeps a null file_name from reaching a %s conversion, which would be undefined.
static const char* shown_file() { return file_name ? file_name : "(no file named)"; }

// what is always a format, and the file name is simply ignored when it has no %s, as for the chip
// erase. left is a format only when with_file_in_leaves is true; otherwise it is copied literally.
// With a.gb, a backup gives "the backup into a.gb" and "nothing was written to a.gb: back up
// again".
static void note(const char* what, const char* left, bool with_file_in_leaves)
{
    std::snprintf(doing, sizeof doing, what, shown_file());
    if (with_file_in_leaves)
        std::snprintf(leaves, sizeof leaves, left, shown_file());
    else
        std::snprintf(leaves, sizeof leaves, "%s", left);
    set_stop_note(doing, leaves);
}

// Reads cmd and file_name, so the arguments must be parsed first.
void note_command_in_progress()
{
    switch (cmd) {
    case CMD_WRITE:
    case CMD_TEST_ALL:
        note("the flash write from %s",
             "the flash chip holds a partial image: write it again before using the cartridge",
             false);
        break;
    case CMD_UPDATE:
        note("the flash update from %s",
             "the flash chip may hold a partial image: update or write it again before using "
             "the cartridge",
             false);
        break;
    case CMD_BACKUP:
    case CMD_BACKUP_FULL:
        note("the backup into %s", "nothing was written to %s: back up again", true);
        break;
    case CMD_VERIFY:
        note("the verify against %s", "nothing was changed: verify again", false);
        break;
    case CMD_SAVE_ALL_SRAM:
    case CMD_SAVE_SRAM_BANK:
    case CMD_SAVE_CAMERA:
        note("the RAM save into %s", "nothing was written to %s: save again", true);
        break;
    case CMD_LOAD_ALL_SRAM:
    case CMD_LOAD_SRAM_BANK:
    case CMD_LOAD_CAMERA:
        note("the RAM load from %s",
             "the cartridge RAM holds a partial image: load it again", false);
        break;
    case CMD_ERASE:
        note("the chip erase", "the flash chip may be partly erased: erase or write it again",
             false);
        break;
    case CMD_TEST_SRAM_WRITE:
        note("the RAM test", "the cartridge RAM may hold the test pattern instead of its save",
             false);
        break;
    // CMD_TEST_SRAM and CMD_FLASH_ID end up here. A new command that writes needs its own case, or
    // a stopped run would claim that nothing was written.
    default:
        note("the command", "nothing was written to the cartridge or to a file", false);
        break;
    }
}

void note_command_done()
{
    // A stop that came while the command ran, and cut its file open or
    // transfer short, stopped that command: the note stays its own.
    if (stop_pending())
        return;
    set_stop_note("the closing steps of the run", "the command had already finished");
}

// The entry: start-up, presence test, command line, flash identification and
// the dispatch of exactly one command. Where each command runs, its stop
// note and its DAT check are its row in the command table; how the run
// ends, with which status, is the run policy's.
#include <cstdint>
#include <cstdio>

#include "flash/chips.h"
#include "flash/erase.h"
#include "flash/identify.h"
#include "front/commands.h"
#include "front/porter.h"
#include "front/run_policy.h"
#include "front/state.h"
#include "link/adapter.h"
#include "rom/header.h"
#include "rom/backup.h"
#include "rom/cart_bus.h"
#include "rom/image.h"
#include "rom/update.h"
#include "sram/selftest.h"
#include "sram/transfer.h"

// RAM banks the save-RAM commands cover on a cartridge without flash: 256 Kbit.
constexpr uint32_t ORDINARY_CART_RAM_BANKS = RAM_BANKS_256K;

// The routine of each command letter, and its result (0 when it did what it
// says). disp_id has no failure of its own.
static int8_t run_command(uint8_t letter)
{
    switch (letter) {
    case CMD_WRITE: return write_cart_from_file();
    case CMD_UPDATE: return update_cart_from_file();
    case CMD_LOAD_ALL_SRAM: return write_all_sram_from_file();
    case CMD_LOAD_SRAM_BANK: return write_8k_sram_from_file();
    case CMD_LOAD_CAMERA: return write_camera_sram_from_file();
    case CMD_BACKUP:
    case CMD_BACKUP_FULL: return backup();
    case CMD_SAVE_ALL_SRAM: return read_all_sram_to_file();
    case CMD_SAVE_SRAM_BANK: return read_8k_sram_to_file();
    case CMD_SAVE_CAMERA: return read_camera_sram_to_file();
    case CMD_VERIFY: return verify_cart_from_file();
    case CMD_ERASE: return erase_checked();
    case CMD_FLASH_ID: disp_id(); return 0;
    case CMD_TEST_SRAM: return test_sram_v();
    case CMD_TEST_SRAM_WRITE: return test_sram_wv();
    case CMD_TEST_ALL: return test_all();
    default: return -1;
    }
}

// Which kind of cartridge a command runs on, once it is told.
constexpr bool ORDINARY_CART = false;  // no known flash chip answered
constexpr bool FLASH_CART = true;      // a flash chip of the chip table answered

static bool runs_here(const command_row& row, bool flash_cart)
{
    switch (row.place) {
    case RUNS_OFFLINE:
    case RUNS_ANY_CART: return true;
    case RUNS_ORDINARY_ONLY:
    case RUNS_CAMERA_ONLY: return !flash_cart;
    case RUNS_FLASH_ONLY: return flash_cart;
    }
    return false;
}

// A command that does not run on the cartridge in the adapter ends with
// nothing on standard output beyond the found-card line; standard error says
// that nothing was done, and why.
static void say_not_run(const command_row& row)
{
    const char* option = row.option;
    switch (row.place) {
    case RUNS_CAMERA_ONLY:
        std::fprintf(stderr,
                     "porter: %s works on a Pocket Camera only, and a flash cartridge is in the "
                     "adapter; nothing was done\n",
                     option);
        break;
    case RUNS_ORDINARY_ONLY:
        std::fprintf(stderr,
                     "porter: %s works on a cartridge without flash only, and a flash cartridge "
                     "is in the adapter; nothing was done\n",
                     option);
        break;
    default:
        std::fprintf(stderr,
                     "porter: %s needs a flash cartridge, and no known flash chip answered; "
                     "nothing was done\n",
                     option);
        break;
    }
}

// A command that needs a file and was given none still runs and prints its
// own open-failure line; this line says what was missing.
static void say_file_missing(const command_row& row)
{
    if (row.file == FILE_NONE || file_name)
        return;
    const char* option = option_given() ? option_given() : row.option;
    std::fprintf(stderr, "porter: %s needs a file name: %s\n", option,
                 row.file == FILE_WRITTEN ? "the file to write into" : "the file to read");
}

// Runs the command of row on the cartridge now identified and ends the run;
// the file it made or checked goes to the DAT check when it did its job.
[[noreturn]] static void run_and_end(const command_row& row, bool flash_cart)
{
    if (!runs_here(row, flash_cart)) {
        say_not_run(row);
        end_after_command(-1, nullptr, -1);
    }
    say_file_missing(row);
    int8_t result = run_command(row.letter);
    // An uncertain backup is looked up as written: its file holds the first
    // reading of every bank.
    // The DAT check is given the size the command left the file with: what a
    // backup wrote, the image's size otherwise.
    bool backed_up = row.letter == CMD_BACKUP || row.letter == CMD_BACKUP_FULL;
    end_after_command(result, row.dat_check && result == 0 ? file_name : nullptr,
                      backed_up ? static_cast<int64_t>(backup_bytes) : static_cast<int64_t>(filesize));
}

int main(int argc, char** argv)
{
    open_standard_descriptors();
    answer_help_or_version(argc, argv);
    reset_state();
    read_status_setting();
    // A backup or save into standard output: the data alone goes there.
    keep_messages_off_output(argc, argv, letter_argument(argc, argv));
    // Ctrl-C, SIGTERM and SIGHUP end the run at the next port access, with
    // the card stopped and every file written out.
    catch_stop_signals();

    print_banner();
    read_port_setting();
    // The trace opened with the port must stay out of the run's own files.
    open_port_for_run(static_cast<uint16_t>(port), file_argument(argc, argv));
    // The presence test runs for every command, before the arguments are seen.
    bool card_found = check_port() == 0;

    parse_args(argc, argv);
    const command_row* row = command_of(cmd);

    if (row->place == RUNS_OFFLINE) {
        // Offline: the adapter is not touched again, so nothing is left to
        // stop at a signal and it may end the process at once.
        release_stop_signals();
        say_file_missing(*row);
        bool accepted = check_header(0) == 0;
        end_after_header_check(accepted, accepted ? chk_gcrc() : 0);
    }

    if (!card_found)
        end_without_card();
    std::printf("VEK card found at port %x.\n", static_cast<unsigned>(port));
    note_command_in_progress();
    init_port();

    check_eeprom();
    if (const flash_chip* chip = chip_of(eeprom_type))
        maxfilesize = chip->max_image;

    // Backup and verify run on any cartridge as the first identification
    // left it; every other command waits until flash is told from ordinary.
    if (!row->needs_kind)
        run_and_end(*row, ORDINARY_CART);

    if (check_eeprom() != 0) {
        bank_size = ORDINARY_CART_RAM_BANKS;
        run_and_end(*row, ORDINARY_CART);
    }
    if (check_eeprom() != 0) {
        std::printf("Flash memory not present!!!\a\n");
        end_after_command(-1, nullptr, -1);
    }

    SetSramBank();
    run_and_end(*row, FLASH_CART);
}

// The entry: start-up, presence test, command line, flash identification and
// the dispatch of exactly one command. The process status is set here only.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "flash/chips.h"
#include "flash/erase.h"
#include "flash/identify.h"
#include "front/commands.h"
#include "front/porter.h"
#include "front/state.h"
#include "front/stop_note.h"
#include "link/adapter.h"
#include "link/run_stop.h"
#include "rom/header.h"
#include "rom/backup.h"
#include "rom/cart_bus.h"
#include "rom/image.h"
#include "rom/update.h"
#include "sram/selftest.h"
#include "sram/transfer.h"

// Process statuses besides a -c header check's own result.
constexpr int EXIT_DONE = 0;     // a command ran, whatever it reported
constexpr int EXIT_NO_CARD = 1;  // the adapter did not answer

// RAM banks the save-RAM commands cover on a cartridge without flash: 256 Kbit.
constexpr uint32_t ORDINARY_CART_RAM_BANKS = RAM_BANKS_256K;

// Standard input, output and error.
constexpr int STD_DESCRIPTORS = 3;
constexpr char NULL_DEVICE[] = "/dev/null";

// A caller may start the program with standard input, output or error
// closed. The next file opened would then take that descriptor, and the
// messages would be written into it: into a backup, a save, a cartridge
// image, the port device. Each closed one is opened on the null device first
// (open takes the lowest free descriptor), so no file of the run can become
// one of them. When even that fails the run stops before it opens anything.
static void open_standard_descriptors()
{
    for (int fd = 0; fd < STD_DESCRIPTORS; fd++) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        if (open(NULL_DEVICE, fd == 0 ? O_RDONLY : O_WRONLY) != fd)
            std::_Exit(EXIT_FAILURE);
    }
}

// Ends a run after a command: the adapter is stopped on every such path.
[[noreturn]] static void stop_and_exit()
{
    note_command_done();
    end_port();
    std::exit(EXIT_DONE);
}

// The cartridge commands after identification. The RAM transfers run on both
// kinds of cartridge, the Pocket Camera transfers only on one without a known
// flash chip, the flash commands only on a flash cartridge; any other letter
// runs nothing.
static void run_cart_command(bool flash_cart)
{
    switch (cmd) {
    case CMD_LOAD_ALL_SRAM: write_all_sram_from_file(); break;
    case CMD_SAVE_ALL_SRAM: read_all_sram_to_file(); break;
    case CMD_LOAD_SRAM_BANK: write_8k_sram_from_file(); break;
    case CMD_SAVE_SRAM_BANK: read_8k_sram_to_file(); break;
    case CMD_SAVE_CAMERA: if (!flash_cart) read_camera_sram_to_file(); break;
    case CMD_LOAD_CAMERA: if (!flash_cart) write_camera_sram_from_file(); break;
    case CMD_TEST_ALL: if (flash_cart) test_all(); break;
    case CMD_TEST_SRAM_WRITE: if (flash_cart) test_sram_wv(); break;
    case CMD_TEST_SRAM: if (flash_cart) test_sram_v(); break;
    case CMD_ERASE: if (flash_cart) erase_checked(); break;
    case CMD_FLASH_ID: if (flash_cart) disp_id(); break;
    case CMD_WRITE: if (flash_cart) write_cart_from_file(); break;
    case CMD_UPDATE: if (flash_cart) update_cart_from_file(); break;
    default: break;
    }
}

int main(int argc, char** argv)
{
    open_standard_descriptors();
    answer_help_or_version(argc, argv);
    reset_state();
    // Ctrl-C, SIGTERM and SIGHUP end the run at the next port access, with
    // the card stopped and every file written out.
    catch_stop_signals();

    print_banner();
    read_port_setting();
    grant_port_access();
    // The presence test runs for every command, before the arguments are seen.
    bool card_found = check_port() == 0;

    parse_args(argc, argv);

    if (cmd == CMD_CHECK_HEADER) {
        // Offline: the adapter is not touched again, so nothing is left to
        // stop at a signal and it may end the process at once.
        release_stop_signals();
        if (check_header(0) == 0)
            std::exit(static_cast<int8_t>(chk_gcrc()));
        std::exit(EXIT_DONE);
    }

    // A port that could not be opened is reported now that a command needs it.
    report_port_access_failure();
    if (!card_found) {
        std::printf("\nNo VEK card present!!!\a\n\n");
        std::exit(EXIT_NO_CARD);
    }
    std::printf("VEK card found at port %x.\n", static_cast<unsigned>(port));
    note_command_in_progress();
    init_port();

    check_eeprom();
    if (const flash_chip* chip = chip_of(eeprom_type))
        maxfilesize = chip->max_image;

    if (cmd == CMD_BACKUP || cmd == CMD_BACKUP_FULL) {
        backup();
        stop_and_exit();
    }
    if (cmd == CMD_VERIFY) {
        verify_cart_from_file();
        stop_and_exit();
    }

    if (check_eeprom() != 0) {
        bank_size = ORDINARY_CART_RAM_BANKS;
        run_cart_command(false);
        stop_and_exit();
    }
    if (check_eeprom() != 0) {
        std::printf("Flash memory not present!!!\a\n");
        stop_and_exit();
    }

    SetSramBank();
    run_cart_command(true);
    note_command_done();
    end_port();
    release_port_access();
    std::exit(EXIT_DONE);
}

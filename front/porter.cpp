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
#include "front/dat_check.h"
#include "front/porter.h"
#include "front/state.h"
#include "front/stop_note.h"
#include "link/adapter.h"
#include "link/iowrap.h"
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
// dump: a ROM image file the command has just made, looked up in the DAT
// named by VEKDAT once the card is stopped (dump_size: the bytes it wrote);
// null for none.
[[noreturn]] static void stop_and_exit(const char* dump = nullptr, int64_t dump_size = -1)
{
    note_command_done();
    end_port();
    check_dump_against_dat(dump, dump_size);
    std::exit(EXIT_DONE);
}

// The option that chose a letter, for the line of a command not run.
static const char* option_of(uint8_t letter)
{
    switch (letter) {
    case CMD_SAVE_CAMERA: return "-bsc";
    case CMD_LOAD_CAMERA: return "-lsc";
    case CMD_TEST_ALL: return "-ta";
    case CMD_TEST_SRAM_WRITE: return "-tsf";
    case CMD_TEST_SRAM: return "-ts";
    case CMD_ERASE: return "-e";
    case CMD_FLASH_ID: return "-i";
    case CMD_UPDATE: return "-u";
    default: return "-l";  // also a bare file name
    }
}

// A command that does not run on the cartridge in the adapter ends with
// nothing on standard output beyond the found-card line; standard error says
// that nothing was done, and why.
static void say_not_run(bool flash_cart)
{
    if (flash_cart)
        std::fprintf(stderr,
                     "porter: %s works on a Pocket Camera only, and a flash cartridge is in the "
                     "adapter; nothing was done\n",
                     option_of(cmd));
    else
        std::fprintf(stderr,
                     "porter: %s needs a flash cartridge, and no known flash chip answered; "
                     "nothing was done\n",
                     option_of(cmd));
}

// The cartridge commands after identification. The RAM transfers run on both
// kinds of cartridge, the Pocket Camera transfers only on one without a known
// flash chip, the flash commands only on a flash cartridge; any other letter
// runs nothing, and says so. True when a ROM image was written and verified.
static bool run_cart_command(bool flash_cart)
{
    switch (cmd) {
    case CMD_LOAD_ALL_SRAM: write_all_sram_from_file(); return false;
    case CMD_SAVE_ALL_SRAM: read_all_sram_to_file(); return false;
    case CMD_LOAD_SRAM_BANK: write_8k_sram_from_file(); return false;
    case CMD_SAVE_SRAM_BANK: read_8k_sram_to_file(); return false;
    default: break;
    }
    if (!flash_cart) {
        switch (cmd) {
        case CMD_SAVE_CAMERA: read_camera_sram_to_file(); return false;
        case CMD_LOAD_CAMERA: write_camera_sram_from_file(); return false;
        case CMD_TEST_ALL:
        case CMD_TEST_SRAM_WRITE:
        case CMD_TEST_SRAM:
        case CMD_ERASE:
        case CMD_FLASH_ID:
        case CMD_WRITE:
        case CMD_UPDATE: say_not_run(false); return false;
        default: return false;
        }
    }
    switch (cmd) {
    case CMD_TEST_ALL: test_all(); return false;
    case CMD_TEST_SRAM_WRITE: test_sram_wv(); return false;
    case CMD_TEST_SRAM: test_sram_v(); return false;
    case CMD_ERASE: erase_checked(); return false;
    case CMD_FLASH_ID: disp_id(); return false;
    case CMD_WRITE: return write_cart_from_file() == 0;
    case CMD_UPDATE: return update_cart_from_file() == 0;
    case CMD_SAVE_CAMERA:
    case CMD_LOAD_CAMERA: say_not_run(true); return false;
    default: return false;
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
    // The trace opened with the port must stay out of the command's file.
    set_run_file(file_argument(argc, argv));
    set_perm(static_cast<uint16_t>(port));
    // The presence test runs for every command, before the arguments are seen.
    bool card_found = check_port() == 0;

    parse_args(argc, argv);

    if (cmd == CMD_CHECK_HEADER) {
        // Offline: the adapter is not touched again, so nothing is left to
        // stop at a signal and it may end the process at once.
        release_stop_signals();
        int status = EXIT_DONE;
        if (check_header(0) == 0)
            status = static_cast<int8_t>(chk_gcrc());
        check_dump_against_dat(file_name, filesize);
        std::exit(status);
    }

    // A port that could not be opened is reported now that a command needs it.
    report_port_failure();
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
        bool backed_up = backup() == 0;
        stop_and_exit(backed_up ? file_name : nullptr, static_cast<int64_t>(backup_bytes));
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
    bool written = run_cart_command(true);
    note_command_done();
    end_port();
    unset_perm(static_cast<uint16_t>(port));
    if (written)
        check_dump_against_dat(file_name, filesize);
    std::exit(EXIT_DONE);
}

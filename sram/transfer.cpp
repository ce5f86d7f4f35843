// Save-RAM transfers: the RAM enable sequence, moving 8 KB RAM banks
// between the cartridge and mix in 256-byte pages, and the save and restore
// commands built on them (all banks, one bank, the Pocket Camera).
#include "sram/transfer.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "front/state.h"
#include "link/adapter.h"
#include "link/progress.h"
#include "rom/bank.h"
#include "rom/cart_bus.h"
#include "rom/file_block.h"
#include "rom/header.h"
#include "rom/header_offsets.h"
#include "rom/header_tables.h"
#include "sram/camera_save_check.h"

// Bank controller writes of the RAM enable sequence.
constexpr uint8_t RAM_ENABLE_VALUE = 0x0A;   // low nibble 0xA enables the RAM
constexpr uint8_t ENABLE_SEQ_SECOND = 0xC0;  // second write at the enable address
constexpr uint8_t ENABLE_SEQ_RAM_FIRST = 0xA0;   // written at the window's first byte
constexpr uint32_t RAM_SECOND_PAGE_ADR = RAM_WINDOW + PAGE_BYTES; // first byte of the window's second page
constexpr uint8_t ENABLE_SEQ_RAM_SECOND = 0xC0;  // written at 0xA100

// An MBC1 maps 0xA000-0xBFFF to the bank in 0x4000 only in banking mode 1;
// in mode 0 (where the flash identification leaves it) every bank number
// shows bank 0. MBC2, MBC3, MBC5, the Pocket Camera and the flash cartridge
// have nothing at 0x6000 that touches RAM (MBC3 latches its clock on a
// 0-to-1 write there, which changes no RAM byte), so it is sent to all.
constexpr uint8_t MBC1_RAM_BANKING = 0x01;  // mode 1: 0x4000 selects the RAM bank

// Header values the Pocket Camera check looks for in the copy in mix.
constexpr uint8_t RAM_CODE_1M = 4;            // RAM size code of 128 KB, 16 banks

constexpr uint32_t KB = 1024;

// The piece of an old save read at a time, to see whether it holds data.
constexpr size_t OLD_FILE_PIECE = 4096;

// The bits of a RAM byte that hold data: the MBC2's cells are four bits
// wide, and the upper four read as whatever the bus holds.
constexpr uint8_t ALL_BITS = 0xFF;
constexpr uint8_t MBC2_CELL_BITS = 0x0F;

// The environment setting that restores a Pocket Camera file the camera
// would not keep (a damaged save, one of porter-photos --force's).
constexpr char FORCE_VARIABLE[] = "VEKFORCE";
constexpr char FORCE_CAMERA_SAVE[] = "camera-save";

// What the cartridge's header said, for the RAM commands on a cartridge
// without flash, which read it first: its RAM size code and the bits of
// each RAM byte that hold data.
static uint8_t header_ram_code;
static uint8_t ram_data_bits = ALL_BITS;

// Every byte the current save has read from the RAM is 0xFF.
static bool reading_floats;

void print_for_ram_size(const char* line_256k, const char* line_1m)
{
    if (bank_size == RAM_BANKS_256K)
        std::printf("%s", line_256k);
    if (bank_size == RAM_BANKS_1M)
        std::printf("%s", line_1m);
}

static uint8_t read_cart_byte(uint32_t address)
{
    set_adr(address);
    return read_byte();
}

static void write_cart_byte(uint32_t address, uint8_t value)
{
    set_adr(address);
    out_byte(value);
}

void enable_sram_bank()
{
    init_port();
    write_cart_byte(RAM_ENABLE_REG, RAM_ENABLE_VALUE);
    out_byte(ENABLE_SEQ_SECOND);
    // The two writes into the RAM window come while a controller's RAM is
    // disabled (0xC0 just written to the enable register), so they are lost.
    // A cartridge without a controller has nothing to disable and would keep
    // them in its save data: its two bytes are read first and written back
    // before the enable, which on every other cartridge are lost as well.
    uint8_t first_saved = read_cart_byte(RAM_WINDOW);
    uint8_t second_saved = read_cart_byte(RAM_SECOND_PAGE_ADR);
    write_cart_byte(RAM_WINDOW, ENABLE_SEQ_RAM_FIRST);
    write_cart_byte(RAM_SECOND_PAGE_ADR, ENABLE_SEQ_RAM_SECOND);
    write_cart_byte(RAM_WINDOW, first_saved);
    write_cart_byte(RAM_SECOND_PAGE_ADR, second_saved);
    write_cart_byte(RAM_ENABLE_REG, RAM_ENABLE_VALUE);
    set_bank(BANKING_MODE_REG, MBC1_RAM_BANKING);
}

// Reads page page of the RAM bank selected into dest, one block read.
static void read_ram_page(uint8_t page, uint8_t* dest)
{
    block_read(static_cast<uint8_t>(RAM_PAGE_HIGH + page), 0x00, PAGE_BYTES);
    read_data_run(dest, PAGE_BYTES);
    set_ai_data(REG_MODE, MODE_SINGLE);
}

static void read_sram_page(uint8_t page)
{
    read_ram_page(page, &mix[idx]);
    for (uint32_t k = 0; k < PAGE_BYTES && reading_floats; k++)
        reading_floats = mix[idx + k] == FLOATING_BYTE;
    idx += PAGE_BYTES;
}

static void write_sram_page(uint8_t page)
{
    block_write(static_cast<uint8_t>(RAM_PAGE_HIGH + page), 0x00, PAGE_BYTES);
    write_data_run(&mix[idx], PAGE_BYTES);
    set_ai_data(REG_MODE, MODE_SINGLE);
    idx += PAGE_BYTES;
}

static void read_sram_bank_to_mix(uint32_t bank_number)
{
    set_sram_bank(static_cast<uint8_t>(bank_number));
    for (j = 0; j < RAM_PAGES; j++)
        read_sram_page(static_cast<uint8_t>(j));
}

void write_sram_bank_from_mix(uint32_t bank_number)
{
    set_sram_bank(static_cast<uint8_t>(bank_number));
    for (j = 0; j < RAM_PAGES; j++)
        write_sram_page(static_cast<uint8_t>(j));
}

// Reads RAM bank bank_number back, page by page as a save reads it, and
// compares it with mix from idx (idx grows by 8 KB). True when every byte
// holds what mix does, in the bits the RAM keeps.
static bool sram_bank_reads_back(uint32_t bank_number)
{
    uint8_t page[PAGE_BYTES];
    bool same = true;
    set_sram_bank(static_cast<uint8_t>(bank_number));
    for (j = 0; j < RAM_PAGES; j++) {
        read_ram_page(static_cast<uint8_t>(j), page);
        for (uint32_t k = 0; k < PAGE_BYTES; k++) {
            if ((page[k] ^ mix[idx + k]) & ram_data_bits)
                same = false;
        }
        idx += PAGE_BYTES;
    }
    return same;
}

// The failure line of a restore whose RAM reads back otherwise than the file.
static void say_read_back_differs(uint32_t bank_number)
{
    std::printf("write sram verify error at bank %u\a\n", bank_number);
}

// On a cartridge without flash: whether a cartridge answers (its header
// read, as the Pocket Camera commands read it). An empty slot is refused
// with one line on standard error. Keeps what the header says of the RAM.
static int8_t check_ordinary_cart()
{
    header_ram_code = 0;
    ram_data_bits = ALL_BITS;
    if (eeprom_type != FLASH_NONE)
        return 0;
    if (check_cart_answers() != 0)
        return -1;
    header_ram_code = mix[header_copy_at(HDR_RAM_SIZE)];
    if (cart_controller_of(mix[header_copy_at(HDR_TYPE)]) == CONTROLLER_MBC2)
        ram_data_bits = MBC2_CELL_BITS;
    return 0;
}

// After -bsa or -lsa on a cartridge whose header declares 128 KB of RAM,
// which those commands cover only 32 KB of: one line on standard error.
static void note_ram_left_out(const char* done, const char* whole_command, const char* whole_done)
{
    if (eeprom_type != FLASH_NONE || header_ram_code != RAM_CODE_1M)
        return;
    std::fflush(stdout);
    std::fprintf(stderr,
                 "porter: the cartridge header declares 128 KB of RAM; %u KB (banks 0-%u) were %s, "
                 "and %s %s all of it\n",
                 bank_size * (RAM_BANK_BYTES / KB), bank_size - 1, done, whole_command, whole_done);
}

// Whether the regular file file_name holds a byte that is not 0xFF: a save
// that reads 0xFF throughout must not replace it. Read in pieces through a
// buffer of its own (mix holds the save).
static bool old_file_holds_data()
{
    struct stat info;
    if (!file_name || stat(file_name, &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    FILE* old = std::fopen(file_name, "rb");
    if (!old)
        return false;
    uint8_t piece[OLD_FILE_PIECE];
    bool data = false;
    size_t n;
    while (!data && (n = std::fread(piece, 1, sizeof piece, old)) > 0) {
        for (size_t k = 0; k < n && !data; k++)
            data = piece[k] != FLOATING_BYTE;
    }
    std::fclose(old);
    return data;
}

// Results of close_save besides the close's own 0 and -1.
constexpr int8_t SAVE_REFUSED = 1;

// Puts the written save in place (0, or -1 when the close failed), unless
// it read 0xFF in every byte and the file it would replace holds data: then
// it is dropped with one line, the old file is kept, and SAVE_REFUSED.
static int8_t close_save()
{
    if (reading_floats && old_file_holds_data()) {
        drop_written_file();
        std::printf("sram not saved: every byte read 0xff, and %s holds other data, which was kept "
                    "(remove it first if the RAM really is blank)\a\n",
                    file_name);
        return SAVE_REFUSED;
    }
    return close_written_file();
}

// The bank-number check of the one-bank commands: 4 banks when bank_size is
// 4, 16 otherwise, and a number the command line really gave. Prints the
// refusal and returns -1 before anything is sent.
static int8_t check_sram_bank_num()
{
    uint32_t limit = bank_size == RAM_BANKS_256K ? RAM_BANKS_256K : RAM_BANKS_1M;
    if (sram_bank_malformed || sram_bank_num >= limit) {
        std::printf("bank number error!!!\a\n");
        std::fprintf(stderr, "porter: this cartridge has %lu RAM banks of 8 KB, numbered 0 to %lu\n",
                     static_cast<unsigned long>(limit), static_cast<unsigned long>(limit - 1));
        return -1;
    }
    return 0;
}

// -bsa and -bsc once the cartridge is checked: every bank_size bank to
// file_name, in 32 KB groups.
static int8_t save_all_banks()
{
    enable_sram_bank();
    fptr = create_output_file();
    if (!fptr) {
        std::printf("open error !!!\a\n");
        return -1;
    }
    reading_floats = true;
    progress_phase("saving", bank_size, RAM_BANK_BYTES);
    for (bank = 0; bank < bank_size; bank++) {
        if (bank % BANKS_PER_GROUP == 0)
            idx = 0;
        read_sram_bank_to_mix(bank);
        if (bank % BANKS_PER_GROUP == BANKS_PER_GROUP - 1 && write_file_xxk(RAM_GROUP_BYTES)) {
            std::printf("write file error\a\n");
            return -1;
        }
        progress_step(bank + 1);
    }
    // A full disk may show only when the buffered data reach it at the close.
    int8_t closed = close_save();
    if (closed < 0)
        std::printf("write file error\a\n");
    if (closed != 0)
        return -1;
    print_for_ram_size("sram 256kbits saved\n", "sram 1Mbits saved\n");
    progress_summary("of save RAM saved", uint64_t(bank_size) * RAM_BANK_BYTES);
    return 0;
}

int8_t read_all_sram_to_file()
{
    progress_start();
    if (check_ordinary_cart() != 0 || save_all_banks() != 0) {
        progress_end();
        return -1;
    }
    note_ram_left_out("saved", "-bsc", "saves");
    return 0;
}

// The one-bank save's file: 0, -1 when it could not be written (the caller
// says so), SAVE_REFUSED after close_save's own line.
static int8_t write_sram_xxk(uint32_t len)
{
    fptr = create_output_file();
    if (!fptr) {
        std::printf("open error !!!\a\n");
        return -1;
    }
    if (write_file_xxk(len))
        return -1;
    return close_save();
}

int8_t read_8k_sram_to_file()
{
    if (check_sram_bank_num() || check_ordinary_cart())
        return -1;
    enable_sram_bank();
    idx = 0;
    bank = sram_bank_num;
    reading_floats = true;
    read_sram_bank_to_mix(bank);
    int8_t written = write_sram_xxk(RAM_BANK_BYTES);
    if (written < 0)
        std::printf("write file 64kbits error\a\n");
    if (written != 0)
        return -1;
    std::printf("sram 64kbits saved from bank %d\n", sram_bank_num);
    return 0;
}

static int8_t open_read_sram()
{
    bool whole_ram = cmd == CMD_LOAD_ALL_SRAM || cmd == CMD_LOAD_CAMERA;
    if (open_measured_file(whole_ram ? SIZE_RAM_BANKS : SIZE_RAM_BANK, true) != 0)
        return -1;
    bank_size = static_cast<uint32_t>(static_cast<uint64_t>(filesize) / RAM_BANK_BYTES);
    if (whole_ram)
        return 0;
    if (read_8k_file()) {
        std::printf("load file error\n");
        return -1;
    }
    close_read_file();
    return 0;
}

// A Pocket Camera file the camera would not keep is refused with one line
// before any RAM is written, unless VEKFORCE=camera-save asks for it; then
// one line says what the camera may do with it. 0 when it is to be written.
static int8_t check_camera_file()
{
    if (cmd != CMD_LOAD_CAMERA)
        return 0;
    const char* fault = camera_save_fault();
    if (!fault)
        return 0;
    const char* force = std::getenv(FORCE_VARIABLE);
    bool forced = force && std::strcmp(force, FORCE_CAMERA_SAVE) == 0;
    std::fflush(stdout);
    if (forced) {
        std::fprintf(stderr,
                     "porter: %s is not a save the camera would keep (%s); restored anyway as "
                     "VEKFORCE=camera-save asks: the camera may erase every photo at power-on\n",
                     file_name, fault);
        return 0;
    }
    close_read_file();
    std::fprintf(stderr,
                 "porter: %s is not a save the camera would keep (%s), and the camera erases every "
                 "photo at power-on when it finds one; nothing was written (VEKFORCE=camera-save "
                 "restores it all the same)\n",
                 file_name, fault);
    return -1;
}

// Reads the open file again from its start, 32 KB at a time, and compares
// the bank_size banks just restored with it. 0 when the RAM holds the file;
// else the failure line, -1. Closes fptr.
static int8_t read_back_all_banks()
{
    progress_phase("reading back", bank_size, RAM_BANK_BYTES);
    if (std::fseek(fptr, 0, SEEK_SET) != 0) {
        close_read_file();
        std::printf("load file error\n");
        return -1;
    }
    for (bank = 0; bank < bank_size; bank++) {
        if (bank % BANKS_PER_GROUP == 0) {
            idx = 0;
            // The whole group, as the restore read it: nothing is shown.
            if (std::fread(mix, 1, RAM_GROUP_BYTES, fptr) != RAM_GROUP_BYTES) {
                close_read_file();
                std::printf("load file error\n");
                return -1;
            }
        }
        if (!sram_bank_reads_back(bank)) {
            close_read_file();
            say_read_back_differs(bank);
            return -1;
        }
        progress_step(bank + 1);
    }
    close_read_file();
    return 0;
}

// -lsa and -lsc once the cartridge is checked: the file's whole banks into
// the RAM, then read back and compared.
static int8_t restore_all_banks()
{
    enable_sram_bank();
    if (open_read_sram() || check_camera_file())
        return -1;
    if (bank_size == 0) {
        // Standard output stays as it is (the length line alone): the
        // reason goes to standard error.
        close_read_file();
        std::fprintf(stderr, "porter: %s holds no whole 8 KB bank; no save RAM was written\n",
                     file_name);
        return 1;
    }
    progress_phase("restoring", bank_size, RAM_BANK_BYTES);
    for (bank = 0; bank < bank_size; bank++) {
        if (bank % BANKS_PER_GROUP == 0) {
            idx = 0;
            if (read_32k_file()) {
                std::printf("load file error\n");
                return -1;
            }
        }
        write_sram_bank_from_mix(bank);
        progress_step(bank + 1);
    }
    if (read_back_all_banks() != 0)
        return -1;
    print_for_ram_size("write sram 256kbits ok\n", "write sram 1Mbits ok\n");
    progress_summary("of save RAM restored and read back", uint64_t(bank_size) * RAM_BANK_BYTES);
    return 0;
}

int8_t write_all_sram_from_file()
{
    progress_start();
    if (check_ordinary_cart() != 0) {
        progress_end();
        return -1;
    }
    int8_t result = restore_all_banks();
    progress_end();
    // 1: the file held no whole bank, and nothing was written.
    if (result != 0)
        return -1;
    note_ram_left_out("restored", "-lsc", "restores");
    return 0;
}

int8_t write_8k_sram_from_file()
{
    if (check_sram_bank_num() || check_ordinary_cart())
        return -1;
    enable_sram_bank();
    if (open_read_sram())
        return -1;
    idx = 0;
    bank = sram_bank_num;
    write_sram_bank_from_mix(bank);
    idx = 0;
    if (!sram_bank_reads_back(bank)) {
        say_read_back_differs(bank);
        return -1;
    }
    std::printf("write sram 64kbits at bank %d ok\n", sram_bank_num);
    return 0;
}

// Reads the cartridge header and decides whether it is a Pocket Camera:
// type 0xFC, or any type that declares 1 Mbit of RAM. On yes bank_size
// becomes 16.
static int8_t check_pocket_camera()
{
    header_ram_code = 0;
    ram_data_bits = ALL_BITS;
    if (check_header(1)) {
        disp_buffer(HEADER_BYTES);
        std::printf("No Pocket Camera found!!!!\n");
        return -1;
    }
    if (cart_controller_of(mix[header_copy_at(HDR_TYPE)]) == CONTROLLER_CAMERA ||
        mix[header_copy_at(HDR_RAM_SIZE)] == RAM_CODE_1M) {
        bank_size = RAM_BANKS_1M;
        return 0;
    }
    std::printf("No Pocket Camera found!!!!\n");
    return -1;
}

int8_t read_camera_sram_to_file()
{
    progress_start();
    if (check_pocket_camera()) {
        progress_end();
        return -1;
    }
    int8_t result = save_all_banks();
    progress_end();
    return result;
}

int8_t write_camera_sram_from_file()
{
    progress_start();
    if (check_pocket_camera()) {
        progress_end();
        return -1;
    }
    int8_t result = restore_all_banks();
    progress_end();
    return result != 0 ? -1 : 0;
}

// Save-RAM transfers: the RAM enable sequence, moving 8 KB RAM banks
// between the cartridge and mix in 256-byte pages, and the save and restore
// commands built on them (all banks, one bank, the Pocket Camera).
#include "sram/transfer.h"

#include <cstdio>

#include "front/state.h"
#include "link/adapter.h"
#include "rom/bank.h"
#include "rom/cart_bus.h"
#include "rom/file_block.h"
#include "rom/header.h"
#include "rom/header_offsets.h"
#include "rom/header_tables.h"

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

static void read_sram_page(uint8_t page)
{
    block_read(static_cast<uint8_t>(RAM_PAGE_HIGH + page), 0x00, PAGE_BYTES);
    read_data_run(&mix[idx], PAGE_BYTES);
    set_ai_data(REG_MODE, MODE_SINGLE);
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

int8_t read_all_sram_to_file()
{
    enable_sram_bank();
    fptr = create_output_file();
    if (!fptr) {
        std::printf("open error !!!\a\n");
        return -1;
    }
    for (bank = 0; bank < bank_size; bank++) {
        if (bank % BANKS_PER_GROUP == 0)
            idx = 0;
        read_sram_bank_to_mix(bank);
        if (bank % BANKS_PER_GROUP == BANKS_PER_GROUP - 1 && write_file_xxk(RAM_GROUP_BYTES)) {
            std::printf("write file error\a\n");
            return -1;
        }
    }
    // A full disk may show only when the buffered data reach it at the close.
    if (close_written_file()) {
        std::printf("write file error\a\n");
        return -1;
    }
    print_for_ram_size("sram 256kbits saved\n", "sram 1Mbits saved\n");
    return 0;
}

static int8_t write_sram_xxk(uint32_t len)
{
    fptr = create_output_file();
    if (!fptr) {
        std::printf("open error !!!\a\n");
        return -1;
    }
    if (write_file_xxk(len))
        return -1;
    return close_written_file();
}

int8_t read_8k_sram_to_file()
{
    if (check_sram_bank_num())
        return -1;
    enable_sram_bank();
    idx = 0;
    bank = sram_bank_num;
    read_sram_bank_to_mix(bank);
    if (write_sram_xxk(RAM_BANK_BYTES)) {
        std::printf("write file 64kbits error\a\n");
        return -1;
    }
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

int8_t write_all_sram_from_file()
{
    enable_sram_bank();
    if (open_read_sram())
        return -1;
    if (bank_size == 0) {
        // Standard output stays as it is (the length line alone): the
        // reason goes to standard error.
        close_read_file();
        std::fprintf(stderr, "porter: %s holds no whole 8 KB bank; no save RAM was written\n",
                     file_name);
        return -1;
    }
    for (bank = 0; bank < bank_size; bank++) {
        if (bank % BANKS_PER_GROUP == 0) {
            idx = 0;
            if (read_32k_file()) {
                std::printf("load file error\n");
                return -1;
            }
        }
        write_sram_bank_from_mix(bank);
    }
    close_read_file();
    print_for_ram_size("write sram 256kbits ok\n", "write sram 1Mbits ok\n");
    return 0;
}

int8_t write_8k_sram_from_file()
{
    if (check_sram_bank_num())
        return -1;
    enable_sram_bank();
    if (open_read_sram())
        return -1;
    idx = 0;
    bank = sram_bank_num;
    write_sram_bank_from_mix(bank);
    std::printf("write sram 64kbits at bank %d ok\n", sram_bank_num);
    return 0;
}

// Reads the cartridge header and decides whether it is a Pocket Camera:
// type 0xFC, or any type that declares 1 Mbit of RAM. On yes bank_size
// becomes 16.
static int8_t check_pocket_camera()
{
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
    if (check_pocket_camera())
        return -1;
    return read_all_sram_to_file();
}

int8_t write_camera_sram_from_file()
{
    if (check_pocket_camera())
        return -1;
    return write_all_sram_from_file();
}

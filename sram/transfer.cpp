// Save-RAM transfers: the RAM enable sequence, moving 8 KB RAM banks
// between the cartridge and mix in 256-byte pages, and the save and restore
// commands built on them (all banks, one bank, the Pocket Camera).
#include "sram/transfer.h"

#include <cstdio>

#include "front/state.h"
#include "link/adapter.h"
#include "link/iowrap.h"
#include "rom/bank.h"
#include "rom/file_block.h"
#include "rom/header.h"

// Bank controller writes of the RAM enable sequence.
constexpr uint32_t RAM_ENABLE_ADR = 0x0000;  // RAM enable register, 0x0000-0x1FFF on MBC1/3/5
constexpr uint8_t RAM_ENABLE_VALUE = 0x0A;   // low nibble 0xA enables the RAM
constexpr uint8_t ENABLE_SEQ_SECOND = 0xC0;  // second write at the enable address
constexpr uint32_t RAM_FIRST_PAGE_ADR = 0xA000;  // first byte of the RAM window
constexpr uint8_t ENABLE_SEQ_RAM_FIRST = 0xA0;   // written at 0xA000
constexpr uint32_t RAM_SECOND_PAGE_ADR = 0xA100; // first byte of the window's second page
constexpr uint8_t ENABLE_SEQ_RAM_SECOND = 0xC0;  // written at 0xA100

// An MBC1 maps 0xA000-0xBFFF to the bank in 0x4000 only in banking mode 1;
// in mode 0 (where the flash identification leaves it) every bank number
// shows bank 0. MBC2, MBC3, MBC5, the Pocket Camera and the flash cartridge
// have nothing at 0x6000 that touches RAM (MBC3 latches its clock on a
// 0-to-1 write there, which changes no RAM byte), so it is sent to all.
constexpr uint32_t MBC1_MODE_ADR = 0x6000;  // MBC1 banking mode register
constexpr uint8_t MBC1_RAM_BANKING = 0x01;  // mode 1: 0x4000 selects the RAM bank

// The RAM window 0xA000-0xBFFF as 32 pages of 256 bytes.
constexpr uint8_t RAM_PAGE_HIGH = 0xA0;     // address-high byte of page 0
constexpr uint32_t RAM_PAGES = 32;          // pages per 8 KB bank
constexpr uint32_t RAM_PAGE_BYTES = 0x100;  // bytes per page

constexpr uint32_t RAM_BANK_BYTES = 0x2000;   // one RAM bank, 8 KB
constexpr uint32_t RAM_BANK_SHIFT = 13;       // log2 of RAM_BANK_BYTES
constexpr uint32_t BANKS_PER_GROUP = 4;       // banks staged in mix per 32 KB file block
constexpr uint32_t RAM_GROUP_BYTES = 0x8000;  // one file block of four banks

constexpr uint32_t BANKS_256K = 4;   // 256 Kbit of RAM
constexpr uint32_t BANKS_1M = 16;    // 1 Mbit of RAM

// Header fields the Pocket Camera check reads from the copy in mix.
constexpr uint32_t HDR_CART_TYPE = 0x47;  // header byte 0x147
constexpr uint32_t HDR_RAM_SIZE = 0x49;   // header byte 0x149
constexpr uint8_t TYPE_POCKET_CAMERA = 0xFC;
constexpr uint8_t RAM_CODE_1M = 4;        // 128 KB, 16 banks
constexpr uint32_t HEADER_BYTES = 80;     // 0x100-0x14F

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
    write_cart_byte(RAM_ENABLE_ADR, RAM_ENABLE_VALUE);
    out_byte(ENABLE_SEQ_SECOND);
    // The two writes into the RAM window come while a controller's RAM is
    // disabled (0xC0 just written to the enable register), so they are lost.
    // A cartridge without a controller has nothing to disable and would keep
    // them in its save data: its two bytes are read first and written back
    // before the enable, which on every other cartridge are lost as well.
    uint8_t first_saved = read_cart_byte(RAM_FIRST_PAGE_ADR);
    uint8_t second_saved = read_cart_byte(RAM_SECOND_PAGE_ADR);
    write_cart_byte(RAM_FIRST_PAGE_ADR, ENABLE_SEQ_RAM_FIRST);
    write_cart_byte(RAM_SECOND_PAGE_ADR, ENABLE_SEQ_RAM_SECOND);
    write_cart_byte(RAM_FIRST_PAGE_ADR, first_saved);
    write_cart_byte(RAM_SECOND_PAGE_ADR, second_saved);
    write_cart_byte(RAM_ENABLE_ADR, RAM_ENABLE_VALUE);
    set_bank(MBC1_MODE_ADR, MBC1_RAM_BANKING);
}

void read_sram_page(uint8_t page)
{
    block_read(static_cast<uint8_t>(RAM_PAGE_HIGH + page), 0x00, RAM_PAGE_BYTES);
    for (i = 0; i < RAM_PAGE_BYTES; i++)
        mix[idx + i] = inportb(static_cast<uint16_t>(port_c));
    set_ai_data(REG_MODE, MODE_SINGLE);
    idx += RAM_PAGE_BYTES;
}

void write_sram_page(uint8_t page)
{
    block_write(static_cast<uint8_t>(RAM_PAGE_HIGH + page), 0x00, RAM_PAGE_BYTES);
    for (i = 0; i < RAM_PAGE_BYTES; i++)
        outportb(static_cast<uint16_t>(port_c), mix[idx + i]);
    set_ai_data(REG_MODE, MODE_SINGLE);
    idx += RAM_PAGE_BYTES;
}

void read_sram_bank_to_mix(uint32_t bank_number)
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

// Opens file_name for a new save; no file name counts as a file that
// cannot be created.
static FILE* create_save_file() { return create_output_file(); }

// The bank-number check of the one-bank commands: 4 banks when bank_size is
// 4, 16 otherwise. Prints the refusal and returns -1 before anything is sent.
static int8_t check_sram_bank_num()
{
    uint32_t limit = bank_size == BANKS_256K ? BANKS_256K : BANKS_1M;
    if (sram_bank_num >= limit) {
        printf("bank number error!!!\a\n");
        return -1;
    }
    return 0;
}

int8_t read_all_sram_to_file()
{
    enable_sram_bank();
    fptr = create_save_file();
    if (!fptr) {
        printf("open error !!!\a\n");
        return -1;
    }
    for (bank = 0; bank < bank_size; bank++) {
        if (bank % BANKS_PER_GROUP == 0)
            idx = 0;
        read_sram_bank_to_mix(bank);
        if (bank % BANKS_PER_GROUP == BANKS_PER_GROUP - 1 && write_file_xxk(RAM_GROUP_BYTES)) {
            printf("write file error\a\n");
            return -1;
        }
    }
    // A full disk may show only when the buffered data reach it at the close.
    if (close_written_file()) {
        printf("write file error\a\n");
        return -1;
    }
    if (bank_size == BANKS_256K)
        printf("sram 256kbits saved\n");
    if (bank_size == BANKS_1M)
        printf("sram 1Mbits saved\n");
    return 0;
}

int8_t write_sram_xxk(uint32_t len)
{
    fptr = create_save_file();
    if (!fptr) {
        printf("open error !!!\a\n");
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
        printf("write file 64kbits error\a\n");
        return -1;
    }
    printf("sram 64kbits saved from bank %d\n", sram_bank_num);
    return 0;
}

int8_t open_read_sram()
{
    if (measure_file()) {
        printf("file not found!\a\n");
        return -1;
    }
    printf("file length= %lld\n", static_cast<long long>(filesize));
    // filesize is -1 when the size cannot be measured; as an unsigned
    // number that breaks both rules.
    uint64_t size = static_cast<uint64_t>(filesize);
    uint64_t whole_banks = size >> RAM_BANK_SHIFT;
    bool whole_ram = cmd == 'L' || cmd == 'Y';
    bool size_ok = whole_ram ? whole_banks <= bank_size : size == RAM_BANK_BYTES;
    if (!size_ok) {
        printf("filesize error!\a\n");
        return -1;
    }
    fptr = file_name ? fopen(file_name, "rb") : nullptr;
    if (!fptr) {
        printf("open error !!!\a\n");
        return -1;
    }
    bank_size = static_cast<uint32_t>(whole_banks);
    if (whole_ram)
        return 0;
    if (read_8k_file()) {
        printf("load file error\n");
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
    for (bank = 0; bank < bank_size; bank++) {
        if (bank % BANKS_PER_GROUP == 0) {
            idx = 0;
            if (read_32k_file()) {
                printf("load file error\n");
                return -1;
            }
        }
        write_sram_bank_from_mix(bank);
    }
    close_read_file();
    if (bank_size == BANKS_256K)
        printf("write sram 256kbits ok\n");
    if (bank_size == BANKS_1M)
        printf("write sram 1Mbits ok\n");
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
    printf("write sram 64kbits at bank %d ok\n", sram_bank_num);
    return 0;
}

// Reads the cartridge header and decides whether it is a Pocket Camera:
// type 0xFC, or any type that declares 1 Mbit of RAM. On yes bank_size
// becomes 16.
static int8_t check_pocket_camera()
{
    if (check_header(1)) {
        disp_buffer(HEADER_BYTES);
        printf("No Pocket Camera found!!!!\n");
        return -1;
    }
    if (mix[HDR_CART_TYPE] == TYPE_POCKET_CAMERA || mix[HDR_RAM_SIZE] == RAM_CODE_1M) {
        bank_size = BANKS_1M;
        return 0;
    }
    printf("No Pocket Camera found!!!!\n");
    return -1;
}

int8_t read_camera_sram_to_file()
{
    if (check_pocket_camera())
        return -1;
    read_all_sram_to_file();
    return 0;
}

int8_t write_camera_sram_from_file()
{
    if (check_pocket_camera())
        return -1;
    write_all_sram_from_file();
    return 0;
}

// Cartridge header analysis: the 80 header bytes from a ROM image file or
// from the cartridge, their check and display, the global checksum of a whole
// image, the title display of a first image block, and the hex dump.
#include "rom/header.h"

#include <cstdio>
#include <cstring>

#include "front/state.h"
#include "link/adapter.h"
#include "rom/bank.h"
#include "rom/file_block.h"
#include "rom/header_offsets.h"
#include "rom/header_tables.h"
#include "rom/line_diagnosis.h"

// The complement sum's start (header_complement).
constexpr uint8_t COMPLEMENT_SEED = 0xD3;

uint8_t header_complement(const uint8_t* logo)
{
    uint8_t sum = COMPLEMENT_SEED;
    for (uint32_t a = HDR_LOGO; a < HDR_COMPLEMENT; ++a)
        sum = static_cast<uint8_t>(sum + logo[a - HDR_LOGO]);
    return static_cast<uint8_t>(0 - sum);
}

// Above this ROM size code (4 Mbit) an MBC1 needs its upper bank bits.
constexpr uint8_t MBC1_SMALL_ROM_CODE_MAX = 4;

constexpr uint32_t DUMP_LINE = 16;  // bytes a dump line shows
constexpr uint32_t DUMP_HALF = 8;   // where the "- " separator goes

static void apply_mbc1_rule()
{
    if (cart_controller_of(cart_type) == CONTROLLER_MBC1 && rom_size > MBC1_SMALL_ROM_CODE_MAX)
        mbc1_exp = 1;
}

// 0x20-0x80 show as themselves (0x7F and 0x80 included), the rest as ".".
static char dump_char(uint8_t value)
{
    return value >= 0x20 && value <= 0x80 ? static_cast<char>(value) : '.';
}

// Prints the 16 title bytes that start at mix offset `at`; the title ends at
// its first zero byte, and all 16 show when there is none. A byte the dump
// would show as "." shows so here too: what a file or cartridge holds never
// reaches the terminal as a control sequence.
static void print_title(uint32_t at)
{
    char title[TITLE_BYTES + 1];
    std::memcpy(title, &mix[at], TITLE_BYTES);
    title[TITLE_BYTES] = '\0';
    for (uint32_t n = 0; n < TITLE_BYTES && title[n] != '\0'; ++n)
        title[n] = dump_char(static_cast<uint8_t>(title[n]));
    std::printf("Game Name = %s\n", title);
}

void read_cart_header()
{
    // The header lies in the fixed area 0x0000-0x3FFF, which shows bank 0
    // once an MBC1 is back in mode 0; each byte is then one address load
    // and one read.
    show_bank_0();
    for (uint32_t a = HEADER_START; a < HEADER_START + HEADER_BYTES; ++a) {
        set_adr(a);
        mix[a - HEADER_START] = read_data();
    }
}

static bool header_reads_floating()
{
    for (uint32_t k = 0; k < HEADER_BYTES; ++k) {
        if (mix[k] != FLOATING_BYTE)
            return false;
    }
    return true;
}

static void say_no_cartridge(const char* leaves)
{
    std::fflush(stdout);
    std::fprintf(stderr,
                 "porter: every byte of the cartridge header read 0xff: no cartridge is in the slot, "
                 "or the one in it makes no contact (clean its contacts and seat it firmly)%s\n",
                 leaves);
}

int8_t check_cart_answers()
{
    read_cart_header();
    if (!header_reads_floating())
        return 0;
    say_no_cartridge("; nothing was done");
    return -1;
}

int8_t check_header(uint8_t from_cart)
{
    if (from_cart) {
        read_cart_header();
    } else {
        if (open_read() != 0)
            return -1;
        std::memmove(mix, &mix[HEADER_START], HEADER_BYTES);
    }
    int8_t result = check_card();
    if (result != 0 && from_cart && header_reads_floating())
        say_no_cartridge("");
    if (result != 0 && (from_cart || !header_ok))
        diagnose_refused_header(from_cart != 0);
    return result;
}

int8_t check_card()
{
    std::printf("checking rom information...\n");

    header_ok = 1;
    for (uint32_t k = 0; k < LOGO_BYTES; ++k) {
        if (mix[header_copy_at(HDR_LOGO) + k] != REFERENCE_LOGO[k]) {
            header_ok = 0;
            break;
        }
    }
    if (!header_ok) {
        std::printf("no GB data present!\a\n");
        disp_buffer(HEADER_BYTES);
        return -1;
    }

    print_title(header_copy_at(HDR_TITLE));

    cart_type = mix[header_copy_at(HDR_TYPE)];
    std::printf("Cartridge type(%d) = %s\n", cart_type, cart_type_name(cart_type));

    rom_size = mix[header_copy_at(HDR_ROM_SIZE)];
    if (rom_size > ROM_SIZE_CODE_MAX) {
        std::printf("Rom size error!!! (%d)\n", rom_size);
        return -1;
    }
    std::printf("Rom size(%d) = %s\n", rom_size, ROM_SIZES[rom_size].text);

    ram_size = mix[header_copy_at(HDR_RAM_SIZE)];
    if (ram_size > RAM_SIZE_CODE_MAX) {
        std::printf("Ram size error!!! (%d)\n", ram_size);
        return -1;
    }
    std::printf("Ram size(%d) = %s\n", ram_size, RAM_SIZE_TEXT[ram_size]);

    apply_mbc1_rule();

    gcrc = static_cast<uint32_t>(mix[header_copy_at(HDR_GCRC_HIGH)]) * 256 + mix[header_copy_at(HDR_GCRC_LOW)];

    uint8_t stored = mix[header_copy_at(HDR_COMPLEMENT)];
    uint8_t correct = header_complement(&mix[header_copy_at(HDR_LOGO)]);
    if (stored != correct) {
        std::printf("Error Complement($%x), Correct Complement($%x)\a\n", unsigned(stored), unsigned(correct));
        cmd_reported = REPORTED_FAILURE;
    }
    return 0;
}

int8_t open_read()
{
    if (open_measured_file(SIZE_ROM_IMAGE, true) != 0)
        return -1;
    if (read_16k_file() != 0) {
        std::printf("load file error\n");  // the block read has closed the file
        return -1;
    }
    close_read_file();
    return 0;
}

int8_t chk_gcrc()
{
    if (open_measured_file(SIZE_ROM_IMAGE, false) != 0)
        return -1;
    // At most 128 blocks: the size rule holds filesize to 2 MB.
    uint8_t blocks = static_cast<uint8_t>(static_cast<uint64_t>(filesize) / ROM_BANK_BYTES);
    uint16_t sum = 0;
    for (uint32_t k = 0; k < blocks; ++k) {
        if (read_16k_file() != 0) {
            std::printf("load file error\n");  // the block read has closed the file
            return -1;
        }
        for (uint32_t n = 0; n < ROM_BANK_BYTES; ++n) {
            // The stored checksum is not part of its own sum.
            if (k == 0 && (n == HDR_GCRC_HIGH || n == HDR_GCRC_LOW))
                continue;
            sum = static_cast<uint16_t>(sum + mix[n]);
        }
        diagnosis_keep_block(k, mix);
    }
    close_read_file();
    if (gcrc != sum) {
        std::printf("Error Checksum($%x), Correct Checksum($%x)\a\n", unsigned(gcrc), unsigned(sum));
        cmd_reported = REPORTED_FAILURE;
    }
    diagnose_checked_file(file_name, static_cast<uint32_t>(filesize));
    return 0;
}

void chk_dsp_name(uint8_t allow_exp)
{
    print_title(HDR_TITLE);
    cart_type = mix[HDR_TYPE];
    rom_size = mix[HDR_ROM_SIZE];
    if (allow_exp)
        apply_mbc1_rule();
}

static void print_dump_chars(uint32_t line_start, uint32_t count)
{
    std::printf("-> ");
    for (uint32_t n = 0; n < count; ++n)
        std::printf("%c", dump_char(mix[line_start + n]));
    std::printf("\n");
}

void disp_buffer(uint32_t len)
{
    if (len > MIX_SIZE)
        len = MIX_SIZE;
    for (uint32_t k = 0; k < len; ++k) {
        uint32_t column = k % DUMP_LINE;
        if (column == 0)
            std::printf("%04x : ", k);
        if (column == DUMP_HALF)
            std::printf("- ");
        std::printf("%02x ", mix[k]);
        if (column == DUMP_LINE - 1)
            print_dump_chars(k - column, DUMP_LINE);
    }
    uint32_t present = len % DUMP_LINE;
    if (present == 0)
        return;
    // Complete the last line so its "-> " column lines up with the others.
    for (uint32_t p = present; p < DUMP_LINE; ++p) {
        if (p == DUMP_HALF)
            std::printf("- ");
        std::printf("   ");
    }
    print_dump_chars(len - present, present);
}

// libFuzzer target over the header analysis and the hex dump.
//
// Input: one control byte, then the payload.
//   bit 7    the reference logo is put over the header copy, so the fields
//            behind the logo comparison are reached as well
//   bits 0-1 0: the payload also goes through a file, check_header(0) and
//            chk_gcrc, in a file size picked by bits 2-3
//   0x40     exactly: the dump is asked for more than mix holds
// Any file of the routines left open on any path aborts the run.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "front/state.h"
#include "rom/header.h"
#include "rom/header_offsets.h"
#include "rom/header_tables.h"
#include "tests/fuzz/open_file_check.h"

namespace {

std::string temp_path;

// The routines open only the image file; the engine's own descriptors (its
// pipes to the symbolizer, say) are none of their business.
void check_nothing_left_open(const fuzzcheck::FileId& image)
{
    if (fuzzcheck::open_on(image) || fptr != nullptr) {
        fprintf(stderr, "a file was left open\n");
        abort();
    }
}

// Payload bytes tiled from offset `from` to `size`.
void write_image(const uint8_t* payload, size_t len, size_t size)
{
    FILE* f = fopen(temp_path.c_str(), "wb");
    if (!f)
        abort();
    static uint8_t image[0x10000 + HEADER_START];
    memset(image, 0, HEADER_START);
    for (size_t k = HEADER_START; k < size; ++k)
        image[k] = len ? payload[(k - HEADER_START) % len] : 0;
    if (fwrite(image, 1, size, f) != size || fclose(f) != 0)
        abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Everything the routines print goes nowhere; the sanitizers report on
    // standard error.
    if (!freopen("/dev/null", "w", stdout))
        abort();
    const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    temp_path = std::string(dir) + "/fuzz_header_" + std::to_string(getpid()) + ".gb";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    uint8_t control = data[0];
    const uint8_t* payload = data + 1;
    size_t len = size - 1;

    // Every input starts from the state a run starts with.
    reset_state();

    // The header copy as check_card sees it: payload first, zeros after.
    memset(mix, 0, HEADER_BYTES);
    memcpy(mix, payload, len < HEADER_BYTES ? len : HEADER_BYTES);
    if (control & 0x80)
        memcpy(mix + header_copy_at(HDR_LOGO), REFERENCE_LOGO, LOGO_BYTES);
    check_card();

    // The dump over the same bytes, in a length taken from the payload.
    uint32_t dump_len = len >= 2 ? (payload[0] | payload[1] << 8) % 1025 : HEADER_BYTES;
    if (control == 0x40)
        dump_len = MIX_SIZE + 1 + (len ? payload[0] : 0);
    disp_buffer(dump_len);
    disp_buffer(HEADER_BYTES);

    // The title display over a first block holding the payload as its header.
    memset(mix, 0, 0x4000);
    memcpy(mix + HEADER_START, payload, len < HEADER_BYTES ? len : HEADER_BYTES);
    chk_dsp_name(control & 0x20);

    fuzzcheck::FileId image;
    if ((control & 0x03) == 0) {
        const size_t sizes[4] = {len + HEADER_START, 0x8000, 0xC000, 0x10000};
        size_t file_size = sizes[(control >> 2) & 0x03];
        if (file_size > 0x10000)
            file_size = 0x10000;
        // With bit 7, the logo sits in the file too, so the file path
        // reaches its global checksum.
        write_image(payload, len, file_size);
        image = fuzzcheck::file_id(temp_path.c_str());
        if (control & 0x80) {
            FILE* f = fopen(temp_path.c_str(), "r+b");
            if (!f || fseek(f, HDR_LOGO, SEEK_SET) != 0 ||
                fwrite(REFERENCE_LOGO, 1, LOGO_BYTES, f) != LOGO_BYTES || fclose(f) != 0)
                abort();
        }
        file_name = temp_path.c_str();
        if (check_header(0) == 0)
            chk_gcrc();
        check_nothing_left_open(image);
        unlink(temp_path.c_str());
    }
    check_nothing_left_open(image);
    return 0;
}

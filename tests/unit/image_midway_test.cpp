// The verify and write commands when their image file changes while they
// run: cut short after the first block was read, removed before the write's
// verify pass opens it again, or replaced by one that differs. The change is
// made at a fixed point of the port traffic: the trace is a FIFO read on a
// second thread, which holds the program back (the pipe fills) while it
// changes the file.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "front/state.h"
#include "link/adapter.h"
#include "link/iowrap.h"
#include "rom/image.h"
#include "tests/support/support.h"
#include "tests/support/trace_reader.h"
#include "tests/unit/cart_rig.h"
#include "tests/unit/emu_port.h"
#include "tools/romgen.h"

namespace {

using testsupport::Bytes;
using testsupport::TempDir;


Bytes image_of_banks(uint8_t type, uint8_t rom_code)
{
    romgen::Options options;
    options.type = type;
    options.rom_code = rom_code;
    return romgen::make(options);
}

struct MidwayCase {
    std::string name;
    std::string conf;
    bool write;              // write command; verify otherwise
    std::string change;      // "truncate", "remove" or "replace"
    std::string out;         // console output of the command
    uint32_t banks_written;  // banks of the image the chip holds afterwards (write)
};

TEST(ImageMidway, FileChangedWhileTheCommandRuns)
{
    const std::string length = "file length= 65536\n";
    const std::string title = "Game Name = PORTER TEST\n";
    const std::string short_read = "read error!!!\a\nload file error\n";
    std::vector<MidwayCase> cases = {
        // A block cut short in the middle of the image: the command stops
        // at it, after the banks before it were done.
        {"verify, second block cut short", "cartridge = mbc5\n", false, "truncate",
         length + title + "v" + short_read, 0},
        {"write, second block cut short", "cartridge = flash-16m\nchip_erase_ms = 20\n", true, "truncate",
         length + "erase ok\n" + title + "wv" + short_read, 1},
        // The verify pass opens the file a third time.
        {"write, file gone before the verify pass", "cartridge = flash-16m\nchip_erase_ms = 20\n", true, "remove",
         length + "erase ok\n" + title + "wvwvwvwvwrite cart ok\nopen error !!!\a\n", 4},
        // The verify pass compares with what the file now holds: byte 0x123
        // of bank 1 differs, flash address 0x4123.
        {"write, file replaced before the verify pass", "cartridge = flash-16m\nchip_erase_ms = 20\n", true, "replace",
         length + "erase ok\n" + title + "wvwvwvwvwrite cart ok\nvv error at 4123!\a\nverify cart error at bank=1\n",
         4},
    };
    for (const MidwayCase& c : cases) {
        SCOPED_TRACE(c.name);
        // 64 KB, four banks; an MBC5 image for the ordinary cartridge.
        Bytes image = image_of_banks(c.write ? 0x00 : 0x19, 1);
        ASSERT_EQ(image.size(), 4 * BANK);
        TempDir dir;
        std::string cart = dir.file("cart");
        std::string path = dir.file("image.gb");
        testsupport::write_file(path, image);
        Bytes other = image;
        other[BANK + 0x123] ^= 0x5A;
        std::string other_path = dir.file("other.gb");
        testsupport::write_file(other_path, other);
        testsupport::make_cart(cart, c.conf, c.write ? Bytes{} : image);

        int fds = testsupport::open_fd_count();
        int8_t result = 0;
        std::string out;
        {
            // Right after the first switch of the adapter to block mode: by
            // then the command has read its first image block, and it cannot
            // run on by more than about a thousand accesses (far less than
            // one bank) until the file is changed.
            testsupport::TraceReader tap(dir.file("trace"));
            tap.start({"81", 1}, [&] {
                if (c.change == "truncate")
                    std::filesystem::resize_file(path, BANK + BANK / 2);
                else if (c.change == "remove")
                    std::remove(path.c_str());
                else
                    std::rename(other_path.c_str(), path.c_str());
            });
            open_emulated_port(cart, dir.file("trace"));
            init_port();
            eeprom_type = c.write ? FLASH_MACRONIX : FLASH_NONE;
            maxfilesize = MAXFILE_DEFAULT;
            file_name = path.c_str();
            fflush(stdout);
            testing::internal::CaptureStdout();
            result = c.write ? write_cart_from_file() : verify_cart_from_file();
            fflush(stdout);
            out = testing::internal::GetCapturedStdout();
            iowrap_shutdown();
            tap.join();
            EXPECT_TRUE(tap.acted());
        }
        EXPECT_EQ(result, -1);
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(testsupport::open_fd_count(), fds) << "image file left open";
        std::string report = testsupport::read_text(cart + "/report.txt");
        EXPECT_TRUE(testsupport::no_violations(report));
        if (c.write) {
            Bytes rom = testsupport::read_file(cart + "/rom.bin");
            ASSERT_GE(rom.size(), 4 * BANK);
            for (uint32_t b = 0; b < 4; ++b) {
                Bytes got(rom.begin() + b * BANK, rom.begin() + (b + 1) * BANK);
                Bytes want = b < c.banks_written ? Bytes(image.begin() + b * BANK, image.begin() + (b + 1) * BANK)
                                                 : Bytes(BANK, 0xFF);
                EXPECT_TRUE(got == want) << "bank " << b;
            }
        }
    }
}

}  // namespace

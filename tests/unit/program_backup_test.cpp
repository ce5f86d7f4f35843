// The backup's bank loop against a file whose failure shows only when it is
// closed, as on a full disk.
#include <gtest/gtest.h>

#include "front/commands.h"
#include "rom/image.h"
#include "tests/unit/program_rig.h"
#include "tools/romgen.h"

namespace {

using namespace programtest;

// Large enough to hold the whole backup, so every block write succeeds and
// only the close meets the full device.
char whole_file_buffer[0x20000];

TEST(ProgramBackup, FailureAtCloseIsAFailedBackup)
{
    romgen::Options o;
    o.size = 0x8000;
    Rig rig("cartridge = rom\n", romgen::make(o));
    rom_size = 0;
    cmd = CMD_BACKUP;
    fptr = fopen("/dev/full", "w+b");
    ASSERT_NE(fptr, nullptr);
    setvbuf(fptr, whole_file_buffer, _IOFBF, sizeof whole_file_buffer);
    int8_t result = 0;
    std::string out = stdout_of([&] { result = backup_rom(); });
    EXPECT_EQ(result, -1);
    EXPECT_EQ(out.substr(0, 2), "rv");
    EXPECT_EQ(violations(rig.report()), 0);
}

}  // namespace

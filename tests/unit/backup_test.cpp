// The backup's bank loop against an output file whose every block is taken
// but whose close fails, as when a disk fills up with the last buffered
// bytes: such a backup has failed.
#include <gtest/gtest.h>

#include <cstdio>

#include "rom/backup.h"
#include "tests/unit/program_rig.h"
#include "tools/romgen.h"

namespace {

using namespace programtest;

// An output stream that keeps what is written and reports the close as
// told.
struct Sink {
    Bytes written;
    bool close_fails = false;
};

ssize_t sink_write(void* cookie, const char* data, size_t size)
{
    auto* sink = static_cast<Sink*>(cookie);
    sink->written.insert(sink->written.end(), data, data + size);
    return ssize_t(size);
}

int sink_close(void* cookie) { return static_cast<Sink*>(cookie)->close_fails ? -1 : 0; }

TEST(ProgramBackup, CloseDecidesTheResult)
{
    for (bool close_fails : {false, true}) {
        SCOPED_TRACE(close_fails ? "close fails" : "close succeeds");
        romgen::Options o;
        o.size = 0x8000;
        Bytes image = romgen::make(o);
        Rig rig("cartridge = rom\n", image);
        rom_size = 0;
        cmd = CMD_BACKUP;
        Sink sink;
        sink.close_fails = close_fails;
        cookie_io_functions_t io = {};
        io.write = sink_write;
        io.close = sink_close;
        fptr = fopencookie(&sink, "w+b", io);
        ASSERT_NE(fptr, nullptr);
        int8_t result = 0;
        std::string out = stdout_of([&] { result = backup_rom(); });
        EXPECT_EQ(result, close_fails ? -1 : 0);
        // Both banks were read and written before the close.
        EXPECT_EQ(out, "rv.rv.");
        EXPECT_TRUE(sink.written == image);
        EXPECT_TRUE(testsupport::no_violations(rig.report()));
    }
}

}  // namespace

// Every platform failure says what to do about it, on one line of standard
// error, and the run then ends as without a card.
#include <gtest/gtest.h>

#include "tests/support/support.h"

using namespace testsupport;

namespace {

struct Failure {
    const char* name;
    const char* conf;  // cart.conf text; null: no cartridge directory at all
    const char* vekio; // VEKIO value; "%s" stands for the cartridge directory
    const char* remedy;
};

const Failure failures[] = {
    {"missing_directory", nullptr, "emu:%s", "make that directory and put a cart.conf in it"},
    {"unknown_kind", "cartridge = mbc9\n", "emu:%s", "correct cart.conf"},
    {"unknown_key", "cartridge = flash-4m\nspeed = 3\n", "emu:%s", "correct cart.conf"},
    {"no_cartridge_line", "ram_banks = 4\n", "emu:%s", "correct cart.conf"},
    {"missing_rom_image", "cartridge = mbc5\n", "emu:%s", "copy a ROM image to"},
    {"missing_ppdev_device", "", "ppdev:%s/parport9", "check that the device exists"},
    {"unknown_backend", "", "serial:%s", "use direct (raw ports), ppdev:/dev/parportN or emu:DIR"},
};

void PrintTo(const Failure& f, std::ostream* os) { *os << f.name; }

class Remedy : public ::testing::TestWithParam<Failure> {};

}  // namespace

TEST_P(Remedy, OneLineNamingWhatToDo)
{
    const Failure& f = GetParam();
    TempDir top;
    std::string cart = top.file("cart");
    if (f.conf)
        make_cart(cart, f.conf);
    std::string vekio = f.vekio;
    vekio.replace(vekio.find("%s"), 2, cart);

    RunResult r = run_porter({"-i"}, "", {{"VEKIO", vekio}, {"VEKPORT", "378"}});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(strip_banner(r.out), "\nNo VEK card present!!!\a\n\n");
    ASSERT_FALSE(r.err.empty());
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "more than one line: " << r.err;
    EXPECT_NE(r.err.find(f.remedy), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(PlatformFailures, Remedy, ::testing::ValuesIn(failures),
                         [](const ::testing::TestParamInfo<Failure>& info) { return std::string(info.param.name); });

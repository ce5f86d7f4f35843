#include "tests/support/fake_ppdev.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/support/support.h"

namespace testsupport {

FakePpdev::FakePpdev(const std::string& dir, const std::string& cart)
    : device_(dir + "/parport0"), counts_(dir + "/ppdev-counts.txt"), cart_(cart)
{
    write_text(device_, "");
}

std::map<std::string, std::string> FakePpdev::env(const std::string& faults) const
{
    std::map<std::string, std::string> e = {
        {"VEKIO", "ppdev:" + device_},
        {"LD_PRELOAD", FAKE_PPDEV_LIB},
        {"FAKE_PPDEV_PATH", device_},
        {"FAKE_PPDEV_CART", cart_},
        {"FAKE_PPDEV_COUNTS", counts_},
        {"FAKE_PPDEV_FAIL", faults},
    };
#if PORTER_SANITIZED
    // The sanitizer runtime wants to be first among the libraries; the
    // preloaded device comes before it and is built with it.
    const char* asan = std::getenv("ASAN_OPTIONS");
    e["ASAN_OPTIONS"] = std::string(asan ? asan : "") + (asan && *asan ? ":" : "") +
                        "verify_asan_link_order=0";
#endif
    std::remove(counts_.c_str());
    return e;
}

std::map<std::string, uint64_t> FakePpdev::counts() const
{
    std::map<std::string, uint64_t> c;
    std::ifstream in(counts_);
    std::string line;
    while (std::getline(in, line)) {
        // The split is at the last space because a kind may hold spaces itself: "ioctl PPCLAIM 1"
        // gives "ioctl PPCLAIM" -> 1.
        size_t sp = line.rfind(' ');
        if (sp == std::string::npos)
            continue;
        std::string value = line.substr(sp + 1);
        // "0x1f" reads as 31 and "none" as UINT64_MAX; other text that is no number makes stoull
        // throw.
        c[line.substr(0, sp)] = value.rfind("0x", 0) == 0 ? std::stoull(value, nullptr, 16)
                                : value == "none"          ? UINT64_MAX
                                                           : std::stoull(value);
    }
    return c;
}

}  // namespace testsupport

// Running the built porter through the tests' fake ppdev device: a device
// file that the preload library takes over, the emulated cartridge behind
// it, and the counters it leaves.
#pragma once
#include <cstdint>
#include <map>
#include <string>

namespace testsupport {

class FakePpdev {
public:
    // The device file and counters file are made in dir; cart is the
    // emulated cartridge directory behind the port.
    FakePpdev(const std::string& dir, const std::string& cart);

    const std::string& device() const { return device_; }
    // Environment for porter: VEKIO=ppdev:<device> and the preload library;
    // faults as FAKE_PPDEV_FAIL takes them ("eio-after=40", "no-epp").
    std::map<std::string, std::string> env(const std::string& faults = "") const;
    // The counters of the last run ("ioctl PPCLAIM" -> 1); a missing kind
    // reads 0. Empty when the device was never opened.
    std::map<std::string, uint64_t> counts() const;

private:
    std::string device_;
    std::string counts_;
    std::string cart_;
};

}  // namespace testsupport

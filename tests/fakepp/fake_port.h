// A stand-in for the kernel's ppdev and parport_pc drivers on one port, with
// the emulated VEK adapter and cartridge of a directory on the wire. It
// answers the ioctl, read and write calls of a ppdev file as the driver
// does, counts every call by kind, and can be told to fail some of them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace emu {
class Rig;
}

namespace fakepp {

// Failures the device can be told to give (FAKE_PPDEV_FAIL, comma-separated).
struct Faults {
    int open_errno = 0;        // open-enoent, open-eacces
    bool claim_busy = false;   // claim-ebusy: another program holds the port
    bool setmode_einval = false;  // setmode-einval: the mode is refused
    bool no_epp = false;       // no-epp: PPGETMODES shows no EPP hardware
    long eio_after = -1;       // eio-after=N: the transfer after N transfers fails with EIO
    bool timeout_pending = false;  // timeout-pending: an earlier program left an EPP time-out
    long timeout_after = -1;  // timeout-after=N: the card leaves the cycle of the transfer after N unanswered
    long timeout_at_byte = -1;  // timeout-at-byte=N: the card leaves the EPP cycle after N cycles unanswered, inside a call
};

// Parses the FAKE_PPDEV_FAIL text; false with a message on an unknown word.
bool parse_faults(const std::string& text, Faults& faults, std::string& error);

class FakePort {
public:
    // cart_dir: the emulated cartridge behind the port, opened at the first
    // call that needs it (null: none, every such call fails with ENXIO).
    // nonblocking: the file was opened with O_NONBLOCK.
    FakePort(const char* cart_dir, const Faults& faults, bool nonblocking);
    ~FakePort();

    // Each returns what the system call returns, with errno set on failure.
    int ioctl(unsigned long request, void* arg);
    long read(void* buf, size_t count);
    long write(const void* buf, size_t count);
    // The driver's release: a claimed port goes back to compatibility mode
    // and is released. Writes the cartridge files and report.
    void close(std::string& error);

    // Counters by kind, a kind that never happened is absent:
    //   "open", "close", "ioctl" (all ioctls), "ioctl PPCLAIM" and the like
    //   per request, "read calls", "write calls" (system calls);
    //   "epp address bytes written", "epp data bytes read", ... (EPP cycles
    //   on the wire, whatever the calls they came in);
    //   "driver status reads" (the driver's status check after each byte,
    //   or once per call with its fast-transfer flag), "epp time-outs met",
    //   "refused unclaimed", "control bits dropped" (bits 4, 6, 7),
    //   "direction through control" (bit 5 in PPWCONTROL or PPFCONTROL),
    //   "compat negotiated by close" (left out of compatibility mode),
    //   "one-byte epp data reads", "epp data read calls of 256 bytes" and
    //   the like (the calls that moved more than one byte, by length),
    //   "injected EIO",
    //   "injected time-out", "released by close", "ioctl not modelled",
    //   "transfer outside EPP mode".
    // System calls in all: open + close + ioctl + read calls + write calls.
    const std::map<std::string, uint64_t>& counts() const { return counts_; }
    // What the port was left in: "released", "release_mode", "claimed".
    std::string state_lines() const;

private:
    long transfer(uint8_t* bytes, size_t count, bool is_write);
    bool wire();  // opens the cartridge if not yet done; false (errno ENXIO) when it cannot
    void count(const std::string& kind, uint64_t n = 1) { counts_[kind] += n; }
    void write_control(uint8_t value, uint8_t mask, bool frob);

    std::string cart_dir_;
    bool have_cart_dir_;
    std::unique_ptr<emu::Rig> rig_;
    Faults faults_;
    std::map<std::string, uint64_t> counts_;
    bool claimed_ = false;
    bool ever_claimed_ = false;  // the device is registered
    bool exclusive_ = false;     // PPEXCL before the first claim
    int phase_ = 0;
    bool ever_released_ = false;
    int release_mode_ = -1;  // mode in force at the last release
    int mode_;               // IEEE 1284 mode set with PPSETMODE
    int flags_ = 0;          // PP_FASTWRITE, PP_FASTREAD
    uint8_t control_ = 0x00; // the driver's copy of the control register
    uint8_t data_ = 0x00;    // the data register (base+0), not on the adapter's wire
    bool timeout_ = false;   // status bit 0: an EPP time-out is pending
    bool nonblocking_;
    long transfers_ = 0;
    long epp_bytes_ = 0;  // EPP cycles made by transfers so far, the unanswered ones included
};

}  // namespace fakepp

// The ppdev driver model, see fake_port.h. What it follows of the real
// drivers: an ioctl other than PPCLAIM, PPEXCL, PPSETMODE, PPGETMODE,
// PPGETMODES, PPSETFLAGS and PPGETFLAGS, and every read or write, needs the
// port claimed and fails with EINVAL otherwise; PPSETMODE takes any mode;
// read and write in EPP mode move their bytes as EPP data cycles, or address
// cycles with IEEE1284_ADDR; control writes pass bits 0-3, and bit 5 turns
// the data lines around as the driver's data_reverse does (the driver
// complains that it is not the way to do it); the status
// register's bit 0 holds an EPP time-out until a transfer meets it, which
// the driver then clears, and such a transfer moves nothing (a read is then
// tried again by the driver, a write returns 0). Status reads, the driver's
// after each EPP byte and PPRSTATUS alike, are the port chip's own: they
// make no cycle on the cable and never reach the adapter. PPDATADIR is
// answered with EINVAL, and PPRDATA gives the last value written with
// PPWDATA whatever the data direction.
#include "tests/fakepp/fake_port.h"

#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstdio>
#include <sstream>

#include "emu/rig.h"

namespace fakepp {

namespace {

// Where the emulated adapter's port registers sit; the program never sees it.
constexpr uint16_t BASE = 0x378;
constexpr uint16_t CONTROL_PORT = BASE + 2;
constexpr uint16_t EPP_ADDRESS_PORT = BASE + 3;
constexpr uint16_t EPP_DATA_PORT = BASE + 4;

// The control bits the driver writes: Strobe, Auto Linefeed, Initialize,
// Select In. Interrupt enable does not pass through PPWCONTROL; the
// direction bit is set or cleared by the driver's data_reverse and
// data_forward, which a control write with bit 5 calls.
constexpr uint8_t CONTROL_WRITABLE = 0x0F;
constexpr uint8_t CONTROL_DIRECTION = 0x20;
// Status of an idle port with nothing asking for attention; bit 0 is the
// EPP time-out.
constexpr uint8_t STATUS_IDLE = 0x78;
constexpr uint8_t STATUS_TIMEOUT = 0x01;

// The driver's transfer buffer: a read moves at most this many bytes.
constexpr size_t DRIVER_BUFFER = 1024;

// Modes a port with EPP hardware offers; without EPP, the rest.
constexpr unsigned MODES_WITH_EPP =
    PARPORT_MODE_PCSPP | PARPORT_MODE_TRISTATE | PARPORT_MODE_EPP | PARPORT_MODE_COMPAT;
constexpr unsigned MODES_WITHOUT_EPP = PARPORT_MODE_PCSPP | PARPORT_MODE_TRISTATE | PARPORT_MODE_COMPAT;

const char* request_name(unsigned long request)
{
    switch (request) {
    case PPCLAIM: return "PPCLAIM";
    case PPRELEASE: return "PPRELEASE";
    case PPEXCL: return "PPEXCL";
    case PPYIELD: return "PPYIELD";
    case PPSETMODE: return "PPSETMODE";
    case PPGETMODE: return "PPGETMODE";
    case PPGETMODES: return "PPGETMODES";
    case PPSETFLAGS: return "PPSETFLAGS";
    case PPSETPHASE: return "PPSETPHASE";
    case PPGETPHASE: return "PPGETPHASE";
    case PPGETFLAGS: return "PPGETFLAGS";
    case PPWCONTROL: return "PPWCONTROL";
    case PPRCONTROL: return "PPRCONTROL";
    case PPFCONTROL: return "PPFCONTROL";
    case PPWDATA: return "PPWDATA";
    case PPRDATA: return "PPRDATA";
    case PPRSTATUS: return "PPRSTATUS";
    case PPDATADIR: return "PPDATADIR";
    case PPNEGOT: return "PPNEGOT";
    default: return "other";
    }
}

}  // namespace

bool parse_faults(const std::string& text, Faults& faults, std::string& error)
{
    std::stringstream in(text);
    std::string word;
    while (std::getline(in, word, ',')) {
        if (word.empty())
            continue;
        if (word == "open-enoent")
            faults.open_errno = ENOENT;
        else if (word == "open-eacces")
            faults.open_errno = EACCES;
        else if (word == "claim-ebusy")
            faults.claim_busy = true;
        else if (word == "setmode-einval")
            faults.setmode_einval = true;
        else if (word == "no-epp")
            faults.no_epp = true;
        else if (word == "timeout-pending")
            faults.timeout_pending = true;
        else if (word.rfind("timeout-after=", 0) == 0)
            faults.timeout_after = std::stol(word.substr(14));
        else if (word.rfind("timeout-at-byte=", 0) == 0)
            faults.timeout_at_byte = std::stol(word.substr(16));
        else if (word.rfind("eio-after=", 0) == 0)
            faults.eio_after = std::stol(word.substr(10));
        else {
            error = "unknown fault '" + word + "'";
            return false;
        }
    }
    return true;
}

FakePort::FakePort(const char* cart_dir, const Faults& faults, bool nonblocking)
    : cart_dir_(cart_dir ? cart_dir : ""), have_cart_dir_(cart_dir != nullptr), faults_(faults),
      mode_(IEEE1284_MODE_COMPAT), timeout_(faults.timeout_pending), nonblocking_(nonblocking)
{
    count("open");
}

bool FakePort::wire()
{
    if (rig_)
        return true;
    std::string error = "FAKE_PPDEV_CART is not set";
    if (have_cart_dir_)
        rig_ = emu::Rig::open(cart_dir_, error);
    if (!rig_) {
        std::fprintf(stderr, "fake ppdev: cartridge %s: %s\n", cart_dir_.c_str(), error.c_str());
        errno = ENXIO;
        return false;
    }
    rig_->set_base(BASE);
    return true;
}

FakePort::~FakePort() = default;

void FakePort::write_control(uint8_t value, uint8_t mask, bool frob)
{
    // A write asks for the direction with bit 5 set only; a frob sets or
    // clears it whenever its mask names it.
    if (frob ? (mask & CONTROL_DIRECTION) : (value & CONTROL_DIRECTION)) {
        count("direction through control");
        control_ = static_cast<uint8_t>((control_ & ~CONTROL_DIRECTION) | (value & CONTROL_DIRECTION));
    }
    if (value & mask & ~(CONTROL_WRITABLE | CONTROL_DIRECTION))
        count("control bits dropped");
    mask &= CONTROL_WRITABLE;
    control_ = static_cast<uint8_t>((control_ & ~mask) | (value & mask));
    rig_->out(CONTROL_PORT, control_);
}

int FakePort::ioctl(unsigned long request, void* arg)
{
    count("ioctl");
    count(std::string("ioctl ") + request_name(request));
    if (!wire())
        return -1;
    // Those the driver answers whether or not the port is claimed.
    switch (request) {
    case PPCLAIM:
        if (claimed_ || faults_.claim_busy) {
            errno = claimed_ ? EINVAL : EBUSY;
            return -1;
        }
        claimed_ = true;
        ever_claimed_ = true;
        return 0;
    case PPEXCL:
        // Only before the first claim registers the device.
        if (ever_claimed_ && !exclusive_) {
            errno = EINVAL;
            return -1;
        }
        exclusive_ = true;
        return 0;
    case PPSETPHASE:
        phase_ = *static_cast<int*>(arg);
        return 0;
    case PPGETPHASE:
        *static_cast<int*>(arg) = phase_;
        return 0;
    case PPSETMODE:
        if (faults_.setmode_einval) {
            errno = EINVAL;
            return -1;
        }
        mode_ = *static_cast<int*>(arg);
        return 0;
    case PPGETMODE:
        *static_cast<int*>(arg) = mode_;
        return 0;
    case PPGETMODES:
        *static_cast<unsigned*>(arg) = faults_.no_epp ? MODES_WITHOUT_EPP : MODES_WITH_EPP;
        return 0;
    case PPSETFLAGS:
        flags_ = *static_cast<int*>(arg) & PP_FLAGMASK;
        return 0;
    case PPGETFLAGS:
        *static_cast<int*>(arg) = flags_;
        return 0;
    default:
        break;
    }
    if (!claimed_) {
        count("refused unclaimed");
        errno = EINVAL;
        return -1;
    }
    switch (request) {
    case PPRELEASE:
        claimed_ = false;
        ever_released_ = true;
        release_mode_ = mode_;
        return 0;
    case PPWCONTROL:
        write_control(*static_cast<uint8_t*>(arg), 0xFF, false);
        return 0;
    case PPFCONTROL: {
        auto* frob = static_cast<ppdev_frob_struct*>(arg);
        write_control(frob->val, frob->mask, true);
        return 0;
    }
    case PPRCONTROL:
        *static_cast<uint8_t*>(arg) = control_ & CONTROL_WRITABLE;
        return 0;
    case PPWDATA:
        data_ = *static_cast<uint8_t*>(arg);
        return 0;
    case PPRDATA:
        // The data register as last written, whatever the direction.
        *static_cast<uint8_t*>(arg) = data_;
        return 0;
    case PPRSTATUS:
        // The port chip's own register: nothing reaches the adapter.
        *static_cast<uint8_t*>(arg) = STATUS_IDLE | (timeout_ ? STATUS_TIMEOUT : 0);
        return 0;
    case PPDATADIR:
        // The driver refuses it (its probe of the port uses it).
        errno = EINVAL;
        return -1;
    default:
        count("ioctl not modelled");
        errno = EINVAL;  // the driver's answer to a request it does not know
        return -1;
    }
}

long FakePort::transfer(uint8_t* bytes, size_t count_asked, bool is_write)
{
    count(is_write ? "write calls" : "read calls");
    if (!wire())
        return -1;
    if (!claimed_) {
        count("refused unclaimed");
        errno = EINVAL;
        return -1;
    }
    ++transfers_;
    if (faults_.eio_after >= 0 && transfers_ == faults_.eio_after + 1) {
        count("injected EIO");
        errno = EIO;
        return -1;
    }
    bool address = (mode_ & IEEE1284_ADDR) != 0;
    if ((mode_ & ~IEEE1284_ADDR) != IEEE1284_MODE_EPP) {
        count("transfer outside EPP mode");
        errno = EIO;
        return -1;
    }
    if (count_asked == 0)
        return 0;
    const std::string kind = std::string("epp ") + (address ? "address" : "data") + " bytes " +
                             (is_write ? "written" : "read");
    // The driver reads the status register after each byte, or once after
    // the whole run with its fast-transfer flag.
    bool fast = (flags_ & (is_write ? PP_FASTWRITE : PP_FASTREAD)) && count_asked > 1;
    if (faults_.timeout_after >= 0 && transfers_ == faults_.timeout_after + 1) {
        // The card does not answer this cycle: the port raises its time-out.
        count("injected time-out");
        timeout_ = true;
    }
    if (timeout_) {
        // A pending time-out: the cycle is not made, the driver meets the
        // flag and clears it. A write ends with nothing moved; a read is
        // tried again by the driver (the card answers this time), unless
        // the file does not block, which gets EAGAIN.
        count("driver status reads");
        count("epp time-outs met");
        timeout_ = false;
        if (is_write)
            return 0;
        if (nonblocking_) {
            errno = EAGAIN;
            return -1;
        }
    }
    // The driver moves at most its buffer per read, and per write of a file
    // that does not block; a blocking write goes on buffer after buffer.
    if ((!is_write || nonblocking_) && count_asked > DRIVER_BUFFER)
        count_asked = DRIVER_BUFFER;
    uint16_t port = address ? EPP_ADDRESS_PORT : EPP_DATA_PORT;
    // The EPP cycle the card leaves unanswered, when it falls in this call.
    size_t unanswered = count_asked;
    if (faults_.timeout_at_byte >= epp_bytes_ &&
        faults_.timeout_at_byte < epp_bytes_ + static_cast<long>(count_asked))
        unanswered = static_cast<size_t>(faults_.timeout_at_byte - epp_bytes_);
    // A blocking read is tried again by the driver when nothing came, and
    // the card answers the second time.
    if (unanswered == 0 && !is_write && !nonblocking_) {
        count("injected time-out");
        count("epp time-outs met");
        count("driver status reads");
        ++epp_bytes_;
        unanswered = count_asked;
    }
    if (unanswered < count_asked) {
        count("injected time-out");
        count("epp time-outs met");
        if (!fast) {
            // The driver checks after each byte: it stops at the one that
            // met the time-out, clears it and returns the bytes before it.
            for (size_t k = 0; k < unanswered; ++k) {
                if (is_write)
                    rig_->out(port, bytes[k]);
                else
                    bytes[k] = rig_->in(port);
            }
            epp_bytes_ += static_cast<long>(unanswered) + 1;
            count(kind, unanswered);
            count("driver status reads", unanswered + 1);
            if (unanswered > 0)
                return static_cast<long>(unanswered);
            if (is_write)
                return 0;
            errno = nonblocking_ ? EAGAIN : EIO;
            return -1;
        }
        // With its fast flag it moves the whole run, finds the time-out in
        // its one status check and says only that the call failed.
        for (size_t k = 0; k < count_asked; ++k) {
            if (k == unanswered)
                continue;
            if (is_write)
                rig_->out(port, bytes[k]);
            else
                bytes[k] = rig_->in(port);
        }
        epp_bytes_ += static_cast<long>(count_asked);
        count(kind, count_asked - 1);
        count("driver status reads");
        errno = EIO;
        return -1;
    }
    for (size_t k = 0; k < count_asked; ++k) {
        if (is_write)
            rig_->out(port, bytes[k]);
        else
            bytes[k] = rig_->in(port);
    }
    epp_bytes_ += static_cast<long>(count_asked);
    count(kind, count_asked);
    count("driver status reads", fast ? 1 : count_asked);
    // How the bytes were grouped into calls: the one-byte data reads (the
    // status polls among them), and the calls of a run by their length.
    if (!address && !is_write && count_asked == 1)
        count("one-byte epp data reads");
    if (count_asked > 1)
        count(std::string("epp ") + (address ? "address" : "data") + (is_write ? " write" : " read") +
              " calls of " + std::to_string(count_asked) + " bytes");
    return static_cast<long>(count_asked);
}

long FakePort::read(void* buf, size_t count_asked)
{
    return transfer(static_cast<uint8_t*>(buf), count_asked, false);
}

long FakePort::write(const void* buf, size_t count_asked)
{
    // The bytes are only read; transfer takes one pointer for both ways.
    return transfer(const_cast<uint8_t*>(static_cast<const uint8_t*>(buf)), count_asked, true);
}

void FakePort::close(std::string& error)
{
    count("close");
    // The driver's release of a file left out of compatibility mode: it
    // negotiates back to it ("because user-space forgot").
    if (ever_claimed_ && mode_ != IEEE1284_MODE_COMPAT)
        count("compat negotiated by close");
    if (claimed_) {
        // The driver's release of a file whose port is still claimed.
        count("released by close");
        release_mode_ = mode_;
        ever_released_ = true;
        claimed_ = false;
    }
    if (rig_)
        rig_->close(error);
}

std::string FakePort::state_lines() const
{
    char mode[32];
    std::snprintf(mode, sizeof mode, "0x%x", release_mode_ < 0 ? 0 : release_mode_);
    return std::string("released ") + (ever_released_ && !claimed_ ? "1" : "0") + "\n" +
           "release_mode " + (release_mode_ < 0 ? std::string("none") : std::string(mode)) + "\n" +
           "claimed " + (claimed_ ? "1" : "0") + "\n";
}

}  // namespace fakepp

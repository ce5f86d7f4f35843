// The tests' fake ppdev device answers as the driver does: claim first,
// any mode taken, control bits 0-3 only, an EPP time-out met once and
// cleared, transfers of many bytes, and the failures it is told to give.
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "tests/fakepp/fake_port.h"
#include "tests/support/support.h"

namespace {

using fakepp::Faults;
using fakepp::FakePort;
using testsupport::TempDir;

struct Fixture {
    TempDir tmp;
    std::string cart = tmp.file("cart");
    Fixture() { testsupport::make_cart(cart, "cartridge = flash-16m\n"); }
};

int set_mode(FakePort& port, int mode) { return port.ioctl(PPSETMODE, &mode); }

TEST(FakePpdevModel, PortIoctlsAndTransfersNeedTheClaim)
{
    Fixture f;
    FakePort port(f.cart.c_str(), Faults{}, true);
    unsigned char byte = 0x05;
    EXPECT_EQ(port.ioctl(PPWCONTROL, &byte), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(port.ioctl(PPRSTATUS, &byte), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(port.ioctl(PPRELEASE, nullptr), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(port.read(&byte, 1), -1);
    EXPECT_EQ(errno, EINVAL);
    // Answered before the claim.
    EXPECT_EQ(set_mode(port, IEEE1284_MODE_EPP), 0);
    unsigned modes = 0;
    EXPECT_EQ(port.ioctl(PPGETMODES, &modes), 0);
    EXPECT_TRUE(modes & PARPORT_MODE_EPP);
    EXPECT_EQ(port.ioctl(PPCLAIM, nullptr), 0);
    EXPECT_EQ(port.ioctl(PPCLAIM, nullptr), -1);  // already claimed
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(port.ioctl(PPWCONTROL, &byte), 0);
    EXPECT_EQ(port.ioctl(PPRELEASE, nullptr), 0);
    EXPECT_EQ(port.counts().at("refused unclaimed"), 4u);
    std::string error;
    port.close(error);
    EXPECT_EQ(error, "");
}

TEST(FakePpdevModel, ControlWritesPassBitsZeroToThreeAndTheDirectionAside)
{
    Fixture f;
    FakePort port(f.cart.c_str(), Faults{}, true);
    ASSERT_EQ(port.ioctl(PPCLAIM, nullptr), 0);
    unsigned char value = 0x35;  // direction, interrupt enable, Strobe, Initialize
    ASSERT_EQ(port.ioctl(PPWCONTROL, &value), 0);
    unsigned char read_back = 0;
    ASSERT_EQ(port.ioctl(PPRCONTROL, &read_back), 0);
    EXPECT_EQ(read_back, 0x05);
    ppdev_frob_struct frob{0x01, 0x00};
    ASSERT_EQ(port.ioctl(PPFCONTROL, &frob), 0);
    ASSERT_EQ(port.ioctl(PPRCONTROL, &read_back), 0);
    EXPECT_EQ(read_back, 0x04);
    EXPECT_EQ(port.counts().at("control bits dropped"), 1u);
    EXPECT_EQ(port.counts().at("direction through control"), 1u);
    EXPECT_EQ(port.ioctl(0x7000, nullptr), -1);  // a request the driver does not know
    EXPECT_EQ(errno, EINVAL);
}

TEST(FakePpdevModel, TransfersMoveEveryByteAsOneCycle)
{
    Fixture f;
    FakePort port(f.cart.c_str(), Faults{}, true);
    ASSERT_EQ(port.ioctl(PPCLAIM, nullptr), 0);
    ASSERT_EQ(set_mode(port, IEEE1284_MODE_EPP | IEEE1284_ADDR), 0);
    unsigned char reg = 1;  // the adapter's address-high register
    EXPECT_EQ(port.write(&reg, 1), 1);
    ASSERT_EQ(set_mode(port, IEEE1284_MODE_EPP), 0);
    std::vector<unsigned char> values(300, 0x12);
    EXPECT_EQ(port.write(values.data(), values.size()), 300);
    std::vector<unsigned char> in(2000);
    EXPECT_EQ(port.read(in.data(), in.size()), 1024);  // one driver buffer per read
    EXPECT_EQ(in[0], 0x12);
    EXPECT_EQ(in[1023], 0x12);
    const auto& c = port.counts();
    EXPECT_EQ(c.at("epp address bytes written"), 1u);
    EXPECT_EQ(c.at("epp data bytes written"), 300u);
    EXPECT_EQ(c.at("epp data bytes read"), 1024u);
    EXPECT_EQ(c.at("write calls"), 2u);
    EXPECT_EQ(c.at("read calls"), 1u);
    // Without the fast-transfer flags the driver reads the status after
    // every byte; with them once per transfer.
    EXPECT_EQ(c.at("driver status reads"), 1325u);
    int fast = PP_FASTWRITE | PP_FASTREAD;
    ASSERT_EQ(port.ioctl(PPSETFLAGS, &fast), 0);
    EXPECT_EQ(port.read(in.data(), 256), 256);
    EXPECT_EQ(port.counts().at("driver status reads"), 1326u);
}

TEST(FakePpdevModel, PendingTimeOutIsMetOnceAndCleared)
{
    Fixture f;
    Faults faults;
    faults.timeout_pending = true;
    FakePort port(f.cart.c_str(), faults, true);
    ASSERT_EQ(port.ioctl(PPCLAIM, nullptr), 0);
    unsigned char status = 0;
    ASSERT_EQ(port.ioctl(PPRSTATUS, &status), 0);
    EXPECT_EQ(status & 0x01, 0x01);
    ASSERT_EQ(set_mode(port, IEEE1284_MODE_EPP | IEEE1284_ADDR), 0);
    unsigned char reg = 2;
    EXPECT_EQ(port.write(&reg, 1), 0);  // short, no errno
    ASSERT_EQ(port.ioctl(PPRSTATUS, &status), 0);
    EXPECT_EQ(status & 0x01, 0x00);
    EXPECT_EQ(port.write(&reg, 1), 1);

    // A read that meets one: EAGAIN without blocking, tried again when blocking.
    Faults later;
    later.timeout_after = 0;
    FakePort nonblocking(f.cart.c_str(), later, true);
    ASSERT_EQ(nonblocking.ioctl(PPCLAIM, nullptr), 0);
    ASSERT_EQ(set_mode(nonblocking, IEEE1284_MODE_EPP), 0);
    EXPECT_EQ(nonblocking.read(&reg, 1), -1);
    EXPECT_EQ(errno, EAGAIN);
    FakePort blocking(f.cart.c_str(), later, false);
    ASSERT_EQ(blocking.ioctl(PPCLAIM, nullptr), 0);
    ASSERT_EQ(set_mode(blocking, IEEE1284_MODE_EPP), 0);
    EXPECT_EQ(blocking.read(&reg, 1), 1);
}

TEST(FakePpdevModel, InjectedFailures)
{
    Fixture f;
    Faults faults;
    std::string error;
    ASSERT_TRUE(fakepp::parse_faults("claim-ebusy,no-epp,eio-after=1", faults, error)) << error;
    EXPECT_FALSE(fakepp::parse_faults("melt", faults, error));
    FakePort port(f.cart.c_str(), faults, true);
    EXPECT_EQ(port.ioctl(PPCLAIM, nullptr), -1);
    EXPECT_EQ(errno, EBUSY);
    unsigned modes = 0;
    ASSERT_EQ(port.ioctl(PPGETMODES, &modes), 0);
    EXPECT_FALSE(modes & PARPORT_MODE_EPP);
    EXPECT_EQ(set_mode(port, IEEE1284_MODE_EPP), 0);  // the driver takes any mode

    Faults eio;
    eio.eio_after = 1;
    FakePort failing(f.cart.c_str(), eio, true);
    ASSERT_EQ(failing.ioctl(PPCLAIM, nullptr), 0);
    ASSERT_EQ(set_mode(failing, IEEE1284_MODE_EPP), 0);
    unsigned char byte = 0;
    EXPECT_EQ(failing.read(&byte, 1), 1);
    EXPECT_EQ(failing.read(&byte, 1), -1);
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(failing.read(&byte, 1), 1);
}

// Status reads belong to the port chip: neither PPRSTATUS nor the driver's
// read after each EPP byte makes a cycle on the cable, so the adapter counts
// only the EPP cycles and the control writes, and sees no read of base+1.
TEST(FakePpdevModel, StatusReadsAreThePortChipsAndNoAdapterAccess)
{
    Fixture f;
    {
        FakePort port(f.cart.c_str(), Faults{}, true);
        ASSERT_EQ(port.ioctl(PPCLAIM, nullptr), 0);
        unsigned char status = 0;
        for (int k = 0; k < 3; ++k)
            ASSERT_EQ(port.ioctl(PPRSTATUS, &status), 0);
        unsigned char control = 0x04;
        ASSERT_EQ(port.ioctl(PPWCONTROL, &control), 0);
        ASSERT_EQ(set_mode(port, IEEE1284_MODE_EPP | IEEE1284_ADDR), 0);
        unsigned char regs[2] = {2, 2};
        ASSERT_EQ(port.write(regs, 2), 2);
        EXPECT_EQ(port.counts().at("driver status reads"), 2u);
        std::string error;
        port.close(error);
        EXPECT_EQ(error, "");
    }
    std::string report = testsupport::read_text(f.cart + "/report.txt");
    EXPECT_EQ(report.rfind("accesses: 3\n", 0), 0u) << report;
    EXPECT_TRUE(testsupport::no_violations(report));
}

// PPDATADIR is refused as the driver refuses it, not as a request the model
// lacks; PPRDATA gives the last value written whichever way the data lines
// are turned.
TEST(FakePpdevModel, DataDirectionRequestsAnswerAsTheDriverDoes)
{
    Fixture f;
    FakePort port(f.cart.c_str(), Faults{}, true);
    ASSERT_EQ(port.ioctl(PPCLAIM, nullptr), 0);
    int reverse = 1;
    EXPECT_EQ(port.ioctl(PPDATADIR, &reverse), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(port.counts().count("ioctl not modelled"), 0u);
    unsigned char value = 0x5A;
    ASSERT_EQ(port.ioctl(PPWDATA, &value), 0);
    for (unsigned char control : {0x24, 0x04}) {
        ASSERT_EQ(port.ioctl(PPWCONTROL, &control), 0);
        unsigned char read_back = 0;
        ASSERT_EQ(port.ioctl(PPRDATA, &read_back), 0);
        EXPECT_EQ(read_back, 0x5A) << "control " << int(control);
    }
}

}  // namespace

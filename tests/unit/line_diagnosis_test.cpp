// The line diagnosis's analyses over byte arrays: each fault a dirty
// contact makes, applied to an image the way the edge does, names its line;
// clean data names none.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "rom/line_diagnosis.h"
#include "tests/support/support.h"
#include "tools/romgen.h"

namespace {

using testsupport::Bytes;
constexpr uint32_t BANK = 0x4000;

Bytes image(size_t size = 0x40000)
{
    romgen::Options o;
    o.type = 0x19;
    o.size = size;
    o.rom_code = 3;
    Bytes img = romgen::make(o);
    img[0x2000] = 0x05;  // the byte a held /RD ANDs into the bank number
    romgen::fix_checksums(img);
    return img;
}

std::string text(const line_verdict& v)
{
    std::string s;
    for (uint8_t k = 0; k < v.count; ++k) {
        const line_suspect& x = v.suspect[k];
        s += (s.empty() ? "" : " ") + std::string(x.line < LINE_D0 ? "A" : x.line < LINE_WR ? "D" : "") +
             (x.line == LINE_WR ? "WR" : x.line == LINE_RD ? "RD" : x.line == LINE_CS ? "CS"
              : std::to_string(x.line < LINE_D0 ? x.line : x.line - LINE_D0)) +
             (x.seen == SEEN_STUCK_0 ? ":0" : x.seen == SEEN_STUCK_1 ? ":1" : x.seen == SEEN_UNRELIABLE ? "~"
              : "+" + std::to_string(x.other < LINE_D0 ? x.other : x.other - LINE_D0));
    }
    return s;
}

// The image as read through an address fault: each byte from where the
// faulty lines send its offset inside the bank.
Bytes moved(const Bytes& img, const std::function<uint32_t(uint32_t)>& where)
{
    Bytes out(img.size());
    for (uint32_t n = 0; n < img.size(); ++n)
        out[n] = img[(n & ~(BANK - 1)) | where(n & (BANK - 1))];
    return out;
}

Bytes each_byte(const Bytes& img, const std::function<uint8_t(uint8_t)>& f)
{
    Bytes out(img);
    for (uint8_t& b : out)
        b = f(b);
    return out;
}

TEST(LineDiagnosis, AVerifiedBankNamesTheHeldLine)
{
    const Bytes img = image();
    struct Case {
        std::string fault;
        Bytes seen;
        uint32_t bank;
    };
    std::vector<Case> cases;
    for (int k = 0; k < 8; ++k) {
        cases.push_back({"D" + std::to_string(k) + ":0", each_byte(img, [k](uint8_t b) { return uint8_t(b & ~(1 << k)); }), 0});
        cases.push_back({"D" + std::to_string(k) + ":1", each_byte(img, [k](uint8_t b) { return uint8_t(b | (1 << k)); }), 3});
    }
    for (int k = 0; k < 14; ++k) {
        cases.push_back({"A" + std::to_string(k) + ":0", moved(img, [k](uint32_t o) { return o & ~(1u << k); }), 2});
        cases.push_back({"A" + std::to_string(k) + ":1", moved(img, [k](uint32_t o) { return o | (1u << k); }), 2});
    }
    cases.push_back({"D2+3", each_byte(img, [](uint8_t b) { return (b & 0x0C) == 0x0C ? b : uint8_t(b & ~0x0C); }), 1});
    cases.push_back({"A4+5", moved(img, [](uint32_t o) { return (o & 0x30) == 0x30 ? o : o & ~0x30u; }), 1});
    for (const Case& c : cases) {
        line_verdict v;
        bank_suspects(img.data(), uint32_t(img.size()), c.bank, c.seen.data() + c.bank * BANK, false, v);
        EXPECT_EQ(text(v), c.fault);
    }
}

TEST(LineDiagnosis, AWholeBankFromElsewhereNamesTheLinesThatSendItThere)
{
    const Bytes img = image();
    auto verdict = [&img](uint32_t bank, uint32_t from, bool flash) {
        line_verdict v;
        bank_suspects(img.data(), uint32_t(img.size()), bank, img.data() + from * BANK, flash, v);
        return text(v);
    };
    EXPECT_EQ(verdict(1, 0, true), "A14:0");             // the window reads the fixed area
    EXPECT_EQ(verdict(1, 0, false), "A14:0 A14:1 WR:1");  // or a register that keeps 0
    EXPECT_EQ(verdict(2, 1, false), "WR:1 RD:0");        // keeps its 1, or 2 & 0x05 = 0 made 1
    EXPECT_EQ(verdict(2, 0, false), "RD:0");             // 2 & 0x05 = 0, as an MBC5 shows it
    EXPECT_EQ(verdict(0, 1, false), "A14:1");            // the fixed area reads the window
    EXPECT_EQ(verdict(6, 4, false), "");                 // 6 & 0x05 = 4, but bank 2 verified
    EXPECT_EQ(verdict(6, 3, false), "");                 // nothing makes 6 into 3
    Bytes floating(BANK, 0xFF);
    line_verdict v;
    bank_suspects(img.data(), uint32_t(img.size()), 2, floating.data(), false, v);
    EXPECT_EQ(text(v), "A15:1 RD:1");
    bank_suspects(img.data(), uint32_t(img.size()), 2, img.data() + 2 * BANK, false, v);
    EXPECT_EQ(text(v), "");
}

TEST(LineDiagnosis, BitsThatDifferBetweenReadingsInOneLineOnly)
{
    line_verdict v;
    reading_suspects(0x20, 17, v);
    EXPECT_EQ(text(v), "D5~");
    reading_suspects(0x22, 17, v);  // two lines: not one contact
    EXPECT_EQ(text(v), "");
    reading_suspects(0x00, 0, v);
    EXPECT_EQ(text(v), "");
}

TEST(LineDiagnosis, AFailBitThatALaterStatusReadContradicts)
{
    const uint8_t fail_bits = 0x30;
    line_verdict v;
    const uint8_t busy_then_ready[] = {0x00, 0x00, 0x80};
    status_suspects(0x20, busy_then_ready, 3, fail_bits, v);  // busy 0x00 read as 0x20
    EXPECT_EQ(text(v), "D5~");
    const uint8_t ready[] = {0x80};
    status_suspects(0x90, ready, 1, fail_bits, v);  // ready 0x80 read as 0x90
    EXPECT_EQ(text(v), "D4~");
    const uint8_t still_failed[] = {0xA0, 0xA0, 0xA0};
    status_suspects(0xA0, still_failed, 3, fail_bits, v);  // the chip failed: it says so again
    EXPECT_EQ(text(v), "");
    const uint8_t other[] = {0x84};
    status_suspects(0xA0, other, 1, fail_bits, v);  // two bits apart: not one line
    EXPECT_EQ(text(v), "");
}

TEST(LineDiagnosis, TheHeaderNamesDataAndAddressLines)
{
    const Bytes img = image();
    auto verdict = [](const Bytes& read, const bool* flipped = nullptr) {
        line_verdict v;
        header_suspects(read.data() + 0x100, flipped, v);
        return text(v);
    };
    EXPECT_EQ(verdict(img), "");
    EXPECT_EQ(verdict(each_byte(img, [](uint8_t b) { return uint8_t(b & ~0x08); })), "D3:0");
    EXPECT_EQ(verdict(each_byte(img, [](uint8_t b) { return uint8_t(b | 0x80); })), "D7:1");
    EXPECT_EQ(verdict(moved(img, [](uint32_t o) { return o | 0x4; })), "A2:1");
    EXPECT_EQ(verdict(moved(img, [](uint32_t o) { return (o & 0x30) == 0x30 ? o : o & ~0x30u; })), "A4+5");
    Bytes flipped_bit = img;
    flipped_bit[0x110] ^= 0x20;
    flipped_bit[0x121] ^= 0x20;
    EXPECT_EQ(verdict(flipped_bit), "D5~");
    Bytes floating(0x200, 0xFF);
    EXPECT_EQ(verdict(floating), "A15:1 RD:1");
    // A line the logo's addresses all share: only the probe tells.
    bool flipped[16] = {};
    flipped[13] = true;
    Bytes elsewhere = img;
    elsewhere[0x104] ^= 0x5A;
    EXPECT_EQ(verdict(elsewhere, flipped), "A13:1");
    EXPECT_EQ(verdict(img, flipped), "A13:0");  // the logo came through: held at its own level
}

TEST(LineDiagnosis, ADumpNamesThePatternsOnlyWhenItsSumsFail)
{
    const Bytes img = image();
    auto verdict = [](const Bytes& dump, bool flash = false) {
        line_verdict v;
        dump_suspects(dump.data(), uint32_t(dump.size()), flash, v);
        return text(v);
    };
    EXPECT_EQ(verdict(img), "");
    // (Held at the level the logo's addresses lack, a line moves the
    // header, which is then refused before any dump is made.)
    EXPECT_EQ(verdict(moved(img, [](uint32_t o) { return o & ~0x400u; })), "A10:0");
    EXPECT_EQ(verdict(moved(img, [](uint32_t o) { return o | 0x100u; })), "A8:1");
    Bytes a9 = moved(img, [](uint32_t o) { return o & ~0x200u; });
    EXPECT_EQ(verdict(a9), "A9:0");
    Bytes bridged = moved(img, [](uint32_t o) { return (o & 0x600) == 0x600 ? o : o & ~0x600u; });
    EXPECT_EQ(verdict(bridged), "A9+10");
    Bytes stale = img;
    for (uint32_t b = 2; b < 16; ++b)
        std::memcpy(stale.data() + b * BANK, img.data() + BANK, BANK);
    EXPECT_EQ(verdict(stale), "WR:1");
    Bytes zero = img;
    for (uint32_t b = 1; b < 16; ++b)
        std::memcpy(zero.data() + b * BANK, img.data(), BANK);
    EXPECT_EQ(verdict(zero), "A14:0 A14:1 WR:1");
    EXPECT_EQ(verdict(zero, true), "A14:0 A14:1");
    Bytes rd = img;
    for (uint32_t b = 1; b < 16; ++b)
        std::memcpy(rd.data() + b * BANK, img.data() + ((b & 5) == 0 ? 1 : (b & 5)) * BANK, BANK);
    EXPECT_EQ(verdict(rd), "RD:0");
    // The same patterns with the sums right are the cartridge's own.
    romgen::fix_checksums(stale);
    EXPECT_EQ(verdict(stale), "");
    // A small image mirrored through a large chip, and one followed by erased flash.
    Bytes mirrored;
    for (int k = 0; k < 8; ++k)
        mirrored.insert(mirrored.end(), img.begin(), img.end());
    EXPECT_EQ(verdict(mirrored, true), "");
    Bytes erased = img;
    erased.resize(0x200000, 0xFF);
    EXPECT_EQ(verdict(erased, true), "");
}

}  // namespace

// Expected port traffic, built up access by access in the trace's own
// format ("W +2 05", "R +4 ff"): the adapter's register sequences written out
// from its protocol, independent of the program's code.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace testsupport {

class Wire {
public:
    void w(int offset, uint8_t v) { add('W', offset, v); }
    void r(int offset, uint8_t v) { add('R', offset, v); }
    void ai(uint8_t reg) { w(2, 0x05); w(3, reg); }
    void ai_data(uint8_t reg, uint8_t v) { ai(reg); w(2, 0x01); w(4, v); }
    void set_adr(uint16_t a)
    {
        ai_data(0, a & 0xFF);
        ai_data(1, a >> 8);
        ai(3);
        w(2, 0x00);
    }
    void out_byte(uint8_t v) { ai(3); w(2, 0x01); w(4, v); }
    void set_bank(uint16_t a, uint8_t v)
    {
        ai_data(2, 0x80);
        ai_data(0, a & 0xFF);
        ai_data(1, (a >> 8) & 0x7F);
        ai_data(3, v);
        w(2, 0x00);
    }
    void init_port() { w(1, 0x01); ai_data(2, 0x00); ai_data(2, 0x80); }
    void read_byte(uint8_t v) { ai(3); w(2, 0x00); r(4, v); }

    const std::vector<std::string>& lines() const { return lines_; }

private:
    void add(char dir, int offset, uint8_t v)
    {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%c +%d %02x", dir, offset, v);
        lines_.push_back(buf);
    }
    std::vector<std::string> lines_;
};

}  // namespace testsupport

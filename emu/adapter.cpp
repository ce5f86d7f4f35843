// The VEK adapter behind an EPP port. The port side: base+1 status (0x01
// clears a pending EPP time-out), base+2 control, base+3 EPP address (picks
// an adapter register), base+4 EPP data (reaches the picked register). The
// adapter side: registers 0/1 latch the cartridge address, 2 sets the mode,
// 3 turns every access into one cartridge bus cycle.
//
// Besides answering, the adapter watches for accesses the protocol never
// makes and counts them as violations; a violation changes nothing else, so
// a faulty program sees what real hardware would show it.
#include "emu/adapter.h"

#include <cstdio>

namespace emu {

namespace {

// Port offsets from the base.
constexpr unsigned PORT_STATUS = 1;   // status register; written 0x01 to clear the EPP time-out
constexpr unsigned PORT_CONTROL = 2;  // control register
constexpr unsigned PORT_ADDRESS = 3;  // EPP address register: selects an adapter register
constexpr unsigned PORT_DATA = 4;     // EPP data register: reaches the selected register

// Control register values the protocol writes.
constexpr uint8_t CONTROL_SELECT = 0x05;   // Strobe + Initialize: before an EPP address write
constexpr uint8_t CONTROL_WRITE = 0x01;    // Strobe: before an EPP data write
constexpr uint8_t CONTROL_READ = 0x00;     // nothing set: every EPP data read
constexpr uint8_t CONTROL_RELEASE = 0x04;  // Initialize: adapter stopped

// Adapter registers.
constexpr uint8_t REG_ADDRESS_LOW = 0;   // cartridge address bits 0-7
constexpr uint8_t REG_ADDRESS_HIGH = 1;  // cartridge address bits 8-15
constexpr uint8_t REG_MODE = 2;          // transfer mode, write only
constexpr uint8_t REG_CART_DATA = 3;     // one cartridge cycle per access
constexpr uint8_t REG_LAST = 3;

// Modes (register 2).
constexpr uint8_t MODE_OFF = 0x00;          // no cartridge cycles
constexpr uint8_t MODE_SINGLE = 0x80;       // ordinary read/write cycle
constexpr uint8_t MODE_BLOCK = 0x81;        // ordinary cycle, then the low address byte advances
constexpr uint8_t MODE_FLASH = 0x82;        // flash write cycle
constexpr uint8_t MODE_FLASH_BLOCK = 0x83;  // flash write cycle, then the low address byte advances

// A flash program unit is 128 bytes (the Macronix-type page) or two of them
// (the Winbond-type 256-byte sector), starting at low byte 0x00 or 0x80. A
// cartridge that names its chip's unit is held to exactly that size.
constexpr uint32_t PROGRAM_UNIT = 128;

// Cartridge addresses 0x0000-0x7FFF hold ROM and the bank controller
// registers; RAM starts at 0xA000. Compared on the high address byte.
constexpr uint8_t ROM_SPACE_END_HIGH = 0x80;

// What an undriven EPP port reads: the data lines float high.
constexpr uint8_t FLOATING = 0xFF;

// How many violations report.txt describes; the rest are only counted.
constexpr size_t MAX_DESCRIBED = 10;

bool known_control(uint8_t v)
{
    return v == CONTROL_SELECT || v == CONTROL_WRITE || v == CONTROL_READ ||
           v == CONTROL_RELEASE;
}

bool known_mode(uint8_t v)
{
    return v == MODE_OFF || v == MODE_SINGLE || v == MODE_BLOCK || v == MODE_FLASH ||
           v == MODE_FLASH_BLOCK;
}

std::string hex2(unsigned v)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02x", v & 0xFFu);
    return buf;
}

std::string hex4(unsigned v)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%04x", v & 0xFFFFu);
    return buf;
}

}  // namespace

Adapter::Adapter(Cartridge& cart, Clock& clock, AdapterKind kind, uint32_t access_ns)
    : cart_(cart), clock_(clock), kind_(kind), access_ns_(access_ns)
{
}

uint64_t Adapter::accesses() const { return accesses_; }
uint64_t Adapter::violation_count() const { return violation_count_; }
const std::vector<std::string>& Adapter::violations() const { return violations_; }

void Adapter::violation(const char* what, unsigned offset, uint8_t value, bool is_write,
                        const std::string& rule)
{
    ++violation_count_;
    if (violations_.size() >= MAX_DESCRIBED)
        return;
    // The access in the form of a VEKTRACE line, so it can be found there.
    char access[48];
    int signed_offset = static_cast<int>(offset);
    if (is_write)
        std::snprintf(access, sizeof access, "W %+d %02x", signed_offset, value);
    else
        std::snprintf(access, sizeof access, "R %+d", signed_offset);
    violations_.push_back("access " + std::to_string(accesses_) + " (" + access + "): " +
                          what + ": " + rule);
}

void Adapter::close_unit()
{
    unit_open_ = false;
    const uint32_t unit = cart_.program_unit_bytes();
    if (unit == 0 ? unit_bytes_ % PROGRAM_UNIT != 0 : unit_bytes_ < unit)
        violation("flash block write", PORT_DATA, 0, true,
                  "the run of " + std::to_string(unit_bytes_) + " data bytes ended inside a " +
                      std::to_string(unit == 0 ? PROGRAM_UNIT : unit) +
                      "-byte program unit (another port access came between its bytes)");
    else if (unit != 0 && unit_bytes_ > unit)
        violation("flash block write", PORT_DATA, 0, true,
                  "the run of " + std::to_string(unit_bytes_) +
                      " data bytes is longer than the chip's " + std::to_string(unit) +
                      "-byte program unit");
}

std::vector<uint32_t> Adapter::kept_state() const
{
    return {control_, selected_, address_low_, address_high_, mode_};
}

void Adapter::restore(const std::vector<uint32_t>& state)
{
    if (state.size() != 5)
        return;
    control_ = static_cast<uint8_t>(state[0]);
    selected_ = static_cast<uint8_t>(state[1]);
    address_low_ = static_cast<uint8_t>(state[2]);
    address_high_ = static_cast<uint8_t>(state[3]);
    mode_ = static_cast<uint8_t>(state[4]);
}

void Adapter::end_of_run()
{
    if (unit_open_)
        close_unit();
}

void Adapter::latch_address()
{
    wrapped_ = false;
    wrap_reported_ = false;
    rom_block_writes_ = 0;
}

// The per-access path: every port access of a run comes through here, so
// the common cases (a data byte of a block or a single cycle, no rule
// broken) are decided first with plain compares and reach the cartridge
// with one call; everything else takes the full path below.
void Adapter::write(unsigned offset, uint8_t value)
{
    begin_access();
    if (offset == PORT_DATA && selected_ == REG_CART_DATA && !wrapped_ &&
        kind_ != AdapterKind::absent) {
        uint16_t address = static_cast<uint16_t>(address_high_ << 8 | address_low_);
        if (mode_ == MODE_FLASH_BLOCK && unit_open_) {
            ++unit_bytes_;
            cart_.flash_write(address, value);
            if (++address_low_ == 0)
                wrapped_ = true;
            return;
        }
        if (!unit_open_ && mode_ == MODE_BLOCK && address_high_ >= ROM_SPACE_END_HIGH) {
            cart_.write(address, value);
            if (++address_low_ == 0)
                wrapped_ = true;
            return;
        }
    }
    full_write(offset, value);
}

uint8_t Adapter::read(unsigned offset)
{
    begin_access();
    if (offset == PORT_DATA && selected_ == REG_CART_DATA && control_ == CONTROL_READ &&
        !unit_open_ && !wrapped_ && kind_ != AdapterKind::absent) {
        uint16_t address = static_cast<uint16_t>(address_high_ << 8 | address_low_);
        if (mode_ == MODE_BLOCK) {
            uint8_t v = cart_.read(address);
            if (++address_low_ == 0)
                wrapped_ = true;
            return v;
        }
        if (mode_ == MODE_SINGLE)
            return cart_.read(address);
    }
    return full_read(offset);
}

void Adapter::full_write(unsigned offset, uint8_t value)
{
    bool unit_byte = offset == PORT_DATA && selected_ == REG_CART_DATA && mode_ == MODE_FLASH_BLOCK;
    if (unit_open_ && !unit_byte)
        close_unit();

    switch (offset) {
    case PORT_STATUS:
        // Writing 0x01 clears a pending EPP time-out; the emulated port
        // never times out, so there is nothing to clear.
        return;
    case PORT_CONTROL:
        if (!known_control(value))
            violation("control register", offset, value, true,
                      "value " + hex2(value) + " is not one of 0x05, 0x01, 0x00, 0x04");
        control_ = value;
        return;
    case PORT_ADDRESS:
        if (value > REG_LAST)
            violation("EPP address register", offset, value, true,
                      "adapter register " + std::to_string(value) + " does not exist (0-3)");
        selected_ = value;
        return;
    case PORT_DATA:
        data_write(value);
        return;
    default:
        violation("port", offset, value, true,
                  "only base+1 .. base+4 belong to the adapter");
        return;
    }
}

uint8_t Adapter::full_read(unsigned offset)
{
    if (unit_open_)
        close_unit();

    if (offset == PORT_DATA)
        return data_read();
    if (offset >= PORT_STATUS && offset <= PORT_ADDRESS)
        violation("port", offset, 0, false,
                  "base+1 .. base+3 are written only, never read");
    else
        violation("port", offset, 0, false, "only base+1 .. base+4 belong to the adapter");
    return FLOATING;
}

void Adapter::data_write(uint8_t value)
{
    switch (selected_) {
    case REG_ADDRESS_LOW:
        address_low_ = value;
        latch_address();
        return;
    case REG_ADDRESS_HIGH:
        address_high_ = value;
        latch_address();
        return;
    case REG_MODE:
        if (!known_mode(value))
            violation("mode register", PORT_DATA, value, true,
                      "mode " + hex2(value) + " is not one of 0x00, 0x80, 0x81, 0x82, 0x83");
        mode_ = value;
        return;
    case REG_CART_DATA:
        break;
    default:
        return;  // no such register; its selection was already reported
    }

    switch (mode_) {
    case MODE_SINGLE:
        cartridge_write(value, false, false);
        return;
    case MODE_BLOCK:
        check_block_end(true, value);
        // Bulk data into 0x0000-0x7FFF can only be flash bytes sent in the
        // wrong mode; a lone block-mode write there is a bank register write.
        if (address_high_ < ROM_SPACE_END_HIGH && ++rom_block_writes_ == 2)
            violation("cartridge data register", PORT_DATA, value, true,
                      "a second block-mode write into ROM space " +
                          hex4(address_high_ << 8 | address_low_) +
                          " without a new address (flash bytes belong in mode 0x82/0x83)");
        cartridge_write(value, false, true);
        return;
    case MODE_FLASH:
        cartridge_write(value, true, false);
        return;
    case MODE_FLASH_BLOCK:
        if (!unit_open_) {
            unit_open_ = true;
            unit_bytes_ = 0;
            const uint32_t unit = cart_.program_unit_bytes();
            if (address_low_ % (unit == 0 ? PROGRAM_UNIT : unit) != 0)
                violation("flash block write", PORT_DATA, value, true,
                          "a program unit starts at low byte " + hex2(address_low_) +
                              (unit > PROGRAM_UNIT ? ", not 0x00" : ", not 0x00 or 0x80"));
        }
        ++unit_bytes_;
        check_block_end(true, value);
        cartridge_write(value, true, true);
        return;
    case MODE_OFF:
        violation("cartridge data register", PORT_DATA, value, true,
                  "written in off mode (0x00), which makes no cycle");
        return;
    default:
        return;  // unknown mode, already reported when it was written
    }
}

uint8_t Adapter::data_read()
{
    if (control_ != CONTROL_READ)
        violation("EPP data register", PORT_DATA, 0, false,
                  "read with the control register at " + hex2(control_) + ", not 0x00");
    // With no adapter on the port nothing drives the lines; the protocol
    // is still checked, as the program's traffic is the same.
    uint8_t value = answer_data_read();
    return kind_ == AdapterKind::absent ? FLOATING : value;
}

uint8_t Adapter::answer_data_read()
{
    switch (selected_) {
    case REG_ADDRESS_LOW:
        // A broken adapter that answers only for the high register.
        return kind_ == AdapterKind::echo_high_only ? FLOATING : address_low_;
    case REG_ADDRESS_HIGH:
        return address_high_;
    case REG_MODE:
        violation("EPP data register", PORT_DATA, 0, false,
                  "the mode register (2) is write only");
        return FLOATING;
    case REG_CART_DATA:
        break;
    default:
        return FLOATING;
    }

    switch (mode_) {
    case MODE_SINGLE:
        return cartridge_read(false);
    case MODE_BLOCK:
        check_block_end(false, 0);
        return cartridge_read(true);
    case MODE_FLASH:
    case MODE_FLASH_BLOCK:
        violation("cartridge data register", PORT_DATA, 0, false,
                  "read in flash write mode " + hex2(mode_) + ", which makes no read cycle");
        return FLOATING;
    case MODE_OFF:
        violation("cartridge data register", PORT_DATA, 0, false,
                  "read in off mode (0x00), which makes no cycle");
        return FLOATING;
    default:
        return FLOATING;
    }
}

// A block runs over at most one 256-byte page: the low byte counter wraps
// and the high byte stays, so an access after the wrap repeats the page.
void Adapter::check_block_end(bool is_write, uint8_t value)
{
    if (wrapped_ && !wrap_reported_) {
        wrap_reported_ = true;
        violation("cartridge data register", PORT_DATA, value, is_write,
                  "block access past the end of page " + hex2(address_high_) +
                      " without a new address");
    }
}

uint8_t Adapter::cartridge_read(bool advance)
{
    uint8_t value = FLOATING;
    if (kind_ != AdapterKind::absent)
        value = cart_.read(static_cast<uint16_t>(address_high_ << 8 | address_low_));
    if (advance && ++address_low_ == 0)
        wrapped_ = true;
    return value;
}

void Adapter::cartridge_write(uint8_t value, bool flash, bool advance)
{
    if (kind_ != AdapterKind::absent) {
        uint16_t address = static_cast<uint16_t>(address_high_ << 8 | address_low_);
        if (flash)
            cart_.flash_write(address, value);
        else
            cart_.write(address, value);
    }
    if (advance && ++address_low_ == 0)
        wrapped_ = true;
}

}  // namespace emu

// The command cycles both flash chips share: an unlock pair (0xAA at the
// first command address, 0x55 at the second), then a command byte at the
// first address. The extended command 0x80 takes a second unlock pair and a
// sub-command. Each chip passes every write cycle that is not a data load
// through here and acts on what comes out.
#pragma once
#include <cstdint>

namespace emu {

class CommandDecoder {
public:
    enum class Kind {
        pending,      // the cycle continued a sequence; nothing to do yet
        command,      // value is a command byte after one unlock pair
        sub_command,  // value is a sub-command after the extended prefix
        // value is a sub-command after the extended prefix, written at an
        // address other than the first command address (a sector erase
        // names its sector that way); at is the address it came at
        sub_command_elsewhere,
        stray,        // the cycle continues no sequence
    };

    // Addresses as the chip decodes them (already masked to its command bits).
    CommandDecoder(uint32_t unlock_1, uint32_t unlock_2) : unlock_1_(unlock_1), unlock_2_(unlock_2) {}

    Kind feed(uint32_t at, uint8_t value)
    {
        switch (step_) {
        case Step::start:
        case Step::extended:
            if (at == unlock_1_ && value == UNLOCK_1_DATA) {
                step_ = step_ == Step::start ? Step::unlocked_1 : Step::extended_1;
                return Kind::pending;
            }
            break;
        case Step::unlocked_1:
        case Step::extended_1:
            if (at == unlock_2_ && value == UNLOCK_2_DATA) {
                step_ = step_ == Step::unlocked_1 ? Step::unlocked_2 : Step::extended_2;
                return Kind::pending;
            }
            break;
        case Step::unlocked_2:
            if (at == unlock_1_) {
                if (value == CMD_EXTENDED) {
                    step_ = Step::extended;
                    return Kind::pending;
                }
                step_ = Step::start;
                return Kind::command;
            }
            break;
        case Step::extended_2:
            step_ = Step::start;
            return at == unlock_1_ ? Kind::sub_command : Kind::sub_command_elsewhere;
        }
        reject(at, value);
        return Kind::stray;
    }

    // A cycle the chip does not act on abandons the sequence; it may itself
    // begin a new one.
    void reject(uint32_t at, uint8_t value)
    {
        step_ = at == unlock_1_ && value == UNLOCK_1_DATA ? Step::unlocked_1 : Step::start;
    }

    // The cycles seen so far, as a number, for a cartridge whose power stays
    // on between runs; set_progress takes back what progress gave.
    uint32_t progress() const { return static_cast<uint32_t>(step_); }
    void set_progress(uint32_t p)
    {
        step_ = p <= static_cast<uint32_t>(Step::extended_2) ? static_cast<Step>(p) : Step::start;
    }

private:
    static constexpr uint8_t UNLOCK_1_DATA = 0xAA;
    static constexpr uint8_t UNLOCK_2_DATA = 0x55;
    static constexpr uint8_t CMD_EXTENDED = 0x80;  // a second unlock pair and a sub-command follow

    // The cycles already seen.
    enum class Step { start, unlocked_1, unlocked_2, extended, extended_1, extended_2 };

    const uint32_t unlock_1_;
    const uint32_t unlock_2_;
    Step step_ = Step::start;
};

}  // namespace emu

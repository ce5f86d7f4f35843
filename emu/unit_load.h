// The byte loads that follow a program command on both flash chips: the
// unit (sector or page) is the one of the first byte, later bytes land at
// their offset in it, and the program starts when the unit is full or when
// no byte follows within the load window.
#pragma once
#include <array>
#include <cstdint>

namespace emu {

class UnitLoad {
public:
    static constexpr uint32_t MAX_UNIT_BYTES = 256;
    // A program starts when no byte follows within 200 us (both chips).
    static constexpr uint64_t WINDOW_NS = 200000;

    explicit UnitLoad(uint32_t unit_bytes) : unit_bytes_(unit_bytes) {}

    // The command cycle: the window runs from it.
    void begin(uint64_t now_ns)
    {
        active_ = true;
        loads_ = 0;
        last_load_ns_ = now_ns;
        loaded_.fill(false);
    }
    bool active() const { return active_; }

    // One byte load. True when it filled the unit: the program starts now.
    bool load(uint32_t address, uint8_t value, uint64_t now_ns)
    {
        if (loads_ == 0)
            unit_ = address & ~(unit_bytes_ - 1);
        const uint32_t offset = address & (unit_bytes_ - 1);
        bytes_[offset] = value;
        loaded_[offset] = true;
        last_load_ns_ = now_ns;
        if (++loads_ < unit_bytes_)
            return false;
        active_ = false;
        return true;
    }

    // Brings the loading up to the clock. True when the window ran out after
    // at least one byte: the program starts at start_ns. A window that runs
    // out with no byte loaded ends the command with nothing to program.
    bool window_closed(uint64_t now_ns, uint64_t& start_ns)
    {
        if (!active_ || now_ns - last_load_ns_ <= WINDOW_NS)
            return false;
        active_ = false;
        start_ns = last_load_ns_ + WINDOW_NS;
        return loads_ != 0;
    }

    // Which bytes the program changes on erased flash: those loaded with a
    // value other than 0xFF. out has room for the unit.
    void changed_bytes(bool* out) const
    {
        for (uint32_t i = 0; i < unit_bytes_; ++i)
            out[i] = loaded_[i] && bytes_[i] != 0xFF;
    }

    uint32_t unit() const { return unit_; }
    uint32_t unit_bytes() const { return unit_bytes_; }
    bool loaded(uint32_t offset) const { return loaded_[offset]; }
    uint8_t byte(uint32_t offset) const { return bytes_[offset]; }

private:
    const uint32_t unit_bytes_;
    bool active_ = false;
    uint32_t unit_ = 0;
    uint32_t loads_ = 0;
    uint64_t last_load_ns_ = 0;
    std::array<uint8_t, MAX_UNIT_BYTES> bytes_{};
    std::array<bool, MAX_UNIT_BYTES> loaded_{};
};

}  // namespace emu

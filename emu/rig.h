// The emulated adapter with the cartridge stored in a directory:
//   DIR/cart.conf   what is plugged in
//   DIR/rom.bin     ROM or flash contents (created erased for a new flash cart)
//   DIR/ram.bin     save RAM (created when the cartridge has RAM)
//   DIR/report.txt  written when the run ends
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace emu {

class Adapter;

// The name of the cartridge folder dir's own file (cart.conf, rom.bin,
// ram.bin, report.txt, power.txt) that path is, by the file and not the
// name: the same device and inode, or the same folder and name for one not
// yet there; or "temporary file NAME" for one of the files the emulator
// writes there before it gives one of those its name. Empty when path is
// none of them. Needs no open cartridge.
std::string cart_file_of(const std::string& dir, const std::string& path);

// The names of a cartridge folder's own files, as cart_file_of knows them.
const std::vector<std::string>& cart_file_names();

// The prefix of the temporary files the emulator writes in a cartridge
// folder before they take their names (cart_file_of knows them too).
const char* cart_temp_prefix();

class Rig {
public:
    // Opens the directory; null with a message naming the path, the reason
    // and the remedy when it cannot.
    static std::unique_ptr<Rig> open(const std::string& dir, std::string& error);
    virtual ~Rig() = default;

    // The port base the program uses; accesses elsewhere read 0xFF.
    virtual void set_base(uint16_t base) = 0;
    virtual void out(uint16_t port, uint8_t value) = 0;
    virtual uint8_t in(uint16_t port) = 0;

    // Makes rom.bin and ram.bin hold the contents and writes report.txt.
    // False when something was not saved; the message says what was and
    // what was not.
    virtual bool close(std::string& error) = 0;

    virtual const Adapter& adapter() const = 0;

    // The modelled time since the run began: what the run's port accesses
    // and the chips' busy times would take on a real card.
    virtual uint64_t modelled_ns() const = 0;
};

}  // namespace emu

// What a DAT says about a dump: the best entry for the whole file and for
// its header-sized prefix, and where the image inside a full-chip backup
// ends.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "dat/dat_file.h"
#include "dat/digest.h"

namespace dat {

// The entries found for one byte range: the first that matches (size, CRC32
// and, where the DAT gives one, SHA-1), and the first whose size and CRC32
// agree but whose SHA-1 differs.
struct Found {
    bool match = false;
    Rom matched;
    bool conflict = false;
    Rom conflicting;
};

// Offered every entry of a DAT in turn.
class Matcher {
public:
    explicit Matcher(const Dump& dump) : dump_(dump) {}
    void offer(const Rom& rom);
    const Found& whole() const { return whole_; }
    const Found& prefix() const { return prefix_; }

private:
    static void offer_to(const Digest& digest, const Rom& rom, Found& found);
    const Dump& dump_;
    Found whole_, prefix_;
};

// What follows the image in a backup larger than it.
enum class Rest { erased, repeat, other };

// How the bytes from image_end on relate to the image before them.
Rest rest_after(const std::vector<uint8_t>& bytes, uint64_t image_end);

// The smallest power-of-two size from `from` up, below the file's size,
// after which the backup is erased (0xFF) or repeats itself; 0 when none.
uint64_t image_end(const std::vector<uint8_t>& bytes, uint64_t from);

// The lines of the verdict, each ending in a newline: one verdict line, and
// when the image ends before the file does, the line that says where.
std::string verdict_lines(const Dump& dump, const Matcher& matcher, const DatReport& report,
                          const std::string& dat_path);

}  // namespace dat

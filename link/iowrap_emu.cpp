// Bridge to the emulated adapter: the cartridge lives in a directory and the
// emulator plays the adapter behind every port access.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "emu/rig.h"
#include "link/iowrap_backend.h"
#include "link/run_lock.h"

// The emulator is ordinary C++ and allocates its own state; the program
// holds the one rig of the run here and nowhere else.
static std::unique_ptr<emu::Rig> rig;
// The cartridge's cart.conf, open and locked for the whole run: a second run
// on the same cartridge is refused before it touches anything. cart.conf,
// not the folder, because a run can always open the file it must read,
// while a folder may be searchable without being readable (mode 0300).
static int dir_lock_fd = -1;
static const char LOCKED_FILE[] = "/cart.conf";

// The emulator's messages may span lines (a cart.conf error quotes its line);
// the program reports a backend failure on one line.
static std::string one_line(const std::string& message)
{
    std::string line = message;
    for (char& c : line)
        if (c == '\n')
            c = ' ';
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line;
}

static void unlock_dir()
{
    if (dir_lock_fd >= 0)
        close(dir_lock_fd);
    dir_lock_fd = -1;
}

bool emu_open(const char* dir, uint16_t base)
{
    // A mistyped directory is the usual mistake: say what belongs in it.
    struct stat st;
    bool exists = stat(dir, &st) == 0;
    if (!exists || !S_ISDIR(st.st_mode)) {
        const char* why = exists ? "not a directory" : std::strerror(errno);
        backend_failure("emulated cartridge %s: %s; make that directory and put a cart.conf "
                        "in it (a line such as: cartridge = flash-16m)",
                        dir, why);
        return false;
    }
    std::string what = std::string("the emulated cartridge ") + dir;
    // Without blocking: a FIFO in its place is refused by the emulator.
    dir_lock_fd = open((std::string(dir) + LOCKED_FILE).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    int lock_errno = errno;
    if (dir_lock_fd >= 0 && !lock_for_run(dir_lock_fd, what.c_str())) {
        close(dir_lock_fd);
        dir_lock_fd = -1;
        return false;
    }
    std::string error;
    rig = emu::Rig::open(dir, error);
    if (rig && dir_lock_fd < 0) {
        // The emulator read a cart.conf this run could not open to lock.
        rig.reset();
        backend_failure("%s cannot be locked for this run: %s%s cannot be opened (%s)", what.c_str(),
                        dir, LOCKED_FILE, std::strerror(lock_errno));
        return false;
    }
    if (!rig) {
        unlock_dir();
        if (error.empty())
            error = std::string("cannot open ") + dir +
                    "; make that directory and put a cart.conf in it (cartridge = ...)";
        backend_failure("emulated adapter: %s", one_line(error).c_str());
        return false;
    }
    rig->set_base(base);
    return true;
}

void emu_close()
{
    if (!rig)
        return;
    std::string error;
    if (!rig->close(error))
        std::fprintf(stderr, "porter: emulated cartridge: %s\n", one_line(error).c_str());
    rig.reset();
    unlock_dir();
}

void emu_out(uint16_t port, uint8_t value) { rig->out(port, value); }

uint8_t emu_in(uint16_t port) { return rig->in(port); }

unsigned emu_own_files(const char* dir, port_file* list, unsigned max)
{
    unsigned n = 0;
    for (const std::string& name : emu::cart_file_names()) {
        if (n == max)
            break;
        std::snprintf(list[n].name, sizeof list[n].name, "%s", name.c_str());
        std::snprintf(list[n].path, sizeof list[n].path, "%s/%s", dir, name.c_str());
        list[n].prefix = false;
        n++;
    }
    if (n < max) {
        std::snprintf(list[n].name, sizeof list[n].name, "temporary file");
        std::snprintf(list[n].path, sizeof list[n].path, "%s/%s", dir, emu::cart_temp_prefix());
        list[n].prefix = true;
        n++;
    }
    return n;
}

bool emu_modelled_time(uint64_t& ns)
{
    if (!rig)
        return false;
    ns = rig->modelled_ns();
    return true;
}

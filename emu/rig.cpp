// The emulated adapter with its cartridge stored in a directory. rom.bin and
// ram.bin are read into memory when the run starts and the chips work on
// that copy, so another program that cuts or replaces a file mid-run cannot
// crash the run; what the chips changed is written back when the run ends. A
// run that ends by a crash or a kill leaves the files as they were at its
// start. A mask ROM never changes, so the user's image is never written,
// whatever a bank controller does.
#include "emu/rig.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "emu/adapter.h"
#include "emu/cartridge.h"
#include "emu/clock.h"
#include "emu/config.h"
#include "emu/power.h"
#include "fileio/failure.h"
#include "fileio/path_parts.h"
#include "fileio/replace_file.h"
#include "fileio/same_file.h"
#include "fileio/write_all.h"

namespace emu {

namespace {

// The port base until the program names its own (the usual LPT1 base).
constexpr uint16_t DEFAULT_BASE = 0x378;
// Header byte that gives the cartridge's RAM size.
constexpr size_t HEADER_RAM_SIZE = 0x149;
// The state of a cartridge whose power stays on between runs.
constexpr const char* POWER_FILE = "power.txt";
// What erased flash and unwritten RAM hold.
constexpr uint8_t ERASED = 0xFF;

std::string reason(int err) { return std::strerror(err); }

// RAM banks of 8 KB by header RAM size code 0-5 (code 1 is a 2 KB chip,
// seen through a whole bank).
constexpr int RAM_BANKS_BY_CODE[] = {0, 1, 1, 4, 16, 8};

// Largest cart.conf the reader takes: a real one is a few short lines, and
// a device such as /dev/zero must not be read until memory runs out.
constexpr size_t MAX_CONF_BYTES = 64 * 1024;

// Reads a whole text file of at most max_bytes; too_long when it has more.
bool read_text(const std::string& path, size_t max_bytes, std::string& text, int& err,
               bool& too_long)
{
    too_long = false;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        err = errno;
        return false;
    }
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            err = errno;
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        if (text.size() + static_cast<size_t>(n) > max_bytes) {
            too_long = true;
            ::close(fd);
            return false;
        }
        text.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return true;
}

// The emulator's temporary files in the cartridge folder, while a file of
// the folder is replaced; counted among the cartridge's own files.
constexpr const char* TEMP_PREFIX = ".porter-emu-";

// Writes a whole file under a temporary name and gives it its name, so the
// file is either as it was or complete, never half written. data null:
// fill_size bytes of ERASED, for a file that is not there yet.
bool replace_whole_file(const std::string& path, const void* data, size_t size,
                           size_t fill_size, std::string& error)
{
    // The run holds its cartridge folder: no other run writes the
    // emulator's temporary files there.
    unsigned rule = REPLACE_IN_HELD_FOLDER | (data ? REPLACE_EXISTING : REPLACE_ONLY_NEW);
    file_replacement r;
    int code = begin_replacing_file(&r, path.c_str(), TEMP_PREFIX, rule, nullptr);
    if (code == 0 && data) {
        code = write_all(r.fd, data, size);
    } else if (code == 0) {
        std::vector<uint8_t> block(64 * 1024, ERASED);
        for (size_t left = fill_size; code == 0 && left > 0;) {
            size_t n = left < block.size() ? left : block.size();
            code = write_all(r.fd, block.data(), n);
            left -= n;
        }
    }
    if (code == 0) {
        code = finish_replacing_file(&r);
    } else {
        abandon_replacing_file(&r);
    }
    if (code != 0)
        error = path + ": cannot write (" + file_failure_text(code) +
                "); check the directory's permissions and the free space";
    return code == 0;
}

// Writes a whole small file over the one at path, in place: where no new
// file can be made beside it (a full disk, a folder that takes no new file),
// the old text must still not stay. False with errno when even that fails.
bool write_file_in_place(const std::string& path, const void* data, size_t size)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    int err = write_all(fd, data, size);
    if (err == 0 && ::fsync(fd) != 0)
        err = errno;
    if (::close(fd) != 0 && err == 0)
        err = errno;
    errno = err;
    return err == 0;
}

// One cartridge file held in memory for the run. The chips work on the copy,
// so nothing another program does to the file (truncating it, copying a new
// image over it) can reach them mid-run; the file is written back at the
// end, in place, only when its contents changed, and only when the file is
// still the one that was read.
class FileImage {
public:
    FileImage() = default;
    FileImage(const FileImage&) = delete;
    FileImage& operator=(const FileImage&) = delete;
    ~FileImage() { release(); }

    // writable: the chips change it and it is written back; otherwise it is
    // a private copy and the file is never written.
    bool load(const std::string& path, size_t size, bool writable, std::string& error)
    {
        fd_ = ::open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
        if (fd_ < 0) {
            int err = errno;
            error = path + ": cannot open (" + reason(err) + ")" +
                    (writable && (err == EACCES || err == EROFS)
                         ? "; the emulated chip writes into it, so make it writable"
                         : "; check that it is a readable file");
            return false;
        }
        if (::fstat(fd_, &read_as_) != 0 || !S_ISREG(read_as_.st_mode) ||
            static_cast<size_t>(read_as_.st_size) != size) {
            error = path + ": changed while it was opened; run again";
            release();
            return false;
        }
        data_.assign(size, 0);
        size_t got = 0;
        while (got < size) {
            ssize_t n = ::pread(fd_, data_.data() + got, size - got, static_cast<off_t>(got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                error = path + ": cannot read (" + (n < 0 ? reason(errno) : "cut short") +
                        "); check that it is a readable file";
                release();
                return false;
            }
            got += static_cast<size_t>(n);
        }
        if (writable)
            as_read_ = data_;
        writable_ = writable;
        path_ = path;
        return true;
    }

    // Puts the run's contents into the file. False with a message when they
    // could not be, or when another program changed the file during the run:
    // its version is then kept and the run's contents go beside it.
    bool release(std::string* error = nullptr)
    {
        bool ok = true;
        if (fd_ >= 0 && writable_ && data_ != as_read_) {
            if (changed_by_others()) {
                std::string kept = path_ + ".run";
                std::string e;
                ok = false;
                if (error)
                    *error = path_ + " was changed by another program during the run and is left as that program made it; " +
                             (replace_whole_file(kept, data_.data(), data_.size(), 0, e)
                                  ? "the run's contents are in " + kept
                                  : "the run's contents could not be kept (" + e + ")");
            } else if (!write_back()) {
                ok = false;
                if (error)
                    *error = path_ + ": cannot write back (" + reason(errno) + "); check the free space";
            }
        } else if (fd_ >= 0 && error && changed_by_others()) {
            ok = false;
            *error = path_ + " was changed by another program during the run; the run used the contents it had at the start";
        }
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
        writable_ = false;
        return ok;
    }

    // True while a file is held; writes_back: one the chips may change.
    bool held() const { return fd_ >= 0; }
    bool writes_back() const { return fd_ >= 0 && writable_; }

    Memory memory()
    {
        Memory m;
        m.data = data_.empty() ? nullptr : data_.data();
        m.size = data_.size();
        return m;
    }

private:
    // Another program wrote the file, cut it or put another file in its place.
    bool changed_by_others() const
    {
        struct stat now;
        struct stat at_path;
        if (::fstat(fd_, &now) != 0 || ::stat(path_.c_str(), &at_path) != 0)
            return true;
        return now.st_size != read_as_.st_size || now.st_mtim.tv_sec != read_as_.st_mtim.tv_sec ||
               now.st_mtim.tv_nsec != read_as_.st_mtim.tv_nsec || at_path.st_dev != read_as_.st_dev ||
               at_path.st_ino != read_as_.st_ino;
    }

    bool write_back()
    {
        // The file is only ever read with pread, so its position is free.
        if (::lseek(fd_, 0, SEEK_SET) != 0)
            return false;
        int err = write_all(fd_, data_.data(), data_.size());
        if (err != 0) {
            errno = err;
            return false;
        }
        return ::fsync(fd_) == 0;
    }

    int fd_ = -1;
    std::vector<uint8_t> data_;
    std::vector<uint8_t> as_read_;
    struct stat read_as_ {};
    bool writable_ = false;
    std::string path_;
};

// Size of an existing file; false with errno when it cannot be looked at.
bool file_size(const std::string& path, size_t& size, bool& regular)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return false;
    regular = S_ISREG(st.st_mode);
    size = static_cast<size_t>(st.st_size);
    return true;
}

// The size of the cartridge file at path. A missing file is created
// holding `fresh` bytes of ERASED when fresh is not 0 (a new flash chip, new
// battery RAM); otherwise `missing` says what to do. `not_regular` is the
// remedy for a path that is not a plain file.
bool find_or_create(const std::string& path, size_t fresh, const std::string& missing,
                    const std::string& not_regular, size_t& size, std::string& error)
{
    bool regular = false;
    if (!file_size(path, size, regular)) {
        int err = errno;
        if (err != ENOENT) {
            error = path + ": " + reason(err) + "; check the directory's permissions";
            return false;
        }
        if (fresh == 0) {
            error = path + ": missing; " + missing;
            return false;
        }
        if (!replace_whole_file(path, nullptr, 0, fresh, error))
            return false;
        size = fresh;
        return true;
    }
    if (!regular) {
        error = path + ": not a regular file; " + not_regular;
        return false;
    }
    return true;
}

bool is_flash(CartKind kind) { return kind == CartKind::flash_4m || kind == CartKind::flash_16m; }

// Every cartridge file that is there must be a plain file: a FIFO would
// hang the run at its open or read, a device would be read or written as
// the cartridge. Checked before any of them is opened.
bool cart_files_are_plain(const std::string& dir, std::string& error)
{
    struct Own {
        const char* name;
        const char* remedy;
    };
    static const Own OWN[] = {
        {"cart.conf", "write the cartridge's keys into a plain file of that name"},
        {"rom.bin", "put the ROM image there as a plain file"},
        {"ram.bin", "delete it to start with blank RAM"},
        {"report.txt", "delete it; every run writes a new one"},
        {POWER_FILE, "delete it to start the cartridge from a power-on"},
    };
    for (const Own& own : OWN) {
        const std::string path = dir + "/" + own.name;
        struct stat st;
        if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode))
            continue;
        error = path + ": not a regular file (" + file_kind_text(st.st_mode) + "); " + own.remedy;
        return false;
    }
    return true;
}

class DirRig : public Rig {
public:
    bool open_dir(const std::string& dir, std::string& error);
    ~DirRig() override
    {
        std::string ignored;
        close(ignored);
    }

    void set_base(uint16_t base) override { base_ = base; }

    // The port number minus the base, as the adapter numbers its ports;
    // ports below the base come out as large offsets, which it refuses.
    void out(uint16_t port, uint8_t value) override
    {
        if (adapter_ && !closed_)
            adapter_->write(static_cast<unsigned>(static_cast<int>(port) - base_), value);
    }

    uint8_t in(uint16_t port) override
    {
        if (adapter_ && !closed_)
            return adapter_->read(static_cast<unsigned>(static_cast<int>(port) - base_));
        return ERASED;
    }

    bool close(std::string& error) override;
    const Adapter& adapter() const override { return *adapter_; }
    uint64_t modelled_ns() const override { return clock_.now_ns; }

private:
    bool open_rom(std::string& error);
    bool open_ram(std::string& error);

    std::string dir_;
    CartConfig config_;
    Clock clock_;
    FileImage rom_;
    FileImage ram_;
    std::unique_ptr<Cartridge> cart_;
    std::unique_ptr<Adapter> adapter_;
    RegisterLog* register_log_ = nullptr;  // in cart_, when the power stays on
    std::string conf_text_;                // the cart.conf the kept state belongs to
    int base_ = DEFAULT_BASE;
    bool closed_ = false;
    bool in_progress_noted_ = false;  // report.txt says "run in progress" for this run
    bool had_report_ = false;         // a report.txt of an earlier run was there at the start
};

bool DirRig::open_dir(const std::string& dir, std::string& error)
{
    dir_ = dir;
    struct stat st;
    if (::stat(dir.c_str(), &st) != 0) {
        error = dir + ": " + reason(errno) +
                "; create the directory and a cart.conf in it (for example 'cartridge = flash-16m')";
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        error = dir + ": not a directory; name the directory that holds cart.conf";
        return false;
    }

    if (!cart_files_are_plain(dir, error))
        return false;
    std::string conf_path = dir + "/cart.conf";
    std::string text;
    int err = 0;
    bool too_long = false;
    if (!read_text(conf_path, MAX_CONF_BYTES, text, err, too_long)) {
        if (too_long)
            error = conf_path + ": more than " + std::to_string(MAX_CONF_BYTES) +
                    " bytes, far more than any cart.conf; check that it is the right file";
        else
            error = conf_path + ": cannot read (" + reason(err) +
                    "); create it with a line such as 'cartridge = flash-16m'";
        return false;
    }
    std::string parse_error;
    if (!parse_config(text, config_, parse_error)) {
        // The parser names the file "cart.conf"; give the user its full path.
        const std::string name = "cart.conf";
        if (parse_error.compare(0, name.size(), name) == 0)
            parse_error.erase(0, name.size());
        else
            parse_error = ": " + parse_error;
        // Say what to do, as every other refusal of the directory does.
        error = conf_path + parse_error + "; correct cart.conf (its keys are listed under FILES in man porter)";
        return false;
    }

    if (!open_rom(error) || !open_ram(error))
        return false;

    std::string cart_error;
    cart_ = make_cartridge(config_, rom_.memory(), ram_.memory(), clock_, cart_error);
    if (!cart_) {
        error = conf_path + ": " + cart_error + "; choose another cartridge kind";
        return false;
    }
    // A cartridge whose power stays on starts where the last run left it;
    // any other starts from a power-on, and forgets what a kept one held.
    PowerState kept;
    if (config_.power_kept) {
        if (!load_power_state(dir + "/" + POWER_FILE, text, kept, error))
            return false;
        auto log = std::make_unique<RegisterLog>(std::move(cart_));
        log->replay(kept.registers);
        log->restore_chip(kept.chip);
        register_log_ = log.get();
        cart_ = std::move(log);
        conf_text_ = text;
    } else {
        ::unlink((dir + "/" + POWER_FILE).c_str());
    }
    adapter_ = std::make_unique<Adapter>(*cart_, clock_, config_.adapter, config_.access_ns);
    adapter_->restore(kept.adapter);
    // Until the run ends, the report says so: a run that is killed leaves
    // this instead of the figures of the run before it. Where the directory
    // takes no new file the run still goes on; the report at its end then
    // fails the same way and says so.
    static const char IN_PROGRESS[] =
        "run in progress: this run has not ended; if no porter runs now, it was killed and "
        "these files hold what it had done by then\n";
    std::string ignored;
    struct stat report;
    had_report_ = ::stat((dir_ + "/report.txt").c_str(), &report) == 0;
    in_progress_noted_ =
        replace_whole_file(dir_ + "/report.txt", IN_PROGRESS, sizeof IN_PROGRESS - 1, 0, ignored);
    return true;
}

bool DirRig::open_rom(std::string& error)
{
    CartKind kind = config_.cartridge;
    if (kind == CartKind::none)
        return true;
    std::string path = dir_ + "/rom.bin";
    size_t want = rom_bytes_for(kind);
    size_t size = 0;
    // A new flash chip comes erased; any other cartridge needs its ROM.
    if (!find_or_create(path, is_flash(kind) ? want : 0,
                        "a " + std::string(kind_name(kind)) +
                            " cartridge needs its ROM: copy a ROM image to " + path,
                        "put the ROM image there as a plain file", size, error))
        return false;
    const std::string problem = rom_size_problem(kind, size);
    if (!problem.empty()) {
        error = path + ": " + problem +
                (is_flash(kind) ? "; delete it to start with an erased chip, or give it a file of "
                                  "that size"
                 : want != 0    ? "; copy a 32 KB image there, or choose a banked cartridge kind"
                                : "; copy a whole ROM image there");
        return false;
    }
    return rom_.load(path, size, is_flash(kind), error);
}

bool DirRig::open_ram(std::string& error)
{
    CartKind kind = config_.cartridge;
    int banks = config_.ram_banks;
    if (banks < 0) {
        switch (kind) {
        case CartKind::none:
        case CartKind::mbc2:
            banks = 0;
            break;
        case CartKind::camera:
        case CartKind::flash_16m:
            banks = 16;
            break;
        case CartKind::flash_4m:
            banks = 4;
            break;
        default: {
            // Ordinary cartridges carry what their header declares; an
            // unknown code gets no RAM, as ram_banks can say otherwise.
            Memory rom = rom_.memory();
            uint8_t code = rom.size > HEADER_RAM_SIZE ? rom.data[HEADER_RAM_SIZE] : 0;
            banks = code < sizeof RAM_BANKS_BY_CODE / sizeof RAM_BANKS_BY_CODE[0]
                        ? RAM_BANKS_BY_CODE[code]
                        : 0;
            break;
        }
        }
        config_.ram_banks = banks;
    }
    size_t want = ram_bytes_for(kind, banks);
    if (want == 0)
        return true;

    std::string path = dir_ + "/ram.bin";
    size_t size = 0;
    // New battery RAM: nothing written yet.
    if (!find_or_create(path, want, "", "delete it to start with blank RAM", size, error))
        return false;
    if (size != want) {
        // The MBC2's RAM is built into the controller: ram_banks does not apply.
        error = path + ": " + std::to_string(size) + " bytes, but this " + kind_name(kind) +
                " cartridge has " + std::to_string(want) + " bytes of RAM; delete it to start with blank RAM" +
                (kind == CartKind::mbc2 ? " (the MBC2's RAM is built in, its size is fixed)"
                                        : ", or set ram_banks in cart.conf");
        return false;
    }
    return ram_.load(path, size, true, error);
}

bool DirRig::close(std::string& error)
{
    if (closed_)
        return true;
    closed_ = true;
    if (adapter_)
        adapter_->end_of_run();
    // Each file the run writes, with what became of it, so that a failure
    // says exactly what was saved and what was not.
    std::vector<std::string> saved;
    std::vector<std::string> failed;
    std::string e;
    for (FileImage* file : {&ram_, &rom_}) {
        if (!file->held())
            continue;
        bool written = file->writes_back();
        if (!file->release(&e))
            failed.push_back(e);
        else if (written)
            saved.push_back(file == &ram_ ? "ram.bin" : "rom.bin");
    }
    if (adapter_) {
        std::string report = "accesses: " + std::to_string(adapter_->accesses()) + "\n" +
                             "modelled_time_us: " + std::to_string(clock_.now_ns / 1000) + "\n" +
                             "busy_time_us: " + std::to_string(clock_.busy_ns / 1000) + "\n" +
                             "violations: " + std::to_string(adapter_->violation_count()) + "\n";
        for (const std::string& v : adapter_->violations())
            report += "violation: " + v + "\n";
        const std::string path = dir_ + "/report.txt";
        if (replace_whole_file(path, report.data(), report.size(), 0, e)) {
            saved.push_back("report.txt");
        } else if (!in_progress_noted_ && had_report_) {
            failed.push_back("report.txt not written, so it still holds an earlier run's figures (" +
                             e + ")");
        } else if (!in_progress_noted_) {
            failed.push_back("report.txt not written (" + e + ")");
        } else if (write_file_in_place(path, report.data(), report.size())) {
            // The run-in-progress note this run left must not outlast it.
            saved.push_back("report.txt");
        } else {
            failed.push_back("report.txt not written, so it still says this run is in progress (" + e +
                             "; in place: " + reason(errno) + ")");
        }
    }
    if (register_log_) {
        const std::string kept = power_state_text(
            conf_text_, {adapter_->kept_state(), register_log_->registers(), register_log_->chip_state()});
        if (replace_whole_file(dir_ + "/" + POWER_FILE, kept.data(), kept.size(), 0, e))
            saved.push_back(POWER_FILE);
        else
            failed.push_back(std::string(POWER_FILE) +
                             " not written, so the next run starts from what an earlier one left (" +
                             e + ")");
    }
    if (failed.empty())
        return true;
    error.clear();
    for (const std::string& f : failed)
        error += (error.empty() ? "" : "; ") + f;
    if (!saved.empty()) {
        error += "; saved:";
        for (const std::string& name : saved)
            error += " " + dir_ + "/" + name;
    }
    return false;
}

}  // namespace

const std::vector<std::string>& cart_file_names()
{
    static const std::vector<std::string> names = {"cart.conf", "rom.bin", "ram.bin", "report.txt", POWER_FILE};
    return names;
}

const char* cart_temp_prefix() { return TEMP_PREFIX; }

std::string cart_file_of(const std::string& dir, const std::string& path)
{
    for (const std::string& own : cart_file_names())
        if (is_same_file((dir + "/" + own).c_str(), path.c_str()))
            return own;
    // A file the emulator writes before it takes one of those names.
    char folder[PATH_MAX];
    const char* name;
    if (split_path(path.c_str(), folder, sizeof folder, &name) == 0 && is_temp_file_name(name, TEMP_PREFIX) &&
        is_same_file(folder, dir.c_str()))
        return std::string("temporary file ") + name;
    return std::string();
}

std::unique_ptr<Rig> Rig::open(const std::string& dir, std::string& error)
{
    auto rig = std::make_unique<DirRig>();
    if (!rig->open_dir(dir, error))
        return nullptr;
    return rig;
}

}  // namespace emu

// The files a run must not touch, and porter's messages kept off a command
// output that is standard output itself.
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fileio/path_parts.h"
#include "fileio/replace_file.h"
#include "fileio/same_file.h"
#include "front/commands.h"
#include "front/run_policy.h"
#include "link/iowrap.h"

// What a guarded file is, as the refusal lines name it.
enum guard_kind : uint8_t {
    GUARD_RUN_FILE,  // the file the command reads or writes
    GUARD_DAT,       // the DAT file VEKDAT names
    GUARD_PORT,      // one of the port backend's own files
};

// One file the run must not touch: where it lies, and which file was there
// when the run learnt of it (a file replaced since is still this one).
struct guarded_file {
    guard_kind kind;
    char name[sizeof(port_file::name)];  // the backend's name for its own files
    char path[PORT_FILE_PATH_MAX];
    bool prefix;  // path is a folder and a temporary-name prefix (port_file)
    bool existed;
    dev_t dev;
    ino_t ino;
};

// The command's file, the DAT and the backend's own files.
constexpr unsigned GUARDED_MAX = 16;
static guarded_file guarded[GUARDED_MAX];
static unsigned guarded_count;

static void guard(guard_kind kind, const char* name, const char* path, bool prefix = false)
{
    if (guarded_count == GUARDED_MAX || std::strlen(path) >= sizeof guarded[0].path)
        return;
    guarded_file& g = guarded[guarded_count++];
    g.kind = kind;
    std::snprintf(g.name, sizeof g.name, "%s", name);
    std::snprintf(g.path, sizeof g.path, "%s", path);
    g.prefix = prefix;
    struct stat st;
    g.existed = stat(path, &st) == 0;
    g.dev = g.existed ? st.st_dev : 0;
    g.ino = g.existed ? st.st_ino : 0;
}

// True when path is the guarded file: the file that was there, the file
// there now, or, for one not there, the same name in the same folder.
static bool is_guarded(const char* path, const guarded_file& g)
{
    if (g.prefix) {
        char folder_a[PATH_MAX];
        char folder_b[PATH_MAX];
        const char* name_a;
        const char* prefix;
        return split_path(path, folder_a, sizeof folder_a, &name_a) == 0 &&
               split_path(g.path, folder_b, sizeof folder_b, &prefix) == 0 &&
               is_temp_file_name(name_a, prefix) && is_same_file(folder_a, folder_b);
    }
    struct stat a;
    bool a_exists = stat(path, &a) == 0;
    if (a_exists && g.existed && a.st_dev == g.dev && a.st_ino == g.ino)
        return true;
    return is_same_file(path, g.path);
}

// What the refusal lines call the guarded file g that path is: its name, and
// for a temporary file of a backend the name it has.
static void name_of_guarded(const guarded_file& g, const char* path, char* text, size_t size)
{
    char folder[PATH_MAX];
    const char* name = path;
    if (g.prefix && split_path(path, folder, sizeof folder, &name) == 0)
        std::snprintf(text, size, "%s %s", g.name, name);
    else
        std::snprintf(text, size, "%s", g.name);
}

// The first guarded file path is, of the kinds asked for; null for none.
static const guarded_file* guarded_file_of(const char* path, bool run_file, bool dat, bool port)
{
    for (unsigned n = 0; n < guarded_count; n++) {
        const guarded_file& g = guarded[n];
        bool asked = (g.kind == GUARD_RUN_FILE && run_file) || (g.kind == GUARD_DAT && dat) ||
                     (g.kind == GUARD_PORT && port);
        if (asked && is_guarded(path, g))
            return &g;
    }
    return nullptr;
}

// A trace must go to a file of its own: appended to a cartridge file it
// ruins the cartridge, to the backup or save it mixes its lines into the
// data, to the input image, save or DAT it changes the user's file. Such a
// trace is refused with one line, and the run goes on without it.
static bool trace_refused(const char* trace)
{
    const guarded_file* g = guarded_file_of(trace, true, true, true);
    if (!g)
        return false;
    switch (g->kind) {
    case GUARD_RUN_FILE:
        std::fprintf(stderr,
                     "porter: VEKTRACE=%s is the file the command reads or writes; no trace is "
                     "written (name another file for it)\n",
                     trace);
        break;
    case GUARD_DAT:
        std::fprintf(stderr,
                     "porter: VEKTRACE=%s is the DAT file VEKDAT names; no trace is written (name "
                     "another file for it)\n",
                     trace);
        break;
    case GUARD_PORT: {
        char own[sizeof g->name + NAME_MAX + 1];
        name_of_guarded(*g, trace, own, sizeof own);
        std::fprintf(stderr,
                     "porter: VEKTRACE=%s is the emulated cartridge's own %s; no trace is written "
                     "(name another file for it)\n",
                     trace, own);
        break;
    }
    }
    return true;
}

void open_port_for_run(uint16_t base, const char* run_file)
{
    // However the process ends, the emulated cartridge and the trace are
    // written out.
    static bool shutdown_registered;
    if (!shutdown_registered) {
        std::atexit(iowrap_shutdown);
        shutdown_registered = true;
    }
    guarded_count = 0;
    set_perm(base);
    if (run_file)
        guard(GUARD_RUN_FILE, "", run_file);
    const char* dat = std::getenv("VEKDAT");
    if (dat && *dat)
        guard(GUARD_DAT, "", dat);
    // The backend names its own files once; each is known by the file that
    // was there as it opened.
    port_file own[GUARDED_MAX];
    unsigned count = port_own_files(own, GUARDED_MAX);
    for (unsigned n = 0; n < count; n++)
        guard(GUARD_PORT, own[n].name, own[n].path, own[n].prefix);
    const char* trace = std::getenv("VEKTRACE");
    if (trace && *trace && !trace_refused(trace))
        trace_port_to(trace);
}

bool refuse_guarded_output(const char* path)
{
    const guarded_file* g = guarded_file_of(path, false, true, true);
    if (!g)
        return false;
    if (g->kind == GUARD_DAT)
        std::fprintf(stderr, "porter: %s is the DAT file VEKDAT names; name another file for the output\n",
                     path);
    else {
        char own[sizeof g->name + NAME_MAX + 1];
        name_of_guarded(*g, path, own, sizeof own);
        std::fprintf(stderr,
                     "porter: %s is the emulated cartridge's own %s; name another file for the output\n",
                     path, own);
    }
    return true;
}

// The name the command's output goes on under once standard output has
// become standard error: the file itself, or the saved descriptor.
static char output_alias[PATH_MAX];

void keep_messages_off_output(int argc, char** argv, uint8_t letter)
{
    const command_row* row = command_of(letter);
    if (!row || row->file != FILE_WRITTEN)
        return;
    int n = 1;
    while (n < argc && argv[n][0] == '-')
        n++;
    if (n >= argc)
        return;
    struct stat out;
    struct stat file;
    if (fstat(STDOUT_FILENO, &out) != 0 || stat(argv[n], &file) != 0 || out.st_dev != file.st_dev ||
        out.st_ino != file.st_ino)
        return;
    // /dev/stdout and /proc/self/fd/1 name descriptor 1, which is about to
    // become standard error: the output is named so that it stays reached.
    // A regular file by its own path (it is then replaced as any output
    // is), anything else (a pipe, a terminal) by a copy of the descriptor.
    if (S_ISREG(file.st_mode)) {
        if (!realpath(argv[n], output_alias))
            return;
    } else {
        int kept = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
        if (kept < 0)
            return;
        std::snprintf(output_alias, sizeof output_alias, "/dev/fd/%d", kept);
    }
    if (dup2(STDERR_FILENO, STDOUT_FILENO) != STDOUT_FILENO)
        return;
    argv[n] = output_alias;
}

// The progress of a long command, see progress.h.
//
// The live line lives on the terminal's bottom row, outside a scrolling
// region that holds every other row: what standard output prints (marks
// without line ends, lines, a wrapped run of marks) scrolls above it and
// never overwrites it, and it never overwrites them. The region is set when
// a command begins and given back when it ends, and at exit whatever ended
// the run (a failure, a stop signal), so the terminal is left as it was.
#include "link/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "link/port_clock.h"

constexpr uint64_t NS_PER_S = 1000000000;
constexpr uint64_t REDRAW_NS = NS_PER_S / 4;  // at most four drawings a second
constexpr uint64_t KB = 1024;
constexpr uint64_t MB = 1024 * 1024;
constexpr uint32_t SECONDS_PER_MINUTE = 60;

// A terminal smaller than this gets no live line: it would leave too few
// rows for the command's own lines, or too short a line to say anything.
constexpr int MIN_ROWS = 3;
constexpr int MIN_COLUMNS = 20;

// Terminal controls of the live line (VT100, as every terminal emulator
// takes them).
constexpr char SAVE_CURSOR[] = "\0337";
constexpr char RESTORE_CURSOR[] = "\0338";
constexpr char ERASE_TO_END[] = "\033[K";
constexpr char CURSOR_UP[] = "\033[1A";
constexpr char CURSOR_DOWN_SCROLLING[] = "\033D";  // one row down, the screen scrolling at the bottom
constexpr char WHOLE_SCREEN_SCROLLS[] = "\033[r";

static bool active;         // a command is in progress
static bool live;           // its live line is on the terminal's bottom row
static bool restore_registered;
static int rows;            // the terminal's size when the command began
static int columns;
static uint64_t start_ns;   // port clock when the command began
static uint64_t last_draw_ns;

static const char* phase_doing;  // null before the first phase
static uint32_t phase_units;
static uint32_t phase_unit_bytes;
static uint32_t phase_done;
static uint64_t phase_start_ns;

// A drawing of the live line, with its controls, goes out in one write.
static char draw_buffer[512];

static void write_stderr(const char* text, size_t n)
{
    while (n > 0) {
        ssize_t w = write(STDERR_FILENO, text, n);
        if (w <= 0)
            return;  // a terminal that went away: nothing more to draw
        text += w;
        n -= static_cast<size_t>(w);
    }
}

// Whether standard error is a terminal that takes the controls, and its size.
static bool terminal_for_live_line()
{
    if (!isatty(STDERR_FILENO))
        return false;
    const char* term = std::getenv("TERM");
    if (!term || !*term || std::strcmp(term, "dumb") == 0)
        return false;
    struct winsize size;
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0)
        return false;
    rows = size.ws_row;
    columns = size.ws_col;
    return rows >= MIN_ROWS && columns >= MIN_COLUMNS;
}

// Gives the whole screen back to scrolling and clears the bottom row; the
// cursor stays where standard output left it.
static void clear_live_line()
{
    if (!live)
        return;
    live = false;
    int n = std::snprintf(draw_buffer, sizeof draw_buffer, "%s%s\033[%d;1H%s%s", SAVE_CURSOR,
                          WHOLE_SCREEN_SCROLLS, rows, ERASE_TO_END, RESTORE_CURSOR);
    if (n > 0)
        write_stderr(draw_buffer, static_cast<size_t>(n));
}

static void clear_at_exit() { clear_live_line(); }

// Keeps the bottom row out of the scrolling region. A step down first
// makes room when the cursor stands on the bottom row (the screen scrolls
// by one); the cursor then goes back up to the row and column it was on.
static void make_live_row()
{
    int n = std::snprintf(draw_buffer, sizeof draw_buffer, "%s%s\033[1;%dr%s%s", CURSOR_DOWN_SCROLLING,
                          SAVE_CURSOR, rows - 1, RESTORE_CURSOR, CURSOR_UP);
    if (n > 0)
        write_stderr(draw_buffer, static_cast<size_t>(n));
    live = true;
    if (!restore_registered) {
        std::atexit(clear_at_exit);
        restore_registered = true;
    }
}

// "1.5 KB/s"-style figures are not needed: whole KB/s, or bytes/s below one.
static void format_rate(char* text, size_t size, uint64_t bytes, uint64_t ns)
{
    uint64_t per_s = ns ? bytes * NS_PER_S / ns : 0;
    if (per_s >= KB)
        std::snprintf(text, size, "%llu KB/s", static_cast<unsigned long long>(per_s / KB));
    else
        std::snprintf(text, size, "%llu bytes/s", static_cast<unsigned long long>(per_s));
}

static void format_seconds_left(char* text, size_t size, uint64_t ns)
{
    uint64_t s = (ns + NS_PER_S - 1) / NS_PER_S;
    if (s < SECONDS_PER_MINUTE)
        std::snprintf(text, size, "%llu s", static_cast<unsigned long long>(s));
    else
        std::snprintf(text, size, "%llu min %02llu s", static_cast<unsigned long long>(s / SECONDS_PER_MINUTE),
                      static_cast<unsigned long long>(s % SECONDS_PER_MINUTE));
}

// "writing: bank 3 of 128, 1%, 46 KB/s, 41 s left", cut to the terminal's
// width less one column (a full row would wrap on some terminals).
static void draw_live_line(uint64_t now)
{
    last_draw_ns = now;
    char line[256];
    uint32_t bank = phase_done < phase_units ? phase_done + 1 : phase_units;
    int n = std::snprintf(line, sizeof line, "%s: bank %u of %u, %u%%", phase_doing, bank, phase_units,
                          phase_units ? static_cast<unsigned>(uint64_t(phase_done) * 100 / phase_units) : 100);
    uint64_t elapsed = now - phase_start_ns;
    if (phase_done > 0 && elapsed > 0 && n > 0 && static_cast<size_t>(n) < sizeof line) {
        char rate[32];
        char left[32];
        format_rate(rate, sizeof rate, uint64_t(phase_done) * phase_unit_bytes, elapsed);
        format_seconds_left(left, sizeof left, elapsed / phase_done * (phase_units - phase_done));
        n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n), ", %s, %s left", rate, left);
    }
    size_t width = static_cast<size_t>(columns - 1);
    size_t length = std::strlen(line);
    if (length > width)
        line[width] = '\0';
    // Standard output first: what it holds belongs above the line.
    std::fflush(stdout);
    int m = std::snprintf(draw_buffer, sizeof draw_buffer, "%s\033[%d;1H%s%s%s", SAVE_CURSOR, rows, line,
                          ERASE_TO_END, RESTORE_CURSOR);
    if (m > 0)
        write_stderr(draw_buffer, static_cast<size_t>(m) < sizeof draw_buffer ? static_cast<size_t>(m)
                                                                               : sizeof draw_buffer - 1);
}

void progress_start()
{
    progress_end();
    active = true;
    phase_doing = nullptr;
    start_ns = port_clock_ns();
    if (terminal_for_live_line()) {
        std::fflush(stdout);
        make_live_row();
    }
}

void progress_phase(const char* doing, uint32_t units, uint32_t unit_bytes)
{
    if (!active)
        return;
    phase_doing = doing;
    phase_units = units;
    phase_unit_bytes = unit_bytes;
    phase_done = 0;
    phase_start_ns = port_clock_ns();
    if (live)
        draw_live_line(phase_start_ns);
}

void progress_step(uint32_t units_done)
{
    if (!active || !phase_doing)
        return;
    phase_done = units_done;
    if (!live)
        return;
    uint64_t now = port_clock_ns();
    if (now - last_draw_ns >= REDRAW_NS)
        draw_live_line(now);
}

// "2 MB", "512 KB", "36000 bytes".
static void format_bytes(char* text, size_t size, uint64_t bytes)
{
    if (bytes >= MB && bytes % MB == 0)
        std::snprintf(text, size, "%llu MB", static_cast<unsigned long long>(bytes / MB));
    else if (bytes >= KB && bytes % KB == 0)
        std::snprintf(text, size, "%llu KB", static_cast<unsigned long long>(bytes / KB));
    else
        std::snprintf(text, size, "%llu bytes", static_cast<unsigned long long>(bytes));
}

// "0.036 s", "7.17 s", "44.3 s", "2 min 13 s": three figures, enough for
// the rate beside it.
static void format_duration(char* text, size_t size, uint64_t ns)
{
    double s = static_cast<double>(ns) / NS_PER_S;
    if (s < 1)
        std::snprintf(text, size, "%.3f s", s);
    else if (s < 10)
        std::snprintf(text, size, "%.2f s", s);
    else if (s < 10 * SECONDS_PER_MINUTE)
        std::snprintf(text, size, "%.1f s", s);
    else
        std::snprintf(text, size, "%llu min %llu s", static_cast<unsigned long long>(ns / NS_PER_S / SECONDS_PER_MINUTE),
                      static_cast<unsigned long long>(ns / NS_PER_S % SECONDS_PER_MINUTE));
}

void progress_summary(const char* done, uint64_t bytes)
{
    if (!active)
        return;
    uint64_t elapsed = port_clock_ns() - start_ns;
    progress_end();
    char amount[32];
    char took[32];
    char rate[32];
    format_bytes(amount, sizeof amount, bytes);
    format_duration(took, sizeof took, elapsed);
    format_rate(rate, sizeof rate, bytes, elapsed);
    // After standard output's last line, also where both go to one file.
    std::fflush(stdout);
    std::fprintf(stderr, "porter: %s %s in %s%s (%s)\n", amount, done, took,
                 port_clock_modelled() ? " of the emulator's modelled adapter time" : "", rate);
}

void progress_end()
{
    if (!active)
        return;
    active = false;
    std::fflush(stdout);
    clear_live_line();
}

// porter-photos: the photos of a Pocket Camera save as PNG files, and edits
// of the save: pictures added, replaced, deleted and brought back.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/answer.h"
#include "photos/held_signals.h"
#include "photos/options.h"
#include "photos/photo_export.h"
#include "photos/save_edit_run.h"

namespace {

constexpr const char* PROGRAM = "porter-photos";
constexpr int EXIT_FAILED = 1;  // the save or a file was refused or could not be written
constexpr int EXIT_USAGE = 2;   // the command line was wrong

void say(const std::string& line) { std::fprintf(stderr, "%s: %s\n", PROGRAM, line.c_str()); }

// The closing line on standard output, or, when it cannot be written, a line
// on standard error; the exit status either way.
int close_with(const std::string& line, const char* done)
{
    std::printf("%s\n", line.c_str());
    return finish_stdout(PROGRAM, done);
}

// A job reads and plans everything first (prepare), then writes with the
// stop signals held until its files are whole or removed (write).
template <class Job>
int run_job(Job& job, const char* done)
{
    std::vector<std::string> warnings;
    std::string failure = job.prepare(warnings);
    for (const std::string& w : warnings)
        say(w);
    if (failure.empty()) {
        photos::HeldSignals held;
        failure = job.write();
    }
    if (!failure.empty()) {
        say(failure);
        return EXIT_FAILED;
    }
    return close_with(job.summary(), done);
}

}  // namespace

int main(int argc, char** argv)
{
    // A file-size limit (ulimit -f) fails a write as a full disk does, with
    // its line, the temporary file and a new folder removed, instead of
    // ending the process with SIGXFSZ and leaving them.
    std::signal(SIGXFSZ, SIG_IGN);
    photos::Options options;
    std::string failure = photos::parse_options(std::vector<std::string>(argv + 1, argv + argc), options);
    if (!failure.empty()) {
        // What is wrong, and where the whole usage is.
        say(failure + "; see " + PROGRAM + " --help");
        return EXIT_USAGE;
    }
    if (options.help)
        return answer_help(PROGRAM, photos::usage_text().c_str());
    if (options.version)
        return answer_version(PROGRAM);

    if (options.edit.any()) {
        photos::SaveEditRun edit(options);
        return run_job(edit, "the save is written all the same");
    }
    photos::PhotoExport job(options);
    return run_job(job, "the files are written all the same");
}

// Runs a bash completion script as the shell does on a Tab: the script is
// sourced in a fresh bash, the function it registered for the command is
// called with the words typed, and the candidates it leaves are collected.
#pragma once
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/support.h"

namespace testsupport {

struct CompletionResult {
    std::vector<std::string> candidates;  // sorted
    std::string err;                      // what bash said on standard error
    int status = -1;
};

// words: the command line, words[0] the command, the last the word being
// completed (possibly empty). cwd: where file names are completed.
inline CompletionResult complete_line(const std::string& script, const std::vector<std::string>& words,
                                      const std::string& cwd)
{
    static const char* const DRIVER =
        "source \"$1\" || exit 3\n"
        "shift\n"
        "registered=$(complete -p \"$1\") || exit 4\n"
        "read -ra parts <<<\"$registered\"\n"
        "fn=\n"
        "for ((i = 0; i < ${#parts[@]}; i++)); do [[ ${parts[i]} == -F ]] && fn=${parts[i + 1]}; done\n"
        "[[ -n $fn ]] || exit 5\n"
        "COMP_WORDS=(\"$@\")\n"
        "COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
        "COMP_LINE=\"$*\"\n"
        "COMP_POINT=${#COMP_LINE}\n"
        "prev=\n"
        "((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}\n"
        "\"$fn\" \"$1\" \"${COMP_WORDS[COMP_CWORD]}\" \"$prev\"\n"
        "((${#COMPREPLY[@]})) && printf '%s\\n' \"${COMPREPLY[@]}\"\n"
        "exit 0\n";
    std::vector<std::string> argv{"/bin/bash", "--norc", "--noprofile", "-c", DRIVER, "driver", script};
    argv.insert(argv.end(), words.begin(), words.end());
    RunResult r = run(argv, {}, cwd);
    CompletionResult result;
    result.err = r.err;
    result.status = r.status;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);)
        result.candidates.push_back(line);
    std::sort(result.candidates.begin(), result.candidates.end());
    if (r.status != 0)
        result.err += "\n(bash ended with status " + std::to_string(r.status) + ")";
    return result;
}

}  // namespace testsupport

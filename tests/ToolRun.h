// Runs the built velxml tool from a test: its exit code and its standard output and error, in
// a scratch folder of the running test.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ScratchFiles.h"

extern char** environ;

namespace velxml_test {

struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs the built tool with args, standard output and error captured in files of dir (standard
// error in errPath, standard output in outPath when given: a terminal, /dev/full).
inline ToolRun RunTool(const std::vector<std::string>& args, const std::string& dir,
                       std::string errPath = {}, std::string outPath = {},
                       const std::string& inPath = "/dev/null") {
    const bool outToFile = outPath.empty();
    if (outToFile) outPath = dir + "/stdout";
    const bool errToFile = errPath.empty();
    if (errToFile) errPath = dir + "/stderr";
    std::vector<std::string> words = {VELXML_TOOL_PATH};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, inPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                     O_WRONLY | (outToFile ? O_CREAT | O_TRUNC : 0), 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                     O_WRONLY | O_NOCTTY | (errToFile ? O_CREAT | O_TRUNC : 0),
                                     0644);
    pid_t pid = 0;
    ToolRun run;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << argv[0];
        return run;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (outToFile) run.out = ReadFile(outPath);
    if (errToFile) run.err = ReadFile(errPath);
    return run;
}

}  // namespace velxml_test

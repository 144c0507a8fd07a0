/*
 * Helpers that the benchmarks share: running a child program with its output read through a pipe,
 * building a tree of session and take folders of small files, writing out and dropping the page
 * cache, taking a median, and a temporary folder that lasts as long as its object.
 */
#include "bench/BenchSupport.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

extern char** environ;

namespace bench {

int RunProgram(const std::vector<std::string>& arguments, std::vector<std::string>* outputLines) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, standard output becomes the pipe's write end, and the read end is closed so
    // that only the parent reads.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = ::posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        throw std::runtime_error("cannot start " + arguments[0]);
    }
    std::string pending;
    char buffer[1 << 16];
    // The pipe is drained even when no lines are wanted, so that a child writing a lot never stops
    // on a full pipe. Only text ended by a newline becomes a line; a partial line waits in
    // `pending` for the next read.
    for (ssize_t got; (got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
        pending.append(buffer, static_cast<std::size_t>(got));
        std::size_t start = 0;
        for (std::size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1)
            if (outputLines != nullptr) outputLines->push_back(pending.substr(start, end - start));
        pending.erase(0, start);
    }
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // The exit code, or -1 when the child ended by a signal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TreeShape BuildProjectTree(const std::string& root, const std::vector<std::string>& namePatterns, int sessions) {
    // `serial` runs over the whole tree, so every file name differs: with 20 patterns and 50
    // sessions there are 50 × 50 = 2,500 folders and 50,000 files, numbered 0 to 49,999.
    constexpr int kTakeFoldersEach = 49;
    TreeShape shape;
    int serial = 0;
    auto fill = [&](const std::string& folder) {
        std::filesystem::create_directories(folder);
        ++shape.folders;
        for (const std::string& pattern : namePatterns) {
            char name[256];
            // The pattern is the format itself, so it must hold one integer conversion; a longer
            // name is cut to 255 characters.
            std::snprintf(name, sizeof name, pattern.c_str(), serial++);
            std::ofstream(folder + "/" + name) << 'x';
            ++shape.files;
        }
    };
    for (int session = 0; session < sessions; ++session) {
        const std::string sessionFolder = root + "/Sesion " + std::to_string(session);
        fill(sessionFolder);
        for (int take = 0; take < kTakeFoldersEach; ++take) fill(sessionFolder + "/Tomas " + std::to_string(take));
    }
    return shape;
}

bool DropPageCache(std::string& why) {
    ::sync();
    std::ofstream control("/proc/sys/vm/drop_caches");
    // "3" drops the page cache and the cached directory entries and inodes; opening or writing the
    // file fails without root.
    if (control << "3" << std::flush) return true;
    why = "writing /proc/sys/vm/drop_caches was refused (it needs root)";
    return false;
}

// "1" drops only the page cache; a refusal is ignored.
void LetDeletionsSettle() {
    ::sync();
    // The page cache alone: the folders and files of everybody else's work stay cached.
    std::ofstream("/proc/sys/vm/drop_caches") << "1" << std::flush;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    // `values` must not be empty. With an even count the upper middle value is taken: {3, 1, 2, 4}
    // sorts to 1, 2, 3, 4 and gives 3.
    return values[values.size() / 2];
}

ScratchFolder::ScratchFolder() {
    const char* base = std::getenv("TMPDIR");
    // TMPDIR is used unless it is unset or empty; mkdtemp replaces the X's in place, so `pattern`
    // ends up holding the folder's real name.
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/barrelo-bench-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a scratch folder");
    path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    // Errors are swallowed so that the destructor never throws.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

} // namespace bench

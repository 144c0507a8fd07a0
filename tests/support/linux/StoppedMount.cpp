#include "support/StoppedMount.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace testing_support {
namespace {

bool Mounted(const std::string& target) {
    std::ifstream table("/proc/self/mountinfo");
    for (std::string line; std::getline(table, line);)
        if (line.find(" " + target + " ") != std::string::npos && line.find(" - fuse") != std::string::npos)
            return true;
    return false;
}

// The state letter of /proc/PID/stat: 'T' once a SIGSTOP has taken hold.
char StateOf(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto end = text.rfind(')');
    return end != std::string::npos && end + 2 < text.size() ? text[end + 2] : '?';
}

// The program's full path on the PATH; empty when it is not there.
std::string OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    const std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= folders.size();) {
        const auto end = std::min(folders.find(':', start), folders.size());
        const std::string candidate = folders.substr(start, end - start) + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return {};
}

void Finish(int program) {
    ::kill(program, SIGKILL);
    ::waitpid(program, nullptr, 0);
}

} // namespace

std::unique_ptr<StoppedMount> StoppedMount::Make(const std::string& source, const std::string& target,
                                                 std::string& why) {
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        why = std::string("/dev/fuse: ") + std::strerror(errno);
        return nullptr;
    }
    const std::string bindfs = OnPath("bindfs");
    if (bindfs.empty()) {
        why = "bindfs is not installed (package bindfs)";
        return nullptr;
    }
    std::error_code ignored;
    std::filesystem::create_directories(source, ignored);
    std::filesystem::create_directories(target, ignored);
    // Everything is ready before the fork: the child of a process with threads may only make
    // system calls until it runs the program.
    const char* arguments[] = {bindfs.c_str(), "-f", source.c_str(), target.c_str(), nullptr};
    const pid_t parent = ::getpid();
    const pid_t program = ::fork();
    if (program == 0) {
        // Killed with the test, stopped or not: nothing is left behind by a test that dies.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(1);
        // Out of reach of what is sent to the test's process group (a terminal's hang-up, the
        // hang-up that a group left without a parent outside gets while one of it is stopped):
        // the program's library would unmount on it. It stops and goes on only when told.
        ::setpgid(0, 0);
        ::signal(SIGHUP, SIG_IGN);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::execv(arguments[0], const_cast<char* const*>(arguments));
        ::_exit(127);
    }
    if (program < 0) {
        why = std::string("fork: ") + std::strerror(errno);
        return nullptr;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!Mounted(target)) {
        if (::waitpid(program, nullptr, WNOHANG) == program || std::chrono::steady_clock::now() > deadline) {
            Finish(program);
            why = "bindfs did not mount " + target;
            return nullptr;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(program, SIGSTOP);
    // Until the stop has taken hold, the program could still take one more request.
    while (StateOf(program) != 'T') {
        if (std::chrono::steady_clock::now() > deadline) {
            ::umount2(target.c_str(), MNT_DETACH);
            Finish(program);
            why = "bindfs did not stop";
            return nullptr;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::unique_ptr<StoppedMount>(new StoppedMount(program, target));
}

void StoppedMount::Resume() { ::kill(program_, SIGCONT); }

std::string StoppedMount::Condition() const {
    const char state = StateOf(program_);
    return std::string(state == '?' || state == 'Z' ? "the program has ended"
                       : state == 'T'               ? "the program is stopped"
                                                    : "the program runs") +
           (Mounted(target_) ? ", mounted" : ", no longer mounted");
}

StoppedMount::~StoppedMount() {
    Resume();
    // Whatever still waits on the mount is answered before it goes.
    if (::umount2(target_.c_str(), 0) != 0) ::umount2(target_.c_str(), MNT_DETACH);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (::waitpid(program_, nullptr, WNOHANG) != program_) {
        if (std::chrono::steady_clock::now() > deadline) {
            Finish(program_);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace testing_support

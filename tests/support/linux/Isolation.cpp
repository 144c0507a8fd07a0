#include "support/Isolation.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace testing_support {
namespace {

int WaitFor(pid_t child) {
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return 102;
    return WEXITSTATUS(status);
}

} // namespace

bool UsePrivateMounts() {
    return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

std::unique_ptr<ScopedMount> ScopedMount::Make(const std::string& type, const std::string& source,
                                               const std::string& target, const std::string& options, std::string& why) {
    std::error_code ignored;
    std::filesystem::create_directories(target, ignored);
    if (::mount(source.c_str(), target.c_str(), type.c_str(), 0, options.empty() ? nullptr : options.c_str()) == 0)
        return std::unique_ptr<ScopedMount>(new ScopedMount(target));
    why = "mount -t " + type + " on " + target + ": " + std::strerror(errno);
    return nullptr;
}

std::unique_ptr<ScopedMount> ScopedMount::Bind(const std::string& source, const std::string& target, std::string& why) {
    std::error_code ignored;
    std::filesystem::create_directories(target, ignored);
    if (::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) == 0)
        return std::unique_ptr<ScopedMount>(new ScopedMount(target));
    why = "mount --bind " + source + " " + target + ": " + std::strerror(errno);
    return nullptr;
}

ScopedMount::~ScopedMount() { ::umount2(target_.c_str(), MNT_DETACH); }

int RunWithOwnProcessTable(const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::unshare(CLONE_NEWPID | CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            ::_exit(77);
        // The first child in the new namespace is its process 1; /proc is mounted afresh for it.
        const pid_t inner = ::fork();
        if (inner == 0) {
            if (::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0) ::_exit(77);
            ::_exit(body());
        }
        ::_exit(WaitFor(inner));
    }
    return WaitFor(child);
}

} // namespace testing_support

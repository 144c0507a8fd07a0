/*
 * Wraps Linux namespaces for tests: a private mount namespace, mounts undone when their object is
 * destroyed, and a child run as the first process of its own PID namespace with a fresh /proc.
 */
#include "support/Isolation.h"

#include "support/ChildProcess.h"

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace testing_support {

bool UsePrivateMounts() {
    // Making / recursively private stops later mounts from propagating back to the namespace the
    // process came from.
    return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

std::unique_ptr<ScopedMount> ScopedMount::Make(const std::string& type, const std::string& source,
                                               const std::string& target, const std::string& options, std::string& why) {
    std::error_code ignored;
    // Errors are ignored here; a missing target shows up as the mount's own failure in why.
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

// MNT_DETACH takes the mount away at once, even while files beneath it are still in use.
ScopedMount::~ScopedMount() { ::umount2(target_.c_str(), MNT_DETACH); }

int RunWithOwnProcessTable(const std::function<int()>& body) {
    return RunInChild([&] {
        // A new PID namespace takes effect only for children created afterwards, so body runs one
        // fork deeper.
        if (::unshare(CLONE_NEWPID | CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return 77;
        // The first child in the new namespace is its process 1; /proc is mounted afresh for it.
        return RunInChild([&] {
            if (::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0) return 77;
            return body();
        });
    });
}

} // namespace testing_support

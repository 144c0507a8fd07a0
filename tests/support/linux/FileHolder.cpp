#include "support/FileHolder.h"

#include <fcntl.h>
#include <sched.h>
#include <grp.h>
#include <sys/prctl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <stdexcept>
#include <thread>

namespace testing_support {
namespace {

// Changing users leaves a process undumpable, which hides its /proc entries from that user;
// a program the user started is dumpable, and so is this one again.
bool BecomeUser(uid_t user) {
    return ::setgroups(0, nullptr) == 0 && ::setresgid(user, user, user) == 0 && ::setresuid(user, user, user) == 0 &&
           ::prctl(PR_SET_DUMPABLE, 1) == 0;
}

// Forks a child that runs `body`, which never returns and tells on the pipe `ready` whether it
// got going ('y') or not. Returns once it has told; throws `failure` when it could not.
pid_t StartChild(const std::function<void(int ready)>& body, const char* failure) {
    int ready[2];
    if (::pipe(ready) != 0) throw std::runtime_error("pipe");
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork");
    if (child == 0) {
        ::close(ready[0]);
        body(ready[1]);
        ::_exit(1);
    }
    ::close(ready[1]);
    char status = 0;
    const bool told = ::read(ready[0], &status, 1) == 1;
    ::close(ready[0]);
    if (!told || status != 'y') {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        throw std::runtime_error(failure);
    }
    return child;
}

void EndChild(std::intptr_t child) {
    if (child > 0) {
        ::kill(static_cast<pid_t>(child), SIGKILL);
        ::waitpid(static_cast<pid_t>(child), nullptr, 0);
    }
}

} // namespace

// Linux has no sharing modes: `sharing` is for Windows.
FileHolder::FileHolder(const std::vector<std::string>& paths, Way way, std::optional<unsigned> user, Sharing) {
    child_ = StartChild(
        [&](int ready) {
            rlimit limit{};
            ::getrlimit(RLIMIT_NOFILE, &limit);
            limit.rlim_cur = limit.rlim_max;
            ::setrlimit(RLIMIT_NOFILE, &limit);
            char status = 'y';
            if (user && !BecomeUser(*user)) status = 'n';
            if (way == Way::NoAccessInThread) {
                std::thread([paths, ready, status]() mutable {
                    if (::unshare(CLONE_FILES) != 0) status = 'n';
                    for (const std::string& path : paths)
                        if (::open(path.c_str(), O_ACCMODE) < 0) status = 'n';
                    if (::write(ready, &status, 1) != 1) ::_exit(1);
                    for (;;) ::pause();
                }).detach();
                // The first thread ends alone, without unwinding the stack that the other copied from.
                ::syscall(SYS_exit, 0);
            }
            for (const std::string& path : paths) {
                const int mode = way == Way::Writing    ? O_WRONLY
                                 : way == Way::NoAccess ? O_ACCMODE
                                 : way == Way::PathOnly ? O_PATH
                                                        : O_RDONLY;
                const int fd = ::open(path.c_str(), mode);
                if (fd < 0) {
                    status = 'n';
                    continue;
                }
                if (way == Way::Mapped) {
                    if (::mmap(nullptr, 1, PROT_READ, MAP_SHARED, fd, 0) == MAP_FAILED) status = 'n';
                    ::close(fd);
                }
            }
            if (::write(ready, &status, 1) != 1) ::_exit(1);
            for (;;) ::pause();
        },
        "the holding process could not open its files");
}

FileHolder::~FileHolder() { EndChild(child_); }

RenamingSaver::RenamingSaver(const std::string& path, std::optional<unsigned> user) {
    child_ = StartChild(
        [&](int ready) {
            if (user && !BecomeUser(*user)) ::_exit(1);
            const std::string temporary = path + ".tmp";
            int previous = -1;
            for (;;) {
                const int fd = ::open(temporary.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
                if (fd < 0 || ::write(fd, "take", 4) != 4 || ::rename(temporary.c_str(), path.c_str()) != 0) ::_exit(1);
                if (previous >= 0) {
                    ::close(previous);
                } else if (::write(ready, "y", 1) != 1) {
                    ::_exit(1);
                }
                previous = fd;
            }
        },
        "the saving process could not save");
}

RenamingSaver::~RenamingSaver() { EndChild(child_); }

} // namespace testing_support

/*
 * Forks a child that opens each given path in the chosen way and then sleeps, keeping the files in
 * use until the destructor kills it. The constructor waits for the child's one-byte report on a
 * pipe, 'y' when every open succeeded, and throws otherwise.
 */
#include "support/FileHolder.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace testing_support {

FileHolder::FileHolder(const std::vector<std::string>& paths, Way way) {
    int ready[2];
    if (::pipe(ready) != 0) throw std::runtime_error("pipe");
    child_ = ::fork();
    if (child_ < 0) throw std::runtime_error("fork");
    if (child_ == 0) {
        ::close(ready[0]);
        rlimit limit{};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        // The soft descriptor limit is raised to the hard one, so that a long list of paths can
        // all stay open at once.
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
        char status = 'y';
        for (const std::string& path : paths) {
            const int mode = way == Way::Writing ? O_WRONLY : way == Way::NoAccess ? O_ACCMODE : O_RDONLY;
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
        if (::write(ready[1], &status, 1) != 1) ::_exit(1);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char status = 0;
    // The write end is closed first, so a child that dies before reporting gives end of file here
    // instead of a hang.
    const bool told = ::read(ready[0], &status, 1) == 1;
    ::close(ready[0]);
    if (!told || status != 'y') throw std::runtime_error("the holding process could not open its files");
}

FileHolder::~FileHolder() {
    if (child_ > 0) {
        ::kill(child_, SIGKILL);
        ::waitpid(child_, nullptr, 0);
    }
}

} // namespace testing_support

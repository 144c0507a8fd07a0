/*
 * Runs a callable in a forked child and turns the way the child ends into an exit code.
 * RunWithOwnMounts first gives that child a private mount namespace, so mounts made by the body go
 * away with the child.
 */
#include "support/ChildProcess.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

int RunInChild(const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(body());
    int status = 0;
    // A failed fork, a failed wait or a child ended by a signal all give 102.
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return 102;
    return WEXITSTATUS(status);
}

int RunWithOwnMounts(const std::function<int()>& body) {
    return RunInChild([&] {
        // Private, so that nothing mounted here reaches the machine's own mount table.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return kNoOwnMounts;
        return body();
    });
}

} // namespace testing_support

/*
 * Runs body in a traced child and stops it at a chosen rename system call, so a test can look at
 * the file system while the rename is pending or just done. The constructor forks, lets the child
 * stop itself, then steps it from one system-call stop to the next until the wanted rename is
 * reached; on failure why_ says why. Finish detaches the child and collects its exit code, and
 * Kill ends it; the destructor kills a child still held.
 */
#include "support/StoppedAtRename.h"

#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {
namespace {

// SYS_rename exists only on some architectures, so it is checked only where it is defined.
bool IsRename(unsigned long long number) {
#ifdef SYS_rename
    if (number == SYS_rename) return true;
#endif
    return number == SYS_renameat || number == SYS_renameat2;
}

int ExitCodeOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 102; }

} // namespace

StoppedAtRename::StoppedAtRename(const std::function<int()>& body, When when, int skip) {
    child_ = ::fork();
    if (child_ == 0) {
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(101);
        ::raise(SIGSTOP);
        ::_exit(body());
    }
    int status = 0;
    if (child_ < 0 || ::waitpid(child_, &status, 0) != child_ || !WIFSTOPPED(status)) {
        why_ = "the child could not be started";
        // A child that exited or died instead of stopping is already reaped, so its code is kept
        // and ended_ spares a later wait.
        if (child_ > 0 && !WIFSTOPPED(status)) ended_ = true, exitCode_ = ExitCodeOf(status);
        return;
    }
    // TRACESYSGOOD marks system-call stops as SIGTRAP|0x80 to tell them from real signals.
    // EXITKILL kills the child if this process dies while holding it.
    if (::ptrace(PTRACE_SETOPTIONS, child_, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL) != 0) {
        why_ = "this machine does not let a process watch its child's calls (ptrace)";
        Kill();
        return;
    }
    bool inRename = false;
    int signal = 0;
    for (;;) {
        // Each round resumes the child up to its next system-call entry or exit, handing on any
        // signal withheld at the previous stop.
        if (::ptrace(PTRACE_SYSCALL, child_, nullptr, reinterpret_cast<void*>(static_cast<long>(signal))) != 0 ||
            ::waitpid(child_, &status, 0) != child_) {
            why_ = "the child was lost";
            Kill();
            return;
        }
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            ended_ = true;
            exitCode_ = ExitCodeOf(status);
            why_ = "the child ended without the rename";
            return;
        }
        signal = 0;
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            signal = WSTOPSIG(status); // a signal of the child's own, passed on
            continue;
        }
        __ptrace_syscall_info info{};
        if (::ptrace(PTRACE_GET_SYSCALL_INFO, child_, reinterpret_cast<void*>(sizeof info), &info) <= 0) {
            why_ = "this kernel does not tell a watched child's calls";
            Kill();
            return;
        }
        if (info.op == PTRACE_SYSCALL_INFO_ENTRY) {
            inRename = IsRename(info.entry.nr);
            // skip counts the renames to let through: with skip 1, the first rename runs and the
            // child stops on entering the second, before that call takes effect.
            if (inRename && when == When::BeforeRename && skip-- == 0) break;
        } else if (info.op == PTRACE_SYSCALL_INFO_EXIT && inRename) {
            inRename = false;
            // AfterMove waits for a rename that returned 0; a failed rename clears inRename, and
            // the search goes on.
            if (when == When::AfterMove && info.exit.rval == 0) break;
        }
    }
    // The child stays stopped at this system-call stop until Finish or Kill.
    held_ = true;
}

int StoppedAtRename::Finish() {
    if (!ended_ && child_ > 0) {
        ::ptrace(PTRACE_DETACH, child_, nullptr, nullptr);
        int status = 0;
        // Detaching resumes the child, which runs body to its end; this waits for that end.
        exitCode_ = ::waitpid(child_, &status, 0) == child_ ? ExitCodeOf(status) : 102;
        ended_ = true;
    }
    held_ = false;
    return exitCode_;
}

void StoppedAtRename::Kill() {
    if (!ended_ && child_ > 0) {
        ::kill(child_, SIGKILL);
        int status = 0;
        ::waitpid(child_, &status, 0);
        ended_ = true;
    }
    held_ = false;
}

StoppedAtRename::~StoppedAtRename() { Kill(); }

} // namespace testing_support

#pragma once

#include <sys/types.h>

#include <functional>

namespace testing_support {

// A child process that runs `body` while this process watches the calls it makes to the system,
// and that is held still at a rename (rename, renameat, renameat2): a cleanup caught between the
// test of a file and its move aside, or between the move and the removal.
class StoppedAtRename {
public:
    enum class When {
        BeforeRename, // at the start of a rename: nothing has moved yet
        AfterMove,    // at the end of the first rename that moved something
    };

    // Returns once the child is held there, or has ended without getting there. `skip` renames
    // are let through first (BeforeRename only).
    StoppedAtRename(const std::function<int()>& body, When when, int skip = 0);
    ~StoppedAtRename();
    StoppedAtRename(const StoppedAtRename&) = delete;
    StoppedAtRename& operator=(const StoppedAtRename&) = delete;

    // False where the child ended first, or could not be watched (the reason in Why()).
    bool Held() const { return held_; }
    const char* Why() const { return why_; }
    pid_t Process() const { return child_; }

    // Lets the child run on to its end; its exit code, or 102 when it did not end normally.
    int Finish();
    // Ends the child with SIGKILL where it stands, as a crash or a power cut would.
    void Kill();

private:
    pid_t child_ = -1;
    bool held_ = false;
    bool ended_ = false;
    int exitCode_ = 102;
    const char* why_ = "";
};

} // namespace testing_support

#include "platform/linux/WriteLease.h"

#include <fcntl.h>

#include <cerrno>
#include <csignal>
#include <mutex>

namespace platform {
namespace {

// While a lease is held, another process that opens the file makes the kernel signal the holder
// with SIGIO, whose default action ends the program. A lease is asked about, never waited on for
// its break, so the signal is ignored, once, for the whole program.
void IgnoreLeaseBreakSignal() {
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGIO, SIG_IGN); });
}

} // namespace

WriteLease::WriteLease(int fd) : fd_(fd) {
    IgnoreLeaseBreakSignal();
    if (::fcntl(fd, F_SETLEASE, F_WRLCK) == 0) {
        answer_ = Answer::Granted;
        return;
    }
    // EAGAIN (EBUSY on older kernels) means open elsewhere; EACCES and EPERM (not the owner, no
    // CAP_LEASE), EINVAL (no leases on this file system) and EBADF (no read access) tell nothing.
    answer_ = (errno == EAGAIN || errno == EBUSY) ? Answer::HeldElsewhere : Answer::Unavailable;
}

// A break under way shows in the lease's type. Setting the lease again asks the kernel afresh
// whether any other descriptor is open, which also catches an open that has counted itself in
// but not yet come to the lease.
bool WriteLease::Unbroken() const {
    return answer_ == Answer::Granted && ::fcntl(fd_, F_GETLEASE) == F_WRLCK && ::fcntl(fd_, F_SETLEASE, F_WRLCK) == 0;
}

WriteLease::~WriteLease() {
    if (answer_ == Answer::Granted) ::fcntl(fd_, F_SETLEASE, F_UNLCK);
}

} // namespace platform

namespace platform {

ReadLease::ReadLease(int fd) : fd_(fd) {
    IgnoreLeaseBreakSignal();
    held_ = ::fcntl(fd, F_SETLEASE, F_RDLCK) == 0;
}

// A break under way shows in the lease's type, which then names what the breaker waits for.
bool ReadLease::Unbroken() {
    if (held_ && ::fcntl(fd_, F_GETLEASE) != F_RDLCK) {
        ::fcntl(fd_, F_SETLEASE, F_UNLCK);
        held_ = false;
    }
    return held_;
}

ReadLease::~ReadLease() {
    if (held_) ::fcntl(fd_, F_SETLEASE, F_UNLCK);
}

} // namespace platform

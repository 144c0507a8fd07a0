#include "platform/FileUse.h"

#include "platform/linux/Descriptor.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>

namespace platform {
namespace {

// While a lease is held, another process that opens the file makes the kernel signal the holder
// with SIGIO, whose default action ends the program. The lease lasts microseconds and is never
// meant to be broken, so the signal is ignored, once, for the whole program.
void IgnoreLeaseBreakSignal() {
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGIO, SIG_IGN); });
}

enum class LeaseAnswer { Free, HeldElsewhere, Unavailable };

// A write lease is granted only when no other descriptor or mapping is open on the file.
LeaseAnswer TryWriteLease(int fd) {
    IgnoreLeaseBreakSignal();
    if (::fcntl(fd, F_SETLEASE, F_WRLCK) == 0) {
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
        return LeaseAnswer::Free;
    }
    // EAGAIN (or EBUSY on older kernels) means open elsewhere; EACCES/EPERM (not the owner and no
    // CAP_LEASE) and EINVAL (a file system without leases) say nothing about the file.
    return (errno == EAGAIN || errno == EBUSY) ? LeaseAnswer::HeldElsewhere : LeaseAnswer::Unavailable;
}

bool SameFile(const struct stat& a, dev_t device, ino_t inode) { return a.st_dev == device && a.st_ino == inode; }

// Looks through the open files and the memory mappings of every process this program may look
// at, itself excluded. Processes of other users stay hidden from an unprivileged program.
bool HeldOpenByAnotherProcess(dev_t device, ino_t inode) {
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return false;
    const std::string self = std::to_string(::getpid());
    bool held = false;
    while (!held) {
        const dirent* process = ::readdir(proc);
        if (process == nullptr) break;
        const std::string_view pid = process->d_name;
        if (pid.find_first_not_of("0123456789") != std::string_view::npos || pid == self) continue;

        const std::string fdFolder = "/proc/" + std::string(pid) + "/fd";
        if (DIR* fds = ::opendir(fdFolder.c_str())) {
            while (const dirent* fd = ::readdir(fds)) {
                struct stat target {};
                if (fd->d_name[0] != '.' && ::stat((fdFolder + "/" + fd->d_name).c_str(), &target) == 0 &&
                    SameFile(target, device, inode)) {
                    held = true;
                    break;
                }
            }
            ::closedir(fds);
        }
        if (held) break;

        // A mapping outlives the descriptor it was made from: "start-end perms offset major:minor inode path".
        const std::string maps = "/proc/" + std::string(pid) + "/maps";
        if (std::FILE* file = std::fopen(maps.c_str(), "re")) {
            char line[4096];
            while (std::fgets(line, sizeof line, file) != nullptr) {
                unsigned major = 0, minor = 0;
                unsigned long long mappedInode = 0;
                if (std::sscanf(line, "%*s %*s %*s %x:%x %llu", &major, &minor, &mappedInode) == 3 &&
                    mappedInode == inode && makedev(major, minor) == device) {
                    held = true;
                    break;
                }
            }
            std::fclose(file);
        }
    }
    ::closedir(proc);
    return held;
}

} // namespace

bool IsFileInUse(const std::string& path, InUseMethod method) {
    struct stat info {};
    // Only ordinary files are ever opened: opening a device or a pipe can have effects of its own.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return true;
    // Without any write permission bit the file is read-only, also for root, who may write anyway.
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return true;
    if (::access(path.c_str(), W_OK) != 0) return true;

    Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.Valid()) return true;
    struct stat opened {};
    if (::fstat(fd.Get(), &opened) != 0 || !S_ISREG(opened.st_mode)) return true;

    if (method != InUseMethod::ProcessTable) {
        const LeaseAnswer lease = TryWriteLease(fd.Get());
        if (lease != LeaseAnswer::Unavailable) return lease == LeaseAnswer::HeldElsewhere;
        if (method == InUseMethod::Lease) return true;
    }
    return HeldOpenByAnotherProcess(opened.st_dev, opened.st_ino);
}

bool IsOrdinaryFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool PathExists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

bool DeleteFile(const std::string& path) {
    // Callers reach here with paths they found to be ordinary files a moment ago, so the file is
    // opened at once, without following a link, and its type checked on the open descriptor.
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC));
    struct stat own {};
    if (!fd.Valid()) {
        if (::lstat(path.c_str(), &own) != 0) return false;
        if (S_ISLNK(own.st_mode)) return ::unlink(path.c_str()) == 0; // the link itself
        if (!S_ISREG(own.st_mode)) return false;
        // Without read access no lease can be had: the process table is asked instead.
        if (HeldOpenByAnotherProcess(own.st_dev, own.st_ino)) return false;
        return ::unlink(path.c_str()) == 0;
    }
    if (::fstat(fd.Get(), &own) != 0 || !S_ISREG(own.st_mode)) return false;

    // Unlinking an open file succeeds here while it fails on Windows and the file stays. Keep the
    // Windows effect: the file is removed only while a write lease shows that nobody has it open,
    // and holding the lease keeps anybody from opening it in between.
    IgnoreLeaseBreakSignal();
    if (::fcntl(fd.Get(), F_SETLEASE, F_WRLCK) == 0) {
        const bool removed = ::unlink(path.c_str()) == 0;
        ::fcntl(fd.Get(), F_SETLEASE, F_UNLCK);
        return removed;
    }
    if (errno == EAGAIN || errno == EBUSY) return false;
    if (HeldOpenByAnotherProcess(own.st_dev, own.st_ino)) return false;
    return ::unlink(path.c_str()) == 0;
}

} // namespace platform

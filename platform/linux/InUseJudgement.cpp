#include "platform/linux/InUseJudgement.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string>

namespace platform {
namespace {

// "Not writable by this user", asked of the open file itself so that no name can be swapped in.
bool WritableByThisUser(int fd) {
    if (::syscall(SYS_faccessat2, fd, "", W_OK, AT_EMPTY_PATH | AT_EACCESS) == 0) return true;
    if (errno != ENOSYS) return false;
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::faccessat(AT_FDCWD, self.c_str(), W_OK, AT_EACCESS) == 0;
}

// File systems whose files programs on other machines may hold, which no picture of this
// machine's processes shows: there only the server's word, a lease resting on its delegation or
// oplock, clears a file. Asked only where no lease was granted: on a local disk, where the
// file's owner and root get one, the question costs nothing.
bool OnNetworkFileSystem(int fd) {
    struct statfs info {};
    if (::fstatfs(fd, &info) != 0) return true;
    switch (static_cast<unsigned long>(info.f_type)) {
    case NFS_SUPER_MAGIC:
    case CIFS_SUPER_MAGIC:
    case SMB2_SUPER_MAGIC:
    case SMB_SUPER_MAGIC:
    case V9FS_MAGIC:
    case CEPH_SUPER_MAGIC:
    case AFS_SUPER_MAGIC:
    case AFS_FS_MAGIC:
    case CODA_SUPER_MAGIC:
    case NCP_SUPER_MAGIC: return true;
    default: return false;
    }
}

int OpenAt2(int folderFd, const char* name, int flags, unsigned long long resolve) {
    open_how how{};
    how.flags = static_cast<unsigned long long>(flags | O_CLOEXEC);
    how.resolve = resolve;
    return static_cast<int>(::syscall(SYS_openat2, folderFd, name, &how, sizeof how));
}

} // namespace

int OpenForJudgement(int folderFd, const char* name, int extraFlags, unsigned long long resolve, struct stat& info,
                     int ownDescriptors) {
    const int path = OpenAt2(folderFd, name, O_PATH | extraFlags, resolve);
    if (path < 0) return -1;
    if (::fstat(path, &info) != 0) {
        ::close(path);
        return -1;
    }
    if (!S_ISREG(info.st_mode)) return path;
    // Non-blocking, so that a file under somebody else's lease answers at once instead of waiting.
    constexpr int kReading = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    char number[16];
    const auto end = std::to_chars(number, number + sizeof number - 1, path).ptr;
    *end = '\0';
    const int readable = ownDescriptors >= 0 ? ::openat(ownDescriptors, number, kReading)
                                             : ::open(("/proc/self/fd/" + std::string(number)).c_str(), kReading);
    if (readable < 0) {
        if (errno == EACCES) return path;
        ::close(path);
        return -1;
    }
    // The same file as the path descriptor: its fstat stands.
    ::close(path);
    return readable;
}

bool JudgeInUse(int fd, const struct stat& info, const HolderPicture& picture, InUseMethod method,
                std::optional<WriteLease>& lease) {
    if (!S_ISREG(info.st_mode)) return true;
    // Without any write permission bit the file is read-only, also for root, who may write anyway.
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return true;
    if (!WritableByThisUser(fd)) return true;

    if (method == InUseMethod::ProcessTable)
        return picture.Holds(fd, info) || !picture.SeesEveryProcess() || OnNetworkFileSystem(fd);

    const WriteLease::Answer answer = lease.emplace(fd).Result();
    if (answer == WriteLease::Answer::HeldElsewhere) return true;
    if (method == InUseMethod::Lease) return answer != WriteLease::Answer::Granted;
    // A lease misses a mapping on overlayfs and a descriptor opened for no access at all.
    if (picture.Holds(fd, info)) return true;
    if (answer == WriteLease::Answer::Granted) return false;
    // Where no lease can be had, only a picture of every process can clear the file, and only
    // when every program that could hold it runs on this machine.
    return !picture.SeesEveryProcess() || OnNetworkFileSystem(fd);
}

} // namespace platform

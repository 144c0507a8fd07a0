#include "platform/FolderListing.h"

#include "platform/Wildcard.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {
namespace {

// How the attribute bits are derived here, in one place:
//   ReadOnly (1)      no write permission bit is set, so it holds for root as well
//   Hidden (2)        the name begins with "."
//   Directory (16)    a folder
//   Archive (32)      an ordinary file
//   ReparsePoint (1024) the entry itself is a symbolic link
//   System (4) and the other Windows bits are never set.
FileAttributes AttributesOf(const std::string& name, mode_t targetMode, bool isLink) {
    std::uint32_t bits = 0;
    if ((targetMode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) bits |= FileAttributes::ReadOnly;
    if (!name.empty() && name.front() == '.' && name != "." && name != "..") bits |= FileAttributes::Hidden;
    if (S_ISDIR(targetMode)) bits |= FileAttributes::Directory;
    if (S_ISREG(targetMode)) bits |= FileAttributes::Archive;
    if (isLink) bits |= FileAttributes::ReparsePoint;
    return FileAttributes(bits);
}

FileTime ToFileTime(const struct statx_timestamp& t) {
    return FileTime(std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec));
}

std::optional<EntryKind> KindOf(mode_t targetMode, bool isLink) {
    if (S_ISREG(targetMode)) return EntryKind::File;
    if (S_ISDIR(targetMode)) return isLink ? EntryKind::FolderLink : EntryKind::Folder;
    return std::nullopt;
}

} // namespace

struct FolderListing::State {
    DIR* dir = nullptr;
    int fd = -1;
    std::string pattern;
};

FolderListing::FolderListing(const std::string& folderPath, const std::string& pattern)
    : state_(std::make_unique<State>()) {
    // "*" fits every name: the common listing of a whole folder asks nothing of the matcher.
    if (pattern != "*") state_->pattern = pattern;
    const int fd = ::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    state_->dir = ::fdopendir(fd);
    if (state_->dir == nullptr) {
        ::close(fd);
        return;
    }
    state_->fd = fd;
}

FolderListing::~FolderListing() {
    if (state_->dir != nullptr) ::closedir(state_->dir);
}

bool FolderListing::IsOpen() const { return state_->dir != nullptr; }

bool FolderListing::Next(ListedEntry& entry) {
    if (state_->dir == nullptr) return false;
    while (const dirent* raw = ::readdir(state_->dir)) {
        if (!state_->pattern.empty() && !MatchesWildcard(raw->d_name, state_->pattern)) continue;
        entry.name.assign(raw->d_name);
        // Most file systems tell the type in the listing; only links and the rare file system
        // that does not need a look at the entry itself.
        switch (raw->d_type) {
        case DT_REG:
            entry.kind = EntryKind::File;
            entry.isLink = false;
            return true;
        case DT_DIR:
            entry.kind = EntryKind::Folder;
            entry.isLink = false;
            return true;
        case DT_LNK:
        case DT_UNKNOWN: {
            struct stat own {};
            if (::fstatat(state_->fd, raw->d_name, &own, AT_SYMLINK_NOFOLLOW) != 0) continue;
            const bool isLink = S_ISLNK(own.st_mode);
            struct stat target = own;
            if (isLink && ::fstatat(state_->fd, raw->d_name, &target, 0) != 0) continue;
            if (const auto kind = KindOf(target.st_mode, isLink)) {
                entry.kind = *kind;
                entry.isLink = isLink;
                return true;
            }
            continue;
        }
        default: continue;
        }
    }
    return false;
}

namespace {

std::string LastComponent(const std::string& path) {
    const auto separator = path.rfind('/');
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

// `name` as the attribute bits see it: the last component of `path`, or `path` itself.
std::optional<EntryDetails> DetailsAt(int folderFd, const char* path, int flags, const std::string& name, bool isLink) {
    struct statx target {};
    const unsigned mask = STATX_TYPE | STATX_MODE | STATX_INO | STATX_SIZE | STATX_ATIME | STATX_MTIME | STATX_BTIME;
    // An automount point is looked at, never triggered: mounting could wait on an unreachable server.
    if (::statx(folderFd, path, flags | AT_STATX_SYNC_AS_STAT | AT_NO_AUTOMOUNT, mask, &target) != 0)
        return std::nullopt;
    EntryDetails details;
    details.attributes = AttributesOf(name, target.stx_mode, isLink);
    details.size = target.stx_size;
    details.times.lastWrite = ToFileTime(target.stx_mtime);
    details.times.lastAccess = ToFileTime(target.stx_atime);
    // Where the file system keeps no birth time, the modification time stands in for it.
    details.times.creation =
        (target.stx_mask & STATX_BTIME) != 0 ? ToFileTime(target.stx_btime) : details.times.lastWrite;
    details.volume = (std::uint64_t{target.stx_dev_major} << 32) | target.stx_dev_minor;
    details.fileId = target.stx_ino;
    details.mountPoint = (target.stx_attributes & (STATX_ATTR_MOUNT_ROOT | STATX_ATTR_AUTOMOUNT)) != 0;
    return details;
}

} // namespace

std::optional<EntryDetails> FolderListing::Details(const ListedEntry& entry) const {
    if (state_->dir == nullptr) return std::nullopt;
    return DetailsAt(state_->fd, entry.name.c_str(), 0, entry.name, entry.isLink);
}

std::optional<EntryDetails> FolderListing::FolderDetails(const ListedEntry& entry) const {
    if (state_->dir == nullptr) return std::nullopt;
    if (entry.kind != EntryKind::Folder || entry.isLink) return Details(entry);
    // Opened as a path that may not leave this file system: on a mount point the system refuses
    // it from its own table of mounts, without asking the file system mounted there anything.
    open_how how{};
    how.flags = O_PATH | O_NOFOLLOW | O_CLOEXEC;
    how.resolve = RESOLVE_NO_XDEV | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const int fd = static_cast<int>(::syscall(SYS_openat2, state_->fd, entry.name.c_str(), &how, sizeof how));
    if (fd < 0) {
        if (errno == EXDEV) {
            EntryDetails mounted;
            mounted.attributes = AttributesOf(entry.name, S_IFDIR | S_IWUSR, false);
            mounted.mountPoint = true;
            return mounted;
        }
        if (errno == ENOSYS || errno == EINVAL || errno == EPERM) return Details(entry); // an older system
        return std::nullopt;                                                             // gone meanwhile
    }
    auto details = DetailsAt(fd, "", AT_EMPTY_PATH, entry.name, false);
    ::close(fd);
    return details;
}

std::optional<EntryDetails> DetailsOf(const std::string& path) {
    struct stat own {};
    if (path.empty() || ::lstat(path.c_str(), &own) != 0) return std::nullopt;
    return DetailsAt(AT_FDCWD, path.c_str(), 0, LastComponent(path), S_ISLNK(own.st_mode));
}

std::optional<EntryDetails> DetailsOfListed(const std::string& folderPath, const ListedEntry& entry) {
    std::string path = folderPath;
    if (!path.empty() && path.back() != '/') path += '/';
    path += entry.name;
    return DetailsAt(AT_FDCWD, path.c_str(), 0, entry.name, entry.isLink);
}

} // namespace platform

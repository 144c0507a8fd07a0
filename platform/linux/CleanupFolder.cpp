#include "platform/CleanupFolder.h"

#include "platform/linux/Descriptor.h"
#include "platform/linux/FileStampOf.h"
#include "platform/linux/HolderPicture.h"
#include "platform/linux/InUseJudgement.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <optional>
#include <utility>

namespace platform {
namespace {

// Below the searched folder: no link is followed, no mount entered, no ".." climbs out.
constexpr unsigned long long kBeneath = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_NO_XDEV;

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

} // namespace

struct CleanupFolder::State {
    std::string prefix; // the searched folder with one trailing separator
    Descriptor folder;
    InUseMethod method = InUseMethod::Best;
    HolderPicture picture;
    std::optional<BackupRecord> backup;
    FolderLimit limit = FolderLimit::None;
    std::uint64_t bytesFreed = 0;
    unsigned long removals = 0;

    // The folder that holds `path`, opened beneath the searched folder, and the name in it.
    Descriptor OpenParent(const std::string& path, std::string& name) const;
    bool MatchesBackupCopy(const std::string& path, const struct stat& info) const;
    Removal RemoveTested(int parent, const std::string& name, const struct stat& tested, const std::function<bool()>& stillUnused);
    std::string PrivateNameFor(const std::string& name);
};

CleanupFolder::CleanupFolder(const std::string& searchedFolder, InUseMethod method) : state_(std::make_unique<State>()) {
    std::string folder = searchedFolder;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    state_->prefix = folder == "/" ? folder : folder + "/";
    state_->method = method;
    // An empty or relative folder names nothing that a cleanup could stay inside.
    if (!folder.empty() && folder.front() == '/')
        state_->folder = Descriptor(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    state_->limit = CleanupLimitOf(folder);
    // A folder where nothing may go needs no look at the processes.
    if (method != InUseMethod::Lease && state_->limit == FolderLimit::None) state_->picture = HolderPicture::Take();
}

CleanupFolder::~CleanupFolder() = default;

namespace {

#ifndef STATX_MNT_ID_UNIQUE
#define STATX_MNT_ID_UNIQUE 0x4000U
#endif

// A folder is told by its mount and its inode. The mount, not the device: another card from the
// same recorder, or a clone of the disk, put in the same reader has the same device number and
// the same inode numbers. Where the kernel has them, mount ids are never reused.
std::optional<FolderIdentity> IdentityAt(int fd, const char* path, int flags) {
    struct statx info {};
    if (::statx(fd, path, flags | AT_NO_AUTOMOUNT, STATX_TYPE | STATX_INO | STATX_MNT_ID_UNIQUE | STATX_MNT_ID, &info) != 0 ||
        !S_ISDIR(info.stx_mode) || (info.stx_mask & (STATX_MNT_ID_UNIQUE | STATX_MNT_ID)) == 0)
        return std::nullopt;
    return FolderIdentity{info.stx_mnt_id, info.stx_ino};
}

} // namespace

std::optional<FolderIdentity> IdentityOf(const std::string& path) {
    if (path.empty()) return std::nullopt;
    return IdentityAt(AT_FDCWD, path.c_str(), 0);
}

void CleanupFolder::RequireIdentity(const FolderIdentity& searched) {
    if (!state_->folder.Valid() || IdentityAt(state_->folder.Get(), "", AT_EMPTY_PATH) != searched) {
        state_->folder = Descriptor();
        state_->limit = FolderLimit::Replaced;
    }
}

FolderLimit CleanupFolder::Limit() const { return state_->limit; }

std::uint64_t CleanupFolder::BytesFreed() const { return state_->bytesFreed; }

void CleanupFolder::RequireBackupCopies(BackupRecord copied) { state_->backup = std::move(copied); }

Descriptor CleanupFolder::State::OpenParent(const std::string& path, std::string& name) const {
    if (!folder.Valid() || path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) return Descriptor();
    std::string relative = path.substr(prefix.size());
    // A folder typed with a doubled separator gives paths such as "folder//take.wav".
    relative.erase(0, std::min(relative.find_first_not_of('/'), relative.size()));
    const std::size_t slash = relative.rfind('/');
    name = slash == std::string::npos ? relative : relative.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return Descriptor();
    const std::string parent = slash == std::string::npos ? "." : relative.substr(0, slash);
    open_how how{};
    how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    how.resolve = kBeneath;
    return Descriptor(static_cast<int>(::syscall(SYS_openat2, folder.Get(), parent.c_str(), &how, sizeof how)));
}

bool CleanupFolder::IsInUse(const std::string& path) {
    if (state_->limit != FolderLimit::None) return true;
    std::string name;
    const Descriptor parent = state_->OpenParent(path, name);
    if (!parent.Valid()) return true;
    // As on the original platform, the test itself follows a link to a file: a link counts as
    // in use when its target is. Deleting one still removes only the link.
    struct stat info {};
    const Descriptor fd(OpenForJudgement(parent.Get(), name.c_str(), 0, 0, info));
    if (!fd.Valid()) return true;
    std::optional<WriteLease> lease;
    return JudgeInUse(fd.Get(), info, state_->picture, state_->method, lease);
}

Removal CleanupFolder::Delete(const std::string& path) {
    if (state_->limit != FolderLimit::None) return Removal::Unjudgeable;
    std::string name;
    errno = 0;
    const Descriptor parent = state_->OpenParent(path, name);
    if (!parent.Valid()) return errno == ENOENT ? Removal::Gone : Removal::Unjudgeable;

    // The descriptor pins what was tested until it is removed: no other file can take its inode.
    struct stat info {};
    const Descriptor fd(OpenForJudgement(parent.Get(), name.c_str(), O_NOFOLLOW, kBeneath, info));
    if (!fd.Valid()) return errno == ENOENT ? Removal::Gone : Removal::InUse;
    if (S_ISLNK(info.st_mode)) return state_->RemoveTested(parent.Get(), name, info, [] { return true; }); // the link itself
    if (!S_ISREG(info.st_mode)) return Removal::InUse;

    std::optional<WriteLease> lease;
    if (JudgeInUse(fd.Get(), info, state_->picture, state_->method, lease)) return Removal::InUse;
    // Written to between the comparison and the lease: no longer the file that was compared.
    struct stat now {};
    if (::fstat(fd.Get(), &now) != 0 || now.st_size != info.st_size || now.st_mtim.tv_sec != info.st_mtim.tv_sec ||
        now.st_mtim.tv_nsec != info.st_mtim.tv_nsec)
        return Removal::InUse;
    // Asked of the descriptor of the file that is removed, after the in-use test and under its lease.
    if (state_->backup && !state_->MatchesBackupCopy(path, now)) return Removal::NotBackedUp;
    // The lease makes any program that opens the file meanwhile wait; such a program is about to
    // use the file, so it is kept.
    return state_->RemoveTested(parent.Get(), name, info, [&] {
        return !lease || lease->Result() != WriteLease::Answer::Granted || lease->Unbroken();
    });
}

// The file is compared with itself as it was copied, not with its copy, whose times are kept
// only as finely as the backup's file system keeps them (two seconds on FAT).
bool CleanupFolder::State::MatchesBackupCopy(const std::string& path, const struct stat& now) const {
    std::string relative = path.substr(prefix.size());
    relative.erase(0, std::min(relative.find_first_not_of('/'), relative.size()));
    const FileStamp* copied = backup->Find(relative);
    struct stat copy {};
    return copied != nullptr && *copied == StampOf(now) &&
           ::lstat((backup->BackupFolder() + "/" + relative).c_str(), &copy) == 0 && S_ISREG(copy.st_mode) &&
           static_cast<std::uint64_t>(copy.st_size) == copied->size;
}

// Unlinking by name would remove whatever the name points at by then, perhaps a file that a
// program has just saved over the tested one. The entry is first moved to a private name, where
// nobody else can touch it, and removed only if it is still the file that was tested. A file
// system that cannot rename without replacing (some network shares) gets nothing deleted.
Removal CleanupFolder::State::RemoveTested(int parent, const std::string& name, const struct stat& tested,
                                           const std::function<bool()>& stillUnused) {
    const std::string hidden = PrivateNameFor(name);
    if (::renameat2(parent, name.c_str(), parent, hidden.c_str(), RENAME_NOREPLACE) != 0)
        return errno == ENOENT ? Removal::Gone : Removal::Refused;
    struct stat moved {};
    const bool same = ::fstatat(parent, hidden.c_str(), &moved, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(moved, tested);
    const bool unused = same && stillUnused();
    if (unused && ::unlinkat(parent, hidden.c_str(), 0) == 0) {
        if (S_ISREG(tested.st_mode)) bytesFreed += static_cast<std::uint64_t>(tested.st_size);
        return Removal::Deleted;
    }
    const Removal kept = !same || !unused ? Removal::InUse : Removal::Refused;
    // Back under its own name, unless another file has taken the name meanwhile: a link fails
    // then, where a rename would replace that newer file.
    if (::linkat(parent, hidden.c_str(), parent, name.c_str(), 0) == 0) {
        ::unlinkat(parent, hidden.c_str(), 0);
    } else {
        ::renameat2(parent, hidden.c_str(), parent, name.c_str(), RENAME_NOREPLACE);
    }
    return kept;
}

// The private name says whose file it is, should a file ever be left under it.
std::string CleanupFolder::State::PrivateNameFor(const std::string& name) {
    const std::string tag = ".barrelo-" + std::to_string(::getpid()) + "-" + std::to_string(++removals);
    constexpr std::size_t kLongestName = 255;
    return 1 + name.size() + tag.size() <= kLongestName ? "." + name + tag : tag;
}

} // namespace platform

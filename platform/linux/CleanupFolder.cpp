#include "platform/CleanupFolder.h"

#include "platform/linux/Descriptor.h"
#include "platform/linux/DirectoryStream.h"
#include "platform/linux/FileStampOf.h"
#include "platform/linux/HolderPicture.h"
#include "platform/linux/InUseJudgement.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

namespace platform {
namespace {

// Below the searched folder: no link is followed, no mount entered, no ".." climbs out.
constexpr unsigned long long kBeneath = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_NO_XDEV;

constexpr std::string_view kPrivateTag = ".barrelo-";

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

int OpenBeneath(int folder, const char* path, int flags) {
    open_how how{};
    how.flags = static_cast<unsigned long long>(flags | O_CLOEXEC);
    how.resolve = kBeneath;
    return static_cast<int>(::syscall(SYS_openat2, folder, path, &how, sizeof how));
}

bool NameIsFree(int folder, const char* name) {
    struct stat info {};
    return ::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
}

// Deletions of this process between the move to a private name and the end: while there are
// none, a private name of this process's number was left by an earlier process that had it.
std::atomic<int> deletionsUnderWay{0};

struct DeletionUnderWay {
    DeletionUnderWay() { ++deletionsUnderWay; }
    ~DeletionUnderWay() { --deletionsUnderWay; }
    DeletionUnderWay(const DeletionUnderWay&) = delete;
    DeletionUnderWay& operator=(const DeletionUnderWay&) = delete;
};

// Moves `from` in `fromFolder` back to `to` in `toFolder` only while no file has that name: a
// newer file that took it meanwhile is never replaced. False when the name is taken, or the move
// failed.
bool PutBack(int fromFolder, const char* from, int toFolder, const char* to) {
    // A link fails where the name is taken, where a rename would replace that newer file.
    if (::linkat(fromFolder, from, toFolder, to, 0) == 0) {
        ::unlinkat(fromFolder, from, 0);
        return true;
    }
    if (errno == EEXIST) return false;
    if (::renameat2(fromFolder, from, toFolder, to, RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL) return false;
    // Neither hard links nor a rename that refuses to replace (exFAT and FAT under FUSE): the name
    // is looked at right before a plain rename.
    return NameIsFree(toFolder, to) && ::renameat(fromFolder, from, toFolder, to) == 0;
}

} // namespace

struct CleanupFolder::State {
    // A file that IsInUse opened and found unused, for Delete of the same path right after it.
    struct Judged {
        std::string path;
        Descriptor fd; // the only descriptor of its open file: closing it ends the lease
        struct stat info {};
        std::optional<WriteLease> lease;
        ~Judged() {
            if (lease) lease->EndWithDescriptor();
        }
    };

    std::string prefix; // the searched folder with one trailing separator
    Descriptor folder;
    InUseMethod method = InUseMethod::Best;
    HolderPicture picture;
    std::optional<BackupRecord> backup;
    FolderLimit limit = FolderLimit::None;
    std::uint64_t bytesFreed = 0;
    unsigned long removals = 0;
    pid_t owner = ::getpid();
    std::string ownNumber = std::to_string(owner);
    // This process's open descriptors as files, for reopening one for reading.
    Descriptor ownDescriptors{::open("/proc/self/fd", O_PATH | O_DIRECTORY | O_CLOEXEC)};
    // Those of the process that made the state: a child forked since has its own.
    int OwnDescriptors() const { return ::getpid() == owner ? ownDescriptors.Get() : -1; }
    bool renamesWithoutReplacing = true; // until the file system says it cannot

    // The folder of the last path asked about, beneath the searched folder, kept for the next
    // path of the same folder: a cleanup takes a folder's files one after the other.
    std::string parentRelative;
    Descriptor parent;
    std::unique_ptr<Judged> judged;

    // The folder that holds `path`, opened beneath the searched folder, and the name in it; -1,
    // with errno set, when there is none. The descriptor stays the state's.
    int OpenParent(const std::string& path, std::string& name);
    bool MatchesBackupCopy(const std::string& path, const struct stat& info) const;
    Removal RemoveTested(int parent, const std::string& name, const struct stat& tested,
                         const std::function<bool()>& stillUnused);
    // Moves the tested file from `name` to `hidden` in `hiddenFolder`; Deleted when it is there.
    Removal MoveAside(int parent, const std::string& name, int hiddenFolder, const std::string& hidden,
                      const struct stat& tested);
    std::string PrivateTag();
};

CleanupFolder::CleanupFolder(const std::string& searchedFolder, InUseMethod method)
    : state_(std::make_unique<State>()) {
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
std::optional<FileIdentity> IdentityAt(int fd, const char* path, int flags) {
    struct statx info {};
    if (::statx(fd, path, flags | AT_NO_AUTOMOUNT, STATX_TYPE | STATX_INO | STATX_MNT_ID_UNIQUE | STATX_MNT_ID,
                &info) != 0 ||
        !S_ISDIR(info.stx_mode) || (info.stx_mask & (STATX_MNT_ID_UNIQUE | STATX_MNT_ID)) == 0)
        return std::nullopt;
    return FileIdentity{info.stx_mnt_id, info.stx_ino};
}

} // namespace

std::optional<FileIdentity> IdentityOf(const std::string& path) {
    if (path.empty()) return std::nullopt;
    return IdentityAt(AT_FDCWD, path.c_str(), 0);
}

void CleanupFolder::RequireIdentity(const FileIdentity& searched) {
    if (!state_->folder.Valid() || IdentityAt(state_->folder.Get(), "", AT_EMPTY_PATH) != searched) {
        state_->folder = Descriptor();
        state_->parent = Descriptor();
        state_->judged.reset();
        state_->limit = FolderLimit::Replaced;
    }
}

FolderLimit CleanupFolder::Limit() const { return state_->limit; }

std::uint64_t CleanupFolder::BytesFreed() const { return state_->bytesFreed; }

void CleanupFolder::RequireBackupCopies(BackupRecord copied) { state_->backup = std::move(copied); }

int CleanupFolder::State::OpenParent(const std::string& path, std::string& name) {
    errno = EINVAL;
    if (!folder.Valid() || path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) return -1;
    std::string_view relative = std::string_view(path).substr(prefix.size());
    // A folder typed with a doubled separator gives paths such as "folder//take.wav".
    relative.remove_prefix(std::min(relative.find_first_not_of('/'), relative.size()));
    const std::size_t slash = relative.rfind('/');
    name = slash == std::string_view::npos ? relative : relative.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return -1;
    const std::string_view folderPart =
        slash == std::string_view::npos ? std::string_view(".") : relative.substr(0, slash);
    // The searched folder itself was checked to be the one searched. A folder below it is
    // resolved again for each file: one moved out of the searched folder since its last file
    // (to keep it, say) must not have its files deleted where it went.
    if (parent.Valid() && folderPart == parentRelative && folderPart == ".") return parent.Get();
    parent.Reset(OpenBeneath(folder.Get(), std::string(folderPart).c_str(), O_PATH | O_DIRECTORY));
    const int error = errno;
    parentRelative = parent.Valid() ? folderPart : std::string_view();
    errno = error;
    return parent.Get();
}

bool CleanupFolder::IsInUse(const std::string& path) {
    state_->judged.reset();
    if (state_->limit != FolderLimit::None) return true;
    std::string name;
    const int parent = state_->OpenParent(path, name);
    if (parent < 0) return true;
    auto judged = std::make_unique<State::Judged>();
    judged->fd.Reset(
        OpenForJudgement(parent, name.c_str(), O_NOFOLLOW, kBeneath, judged->info, state_->OwnDescriptors()));
    if (!judged->fd.Valid()) return true;
    if (S_ISLNK(judged->info.st_mode)) {
        // As on the original platform, the test itself follows a link to a file: a link counts
        // as in use when its target is. Deleting one still removes only the link.
        struct stat info {};
        const Descriptor fd(OpenForJudgement(parent, name.c_str(), 0, 0, info, state_->OwnDescriptors()));
        if (!fd.Valid()) return true;
        std::optional<WriteLease> lease;
        return JudgeInUse(fd.Get(), info, state_->picture, state_->method, lease);
    }
    if (JudgeInUse(judged->fd.Get(), judged->info, state_->picture, state_->method, judged->lease)) return true;
    // Kept open, its lease held, for the deletion that follows; until the next call at most.
    judged->path = path;
    state_->judged = std::move(judged);
    return false;
}

Removal CleanupFolder::Delete(const std::string& path) {
    // What IsInUse found unused at this very path serves here; anything else it held goes now.
    std::unique_ptr<State::Judged> judged = std::move(state_->judged);
    if (judged && judged->path != path) judged.reset();
    if (state_->limit != FolderLimit::None) return Removal::Unjudgeable;
    std::string name;
    errno = 0;
    const int parent = state_->OpenParent(path, name);
    if (parent < 0) return errno == ENOENT ? Removal::Gone : Removal::Unjudgeable;

    const bool testedAlready = judged != nullptr;
    if (!testedAlready) {
        // The descriptor pins what was tested until it is removed: no other file can take its inode.
        judged = std::make_unique<State::Judged>();
        judged->fd.Reset(
            OpenForJudgement(parent, name.c_str(), O_NOFOLLOW, kBeneath, judged->info, state_->OwnDescriptors()));
        if (!judged->fd.Valid()) return errno == ENOENT ? Removal::Gone : Removal::InUse;
        if (S_ISLNK(judged->info.st_mode))
            return state_->RemoveTested(parent, name, judged->info, [] { return true; }); // the link itself
    }
    const struct stat& info = judged->info;
    if (!S_ISREG(info.st_mode)) return Removal::InUse;

    std::optional<WriteLease>& lease = judged->lease;
    if (!testedAlready && JudgeInUse(judged->fd.Get(), info, state_->picture, state_->method, lease))
        return Removal::InUse;
    // Written to between the first look and the lease: no longer the file that was looked at.
    struct stat now {};
    if (state_->backup && (::fstat(judged->fd.Get(), &now) != 0 || now.st_size != info.st_size ||
                           now.st_mtim.tv_sec != info.st_mtim.tv_sec || now.st_mtim.tv_nsec != info.st_mtim.tv_nsec))
        return Removal::InUse;
    // Asked of the descriptor of the file that is removed, after the in-use test and under its lease.
    if (state_->backup && !state_->MatchesBackupCopy(path, now)) return Removal::NotBackedUp;
    // The lease makes any program that opens the file meanwhile wait; such a program is about to
    // use the file, so it is kept.
    return state_->RemoveTested(parent, name, info, [&] {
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
// nobody else can touch it, and removed only if it is still the file that was tested.
Removal CleanupFolder::State::RemoveTested(int parent, const std::string& name, const struct stat& tested,
                                           const std::function<bool()>& stillUnused) {
    const DeletionUnderWay underWay;
    const std::string tag = PrivateTag();
    // The private name says whose file it is and what its own name was, should the process end
    // before the file is removed (see PutBackLeftovers). Where ".NAME" and the tag are too long
    // for one name, the file keeps its own name inside a private folder beside it.
    constexpr std::size_t kLongestName = 255;
    Descriptor privateFolder;
    std::string hidden = "." + name + tag;
    Removal moved = hidden.size() <= kLongestName ? MoveAside(parent, name, parent, hidden, tested) : Removal::Refused;
    if (hidden.size() > kLongestName || (moved == Removal::Refused && errno == ENAMETOOLONG)) {
        if (::mkdirat(parent, tag.c_str(), 0700) != 0) return Removal::Refused;
        privateFolder.Reset(OpenBeneath(parent, tag.c_str(), O_PATH | O_DIRECTORY));
        hidden = name;
        moved = privateFolder.Valid() ? MoveAside(parent, name, privateFolder.Get(), hidden, tested) : Removal::Refused;
    }
    const int hiddenFolder = privateFolder.Valid() ? privateFolder.Get() : parent;
    auto dropPrivateFolder = [&] {
        if (privateFolder.Valid()) ::unlinkat(parent, tag.c_str(), AT_REMOVEDIR);
    };
    if (moved != Removal::Deleted) {
        dropPrivateFolder();
        return moved;
    }

    struct stat movedInfo {};
    const bool same =
        ::fstatat(hiddenFolder, hidden.c_str(), &movedInfo, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(movedInfo, tested);
    const bool unused = same && stillUnused();
    if (unused && ::unlinkat(hiddenFolder, hidden.c_str(), 0) == 0) {
        dropPrivateFolder();
        // A file with another name elsewhere keeps its room under that one.
        if (S_ISREG(tested.st_mode) && tested.st_nlink == 1) bytesFreed += static_cast<std::uint64_t>(tested.st_size);
        return Removal::Deleted;
    }
    const Removal kept = !same || !unused ? Removal::InUse : Removal::Refused;
    // Back under its own name, unless another file has taken the name meanwhile; then it stays
    // under the private name, where the next search finds it.
    PutBack(hiddenFolder, hidden.c_str(), parent, name.c_str());
    dropPrivateFolder();
    return kept;
}

Removal CleanupFolder::State::MoveAside(int parent, const std::string& name, int hiddenFolder,
                                        const std::string& hidden, const struct stat& tested) {
    if (renamesWithoutReplacing) {
        if (::renameat2(parent, name.c_str(), hiddenFolder, hidden.c_str(), RENAME_NOREPLACE) == 0)
            return Removal::Deleted;
        if (errno != EINVAL) return errno == ENOENT ? Removal::Gone : Removal::Refused;
        // Some file systems (ntfs-3g, exfat-fuse, fusefat) cannot rename without replacing.
        renamesWithoutReplacing = false;
    }
    // Nobody else makes this process's private names; the name is checked free all the same, as
    // a plain rename would replace what is there.
    if (!NameIsFree(hiddenFolder, hidden.c_str())) return Removal::Refused; // errno tells a name too long
    // Moved back, a file that a program saved over the tested one since the test could only be
    // put back by a plain rename too: a last look spares it the move.
    struct stat current {};
    if (::fstatat(parent, name.c_str(), &current, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? Removal::Gone : Removal::Refused;
    if (!SameFile(current, tested)) return Removal::InUse;
    if (::renameat(parent, name.c_str(), hiddenFolder, hidden.c_str()) != 0)
        return errno == ENOENT ? Removal::Gone : Removal::Refused;
    return Removal::Deleted;
}

std::string CleanupFolder::State::PrivateTag() {
    return std::string(kPrivateTag) + ownNumber + "-" + std::to_string(++removals);
}

namespace {

// A private name: ".NAME.barrelo-PID-N" (a file moved aside) or ".barrelo-PID-N" (a private
// folder holding files under their own names).
struct PrivateName {
    std::string ownName; // empty for a private folder
    pid_t process = 0;
};

std::optional<PrivateName> ParsePrivateName(std::string_view entry) {
    const std::size_t at = entry.rfind(kPrivateTag);
    if (at == std::string_view::npos || (at != 0 && entry.front() != '.')) return std::nullopt;
    std::string_view numbers = entry.substr(at + kPrivateTag.size());
    long process = 0;
    unsigned long number = 0;
    auto [end, error] = std::from_chars(numbers.data(), numbers.data() + numbers.size(), process);
    if (error != std::errc() || process <= 0 || end == numbers.data() + numbers.size() || *end != '-')
        return std::nullopt;
    numbers.remove_prefix(static_cast<std::size_t>(end + 1 - numbers.data()));
    auto [last, error2] = std::from_chars(numbers.data(), numbers.data() + numbers.size(), number);
    if (error2 != std::errc() || last != numbers.data() + numbers.size() || numbers.front() == '+') return std::nullopt;
    PrivateName name;
    name.process = static_cast<pid_t>(process);
    if (at != 0) {
        name.ownName = std::string(entry.substr(1, at - 1));
        if (name.ownName.empty() || name.ownName == "." || name.ownName == "..") return std::nullopt;
    }
    return name;
}

bool ProcessIsRunning(pid_t process) {
    if (process == ::getpid()) return deletionsUnderWay.load() > 0;
    return ::kill(process, 0) == 0 || errno != ESRCH;
}

std::string Join(const std::string& folder, const std::string& name) {
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The files, links and folders in a folder, read whole before anything in it is renamed.
bool ReadNames(int folder, std::vector<std::string>& files, std::vector<std::string>& folders) {
    DirectoryStream listing(folder);
    if (!listing.Valid()) return false;
    while (const dirent* entry = listing.Next()) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            struct stat info {};
            if (::fstatat(folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
            type = S_ISDIR(info.st_mode)   ? DT_DIR
                   : S_ISREG(info.st_mode) ? DT_REG
                   : S_ISLNK(info.st_mode) ? DT_LNK
                                           : DT_UNKNOWN;
        }
        // Delete moves aside only files and links.
        if (type == DT_DIR)
            folders.emplace_back(name);
        else if (type == DT_REG || type == DT_LNK)
            files.emplace_back(name);
    }
    return true;
}

// Puts back what the folder `folder`, at `path`, holds under private names; its subfolders are
// left in `subfolders` for the walk.
void PutBackInFolder(int folder, const std::string& path, std::vector<std::string>& subfolders, Leftovers& found) {
    std::vector<std::string> files;
    if (!ReadNames(folder, files, subfolders)) return;
    for (const std::string& entry : files) {
        const auto hidden = ParsePrivateName(entry);
        if (!hidden || hidden->ownName.empty() || ProcessIsRunning(hidden->process)) continue;
        if (PutBack(folder, entry.c_str(), folder, hidden->ownName.c_str()))
            found.restored.push_back(Join(path, hidden->ownName));
        else
            found.stranded.push_back(Join(path, entry));
    }
    std::erase_if(subfolders, [&](const std::string& entry) {
        const auto hidden = ParsePrivateName(entry);
        if (!hidden || !hidden->ownName.empty()) return false;
        if (ProcessIsRunning(hidden->process)) return true;
        const Descriptor inner(OpenBeneath(folder, entry.c_str(), O_RDONLY | O_DIRECTORY));
        std::vector<std::string> held, heldFolders;
        if (!inner.Valid() || !ReadNames(inner.Get(), held, heldFolders)) return true;
        for (const std::string& name : held) {
            if (PutBack(inner.Get(), name.c_str(), folder, name.c_str()))
                found.restored.push_back(Join(path, name));
            else
                found.stranded.push_back(Join(Join(path, entry), name));
        }
        ::unlinkat(folder, entry.c_str(), AT_REMOVEDIR); // once empty
        return true;
    });
}

} // namespace

Leftovers PutBackLeftovers(const std::string& folder, bool subfolders) {
    Leftovers found;
    // The folder itself as the search reaches it, links followed.
    Descriptor current(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat info {};
    if (!current.Valid() || ::fstat(current.Get(), &info) != 0) return found;
    // However deep the tree, one folder is held open: the walk goes down by name, beneath the
    // folder it is in, and back up through "..", which must be the folder it came from.
    struct Level {
        std::string path;
        struct stat info;
        std::vector<std::string> subfolders;
        std::size_t next = 0;
    };
    std::vector<Level> levels;
    levels.push_back({folder, info, {}, 0});
    PutBackInFolder(current.Get(), folder, levels.back().subfolders, found);
    if (!subfolders) return found;
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next < level.subfolders.size()) {
            const std::string& name = level.subfolders[level.next++];
            Descriptor inner(OpenBeneath(current.Get(), name.c_str(), O_RDONLY | O_DIRECTORY));
            if (!inner.Valid() || ::fstat(inner.Get(), &info) != 0) continue; // a link, a mount, or unreadable
            current = std::move(inner);
            levels.push_back({Join(level.path, name), info, {}, 0});
            PutBackInFolder(current.Get(), levels.back().path, levels.back().subfolders, found);
            continue;
        }
        levels.pop_back();
        if (levels.empty()) break;
        Descriptor up(::openat(current.Get(), "..", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!up.Valid() || ::fstat(up.Get(), &info) != 0 || !SameFile(info, levels.back().info))
            break; // moved meanwhile
        current = std::move(up);
    }
    return found;
}
} // namespace platform

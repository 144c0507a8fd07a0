#include "platform/CleanupFolder.h"

#include "platform/linux/Descriptor.h"
#include "platform/linux/DirectoryStream.h"
#include "platform/linux/FileStampOf.h"
#include "platform/linux/HolderPicture.h"
#include "platform/linux/InUseJudgement.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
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

// A state made before a fork must not reopen files through its maker's /proc entries in the
// child. The forks are counted in each child as they happen, which spares asking the system for
// this process's number at each file.
std::atomic<unsigned> forksSeen{0};

unsigned ForksSoFar() {
    static const int counting = ::pthread_atfork(nullptr, nullptr, [] { ++forksSeen; });
    static_cast<void>(counting);
    return forksSeen.load(std::memory_order_relaxed);
}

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

// Where a path lies beneath the searched folder. Each part ends where the path ends, so that the
// relative path and the name are ready for the system as they are, without a copy.
struct PlaceInFolder {
    const char* relative = nullptr; // from the searched folder
    std::string_view folder;        // the folder part of `relative`; "." for the searched folder itself
    const char* name = nullptr;
};

struct CleanupFolder::State {
    // A file that IsInUse opened and found unused, for Delete of the same path right after it.
    // Held by the state and emptied rather than freed, as a cleanup tests one file after another.
    struct Judged {
        std::string path; // empty while nothing is held
        Descriptor fd;    // the only descriptor of its open file: closing it ends the lease
        struct stat info {};
        std::optional<WriteLease> lease;
        ~Judged() { Clear(); }
        void Clear() {
            if (lease) lease->EndWithDescriptor();
            lease.reset();
            fd.Reset();
            path.clear();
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
    // The start of this process's private names: ".barrelo-PID-".
    std::string tagStart = std::string(kPrivateTag) + std::to_string(::getpid()) + "-";
    // This process's open descriptors as files, for reopening one for reading.
    Descriptor ownDescriptors{::open("/proc/self/fd", O_PATH | O_DIRECTORY | O_CLOEXEC)};
    unsigned forksWhenMade = ForksSoFar();
    // Those of the process that made the state: a child forked since has its own.
    int OwnDescriptors() const { return ForksSoFar() == forksWhenMade ? ownDescriptors.Get() : -1; }
    bool renamesWithoutReplacing = true; // until the file system says it cannot

    // The folder of the last file deleted, opened beneath the searched folder, for the next file
    // of the same folder: a cleanup takes a folder's files one after the other. Only renames and
    // removals go through it, and each removal waits until the folder found from the searched
    // folder downwards is this very one (see InCustody), so a folder moved out of the project since
    // it was opened keeps its files, whatever took its place.
    std::string parentRelative;
    Descriptor parent;
    struct stat parentInfo {};
    Judged judged;
    std::string custodyPath; // reused for each file's check, which spares an allocation per file

    // Where `path` lies beneath the searched folder; false when it does not lie there.
    bool Place(const std::string& path, PlaceInFolder& place) const;
    // The folder `relative` beneath the searched folder, kept for the next call; -1, with errno
    // set, when there is none. The descriptor stays the state's. `fresh` resolves it again.
    int OpenParent(std::string_view relative, bool fresh);
    bool MatchesBackupCopy(const std::string& path, const struct stat& info) const;
    Removal RemoveTested(const PlaceInFolder& place, const struct stat& tested,
                         const std::function<bool()>& stillUnused);
    Removal RemoveTestedIn(int parent, const PlaceInFolder& place, const struct stat& tested,
                           const std::function<bool()>& stillUnused, bool reused, bool& parentMissed);
    // Moves the tested file from `name` to `hidden` in `hiddenFolder`; Deleted when it is there.
    Removal MoveAside(int parent, const char* name, int hiddenFolder, const char* hidden, const struct stat& tested);
    // True when `hiddenFolder` is the folder `relative` (or the private folder `tag` in it, where
    // given) reached from the searched folder downwards without a link or another mount, and
    // `hidden` in it is the tested file.
    bool InCustody(std::string_view relative, const char* tag, int hiddenFolder, const char* hidden,
                   const struct stat& tested);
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
        state_->judged.Clear();
        state_->limit = FolderLimit::Replaced;
    }
}

FolderLimit CleanupFolder::Limit() const { return state_->limit; }

std::uint64_t CleanupFolder::BytesFreed() const { return state_->bytesFreed; }

void CleanupFolder::RequireBackupCopies(BackupRecord copied) { state_->backup = std::move(copied); }

bool CleanupFolder::State::Place(const std::string& path, PlaceInFolder& place) const {
    if (!folder.Valid() || path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) return false;
    std::size_t start = prefix.size();
    // A folder typed with a doubled separator gives paths such as "folder//take.wav".
    while (start < path.size() && path[start] == '/') ++start;
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string::npos || slash < start ? start : slash + 1;
    const std::string_view name = std::string_view(path).substr(nameStart);
    if (name.empty() || name == "." || name == "..") return false;
    place.relative = path.c_str() + start;
    place.folder = nameStart == start ? std::string_view(".") : std::string_view(path).substr(start, slash - start);
    place.name = path.c_str() + nameStart;
    return true;
}

int CleanupFolder::State::OpenParent(std::string_view relative, bool fresh) {
    if (!fresh && parent.Valid() && relative == parentRelative) return parent.Get();
    parentRelative = relative;
    parent.Reset(OpenBeneath(folder.Get(), parentRelative.c_str(), O_PATH | O_DIRECTORY));
    if (parent.Valid() && ::fstat(parent.Get(), &parentInfo) != 0) parent.Reset();
    if (!parent.Valid()) {
        const int error = errno;
        parentRelative.clear();
        errno = error;
    }
    return parent.Get();
}

bool CleanupFolder::IsInUse(const std::string& path) {
    State::Judged& judged = state_->judged;
    judged.Clear();
    if (state_->limit != FolderLimit::None) return true;
    PlaceInFolder place;
    if (!state_->Place(path, place)) return true;
    // Opened from the searched folder downwards, folders and all: a folder moved out of the
    // project, or swapped for a link, since the last file is not reached.
    judged.fd.Reset(OpenForJudgement(state_->folder.Get(), place.relative, O_NOFOLLOW, kBeneath, judged.info,
                                     state_->OwnDescriptors()));
    if (!judged.fd.Valid()) return true;
    if (S_ISLNK(judged.info.st_mode)) {
        judged.Clear();
        // As on the original platform, the test itself follows a link to a file: a link counts
        // as in use when its target is. Deleting one still removes only the link.
        const int parent = state_->OpenParent(place.folder, true);
        if (parent < 0) return true;
        struct stat info {};
        const Descriptor fd(OpenForJudgement(parent, place.name, 0, 0, info, state_->OwnDescriptors()));
        if (!fd.Valid()) return true;
        std::optional<WriteLease> lease;
        return JudgeInUse(fd.Get(), info, state_->picture, state_->method, lease);
    }
    if (JudgeInUse(judged.fd.Get(), judged.info, state_->picture, state_->method, judged.lease)) {
        judged.Clear();
        return true;
    }
    // Kept open, its lease held, for the deletion that follows; until the next call at most.
    judged.path = path;
    return false;
}

Removal CleanupFolder::Delete(const std::string& path) {
    // What IsInUse found unused at this very path serves here; anything else it held goes now,
    // and this goes at the end.
    State::Judged& judged = state_->judged;
    struct ClearAtEnd {
        State::Judged& judged;
        ~ClearAtEnd() { judged.Clear(); }
    } clearAtEnd{judged};
    const bool testedAlready = !judged.path.empty() && judged.path == path;
    if (!testedAlready) judged.Clear();
    if (state_->limit != FolderLimit::None) return Removal::Unjudgeable;
    PlaceInFolder place;
    if (!state_->Place(path, place)) return Removal::Unjudgeable;

    if (!testedAlready) {
        // The descriptor pins what was tested until it is removed: no other file can take its inode.
        judged.fd.Reset(OpenForJudgement(state_->folder.Get(), place.relative, O_NOFOLLOW, kBeneath, judged.info,
                                         state_->OwnDescriptors()));
        if (!judged.fd.Valid()) {
            if (errno == ENOENT) return Removal::Gone;
            // A folder on the way that is no longer one of the project's (a link, another mount)
            // leaves the file unjudged; a file that refuses to be opened is in use.
            return state_->OpenParent(place.folder, true) < 0 ? Removal::Unjudgeable : Removal::InUse;
        }
        if (S_ISLNK(judged.info.st_mode))
            return state_->RemoveTested(place, judged.info, [] { return true; }); // the link itself
    }
    const struct stat& info = judged.info;
    if (!S_ISREG(info.st_mode)) return Removal::InUse;

    std::optional<WriteLease>& lease = judged.lease;
    if (!testedAlready && JudgeInUse(judged.fd.Get(), info, state_->picture, state_->method, lease))
        return Removal::InUse;
    if (state_->backup) {
        // Written to between the first look and the lease: no longer the file that was looked at.
        struct stat now {};
        if (::fstat(judged.fd.Get(), &now) != 0 || now.st_size != info.st_size ||
            now.st_mtim.tv_sec != info.st_mtim.tv_sec || now.st_mtim.tv_nsec != info.st_mtim.tv_nsec)
            return Removal::InUse;
        // Asked of the descriptor of the file that is removed, after the in-use test and under its lease.
        if (!state_->MatchesBackupCopy(path, now)) return Removal::NotBackedUp;
    }
    // The lease makes any program that opens the file meanwhile wait; such a program is about to
    // use the file, so it is kept.
    return state_->RemoveTested(
        place, info, [&] { return !lease || lease->Result() != WriteLease::Answer::Granted || lease->Unbroken(); });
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

// The folder kept from the last file serves first. Where it misses the file, it may have been
// moved out of the project since it was opened, and the folder is resolved again for one more try.
Removal CleanupFolder::State::RemoveTested(const PlaceInFolder& place, const struct stat& tested,
                                           const std::function<bool()>& stillUnused) {
    // The searched folder itself cannot leave the project.
    const bool kept = parent.Valid() && place.folder == parentRelative && place.folder != ".";
    errno = 0;
    int folderFd = OpenParent(place.folder, false);
    if (folderFd < 0) return errno == ENOENT ? Removal::Gone : Removal::Unjudgeable;
    bool parentMissed = false;
    const Removal removal = RemoveTestedIn(folderFd, place, tested, stillUnused, kept, parentMissed);
    if (!parentMissed || !kept) return removal;
    errno = 0;
    folderFd = OpenParent(place.folder, true);
    if (folderFd < 0) return errno == ENOENT ? Removal::Gone : Removal::Unjudgeable;
    return RemoveTestedIn(folderFd, place, tested, stillUnused, false, parentMissed);
}

// Unlinking by name would remove whatever the name points at by then, perhaps a file that a
// program has just saved over the tested one. The entry is first moved to a private name, where
// nobody else can touch it, and removed only if it is the file that was tested, in a folder that
// is still the one found from the searched folder downwards without a link or another mount.
// `parentMissed` tells that it was not, or that `parent` had no such name: the folder may have
// moved. `reused` tells that `parent` was opened for an earlier file.
Removal CleanupFolder::State::RemoveTestedIn(int parent, const PlaceInFolder& place, const struct stat& tested,
                                             const std::function<bool()>& stillUnused, bool reused,
                                             bool& parentMissed) {
    parentMissed = false;
    const char* name = place.name;
    // A folder that has left the project since an earlier file may hold a take of the same name
    // (a recorder numbers its takes from one again in a new folder): that take is not even moved.
    struct stat current {};
    if (reused && (::fstatat(parent, name, &current, AT_SYMLINK_NOFOLLOW) != 0 || !SameFile(current, tested))) {
        parentMissed = true;
        return Removal::InUse;
    }
    const DeletionUnderWay underWay;
    // The private name says whose file it is and what its own name was, should the process end
    // before the file is removed (see PutBackLeftovers). Where ".NAME" and the tag are too long
    // for one name, the file keeps its own name inside a private folder beside it.
    constexpr std::size_t kLongestName = 255;
    char tag[64];
    char* tagEnd = std::copy(tagStart.begin(), tagStart.end(), tag);
    tagEnd = std::to_chars(tagEnd, tag + sizeof tag - 1, ++removals).ptr;
    *tagEnd = '\0';
    const std::size_t tagLength = static_cast<std::size_t>(tagEnd - tag);
    const std::size_t nameLength = std::strlen(name);
    char hiddenBuffer[kLongestName + 1];
    const bool fits = 1 + nameLength + tagLength <= kLongestName;
    if (fits) {
        hiddenBuffer[0] = '.';
        std::memcpy(hiddenBuffer + 1, name, nameLength);
        std::memcpy(hiddenBuffer + 1 + nameLength, tag, tagLength + 1);
    }
    const char* hidden = hiddenBuffer;
    Descriptor privateFolder;
    Removal moved = fits ? MoveAside(parent, name, parent, hidden, tested) : Removal::Refused;
    if (!fits || (moved == Removal::Refused && errno == ENAMETOOLONG)) {
        if (::mkdirat(parent, tag, 0700) != 0) return Removal::Refused;
        privateFolder.Reset(OpenBeneath(parent, tag, O_PATH | O_DIRECTORY));
        hidden = name;
        moved = privateFolder.Valid() ? MoveAside(parent, name, privateFolder.Get(), hidden, tested) : Removal::Refused;
    }
    const int hiddenFolder = privateFolder.Valid() ? privateFolder.Get() : parent;
    auto dropPrivateFolder = [&] {
        if (privateFolder.Valid()) ::unlinkat(parent, tag, AT_REMOVEDIR);
    };
    if (moved != Removal::Deleted) {
        // Where the name is gone, or now names another file, the folder kept from an earlier
        // file may be the one that has moved.
        parentMissed = moved == Removal::Gone || moved == Removal::InUse;
        dropPrivateFolder();
        return moved;
    }

    // The folder may have left the project since the file was tested, or since it was opened for
    // an earlier file: in the project, it is the folder found from the searched folder downwards.
    const bool inPlace = InCustody(place.folder, privateFolder.Valid() ? tag : nullptr, hiddenFolder, hidden, tested);
    const bool unused = inPlace && stillUnused();
    if (unused && ::unlinkat(hiddenFolder, hidden, 0) == 0) {
        dropPrivateFolder();
        // A file with another name elsewhere keeps its room under that one.
        if (S_ISREG(tested.st_mode) && tested.st_nlink == 1) bytesFreed += static_cast<std::uint64_t>(tested.st_size);
        return Removal::Deleted;
    }
    parentMissed = !inPlace;
    const Removal kept = !unused ? Removal::InUse : Removal::Refused;
    // Back under its own name, unless another file has taken the name meanwhile; then it stays
    // under the private name, where the next search finds it.
    PutBack(hiddenFolder, hidden, parent, name);
    dropPrivateFolder();
    return kept;
}

bool CleanupFolder::State::InCustody(std::string_view relative, const char* tag, int hiddenFolder, const char* hidden,
                                     const struct stat& tested) {
    struct stat info {};
    // The searched folder itself cannot leave the project: one look at the name in it is enough.
    if (relative == "." && tag == nullptr)
        return ::fstatat(folder.Get(), hidden, &info, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(info, tested);
    // Finding the private name there is not enough: a folder put in the place of one that left may
    // hold that name too, given to the tested file by somebody who foresaw it. The folder found is
    // compared with the one that the file was moved in, whose name is then looked at.
    custodyPath.assign(relative);
    if (tag != nullptr) {
        custodyPath += '/';
        custodyPath += tag;
    }
    struct stat moveFolder {};
    if (tag != nullptr && ::fstat(hiddenFolder, &moveFolder) != 0) return false;
    const Descriptor found(OpenBeneath(folder.Get(), custodyPath.c_str(), O_PATH | O_DIRECTORY));
    return found.Valid() && ::fstat(found.Get(), &info) == 0 &&
           SameFile(info, tag != nullptr ? moveFolder : parentInfo) &&
           ::fstatat(hiddenFolder, hidden, &info, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(info, tested);
}

Removal CleanupFolder::State::MoveAside(int parent, const char* name, int hiddenFolder, const char* hidden,
                                        const struct stat& tested) {
    if (renamesWithoutReplacing) {
        if (::renameat2(parent, name, hiddenFolder, hidden, RENAME_NOREPLACE) == 0) return Removal::Deleted;
        if (errno != EINVAL) return errno == ENOENT ? Removal::Gone : Removal::Refused;
        // Some file systems (ntfs-3g, exfat-fuse, fusefat) cannot rename without replacing.
        renamesWithoutReplacing = false;
    }
    // Nobody else makes this process's private names; the name is checked free all the same, as
    // a plain rename would replace what is there.
    if (!NameIsFree(hiddenFolder, hidden)) return Removal::Refused; // errno tells a name too long
    // Moved back, a file that a program saved over the tested one since the test could only be
    // put back by a plain rename too: a last look spares it the move.
    struct stat current {};
    if (::fstatat(parent, name, &current, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? Removal::Gone : Removal::Refused;
    if (!SameFile(current, tested)) return Removal::InUse;
    if (::renameat(parent, name, hiddenFolder, hidden) != 0) return errno == ENOENT ? Removal::Gone : Removal::Refused;
    return Removal::Deleted;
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

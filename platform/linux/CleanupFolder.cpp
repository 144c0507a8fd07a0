#include "platform/CleanupFolder.h"

#include "platform/linux/Descriptor.h"
#include "platform/linux/HolderPicture.h"
#include "platform/linux/InUseJudgement.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>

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
    std::optional<std::string> backupPrefix;
    unsigned long removals = 0;

    // The folder that holds `path`, opened beneath the searched folder, and the name in it.
    Descriptor OpenParent(const std::string& path, std::string& name) const;
    bool MatchesBackupCopy(const std::string& path, const struct stat& info) const;
    bool RemoveTested(int parent, const std::string& name, const struct stat& tested);
};

CleanupFolder::CleanupFolder(const std::string& searchedFolder, InUseMethod method) : state_(std::make_unique<State>()) {
    std::string folder = searchedFolder;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    state_->prefix = folder == "/" ? folder : folder + "/";
    state_->method = method;
    // An empty or relative folder names nothing that a cleanup could stay inside.
    if (!folder.empty() && folder.front() == '/')
        state_->folder = Descriptor(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (method != InUseMethod::Lease) state_->picture = HolderPicture::Take();
}

CleanupFolder::~CleanupFolder() = default;

std::optional<FolderIdentity> IdentityOf(const std::string& path) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
    return FolderIdentity{info.st_dev, info.st_ino};
}

void CleanupFolder::RequireIdentity(const FolderIdentity& searched) {
    struct stat info {};
    if (!state_->folder.Valid() || ::fstat(state_->folder.Get(), &info) != 0 || FolderIdentity{info.st_dev, info.st_ino} != searched)
        state_->folder = Descriptor();
}

void CleanupFolder::RequireBackupCopies(const std::string& backupFolder) {
    std::string folder = backupFolder;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    state_->backupPrefix = folder + "/";
}

Descriptor CleanupFolder::State::OpenParent(const std::string& path, std::string& name) const {
    if (!folder.Valid() || path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) return Descriptor();
    const std::string relative = path.substr(prefix.size());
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
    std::string name;
    const Descriptor parent = state_->OpenParent(path, name);
    if (!parent.Valid()) return true;
    // As on the original platform, the test itself follows a link to a file: a link counts as
    // in use when its target is. Deleting one still removes only the link.
    struct stat info {};
    if (::fstatat(parent.Get(), name.c_str(), &info, AT_NO_AUTOMOUNT) != 0 || !S_ISREG(info.st_mode)) return true;
    const Descriptor fd(OpenForJudgement(parent.Get(), name.c_str(), 0, 0));
    if (!fd.Valid() || ::fstat(fd.Get(), &info) != 0) return true;
    std::optional<WriteLease> lease;
    return JudgeInUse(fd.Get(), info, state_->picture, state_->method, lease);
}

bool CleanupFolder::Delete(const std::string& path) {
    std::string name;
    const Descriptor parent = state_->OpenParent(path, name);
    if (!parent.Valid()) return false;

    struct stat own {};
    if (::fstatat(parent.Get(), name.c_str(), &own, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) != 0) return false;
    if (S_ISLNK(own.st_mode)) return state_->RemoveTested(parent.Get(), name, own); // the link itself
    if (!S_ISREG(own.st_mode)) return false;

    const Descriptor fd(OpenForJudgement(parent.Get(), name.c_str(), O_NOFOLLOW, kBeneath));
    struct stat info {};
    if (!fd.Valid() || ::fstat(fd.Get(), &info) != 0) return false;
    // The lease, once granted, is held until the file is gone: nobody can open it in between.
    std::optional<WriteLease> lease;
    if (JudgeInUse(fd.Get(), info, state_->picture, state_->method, lease)) return false;
    if (state_->backupPrefix && !state_->MatchesBackupCopy(path, info)) return false;
    return state_->RemoveTested(parent.Get(), name, info);
}

bool CleanupFolder::State::MatchesBackupCopy(const std::string& path, const struct stat& info) const {
    const std::string copyPath = *backupPrefix + path.substr(prefix.size());
    struct stat copy {};
    return ::lstat(copyPath.c_str(), &copy) == 0 && S_ISREG(copy.st_mode) && copy.st_size == info.st_size &&
           copy.st_mtim.tv_sec == info.st_mtim.tv_sec && copy.st_mtim.tv_nsec == info.st_mtim.tv_nsec;
}

// Unlinking by name would remove whatever the name points at by then, perhaps a file that a
// program has just saved over the tested one. The entry is first moved to a private name, where
// nobody else can touch it, and removed only if it is still the file that was tested.
bool CleanupFolder::State::RemoveTested(int parent, const std::string& name, const struct stat& tested) {
    char privateName[64];
    std::snprintf(privateName, sizeof privateName, ".barrelo-%ld-%lu", static_cast<long>(::getpid()), ++removals);
    if (::renameat2(parent, name.c_str(), parent, privateName, RENAME_NOREPLACE) != 0) {
        // A file system without RENAME_NOREPLACE: the private name is checked to be free first.
        struct stat taken {};
        if (errno != EINVAL || ::fstatat(parent, privateName, &taken, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT ||
            ::renameat(parent, name.c_str(), parent, privateName) != 0)
            return false;
    }
    struct stat moved {};
    if (::fstatat(parent, privateName, &moved, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(moved, tested) &&
        ::unlinkat(parent, privateName, 0) == 0)
        return true;
    // Not the tested file, or it could not be removed: it goes back under its own name. Should
    // that name be taken again meanwhile, the file stays under the private one: kept all the same.
    if (::renameat2(parent, privateName, parent, name.c_str(), RENAME_NOREPLACE) != 0 && errno == EINVAL) {
        struct stat taken {};
        if (::fstatat(parent, name.c_str(), &taken, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
            ::renameat(parent, privateName, parent, name.c_str());
    }
    return false;
}

} // namespace platform

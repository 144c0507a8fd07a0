#include "platform/FolderCopy.h"

#include "platform/linux/BackupRoom.h"
#include "platform/linux/Descriptor.h"
#include "platform/linux/DirectoryStream.h"
#include "platform/linux/FileStampOf.h"
#include "platform/linux/WriteLease.h"
#include "platform/linux/WrittenInBackup.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace platform {
namespace {

// Errors of our own, beside the system's: the negative numbers are never errno values.
constexpr int kMovedDuringCopy = -1;
constexpr int kSameFileAsProject = -2;
constexpr int kProjectFolder = -3;
constexpr int kChangedDuringCopy = -4;

// A full or read-only disk is the backup's: naming the project's file would send the user to
// the wrong disk.
bool OnlyInWriting(int error) { return error == ENOSPC || error == EDQUOT || error == EROFS || error == EFBIG; }

// What the system's error, or one of the copy's own, means for the user.
CopyProblem ProblemOf(int error) {
    switch (error) {
    case kMovedDuringCopy: return CopyProblem::MovedDuringCopy;
    case kSameFileAsProject: return CopyProblem::SameFileAsProject;
    case kProjectFolder: return CopyProblem::ProjectFolder;
    case kChangedDuringCopy: return CopyProblem::ChangedDuringCopy;
    case ENOSPC:
    case EDQUOT: return CopyProblem::NoSpace;
    case EFBIG: return CopyProblem::TooBig;
    case EACCES:
    case EPERM: return CopyProblem::AccessDenied;
    case EROFS: return CopyProblem::ReadOnlyDisk;
    case ENOENT: return CopyProblem::NotFound;
    case ENOTDIR: return CopyProblem::NotAFolder;
    case EISDIR: return CopyProblem::FolderInTheWay;
    case EIO: return CopyProblem::DiskError;
    case ENAMETOOLONG: return CopyProblem::PathTooLong;
    case ELOOP: return CopyProblem::IsLink;
    case EMFILE:
    case ENFILE: return CopyProblem::TooManyOpen;
    default: return CopyProblem::System;
    }
}

// The folder that a walk is in. Only that one is held open: going up is by "..", checked against
// the folder that was come down from, so a tree of any depth needs one descriptor.
class FolderTrail {
public:
    FolderTrail(Descriptor root, const struct stat& info) : current_(std::move(root)), here_(IdentityOf(info)) {}

    int Fd() const { return current_.Get(); }

    // Takes beforehand the memory that going down one more folder needs.
    void Reserve() {
        if (above_.size() == above_.capacity()) above_.reserve(std::max<std::size_t>(16, 2 * above_.capacity()));
    }

    // Enters the subfolder `name`, never through a link; `info` receives the folder's own state.
    int Down(const std::string& name, struct stat& info) {
        Reserve();
        Descriptor below(::openat(current_.Get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!below.Valid() || ::fstat(below.Get(), &info) != 0) return errno;
        above_.push_back(here_);
        here_ = IdentityOf(info);
        current_ = std::move(below);
        return 0;
    }

    int Up() {
        Descriptor parent(::openat(current_.Get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat info {};
        if (!parent.Valid() || ::fstat(parent.Get(), &info) != 0) return errno;
        // A folder moved elsewhere meanwhile has another parent now: the walk would go astray.
        if (above_.empty() || IdentityOf(info) != above_.back()) return kMovedDuringCopy;
        above_.pop_back();
        here_ = IdentityOf(info);
        current_ = std::move(parent);
        return 0;
    }

private:
    Descriptor current_;
    FileIdentity here_;
    std::vector<FileIdentity> above_;
};

// An entry of a folder listing, with the type that the listing gives where the file system keeps
// it (DT_UNKNOWN otherwise), which spares asking for each entry's state.
struct Listed {
    std::string name;
    unsigned char type;
};

// The entries of an open folder, read at once so that no listing stays open while the walk goes
// deeper.
int ListNames(int folder, std::vector<Listed>& names) {
    DirectoryStream listing(folder);
    if (!listing.Valid()) return errno;
    errno = 0;
    while (const dirent* entry = listing.Next()) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.push_back({std::string(name), entry->d_type});
    }
    return errno;
}

// Walks the tree below the trail's folder depth-first. The visitor is told of each entry that is
// not a folder, with its type (DT_REG, DT_LNK, ...), of each folder on the way down (and says
// whether to go in) and on the way up, and of each failure; it can stop the walk. True when the
// walk went through to its end, back in the folder it started from.
template <typename Visitor>
bool Walk(FolderTrail& trail, const std::string& rootPath, Visitor& visitor) {
    struct Level {
        std::vector<Listed> names;
        std::size_t next = 0;
        std::string path;
        struct stat info {};
    };
    std::vector<Level> levels(1);
    levels.back().path = rootPath;
    if (const int error = ListNames(trail.Fd(), levels.back().names); error != 0) visitor.Fail(rootPath, error);
    while (!visitor.Stopped()) {
        Level& level = levels.back();
        if (level.next == level.names.size()) {
            if (levels.size() == 1) return true;
            visitor.LeaveFolder(level.path, level.info);
            levels.pop_back();
            if (const int error = trail.Up(); error != 0) {
                visitor.Fail(levels.back().path, error);
                return false;
            }
            continue;
        }
        const std::string name = level.names[level.next].name;
        unsigned char type = level.names[level.next++].type;
        std::string path = level.path + "/" + name;
        struct stat info {};
        if (type == DT_UNKNOWN) {
            if (::fstatat(trail.Fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
                // Removed since the folder was listed: nothing left to copy.
                if (errno != ENOENT) visitor.Fail(path, errno);
                continue;
            }
            type = IFTODT(info.st_mode);
        }
        if (type != DT_DIR) {
            visitor.Entry(trail.Fd(), name, path, type);
            continue;
        }
        if (const int error = trail.Down(name, info); error != 0) {
            visitor.Fail(path, error);
            continue;
        }
        if (!visitor.EnterFolder(name, path, info)) {
            if (const int error = trail.Up(); error != 0) {
                visitor.Fail(level.path, error);
                return false;
            }
            continue;
        }
        Level below;
        below.path = std::move(path);
        below.info = info;
        if (const int error = ListNames(trail.Fd(), below.names); error != 0) visitor.Fail(below.path, error);
        levels.push_back(std::move(below));
    }
    return false;
}

// The first walk: what the copy will have to do, the room it will take on the backup's disk, and
// which folders belong to the project.
struct Survey {
    CopyProgress totals;
    std::unordered_set<FileIdentity, FileIdentityHash> folders;
    struct Room {
        std::uint64_t needed = 0;          // at the end of the copy
        std::uint64_t largestReplaced = 0; // the most that replacing one file needs beside it
        std::uint64_t Total() const { return needed + largestReplaced; }
        void Add(std::uint64_t room, std::uint64_t replaced) {
            needed += room;
            largestReplaced = std::max(largestReplaced, replaced);
        }
    };
    Room room;
    // Of the files on other disks than the backup's, which can never share blocks with it.
    Room roomApart;
    // Where the room is weighed: the backup's path, its disk, and whether a backup was there.
    const std::string* sourcePath = nullptr;
    const std::string* destinationPath = nullptr;
    std::optional<RoomAtBackup> disk;
    bool backupExisted = false;
    std::optional<bool> keepsHoles; // asked of the disk at the first sparse file
    // Whether copies on the backup's disk share their blocks, learnt from the first file of that
    // disk with data.
    bool sampled = false;
    bool shares = false;
    // For each folder down to the current one, whether the backup's folder that receives its files
    // writes them in place (btrfs's nodatacow): the one there, or else the one the copy will make,
    // which takes it from the folder above.
    std::vector<bool> backupInPlace;

    void Entry(int folder, const std::string& name, const std::string& path, unsigned char type) {
        struct stat info {};
        if (type != DT_REG || ::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode))
            return;
        ++totals.filesTotal;
        totals.bytesTotal += static_cast<std::uint64_t>(info.st_size);
        if (disk) WeighRoom(folder, name, path, info);
    }

    void WeighRoom(int folder, const std::string& name, const std::string& path, const struct stat& info) {
        const std::uint64_t unit = std::max<std::uint64_t>(disk->blockSize, 1);
        std::uint64_t allocated = static_cast<std::uint64_t>(info.st_blocks) * 512;
        // A sparse file takes its whole length on a disk without holes.
        if (allocated < static_cast<std::uint64_t>(info.st_size)) {
            if (!keepsHoles) keepsHoles = KeepsHoles(*disk);
            if (!*keepsHoles) allocated = static_cast<std::uint64_t>(info.st_size);
        }
        std::uint64_t needed = (allocated + unit - 1) / unit * unit;
        // The copy replaces a same-named file of an earlier backup, whose room comes free once its
        // replacement, written beside it, is complete: one such file at a time needs room twice. A
        // file with another name too keeps its blocks under that name.
        std::uint64_t freed = 0;
        struct stat old {};
        if (backupExisted && ::lstat((*destinationPath + path.substr(sourcePath->size())).c_str(), &old) == 0 &&
            S_ISREG(old.st_mode) && old.st_nlink == 1) {
            freed = std::min(needed, static_cast<std::uint64_t>(old.st_blocks) * 512);
            needed -= freed;
        }
        room.Add(needed, freed);
        if (!SharesBlocks(folder, name, info)) roomApart.Add(needed, freed);
    }

    // Whether the copy of the file can share its blocks: only on the backup's own disk, and there
    // only where the file and the backup's folder that receives it are both written in place, or
    // neither is.
    bool SharesBlocks(int folder, const std::string& name, const struct stat& info) {
        if (info.st_dev != disk->device) return false;
        if (info.st_size == 0 || (sampled && !shares)) return shares;
        const Descriptor file(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!file.Valid()) return false;
        if (!sampled) {
            sampled = true;
            shares = CopiesShareBlocks(*disk, file.Get());
            if (!shares) return false;
        }
        return WrittenInPlace(file.Get()) == backupInPlace.back();
    }
    void Begin() {
        const Descriptor folder(::open(disk->folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        backupInPlace.push_back(folder.Valid() && WrittenInPlace(folder.Get()));
    }
    bool EnterFolder(const std::string&, const std::string& path, const struct stat& info) {
        folders.insert(IdentityOf(info));
        if (disk) {
            const Descriptor backup(::open((*destinationPath + path.substr(sourcePath->size())).c_str(),
                                           O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            backupInPlace.push_back(backup.Valid() ? WrittenInPlace(backup.Get()) : backupInPlace.back());
        }
        return true;
    }
    void LeaveFolder(const std::string&, const struct stat&) {
        if (disk) backupInPlace.pop_back();
    }
    // The copy meets the same failures and reports them.
    void Fail(const std::string&, int) {}
    bool Stopped() const { return false; }
};

// A name for a new file beside the one it will replace; `make` creates the file under it and
// fails with EEXIST when the name is taken. Returns 0 or the error.
template <typename Make>
int MakeUnderTemporaryName(std::string& name, Make&& make) {
    static const std::string prefix = ".barrelo-" + std::to_string(::getpid()) + "-";
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = prefix + std::to_string(++counter) + ".tmp";
        if (make(name)) return 0;
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

// A file that the copy creates, removed again unless the copy of its data completes.
class NewFile {
public:
    // Under its final name, where no file of that name exists: it fails with EEXIST otherwise,
    // so an existing file is never written into.
    static NewFile Named(int folder, const std::string& name) {
        NewFile file(folder);
        file.name_ = name;
        file.file_.Reset(Create(folder, name));
        file.error_ = file.file_.Valid() ? 0 : errno;
        return file;
    }
    // Under a name of its own, to be renamed over the file it replaces once it is complete.
    static NewFile BesideOldOne(int folder) {
        NewFile file(folder);
        file.temporary_ = true;
        file.error_ = MakeUnderTemporaryName(file.name_, [&](const std::string& name) {
            file.file_.Reset(Create(folder, name));
            return file.file_.Valid();
        });
        return file;
    }
    // None at all, for the reason `error`.
    static NewFile Refused(int folder, int error) {
        NewFile file(folder);
        file.error_ = error;
        return file;
    }
    NewFile(NewFile&&) = default;
    ~NewFile() {
        if (!file_.Valid()) return;
        // A file that somebody moved under the name meanwhile is theirs, not this copy's.
        struct stat mine {
        }, named{};
        if (::fstat(file_.Get(), &mine) == 0 && ::fstatat(folder_, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            IdentityOf(mine) == IdentityOf(named))
            ::unlinkat(folder_, name_.c_str(), 0);
    }

    int Error() const { return error_; }
    int Fd() const { return file_.Get(); }
    bool Temporary() const { return temporary_; }

    // Keeps the complete file under `name`, replacing whatever file or link had it.
    int Complete(const std::string& name) {
        if (temporary_ && ::renameat(folder_, name_.c_str(), folder_, name.c_str()) != 0) return errno;
        file_.Reset();
        return 0;
    }

private:
    explicit NewFile(int folder) : folder_(folder) {}
    static int Create(int folder, const std::string& name) {
        return ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    }

    int folder_;
    bool temporary_ = false;
    std::string name_;
    Descriptor file_;
    int error_ = 0;
};

class Copier {
public:
    static constexpr off_t kSmallFile = 64 * 1024;
    // A long file reports its progress at every piece of this size.
    static constexpr off_t kPiece = 32 << 20;

    Copier(const std::string& source, const std::string& destination, const CopyProgressReport& report,
           std::stop_token stop)
        : sourcePath_(source), destinationPath_(destination), report_(report), stop_(std::move(stop)),
          rootPath_(destination) {
        written_.Reserve();
    }
    // A copy cut short by an exception (no memory left) takes away what it wrote, as a failed one.
    ~Copier() {
        if (concluded_) return;
        destination_.reset();
        written_.Remove();
    }
    Copier(const Copier&) = delete;
    Copier& operator=(const Copier&) = delete;

    // The backup's folder, made by this copy; nothing that can fail comes between its making and this.
    void RootMade(const struct stat& info) noexcept { written_.Folder(std::move(rootPath_), info); }

    CopyOutcome outcome;
    CopyProgress progress;
    const std::unordered_set<FileIdentity, FileIdentityHash>* projectFolders = nullptr;

    void Fail(const std::string& path, int error) {
        if (!outcome.failure.Failed()) outcome.failure = {ProblemOf(error), path, error > 0 ? error : 0};
    }

    void Report() {
        if (report_) report_(progress);
    }

    // Copies the contents of the source trail's folder into the destination's root folder.
    void CopyTree(FolderTrail& sourceTrail, const struct stat& sourceInfo, Descriptor destinationRoot,
                  const struct stat& destinationInfo, bool made) {
        NoteFileSystem(destinationRoot.Get(), destinationInfo);
        if (!made) KeepWritable(destinationRoot.Get(), destinationInfo);
        madeByCopy_.push_back(made);
        destination_.emplace(std::move(destinationRoot), destinationInfo);
        if (Walk(sourceTrail, sourcePath_, *this))
            KeepFolderState(destination_->Fd(), sourceInfo);
        else if (!stopped_ && stop_.stop_requested())
            outcome.stopped = true;
    }

    // Once the walk is over: a complete copy is put on the disk, an incomplete one takes away
    // what it wrote.
    void Conclude() {
        if (!outcome.failure.Failed() && !outcome.stopped) Flush();
        // A stop asked for after the last file, while the copy went to the disk, still stops it:
        // the user was told that it would.
        if (stop_.stop_requested()) outcome.stopped = true;
        outcome.complete = !outcome.failure.Failed() && !outcome.stopped;
        concluded_ = true;
        if (outcome.complete) return;
        destination_.reset();
        outcome.leftInBackup = written_.Remove();
    }

    // Waits until every file system that received files has them on the disk.
    void Flush() {
        for (const auto& [device, fd] : fileSystems_)
            if (::syncfs(fd.Get()) != 0) Fail(destinationPath_, errno);
    }

    // The walk's visitor.
    void Entry(int sourceFolder, const std::string& name, const std::string& path, unsigned char type) {
        if (type == DT_REG) {
            const std::optional<std::uint64_t> length = CopyFile(sourceFolder, name, path);
            if (!length) return;
            progress.bytesDone += *length;
            ++progress.filesDone;
            Report();
        } else if (type == DT_LNK) {
            CopyLink(sourceFolder, name, path);
        }
        // Pipes, sockets and devices hold no data of the project.
    }

    bool EnterFolder(const std::string& name, const std::string& path, const struct stat& info) {
        std::string backupPath = BackupPath(path);
        written_.Reserve();
        destination_->Reserve();
        const bool made = ::mkdirat(destination_->Fd(), name.c_str(), (info.st_mode & 07777) | S_IRWXU) == 0;
        if (!made && errno != EEXIST) {
            Fail(BackupPath(path), errno);
            return false;
        }
        struct stat below {};
        if (const int error = destination_->Down(name, below); error != 0) {
            Fail(BackupPath(path), error);
            return false;
        }
        if (made) written_.Folder(std::move(backupPath), below);
        // Through a bind mount the backup can reach into the project: replacing files there
        // would replace the originals.
        if (projectFolders->contains(IdentityOf(below))) {
            Fail(BackupPath(path), kProjectFolder);
            LeaveBackupFolder(path);
            return false;
        }
        NoteFileSystem(destination_->Fd(), below);
        if (!made) KeepWritable(destination_->Fd(), below);
        madeByCopy_.push_back(made);
        return true;
    }

    void LeaveFolder(const std::string& path, const struct stat& info) {
        madeByCopy_.pop_back();
        KeepFolderState(destination_->Fd(), info);
        LeaveBackupFolder(path);
    }

    // Asked to stop, the copy stops between files, never inside one.
    bool Stopped() const { return stopped_ || stop_.stop_requested(); }

private:
    // A backup folder that cannot be left leaves the copy nowhere to go on.
    void LeaveBackupFolder(const std::string& path) {
        if (const int error = destination_->Up(); error != 0) {
            Fail(BackupPath(path), error);
            stopped_ = true;
        }
    }

    // The owner keeps every right on the backup's folders, so that the next backup can replace
    // the files in them.
    static void KeepFolderState(int fd, const struct stat& info) {
        ::fchmod(fd, (info.st_mode & 07777) | S_IRWXU);
        KeepTimes(fd, info);
    }

    // A backup folder of the user's own that another program left read-only.
    void KeepWritable(int fd, const struct stat& info) const {
        if (info.st_uid == user_ && (info.st_mode & S_IRWXU) != S_IRWXU) ::fchmod(fd, (info.st_mode & 07777) | S_IRWXU);
    }

    std::string BackupPath(const std::string& sourcePath) const {
        return destinationPath_ + sourcePath.substr(sourcePath_.size());
    }

    void NoteFileSystem(int fd, const struct stat& info) {
        for (const auto& known : fileSystems_)
            if (known.first == info.st_dev) return;
        fileSystems_.emplace_back(info.st_dev, Descriptor(::fcntl(fd, F_DUPFD_CLOEXEC, 0)));
    }

    // Copies one file; returns its length, for the progress, or none for a file that is gone.
    std::optional<std::uint64_t> CopyFile(int sourceFolder, const std::string& name, const std::string& path) {
        // Non-blocking, so that a pipe put in the file's place cannot hold the copy up.
        Descriptor source(::openat(sourceFolder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!source.Valid() && errno == ENOENT) return std::nullopt;
        // Taken before the file is looked at: what is seen under it cannot change unseen.
        std::optional<ReadLease> lease;
        if (source.Valid()) lease.emplace(source.Get());
        struct stat info {};
        if (!source.Valid() || ::fstat(source.Get(), &info) != 0) {
            Fail(path, errno);
            return 0;
        }
        if (!S_ISREG(info.st_mode)) {
            Fail(path, kChangedDuringCopy);
            return 0;
        }
        lease_ = &*lease;
        const bool copied = CopyFileData(source.Get(), info, name, path);
        lease_ = nullptr;
        // Unbroken from before the first byte was read to after the last: nobody could write.
        struct stat after {};
        if (copied && lease->Unbroken() && ::fstat(source.Get(), &after) == 0 && StampOf(after) == StampOf(info))
            outcome.copied.Add(path.substr(sourcePath_.size() + 1), StampOf(info));
        return static_cast<std::uint64_t>(info.st_size);
    }

    // Between the pieces of a long file: a program that has begun to open the file for writing
    // waits for the lease to go, so a broken one goes at once.
    void LetGoOfABrokenLease() {
        if (lease_ != nullptr) lease_->Unbroken();
    }

    // The file that receives the copy of the project's file `info`, beside the backup's file of
    // the same name, if there is one.
    NewFile CreateCopy(const std::string& name, const struct stat& info) {
        const int folder = destination_->Fd();
        // A folder that this copy made has no old file to keep whole: the copy takes its final
        // name at once, unless a file of that name appeared there meanwhile.
        if (madeByCopy_.back()) {
            NewFile named = NewFile::Named(folder, name);
            if (named.Error() != EEXIST) return named;
        }
        struct stat existing {};
        if (::fstatat(folder, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
            // Replacing it would harm neither file, but the user would believe in a backup that
            // the cleanup is about to delete.
            if (IdentityOf(existing) == IdentityOf(info)) return NewFile::Refused(folder, kSameFileAsProject);
            if (S_ISDIR(existing.st_mode)) return NewFile::Refused(folder, EISDIR);
        }
        return NewFile::BesideOldOne(folder);
    }

    // True when the copy is complete under the file's name in the backup.
    bool CopyFileData(int source, const struct stat& info, const std::string& name, const std::string& path) {
        std::string backupPath = BackupPath(path);
        written_.Reserve();
        NewFile copy = CreateCopy(name, info);
        if (copy.Error() != 0) return Fail(BackupPath(path), copy.Error()), false;
        if (const int error = CopyData(source, copy.Fd(), info.st_size); error != 0)
            return Fail(OnlyInWriting(error) ? BackupPath(path) : path, error), false;
        // Root's copy keeps the file's owner, as the file it replaces had it.
        if (info.st_uid != user_ || info.st_gid != group_) (void)!::fchown(copy.Fd(), info.st_uid, info.st_gid);
        ::fchmod(copy.Fd(), info.st_mode & 07777);
        KeepTimes(copy.Fd(), info);
        // A copy that takes a name new to the backup is taken away again if the copy fails.
        struct stat written {
        }, old{};
        const bool newName =
            (!copy.Temporary() ||
             (::fstatat(destination_->Fd(), name.c_str(), &old, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)) &&
            ::fstat(copy.Fd(), &written) == 0;
        if (const int error = copy.Complete(name); error != 0) return Fail(BackupPath(path), error), false;
        if (newName) written_.File(std::move(backupPath), written);
        return true;
    }

    // The data, by the fastest way the file systems offer: a clone that shares the blocks, else
    // an in-kernel copy of the data regions only, so that holes stay holes.
    int CopyData(int source, int destination, off_t size) {
        if (size == 0) return 0;
        if (clonesWork_) {
            if (::ioctl(destination, FICLONE, source) == 0) return 0;
            // A file system that cannot clone says so for every file: stop asking.
            if (errno == EOPNOTSUPP || errno == ENOTTY || errno == EXDEV || errno == EINVAL) clonesWork_ = false;
        }
        // A small file has no holes worth looking for.
        if (size <= kSmallFile) return CopyRange(source, destination, 0, size);
        off_t data = 0;
        off_t copiedTo = 0;
        while (data < size) {
            data = ::lseek(source, data, SEEK_DATA);
            if (data < 0) {
                if (errno == ENXIO) break; // nothing but a hole up to the end
                return CopyRange(source, destination, 0, size);
            }
            off_t hole = ::lseek(source, data, SEEK_HOLE);
            if (hole < 0 || hole > size) hole = size;
            if (const int error = CopyRange(source, destination, data, hole - data); error != 0) return error;
            data = copiedTo = hole;
        }
        // A hole at the end is made by the file's length alone.
        if (copiedTo < size && ::ftruncate(destination, size) != 0) return errno;
        return 0;
    }

    int CopyRange(int source, int destination, off_t offset, off_t length) {
        const std::uint64_t fileStart = progress.bytesDone;
        off_t in = offset, out = offset;
        while (length > 0) {
            const ssize_t copied = ::copy_file_range(source, &in, destination, &out,
                                                     static_cast<std::size_t>(std::min(length, kPiece)), 0);
            if (copied < 0) {
                if (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL)
                    return CopyByReading(source, destination, in, out, length);
                return errno;
            }
            if (copied == 0) return kChangedDuringCopy; // it shrank
            length -= copied;
            LetGoOfABrokenLease();
            if (length > 0) ReportBytes(fileStart, out);
        }
        return 0;
    }

    int CopyByReading(int source, int destination, off_t in, off_t out, off_t length) {
        const std::uint64_t fileStart = progress.bytesDone;
        std::vector<char> buffer(1 << 20);
        off_t sinceReport = 0;
        while (length > 0) {
            const ssize_t got =
                ::pread(source, buffer.data(), static_cast<std::size_t>(std::min<off_t>(length, 1 << 20)), in);
            if (got <= 0) return got < 0 ? errno : kChangedDuringCopy;
            for (ssize_t written = 0; written < got;) {
                const ssize_t put = ::pwrite(destination, buffer.data() + written,
                                             static_cast<std::size_t>(got - written), out + written);
                if (put < 0) return errno;
                written += put;
            }
            in += got;
            out += got;
            length -= got;
            LetGoOfABrokenLease();
            if ((sinceReport += got) >= kPiece && length > 0) {
                sinceReport = 0;
                ReportBytes(fileStart, out);
            }
        }
        return 0;
    }

    // A long file's progress: the point its copy has reached.
    void ReportBytes(std::uint64_t fileStart, off_t reached) {
        if (!report_) return;
        CopyProgress now = progress;
        now.bytesDone = fileStart + static_cast<std::uint64_t>(reached);
        report_(now);
    }

    void CopyLink(int sourceFolder, const std::string& name, const std::string& path) {
        std::vector<char> target(PATH_MAX + 1);
        const ssize_t length = ::readlinkat(sourceFolder, name.c_str(), target.data(), target.size() - 1);
        if (length < 0 && errno == ENOENT) return; // removed meanwhile
        if (length < 0) return Fail(path, errno);
        target[static_cast<std::size_t>(length)] = '\0';
        const int folder = destination_->Fd();
        std::string backupPath = BackupPath(path);
        written_.Reserve();
        if (::symlinkat(target.data(), folder, name.c_str()) == 0) {
            struct stat written {};
            if (::fstatat(folder, name.c_str(), &written, AT_SYMLINK_NOFOLLOW) == 0)
                written_.File(std::move(backupPath), written);
            return;
        }
        if (errno != EEXIST) return Fail(BackupPath(path), errno);
        struct stat existing {};
        // A file or link of the same name is replaced as a file is, whole; a folder is not.
        if (::fstatat(folder, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(existing.st_mode))
            return Fail(BackupPath(path), EISDIR);
        std::string link;
        const int error = MakeUnderTemporaryName(link, [&](const std::string& temporary) {
            return ::symlinkat(target.data(), folder, temporary.c_str()) == 0;
        });
        if (error != 0) return Fail(BackupPath(path), error);
        if (::renameat(folder, link.c_str(), folder, name.c_str()) != 0) {
            const int renameError = errno;
            ::unlinkat(folder, link.c_str(), 0);
            Fail(BackupPath(path), renameError);
        }
    }

    static void KeepTimes(int fd, const struct stat& info) {
        const timespec times[2] = {info.st_atim, info.st_mtim};
        ::futimens(fd, times);
    }

    const std::string& sourcePath_;
    const std::string& destinationPath_;
    const CopyProgressReport& report_;
    const std::stop_token stop_;
    WrittenInBackup written_;
    const uid_t user_ = ::geteuid();
    const gid_t group_ = ::getegid();
    bool clonesWork_ = true;
    ReadLease* lease_ = nullptr; // on the file being copied
    bool stopped_ = false;
    bool concluded_ = false;
    std::string rootPath_;         // noted once the copy makes the backup's folder
    std::vector<bool> madeByCopy_; // for each backup folder down to the current one
    std::optional<FolderTrail> destination_;
    std::vector<std::pair<dev_t, Descriptor>> fileSystems_;
};

// The path with its folders resolved; for a path that does not exist yet, its parent's.
std::string ResolvedPath(const std::string& path) {
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        std::string resolved(real);
        std::free(real);
        return resolved;
    }
    const auto slash = path.find_last_of('/', path.find_last_not_of('/'));
    if (slash == std::string::npos) return ResolvedPath(".") + "/" + path;
    const std::string parent = slash == 0 ? "/" : path.substr(0, slash);
    std::string resolved = ResolvedPath(parent);
    return (resolved == "/" ? "" : resolved) + "/" + path.substr(slash + 1);
}

bool IsSameOrInside(const std::string& inner, const std::string& outer) {
    return inner == outer || (inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 &&
                              (outer == "/" || inner[outer.size()] == '/'));
}

} // namespace

CopyOutcome CopyFolder(const std::string& source, const std::string& destination, const CopyProgressReport& report,
                       std::stop_token stop) {
    Copier copier(source, destination, report, stop);
    copier.outcome.copied = BackupRecord(destination);
    auto failed = [&](const std::string& path, int error) {
        copier.Fail(path, error);
        return copier.outcome;
    };
    if (source.empty()) {
        copier.outcome.failure = {CopyProblem::NoProjectFolder, source};
        return copier.outcome;
    }
    Descriptor sourceRoot(::open(source.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat sourceInfo {};
    if (!sourceRoot.Valid() || ::fstat(sourceRoot.Get(), &sourceInfo) != 0) return failed(source, errno);
    if (IsSameOrInside(ResolvedPath(destination), ResolvedPath(source))) {
        copier.outcome.failure = {CopyProblem::BackupInsideProject, destination};
        return copier.outcome;
    }
    FolderTrail sourceTrail(std::move(sourceRoot), sourceInfo);

    Survey survey;
    survey.folders.insert(IdentityOf(sourceInfo));
    survey.sourcePath = &source;
    survey.destinationPath = &destination;
    survey.disk = RoomAt(destination);
    if (survey.disk) survey.Begin();
    struct stat existing {};
    survey.backupExisted = ::stat(destination.c_str(), &existing) == 0;
    // A survey that lost its way back leaves nowhere certain to copy from.
    if (!Walk(sourceTrail, source, survey)) return failed(source, kMovedDuringCopy);
    // A disk that cannot say how much room it has is not weighed: a copy that fills it fails, and
    // takes away what it wrote.
    const std::uint64_t needed = survey.shares ? survey.roomApart.Total() : survey.room.Total();
    if (survey.disk && needed > survey.disk->available) {
        copier.outcome.shortOfRoom = BackupRoom{needed, survey.disk->available};
        copier.outcome.failure = {CopyProblem::NoSpace, destination, ENOSPC};
        return copier.outcome;
    }
    if (stop.stop_requested()) {
        copier.outcome.stopped = true;
        return copier.outcome;
    }
    copier.progress.filesTotal = survey.totals.filesTotal;
    copier.progress.bytesTotal = survey.totals.bytesTotal;
    copier.projectFolders = &survey.folders;

    const bool made = ::mkdir(destination.c_str(), (sourceInfo.st_mode & 07777) | S_IRWXU) == 0;
    if (!made && errno != EEXIST) return failed(destination, errno);
    Descriptor destinationRoot(::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat destinationInfo {};
    if (!destinationRoot.Valid() || ::fstat(destinationRoot.Get(), &destinationInfo) != 0)
        return failed(destination, errno);
    if (made) copier.RootMade(destinationInfo);
    if (survey.folders.contains(IdentityOf(destinationInfo))) return failed(destination, kProjectFolder);
    copier.Report();

    copier.CopyTree(sourceTrail, sourceInfo, std::move(destinationRoot), destinationInfo, made);
    copier.Conclude();
    return std::move(copier.outcome);
}

} // namespace platform

#include "platform/FolderCopy.h"

#include "platform/FileIdentity.h"
#include "platform/windows/BackupRoom.h"
#include "platform/windows/FileStampOf.h"
#include "platform/windows/Handle.h"
#include "platform/windows/WideText.h"

#include <winioctl.h>

#include <algorithm>
#include <unordered_set>
#include <utility>
#include <vector>

namespace platform {
namespace {

// Not system codes: failures that only the copy itself can tell.
constexpr DWORD kLinkNotCopied = 0xE0000001;
constexpr DWORD kSameFileAsProject = 0xE0000002;
constexpr DWORD kProjectFolder = 0xE0000003;

// A long file reports its progress at every piece of this size.
constexpr std::uint64_t kPiece = 32 << 20;

// What the system's error, or one of the copy's own, means for the user.
CopyProblem ProblemOf(DWORD error) {
    switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return CopyProblem::NoSpace;
    case ERROR_ACCESS_DENIED: return CopyProblem::AccessDenied;
    case ERROR_WRITE_PROTECT: return CopyProblem::ReadOnlyDisk;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return CopyProblem::NotFound;
    case ERROR_DIRECTORY: return CopyProblem::NotAFolder;
    case ERROR_ALREADY_EXISTS: return CopyProblem::FolderInTheWay;
    case ERROR_CRC:
    case ERROR_IO_DEVICE:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT: return CopyProblem::DiskError;
    case ERROR_FILENAME_EXCED_RANGE: return CopyProblem::PathTooLong;
    case ERROR_TOO_MANY_OPEN_FILES: return CopyProblem::TooManyOpen;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return CopyProblem::InUse;
    case kLinkNotCopied: return CopyProblem::LinkNotCopied;
    case kSameFileAsProject: return CopyProblem::SameFileAsProject;
    case kProjectFolder: return CopyProblem::ProjectFolder;
    default: return CopyProblem::System;
    }
}

// A full or read-only disk is the backup's: naming the project's file would send the user to
// the wrong disk.
bool OnlyInWriting(DWORD error) {
    return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL || error == ERROR_WRITE_PROTECT;
}

// The identity of a file or folder: its volume's serial number and its index on that volume.
std::optional<FileIdentity> IdentityOf(const std::wstring& path) {
    // The entry itself, never what a link of that name leads to.
    const auto information = InformationOf(path, FILE_FLAG_OPEN_REPARSE_POINT);
    if (!information) return std::nullopt;
    return FileIdentity{information->dwVolumeSerialNumber,
                        (static_cast<std::uint64_t>(information->nFileIndexHigh) << 32) | information->nFileIndexLow};
}

struct Entry {
    std::wstring name;
    DWORD attributes = 0;
    DWORD reparseTag = 0;
    std::uint64_t size = 0;
    FILETIME creation{}, lastAccess{}, lastWrite{};

    bool IsFolder() const { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
    bool IsReparsePoint() const { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }
    // Symbolic links and junctions lead elsewhere; other reparse points (compressed,
    // deduplicated, cloud files) hold the file's own data.
    bool IsLink() const {
        return IsReparsePoint() && (reparseTag == IO_REPARSE_TAG_SYMLINK || reparseTag == IO_REPARSE_TAG_MOUNT_POINT);
    }
};

// The entries of a folder, read whole before anything below it is looked at, so that no listing
// stays open while the walk goes deeper. Returns ERROR_SUCCESS or the error.
DWORD ListFolder(const std::wstring& folder, std::vector<Entry>& entries) {
    WIN32_FIND_DATAW data{};
    const FindHandle find(::FindFirstFileExW(JoinPath(folder, L"*").c_str(), FindExInfoBasic, &data,
                                             FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
    if (!find.Valid()) return ::GetLastError();
    do {
        const std::wstring_view name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        Entry entry;
        entry.name = data.cFileName;
        entry.attributes = data.dwFileAttributes;
        // The listing puts the reparse tag where the record keeps a reserved field.
        entry.reparseTag = entry.IsReparsePoint() ? data.dwReserved0 : 0;
        entry.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        entry.creation = data.ftCreationTime;
        entry.lastAccess = data.ftLastAccessTime;
        entry.lastWrite = data.ftLastWriteTime;
        entries.push_back(std::move(entry));
    } while (::FindNextFileW(find.Get(), &data));
    const DWORD error = ::GetLastError();
    return error == ERROR_NO_MORE_FILES ? ERROR_SUCCESS : error;
}

// The first walk: what the copy will have to do, the room it will take on the backup's disk, and
// which folders belong to the project.
struct Survey {
    CopyProgress totals;
    std::unordered_set<FileIdentity, FileIdentityHash> folders;
    std::optional<RoomAtBackup> room;
    bool backupExisted = false;
    std::uint64_t roomNeeded = 0;      // at the end of the copy
    std::uint64_t largestReplaced = 0; // the most that replacing one file needs beside it

    void Walk(const std::wstring& folder, const std::wstring& backupFolder) {
        if (const auto identity = IdentityOf(folder)) folders.insert(*identity);
        std::vector<Entry> entries;
        // The copy meets the same failures and reports them.
        ListFolder(folder, entries);
        for (const Entry& entry : entries) {
            if (entry.IsFolder()) {
                if (!entry.IsReparsePoint()) Walk(JoinPath(folder, entry.name), JoinPath(backupFolder, entry.name));
            } else if (!entry.IsLink()) {
                ++totals.filesTotal;
                totals.bytesTotal += entry.size;
                if (room) WeighRoom(entry.size, JoinPath(backupFolder, entry.name));
            }
        }
    }

    std::uint64_t Needed() const { return roomNeeded + largestReplaced; }

private:
    // A file takes whole clusters. The copy replaces a same-named file of an earlier backup, whose
    // room comes free once its replacement, written beside it, is complete: one such file at a
    // time needs room twice.
    void WeighRoom(std::uint64_t size, const std::wstring& backupFile) {
        const std::uint64_t unit = std::max<std::uint64_t>(room->clusterSize, 1);
        auto clusters = [&](std::uint64_t bytes) { return (bytes + unit - 1) / unit * unit; };
        std::uint64_t needed = clusters(size);
        // A file with another name too keeps its clusters under that name.
        const auto old = backupExisted ? InformationOf(backupFile, FILE_FLAG_OPEN_REPARSE_POINT) : std::nullopt;
        if (old && (old->dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
            old->nNumberOfLinks == 1) {
            const std::uint64_t freed =
                std::min(needed, clusters((static_cast<std::uint64_t>(old->nFileSizeHigh) << 32) | old->nFileSizeLow));
            largestReplaced = std::max(largestReplaced, freed);
            needed -= freed;
        }
        roomNeeded += needed;
    }
};

// What a copy wrote under names new to the backup, in the order it wrote them, so that a copy
// that does not complete can take it away again and leave the backup as it found it.
class WrittenInBackup {
public:
    void File(const std::wstring& path) {
        if (const auto identity = IdentityOf(path)) written_.push_back({path, false, *identity});
    }
    void Folder(const std::wstring& path) { written_.push_back({path, true, {}}); }

    // Removes, latest first, each file and link that is still the one written, and each folder
    // (or folder link) that is empty by then. Returns how many files and links stay.
    std::uint64_t Remove() const {
        std::uint64_t left = 0;
        for (auto entry = written_.rbegin(); entry != written_.rend(); ++entry) {
            // A folder that somebody else put files in meanwhile keeps them, and so stays.
            if (entry->folder) {
                ::RemoveDirectoryW(entry->path.c_str());
                continue;
            }
            // Another file under the name since is not the copy's to remove.
            if (IdentityOf(entry->path) != entry->identity) continue;
            ::SetFileAttributesW(entry->path.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (!::DeleteFileW(entry->path.c_str()) && ::GetLastError() != ERROR_FILE_NOT_FOUND) ++left;
        }
        return left;
    }

private:
    struct Written {
        std::wstring path;
        bool folder;
        FileIdentity identity;
    };
    std::vector<Written> written_;
};

class Copier {
public:
    Copier(const std::string& source, const std::string& destination, const CopyProgressReport& report,
           std::stop_token stop)
        : sourcePath_(source), destinationPath_(destination), report_(report), stop_(std::move(stop)) {}

    CopyOutcome outcome;
    CopyProgress progress;
    const std::unordered_set<FileIdentity, FileIdentityHash>* projectFolders = nullptr;

    void Fail(const std::string& path, DWORD error) {
        if (!outcome.failure.Failed())
            outcome.failure = {ProblemOf(error), path, error < 0xE0000000 ? static_cast<long>(error) : 0};
    }

    void Report() {
        if (report_) report_(progress);
    }

    // Copies the contents of the source folder into the destination folder, which exists and
    // was made by this copy when `made`.
    void CopyContents(const std::wstring& source, const std::wstring& destination, const std::string& sourcePath,
                      bool made) {
        std::vector<Entry> entries;
        if (const DWORD error = ListFolder(source, entries); error != ERROR_SUCCESS) Fail(sourcePath, error);
        for (const Entry& entry : entries) {
            // Asked to stop, the copy stops between files, never inside one.
            if (stop_.stop_requested()) {
                outcome.stopped = true;
                return;
            }
            const std::string path = sourcePath + "\\" + ToUtf8(entry.name);
            const std::wstring from = JoinPath(source, entry.name), to = JoinPath(destination, entry.name);
            // A folder that is a reparse point leads elsewhere, whatever its kind: only the link is copied.
            if (entry.IsFolder() && entry.IsReparsePoint()) {
                CopyFolderLink(from, to, path);
            } else if (entry.IsFolder()) {
                CopyFolderEntry(from, to, entry, path);
            } else if (entry.IsLink()) {
                CopyFile(from, to, entry, path, false, true);
            } else {
                if (CopyGuardedFile(from, to, entry, path, made) == Copy::Gone) continue;
                // A file given up with a failure counts as done too, as far as the figures go.
                ++progress.filesDone;
                progress.bytesDone += entry.size;
                Report();
            }
        }
    }

    // Whether the backup folder is one of the project's own, reached under another name.
    bool IsProjectFolder(const std::wstring& folder) const {
        const auto identity = IdentityOf(folder);
        return identity && projectFolders->contains(*identity);
    }

    std::string BackupPath(const std::string& sourcePath) const {
        return destinationPath_ + sourcePath.substr(std::min(sourcePath.size(), sourcePath_.size()));
    }

    // Once the copy is over: an incomplete one takes away what it wrote.
    void Conclude() {
        // A stop asked for after the last file still stops it: the user was told that it would.
        if (stop_.stop_requested()) outcome.stopped = true;
        outcome.complete = !outcome.failure.Failed() && !outcome.stopped;
        if (!outcome.complete) outcome.leftInBackup = written_.Remove();
    }

    WrittenInBackup written_;

    static void KeepTimes(const std::wstring& path, const Entry& entry, bool folder) {
        const Handle handle(::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          nullptr, OPEN_EXISTING, folder ? FILE_FLAG_BACKUP_SEMANTICS : 0, nullptr));
        if (handle.Valid()) ::SetFileTime(handle.Get(), &entry.creation, &entry.lastAccess, &entry.lastWrite);
    }

private:
    enum class Copy { Made, Failed, Gone };

    // Copies a file while holding it open without sharing writing, which fails while anybody has
    // it open for writing or mapped writable and keeps anybody from doing so until the copy is
    // made. Only then, and when it is the same file, unchanged, after the copy, is it recorded as
    // copied faithfully. A file that others write to is copied all the same, with all sharing.
    Copy CopyGuardedFile(const std::wstring& source, const std::wstring& destination, const Entry& entry,
                         const std::string& sourcePath, bool inNewFolder) {
        const Handle guard(
            ::CreateFileW(source.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        const DWORD error = guard.Valid() ? ERROR_SUCCESS : ::GetLastError();
        // Removed since its folder was listed, by the program that made it: nothing left to protect.
        if (error == ERROR_FILE_NOT_FOUND) return Copy::Gone;
        const auto before = guard.Valid() ? StampOf(guard.Get()) : std::nullopt;
        const Copy copy = CopyFile(source, destination, entry, sourcePath, inNewFolder, false);
        if (copy == Copy::Made && before && StampOf(guard.Get()) == before)
            outcome.copied.Add(sourcePath.substr(std::min(sourcePath.size(), sourcePath_.size() + 1)), *before);
        return copy;
    }

    void CopyFolderEntry(const std::wstring& source, const std::wstring& destination, const Entry& entry,
                         const std::string& sourcePath) {
        const bool made = ::CreateDirectoryW(destination.c_str(), nullptr) != 0;
        if (!made) {
            const DWORD error = ::GetLastError();
            const DWORD existing = ::GetFileAttributesW(destination.c_str());
            if (error != ERROR_ALREADY_EXISTS || existing == INVALID_FILE_ATTRIBUTES)
                return Fail(BackupPath(sourcePath), error);
            // Never into a link of the same name in the backup: that would write elsewhere.
            if ((existing & FILE_ATTRIBUTE_DIRECTORY) == 0 || (existing & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
                return Fail(BackupPath(sourcePath), ERROR_DIRECTORY);
            // Replacing files there would replace the originals.
            if (IsProjectFolder(destination)) return Fail(BackupPath(sourcePath), kProjectFolder);
        }
        if (made) written_.Folder(destination);
        CopyContents(source, destination, sourcePath, made);
        KeepTimes(destination, entry, true);
    }

    // Copies one file or file link. In a folder that this copy made there is no old file to keep
    // whole, and the copy takes its final name at once, unless a file of that name appeared there
    // meanwhile. Elsewhere the data goes to a new file under a temporary name, is written to the
    // disk, and only then takes the place of a file of the same name: a copy that fails leaves the
    // old backup whole.
    Copy CopyFile(const std::wstring& source, const std::wstring& destination, const Entry& entry,
                  const std::string& sourcePath, bool inNewFolder, bool link) {
        if (inNewFolder) {
            const DWORD error = CopyData(source, destination, entry, link);
            if (error == ERROR_SUCCESS) return written_.File(destination), Copy::Made;
            if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return Given(source, sourcePath, error);
        }
        const DWORD existing = ::GetFileAttributesW(destination.c_str());
        if (existing != INVALID_FILE_ATTRIBUTES) {
            if ((existing & FILE_ATTRIBUTE_DIRECTORY) != 0 && (existing & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
                return Fail(BackupPath(sourcePath), ERROR_ALREADY_EXISTS), Copy::Failed;
            // Replacing it would harm neither file, but the user would believe in a backup that
            // the cleanup is about to delete.
            const auto old = IdentityOf(destination);
            if (old && old == IdentityOf(source)) return Fail(BackupPath(sourcePath), kSameFileAsProject), Copy::Failed;
        }
        std::wstring temporary;
        DWORD error = ERROR_FILE_EXISTS;
        for (unsigned attempt = 0; attempt < 100 && (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS);
             ++attempt) {
            temporary = JoinPath(
                destination.substr(0, destination.find_last_of(L'\\')),
                L".barrelo-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(++copies_) + L".tmp");
            error = CopyData(source, temporary, entry, link);
        }
        if (error != ERROR_SUCCESS) return Given(source, sourcePath, error);
        // A read-only file in the backup is replaced all the same: the copy is what it holds.
        if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_READONLY) != 0)
            ::SetFileAttributesW(destination.c_str(), existing & ~FILE_ATTRIBUTE_READONLY);
        if (!::MoveFileExW(temporary.c_str(), destination.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            error = ::GetLastError();
            Remove(temporary);
            Fail(BackupPath(sourcePath), error);
            return Copy::Failed;
        }
        // A copy under a name new to the backup is taken away again if the copy fails.
        if (existing == INVALID_FILE_ATTRIBUTES) written_.File(destination);
        return Copy::Made;
    }

    // A copy given up: a failure, unless the source itself is gone.
    Copy Given(const std::wstring& source, const std::string& sourcePath, DWORD error) {
        if ((error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) &&
            ::GetFileAttributesW(source.c_str()) == INVALID_FILE_ATTRIBUTES && ::GetLastError() == ERROR_FILE_NOT_FOUND)
            return Copy::Gone;
        Fail(FailurePath(sourcePath, error), error);
        return Copy::Failed;
    }

    std::string FailurePath(const std::string& sourcePath, DWORD error) const {
        return OnlyInWriting(error) ? BackupPath(sourcePath) : sourcePath;
    }

    static void Remove(const std::wstring& path) {
        ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        ::DeleteFileW(path.c_str());
    }

    // The file's data under `target`, a name where nothing is (ERROR_FILE_EXISTS otherwise), with
    // the source's times, on the disk; nothing is left under `target` when it fails.
    DWORD CopyData(const std::wstring& source, const std::wstring& target, const Entry& entry, bool link) {
        const DWORD flags = COPY_FILE_FAIL_IF_EXISTS | (link ? COPY_FILE_COPY_SYMLINK : 0);
        if (!::CopyFileExW(source.c_str(), target.c_str(), link ? nullptr : &Copier::OnProgress, this, nullptr,
                           flags)) {
            const DWORD error = ::GetLastError();
            // The name was taken by another file, which is not this copy's to remove.
            if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) Remove(target);
            return error;
        }
        if (link) return ERROR_SUCCESS;
        const DWORD error = Settle(target, entry);
        if (error != ERROR_SUCCESS) Remove(target);
        return error;
    }

    // A long file's progress, at every piece of it.
    static DWORD CALLBACK OnProgress(LARGE_INTEGER total, LARGE_INTEGER transferred, LARGE_INTEGER, LARGE_INTEGER,
                                     DWORD, DWORD, HANDLE, HANDLE, LPVOID copier) {
        auto& self = *static_cast<Copier*>(copier);
        const auto done = static_cast<std::uint64_t>(transferred.QuadPart);
        if (done == 0) self.reportedInFile_ = 0;
        if (self.report_ && done < static_cast<std::uint64_t>(total.QuadPart) &&
            done >= self.reportedInFile_ + kPiece) {
            self.reportedInFile_ = done;
            CopyProgress now = self.progress;
            now.bytesDone += done;
            self.report_(now);
        }
        return PROGRESS_CONTINUE;
    }

    // The copy's times become the source's, and its data reaches the disk before it is renamed.
    static DWORD Settle(const std::wstring& copy, const Entry& entry) {
        // A read-only copy cannot be opened for writing: its attributes come back after the flush.
        if ((entry.attributes & FILE_ATTRIBUTE_READONLY) != 0)
            ::SetFileAttributesW(copy.c_str(), entry.attributes & ~FILE_ATTRIBUTE_READONLY);
        DWORD error = ERROR_SUCCESS;
        {
            const Handle file(::CreateFileW(copy.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
            if (!file.Valid()) {
                error = ::GetLastError();
            } else if (!::SetFileTime(file.Get(), &entry.creation, &entry.lastAccess, &entry.lastWrite) ||
                       !::FlushFileBuffers(file.Get())) {
                error = ::GetLastError();
            }
        }
        if ((entry.attributes & FILE_ATTRIBUTE_READONLY) != 0) ::SetFileAttributesW(copy.c_str(), entry.attributes);
        return error;
    }

    // A junction or folder link is made again from its own reparse data, pointing where the
    // original points; what it leads to is never read.
    void CopyFolderLink(const std::wstring& source, const std::wstring& destination, const std::string& sourcePath) {
        std::vector<unsigned char> data(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
        DWORD length = 0;
        {
            const Handle link(::CreateFileW(
                source.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
            if (!link.Valid()) return Fail(sourcePath, ::GetLastError());
            if (!::DeviceIoControl(link.Get(), FSCTL_GET_REPARSE_POINT, nullptr, 0, data.data(),
                                   static_cast<DWORD>(data.size()), &length, nullptr))
                return Fail(sourcePath, kLinkNotCopied);
        }
        const DWORD existing = ::GetFileAttributesW(destination.c_str());
        if (existing != INVALID_FILE_ATTRIBUTES) {
            // A link there is replaced; a real folder or a file is not.
            if ((existing & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
                return Fail(BackupPath(sourcePath), ERROR_ALREADY_EXISTS);
            const bool removed = (existing & FILE_ATTRIBUTE_DIRECTORY) != 0 ? ::RemoveDirectoryW(destination.c_str())
                                                                            : ::DeleteFileW(destination.c_str());
            if (!removed) return Fail(BackupPath(sourcePath), ::GetLastError());
        }
        if (!::CreateDirectoryW(destination.c_str(), nullptr)) return Fail(BackupPath(sourcePath), ::GetLastError());
        if (existing == INVALID_FILE_ATTRIBUTES) written_.Folder(destination);
        const Handle made(::CreateFileW(destination.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        DWORD ignored = 0;
        if (!made.Valid() || !::DeviceIoControl(made.Get(), FSCTL_SET_REPARSE_POINT, data.data(), length, nullptr, 0,
                                                &ignored, nullptr)) {
            ::RemoveDirectoryW(destination.c_str());
            Fail(sourcePath, kLinkNotCopied);
        }
    }

    const std::string& sourcePath_;
    const std::string& destinationPath_;
    const CopyProgressReport& report_;
    const std::stop_token stop_;
    std::uint64_t reportedInFile_ = 0; // how far into that file the last report went
    unsigned long copies_ = 0;
};

// The resolved path of an existing folder, links and junctions followed.
std::optional<std::wstring> ResolvedFolder(const std::wstring& path) {
    const Handle handle(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle.Valid()) return std::nullopt;
    std::wstring resolved(32768, L'\0');
    const DWORD length = ::GetFinalPathNameByHandleW(handle.Get(), resolved.data(), static_cast<DWORD>(resolved.size()),
                                                     FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0 || length >= resolved.size()) return std::nullopt;
    resolved.resize(length);
    return resolved;
}

// The destination as it will be resolved: its nearest existing folder resolved, the rest as written.
std::wstring ResolvedDestination(const std::wstring& path) {
    std::wstring existing = path;
    std::wstring rest;
    while (true) {
        if (const auto resolved = ResolvedFolder(existing)) return rest.empty() ? *resolved : JoinPath(*resolved, rest);
        const std::size_t separator = existing.find_last_of(L'\\');
        if (separator == std::wstring::npos || separator + 1 >= existing.size()) return path;
        rest = rest.empty() ? existing.substr(separator + 1) : JoinPath(existing.substr(separator + 1), rest);
        existing.erase(separator);
    }
}

bool IsSameOrInside(const std::wstring& inner, const std::wstring& outer) {
    if (SameNameIgnoringCase(inner, outer)) return true;
    const std::wstring folder = outer.ends_with(L'\\') ? outer : outer + L'\\';
    return inner.size() > folder.size() &&
           SameNameIgnoringCase(std::wstring_view(inner).substr(0, folder.size()), folder);
}

} // namespace

CopyOutcome CopyFolder(const std::string& source, const std::string& destination, const CopyProgressReport& report,
                       std::stop_token stop) {
    Copier copier(source, destination, report, stop);
    copier.outcome.copied = BackupRecord(destination);
    auto failed = [&](const std::string& path, DWORD error) {
        copier.Fail(path, error);
        return copier.outcome;
    };
    if (source.empty()) {
        copier.outcome.failure = {CopyProblem::NoProjectFolder, source};
        return copier.outcome;
    }
    const auto sourceLong = LongPath(source);
    const auto destinationLong = LongPath(destination);
    if (!sourceLong) return failed(source, ERROR_FILE_NOT_FOUND);
    if (!destinationLong) return failed(destination, ERROR_PATH_NOT_FOUND);
    WIN32_FILE_ATTRIBUTE_DATA folder{};
    if (!::GetFileAttributesExW(sourceLong->c_str(), GetFileExInfoStandard, &folder))
        return failed(source, ::GetLastError());
    if ((folder.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return failed(source, ERROR_DIRECTORY);
    const std::wstring resolvedSource = ResolvedFolder(*sourceLong).value_or(*sourceLong);
    if (IsSameOrInside(*destinationLong, *sourceLong) ||
        IsSameOrInside(ResolvedDestination(*destinationLong), resolvedSource)) {
        copier.outcome.failure = {CopyProblem::BackupInsideProject, destination};
        return copier.outcome;
    }

    Survey survey;
    survey.room = RoomAt(*destinationLong);
    survey.backupExisted = ::GetFileAttributesW(destinationLong->c_str()) != INVALID_FILE_ATTRIBUTES;
    survey.Walk(*sourceLong, *destinationLong);
    // A disk that cannot say how much room it has is not weighed: a copy that fills it fails, and
    // takes away what it wrote.
    if (survey.room && survey.Needed() > survey.room->available) {
        copier.outcome.shortOfRoom = BackupRoom{survey.Needed(), survey.room->available};
        copier.outcome.failure = {CopyProblem::NoSpace, destination, ERROR_DISK_FULL};
        return copier.outcome;
    }
    if (stop.stop_requested()) {
        copier.outcome.stopped = true;
        return copier.outcome;
    }
    copier.progress.filesTotal = survey.totals.filesTotal;
    copier.progress.bytesTotal = survey.totals.bytesTotal;
    copier.projectFolders = &survey.folders;

    const bool made = ::CreateDirectoryW(destinationLong->c_str(), nullptr) != 0;
    if (!made) {
        const DWORD error = ::GetLastError();
        const DWORD existing = ::GetFileAttributesW(destinationLong->c_str());
        if (error != ERROR_ALREADY_EXISTS) return failed(destination, error);
        if (existing == INVALID_FILE_ATTRIBUTES || (existing & FILE_ATTRIBUTE_DIRECTORY) == 0)
            return failed(destination, ERROR_DIRECTORY);
        if (copier.IsProjectFolder(*destinationLong)) return failed(destination, kProjectFolder);
    }
    if (made) copier.written_.Folder(*destinationLong);
    copier.Report();

    copier.CopyContents(*sourceLong, *destinationLong, source, made);
    Entry times;
    times.creation = folder.ftCreationTime;
    times.lastAccess = folder.ftLastAccessTime;
    times.lastWrite = folder.ftLastWriteTime;
    Copier::KeepTimes(*destinationLong, times, true);
    copier.Conclude();
    return copier.outcome;
}

} // namespace platform

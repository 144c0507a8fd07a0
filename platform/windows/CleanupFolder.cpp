#include "platform/CleanupFolder.h"

#include "platform/Paths.h"
#include "platform/windows/Handle.h"
#include "platform/windows/WideText.h"

#include <vector>

namespace platform {
namespace {

constexpr DWORD kShareReadWrite = FILE_SHARE_READ | FILE_SHARE_WRITE;

// The path the system resolves the open file to, every link and junction on the way followed.
std::optional<std::wstring> FinalPathOf(HANDLE handle) {
    // Room for the longest path the system has.
    std::wstring path(32768, L'\0');
    const DWORD length = ::GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                                     FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0 || length >= path.size()) return std::nullopt;
    path.resize(length);
    return path;
}

std::optional<BY_HANDLE_FILE_INFORMATION> InformationOf(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(handle, &information)) return std::nullopt;
    return information;
}

std::uint64_t FileIndexOf(const BY_HANDLE_FILE_INFORMATION& information) {
    return (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
}

bool IsSymbolicLink(HANDLE handle) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    return ::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) &&
           (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && tag.ReparseTag == IO_REPARSE_TAG_SYMLINK;
}

// The components of a path below the searched folder, or none when one of them could climb out
// or name nothing.
std::optional<std::vector<std::wstring>> ComponentsOf(const std::wstring& relative) {
    std::vector<std::wstring> components;
    std::size_t at = 0;
    while (at <= relative.size()) {
        const std::size_t end = relative.find_first_of(L"\\/", at);
        const std::wstring part = relative.substr(at, end == std::wstring::npos ? std::wstring::npos : end - at);
        if (part.empty() || part == L"." || part == L"..") return std::nullopt;
        components.push_back(part);
        if (end == std::wstring::npos) break;
        at = end + 1;
    }
    return components;
}

} // namespace

struct CleanupFolder::State {
    std::string prefix; // the searched folder with one trailing separator
    Handle folder;      // held without delete sharing: the folder cannot be renamed or replaced meanwhile
    std::wstring finalFolder;
    DWORD volumeSerial = 0;
    std::uint64_t fileIndex = 0;
    std::optional<std::string> backupPrefix;
    FolderLimit limit = FolderLimit::None;
    std::uint64_t bytesFreed = 0;

    // The components of `path` below the searched folder; none for a path outside it.
    std::optional<std::vector<std::wstring>> Below(const std::string& path) const;
    // True when `handle` is the entry at `components` below the searched folder, reached without
    // any link or reparse point on the way and on the searched folder's volume.
    bool IsInPlace(HANDLE handle, const std::vector<std::wstring>& components) const;
    std::wstring LongPathOf(const std::vector<std::wstring>& components, std::size_t count) const;
    bool MatchesBackupCopy(const std::string& path, const BY_HANDLE_FILE_INFORMATION& information) const;
};

CleanupFolder::CleanupFolder(const std::string& searchedFolder, InUseMethod) : state_(std::make_unique<State>()) {
    std::string folder = searchedFolder;
    while (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/') && folder != PathRoot(folder)) folder.pop_back();
    state_->prefix = folder.ends_with('\\') || folder.ends_with('/') ? folder : folder + "\\";
    // A folder given without its drive names nothing that a cleanup could stay inside.
    const std::string root = PathRoot(folder);
    if (root.size() < 2 || root == "\\\\") return;
    const auto wide = LongPath(folder);
    if (!wide) return;
    // The searched folder itself is reached as the search reached it, links followed.
    Handle handle(::CreateFileW(wide->c_str(), FILE_READ_ATTRIBUTES, kShareReadWrite, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle.Valid()) return;
    const auto information = InformationOf(handle.Get());
    const auto finalPath = FinalPathOf(handle.Get());
    if (!information || !finalPath || (information->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return;
    state_->finalFolder = *finalPath;
    state_->volumeSerial = information->dwVolumeSerialNumber;
    state_->fileIndex = FileIndexOf(*information);
    state_->folder = std::move(handle);
}

CleanupFolder::~CleanupFolder() = default;

std::optional<FolderIdentity> IdentityOf(const std::string& path) {
    const auto wide = LongPath(path);
    if (!wide) return std::nullopt;
    const Handle handle(::CreateFileW(wide->c_str(), FILE_READ_ATTRIBUTES, kShareReadWrite | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle.Valid()) return std::nullopt;
    const auto information = InformationOf(handle.Get());
    if (!information || (information->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return std::nullopt;
    return FolderIdentity{information->dwVolumeSerialNumber, FileIndexOf(*information)};
}

void CleanupFolder::RequireIdentity(const FolderIdentity& searched) {
    if (!state_->folder.Valid() || FolderIdentity{state_->volumeSerial, state_->fileIndex} != searched) {
        state_->folder = Handle();
        state_->limit = FolderLimit::Replaced;
    }
}

FolderLimit CleanupFolder::Limit() const { return state_->limit; }

std::uint64_t CleanupFolder::BytesFreed() const { return state_->bytesFreed; }

void CleanupFolder::RequireBackupCopies(const std::string& backupFolder) {
    std::string folder = backupFolder;
    while (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    state_->backupPrefix = folder + "\\";
}

std::optional<std::vector<std::wstring>> CleanupFolder::State::Below(const std::string& path) const {
    if (!folder.Valid() || path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    std::wstring relative;
    if (!ToUtf16(std::string_view(path).substr(prefix.size()), relative)) return std::nullopt;
    return ComponentsOf(relative);
}

std::wstring CleanupFolder::State::LongPathOf(const std::vector<std::wstring>& components, std::size_t count) const {
    std::wstring path = finalFolder;
    for (std::size_t i = 0; i < count; ++i) path = JoinPath(path, components[i]);
    return path;
}

bool CleanupFolder::State::IsInPlace(HANDLE handle, const std::vector<std::wstring>& components) const {
    // The system resolves every link and junction on the way to the open entry: only when the
    // resolved path is the one asked for was none of them crossed.
    const auto information = InformationOf(handle);
    const auto finalPath = FinalPathOf(handle);
    return information && finalPath && information->dwVolumeSerialNumber == volumeSerial &&
           SameNameIgnoringCase(*finalPath, LongPathOf(components, components.size()));
}

bool CleanupFolder::IsInUse(const std::string& path) {
    const auto components = state_->Below(path);
    if (!components) return true;
    // The folder that holds the file must lie where the path says, below the searched folder.
    const std::vector<std::wstring> parent(components->begin(), components->end() - 1);
    const Handle folder(::CreateFileW(state_->LongPathOf(parent, parent.size()).c_str(), FILE_READ_ATTRIBUTES,
                                      kShareReadWrite | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    const auto folderInformation = folder.Valid() ? InformationOf(folder.Get()) : std::nullopt;
    // Opened as itself, a junction or folder link in the last place would resolve to its own path.
    if (!folderInformation || (folderInformation->dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
        !state_->IsInPlace(folder.Get(), parent))
        return true;
    // The in-use test itself, on the path: like the system's, it follows a link to its target.
    const Handle file(::CreateFileW(state_->LongPathOf(*components, components->size()).c_str(), GENERIC_WRITE,
                                    kShareReadWrite, nullptr, OPEN_EXISTING, 0, nullptr));
    return !file.Valid() || IsReadOnly(file.Get());
}

Removal CleanupFolder::Delete(const std::string& path) {
    if (state_->limit != FolderLimit::None) return Removal::Unjudgeable;
    const auto components = state_->Below(path);
    if (!components) return Removal::Unjudgeable;
    const std::wstring wide = state_->LongPathOf(*components, components->size());

    // One open is the in-use test and the right to delete: writing while others may only read and
    // write, as the in-use test asks, and deleting, which fails while anyone holds the file without
    // delete sharing, as the system's own deletion does. Until it is closed, nobody can delete,
    // rename or replace the file, so the file deleted is the file tested.
    Handle file(::CreateFileW(wide.c_str(), GENERIC_WRITE | DELETE | FILE_READ_ATTRIBUTES, kShareReadWrite, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    bool isLink = file.Valid() && IsSymbolicLink(file.Get());
    if (!file.Valid()) {
        // A symbolic link is removed itself, without a test of what it points to.
        file = Handle(::CreateFileW(wide.c_str(), DELETE | FILE_READ_ATTRIBUTES, kShareReadWrite, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        const DWORD error = ::GetLastError();
        isLink = file.Valid() && IsSymbolicLink(file.Get());
        if (!isLink) return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Removal::Gone : Removal::InUse;
    }
    const auto information = InformationOf(file.Get());
    if (!information || (information->dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0)
        return Removal::InUse;
    if (!state_->IsInPlace(file.Get(), *components)) return Removal::Unjudgeable;
    if (!isLink && state_->backupPrefix && !state_->MatchesBackupCopy(path, *information)) return Removal::NotBackedUp;

    FILE_DISPOSITION_INFO disposition{TRUE};
    if (::SetFileInformationByHandle(file.Get(), FileDispositionInfo, &disposition, sizeof disposition) == 0)
        return Removal::Refused;
    if (!isLink)
        state_->bytesFreed += (static_cast<std::uint64_t>(information->nFileSizeHigh) << 32) | information->nFileSizeLow;
    return Removal::Deleted;
}

bool CleanupFolder::State::MatchesBackupCopy(const std::string& path, const BY_HANDLE_FILE_INFORMATION& information) const {
    const auto copyPath = LongPath(*backupPrefix + path.substr(prefix.size()));
    WIN32_FILE_ATTRIBUTE_DATA copy{};
    if (!copyPath || !::GetFileAttributesExW(copyPath->c_str(), GetFileExInfoStandard, &copy)) return false;
    constexpr DWORD kNotAFile = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    return (copy.dwFileAttributes & kNotAFile) == 0 && copy.nFileSizeHigh == information.nFileSizeHigh &&
           copy.nFileSizeLow == information.nFileSizeLow &&
           ::CompareFileTime(&copy.ftLastWriteTime, &information.ftLastWriteTime) == 0;
}

// Delete removes a file through the handle of its test and never renames one, so no process
// leaves a file under another name.
Leftovers PutBackLeftovers(const std::string&, bool) { return {}; }

} // namespace platform

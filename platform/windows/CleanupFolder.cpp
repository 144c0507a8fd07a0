#include "platform/CleanupFolder.h"

#include "platform/Paths.h"
#include "platform/windows/FileStampOf.h"
#include "platform/windows/Handle.h"
#include "platform/windows/WideText.h"

#include <winternl.h>

#include <utility>
#include <vector>

namespace platform {
namespace {

constexpr DWORD kShareReadWrite = FILE_SHARE_READ | FILE_SHARE_WRITE;

// The system's own open of a name inside an open folder, as Linux's openat: nothing between the
// folder and the file is looked up again. Asked of ntdll when first needed, so that the program
// imports nothing more.
using NtCreateFileCall = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK, PLARGE_INTEGER,
                                          ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);

NtCreateFileCall NtCreateFileOfSystem() {
    static const auto call = reinterpret_cast<NtCreateFileCall>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtCreateFile")));
    return call;
}

// The few answers of the open that the cleanup tells apart.
DWORD DosErrorOf(NTSTATUS status) {
    switch (static_cast<unsigned long>(status)) {
    case 0xC0000034UL: return ERROR_FILE_NOT_FOUND; // STATUS_OBJECT_NAME_NOT_FOUND
    case 0xC000003AUL: return ERROR_PATH_NOT_FOUND; // STATUS_OBJECT_PATH_NOT_FOUND
    case 0xC0000043UL: return ERROR_SHARING_VIOLATION;
    case 0xC0000022UL: return ERROR_ACCESS_DENIED;
    default: return ERROR_GEN_FAILURE;
    }
}

// Opens the file `name` of the open folder `folder`; the system's error is left for GetLastError.
// With `asItself`, a link in the name's place is opened itself, never followed.
Handle OpenInFolder(HANDLE folder, const std::wstring& name, ACCESS_MASK access, bool asItself) {
    const NtCreateFileCall create = NtCreateFileOfSystem();
    if (create == nullptr || name.size() * sizeof(wchar_t) > 0xFFFE) {
        ::SetLastError(ERROR_INVALID_FUNCTION);
        return Handle();
    }
    UNICODE_STRING text{static_cast<USHORT>(name.size() * sizeof(wchar_t)),
                        static_cast<USHORT>(name.size() * sizeof(wchar_t)), const_cast<wchar_t*>(name.c_str())};
    OBJECT_ATTRIBUTES attributes{};
    attributes.Length = sizeof attributes;
    attributes.RootDirectory = folder;
    attributes.ObjectName = &text;
    attributes.Attributes = OBJ_CASE_INSENSITIVE;
    IO_STATUS_BLOCK status{};
    HANDLE file = nullptr;
    const ULONG options =
        FILE_NON_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT | (asItself ? FILE_OPEN_REPARSE_POINT : 0);
    const NTSTATUS result = create(&file, access | SYNCHRONIZE, &attributes, &status, nullptr, 0, kShareReadWrite,
                                   FILE_OPEN, options, nullptr, 0);
    if (result < 0) {
        ::SetLastError(DosErrorOf(result));
        return Handle();
    }
    return Handle(file);
}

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
    std::optional<BackupRecord> backup;
    FolderLimit limit = FolderLimit::None;
    std::uint64_t bytesFreed = 0;

    // The folder of the last path asked about, checked to lie in its place once and held without
    // delete sharing, so that it cannot be renamed or replaced while its files are handled.
    std::vector<std::wstring> parentComponents;
    Handle parent;
    bool parentOpened = false;
    DWORD parentError = ERROR_SUCCESS; // why there is no such folder, when there is none
    // The file that IsInUse opened and found unused, for Delete of the same path right after it:
    // that one open is the test and the right to delete.
    std::string judgedPath;
    Handle judged;
    BY_HANDLE_FILE_INFORMATION judgedInformation{};

    // The open folder that holds the entry at `components`, checked to lie where they say; none
    // (the system's error left for GetLastError) when it does not.
    HANDLE OpenParent(const std::vector<std::wstring>& components);
    // The components of `path` below the searched folder; none for a path outside it.
    std::optional<std::vector<std::wstring>> Below(const std::string& path) const;
    // True when `handle` is the entry at `components` below the searched folder, reached without
    // any link or reparse point on the way and on the searched folder's volume.
    bool IsInPlace(HANDLE handle, const std::vector<std::wstring>& components) const;
    std::wstring LongPathOf(const std::vector<std::wstring>& components, std::size_t count) const;
    bool MatchesBackupCopy(const std::vector<std::wstring>& components, HANDLE file) const;
};

CleanupFolder::CleanupFolder(const std::string& searchedFolder, InUseMethod) : state_(std::make_unique<State>()) {
    std::string folder = searchedFolder;
    while (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/') && folder != PathRoot(folder))
        folder.pop_back();
    state_->prefix = folder.ends_with('\\') || folder.ends_with('/') ? folder : folder + "\\";
    state_->limit = CleanupLimitOf(folder);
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

std::optional<FileIdentity> IdentityOf(const std::string& path) {
    const auto wide = LongPath(path);
    if (!wide) return std::nullopt;
    const Handle handle(::CreateFileW(wide->c_str(), FILE_READ_ATTRIBUTES, kShareReadWrite | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle.Valid()) return std::nullopt;
    const auto information = InformationOf(handle.Get());
    if (!information || (information->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return std::nullopt;
    return FileIdentity{information->dwVolumeSerialNumber, FileIndexOf(*information)};
}

void CleanupFolder::RequireIdentity(const FileIdentity& searched) {
    if (!state_->folder.Valid() || FileIdentity{state_->volumeSerial, state_->fileIndex} != searched) {
        state_->folder = Handle();
        state_->parent = Handle();
        state_->parentOpened = false;
        state_->judged = Handle();
        state_->limit = FolderLimit::Replaced;
    }
}

FolderLimit CleanupFolder::Limit() const { return state_->limit; }

std::uint64_t CleanupFolder::BytesFreed() const { return state_->bytesFreed; }

void CleanupFolder::RequireBackupCopies(BackupRecord copied) { state_->backup = std::move(copied); }

std::optional<std::vector<std::wstring>> CleanupFolder::State::Below(const std::string& path) const {
    if (!folder.Valid() || path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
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

HANDLE CleanupFolder::State::OpenParent(const std::vector<std::wstring>& components) {
    const std::vector<std::wstring> folderPart(components.begin(), components.end() - 1);
    if (folderPart.empty()) return folder.Get();
    if (parentOpened && folderPart == parentComponents) {
        ::SetLastError(parentError);
        return parent.Valid() ? parent.Get() : nullptr;
    }
    parentComponents = folderPart;
    parentOpened = true;
    parent = Handle(::CreateFileW(LongPathOf(folderPart, folderPart.size()).c_str(),
                                  FILE_READ_ATTRIBUTES | FILE_LIST_DIRECTORY | FILE_TRAVERSE, kShareReadWrite, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    const DWORD error = ::GetLastError();
    const auto information = parent.Valid() ? InformationOf(parent.Get()) : std::nullopt;
    // Opened as itself, a junction or folder link in the last place would resolve to its own path.
    if (!information || (information->dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
        (information->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || !IsInPlace(parent.Get(), folderPart))
        parent = Handle();
    parentError = parent.Valid() ? ERROR_SUCCESS : error == ERROR_SUCCESS ? ERROR_ACCESS_DENIED : error;
    ::SetLastError(parentError);
    return parent.Valid() ? parent.Get() : nullptr;
}

bool CleanupFolder::IsInUse(const std::string& path) {
    state_->judged = Handle();
    if (state_->limit != FolderLimit::None) return true;
    const auto components = state_->Below(path);
    if (!components) return true;
    // The folder that holds the file must lie where the path says, below the searched folder.
    const HANDLE folder = state_->OpenParent(*components);
    if (folder == nullptr) return true;
    // Writing while others may only read and write, as the system's in-use test asks, and
    // deleting: one open that serves the deletion too, the file opened as itself.
    Handle file = OpenInFolder(folder, components->back(), GENERIC_WRITE | DELETE | FILE_READ_ATTRIBUTES, true);
    BY_HANDLE_FILE_INFORMATION information{};
    if (file.Valid() && ::GetFileInformationByHandle(file.Get(), &information) &&
        (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        if ((information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) return true;
        state_->judgedPath = path;
        state_->judged = std::move(file);
        state_->judgedInformation = information;
        return false;
    }
    // A link, or a file that others hold without letting it be deleted: the in-use test itself,
    // which like the system's follows a link to its target.
    const Handle tested = OpenInFolder(folder, components->back(), GENERIC_WRITE, false);
    return !tested.Valid() || IsReadOnly(tested.Get());
}

Removal CleanupFolder::Delete(const std::string& path) {
    // What IsInUse opened at this very path serves here; anything else it held goes now.
    Handle file = std::move(state_->judged);
    if (state_->judgedPath != path) file = Handle();
    state_->judgedPath.clear();
    if (state_->limit != FolderLimit::None) return Removal::Unjudgeable;
    const auto components = state_->Below(path);
    if (!components) return Removal::Unjudgeable;
    const HANDLE folder = state_->OpenParent(*components);
    if (folder == nullptr) {
        const DWORD error = ::GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Removal::Gone : Removal::Unjudgeable;
    }

    // One open is the in-use test and the right to delete: writing while others may only read and
    // write, as the in-use test asks, and deleting, which fails while anyone holds the file without
    // delete sharing, as the system's own deletion does. Until it is closed, nobody can delete,
    // rename or replace the file, so the file deleted is the file tested. It is opened inside its
    // folder, which lies in its place and cannot move while it is held: nothing on the way to the
    // file is looked up again.
    std::optional<BY_HANDLE_FILE_INFORMATION> information;
    bool isLink = false;
    if (file.Valid()) {
        information = state_->judgedInformation;
    } else {
        file = OpenInFolder(folder, components->back(), GENERIC_WRITE | DELETE | FILE_READ_ATTRIBUTES, true);
        isLink = file.Valid() && IsSymbolicLink(file.Get());
        if (!file.Valid()) {
            // A symbolic link is removed itself, without a test of what it points to.
            file = OpenInFolder(folder, components->back(), DELETE | FILE_READ_ATTRIBUTES, true);
            const DWORD error = ::GetLastError();
            isLink = file.Valid() && IsSymbolicLink(file.Get());
            if (!isLink)
                return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Removal::Gone : Removal::InUse;
        }
        information = InformationOf(file.Get());
    }
    if (!information || (information->dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0)
        return Removal::InUse;
    if (information->dwVolumeSerialNumber != state_->volumeSerial) return Removal::Unjudgeable;
    // Asked of the handle that deletes the file, once its open has passed the in-use test.
    if (!isLink && state_->backup && !state_->MatchesBackupCopy(*components, file.Get())) return Removal::NotBackedUp;

    FILE_DISPOSITION_INFO disposition{TRUE};
    if (::SetFileInformationByHandle(file.Get(), FileDispositionInfo, &disposition, sizeof disposition) == 0)
        return Removal::Refused;
    // A file with another name elsewhere keeps its room under that one.
    if (!isLink && information->nNumberOfLinks == 1)
        state_->bytesFreed +=
            (static_cast<std::uint64_t>(information->nFileSizeHigh) << 32) | information->nFileSizeLow;
    return Removal::Deleted;
}

// The file is compared with itself as it was copied, not with its copy, whose times are kept
// only as finely as the backup's file system keeps them (two seconds on FAT).
bool CleanupFolder::State::MatchesBackupCopy(const std::vector<std::wstring>& components, HANDLE file) const {
    std::wstring relative;
    for (const std::wstring& component : components)
        relative = relative.empty() ? component : JoinPath(relative, component);
    const FileStamp* copied = backup->Find(ToUtf8(relative));
    const auto now = StampOf(file);
    const auto copyPath = LongPath(backup->BackupFolder());
    WIN32_FILE_ATTRIBUTE_DATA copy{};
    if (copied == nullptr || now != *copied || !copyPath ||
        !::GetFileAttributesExW(JoinPath(*copyPath, relative).c_str(), GetFileExInfoStandard, &copy))
        return false;
    constexpr DWORD kNotAFile = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    return (copy.dwFileAttributes & kNotAFile) == 0 &&
           ((static_cast<std::uint64_t>(copy.nFileSizeHigh) << 32) | copy.nFileSizeLow) == copied->size;
}

// Delete removes a file through the handle of its test and never renames one, so no process
// leaves a file under another name.
Leftovers PutBackLeftovers(const std::string&, bool) { return {}; }

} // namespace platform

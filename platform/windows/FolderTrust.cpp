#include "platform/CleanupFolder.h"

#include "platform/windows/Handle.h"
#include "platform/windows/WideText.h"

// The known folders' identifiers defined here, without the import library that holds them.
#include <initguid.h>
#include <knownfolders.h>
#include <shlobj.h>
#include <winnetwk.h>

#include <vector>

namespace platform {
namespace {

// A folder as the system resolves it, links and junctions followed: its identity and its path.
struct Folder {
    DWORD volume = 0;
    std::uint64_t index = 0;
    std::wstring path; // "\\?\C:\Windows", "\\?\UNC\server\share\..."
    bool operator==(const Folder& other) const { return volume == other.volume && index == other.index; }
};

std::optional<Folder> FolderOf(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(handle, &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        return std::nullopt;
    std::wstring path(32768, L'\0');
    const DWORD length = ::GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                                     FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0 || length >= path.size()) return std::nullopt;
    path.resize(length);
    // A drive's root keeps its separator: "\\?\C:" would name the volume, not its root folder.
    while (path.size() > 7 && path.back() == L'\\') path.pop_back();
    return Folder{information.dwVolumeSerialNumber,
                  (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow, path};
}

Handle OpenFolder(const std::wstring& longPath) {
    return Handle(::CreateFileW(longPath.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

std::optional<Folder> FolderAt(const std::wstring& longPath) {
    const Handle handle = OpenFolder(longPath);
    return handle.Valid() ? FolderOf(handle.Get()) : std::nullopt;
}

std::optional<Folder> KnownFolder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    std::optional<Folder> folder;
    if (SUCCEEDED(::SHGetKnownFolderPath(id, 0, nullptr, &path)) && path != nullptr) {
        if (const auto wide = LongPath(ToUtf8(path))) folder = FolderAt(*wide);
    }
    ::CoTaskMemFree(path);
    return folder;
}

// True when `inner` is `outer` or lies inside it, on the same volume.
bool Within(const Folder& inner, const Folder& outer) {
    if (inner.volume != outer.volume || inner.path.size() < outer.path.size()) return false;
    if (!SameNameIgnoringCase(std::wstring_view(inner.path).substr(0, outer.path.size()), outer.path)) return false;
    return inner.path.size() == outer.path.size() || inner.path[outer.path.size()] == L'\\' ||
           outer.path.back() == L'\\';
}

// The root of the folder's path: "\\?\C:\" or "\\?\UNC\server\share\".
std::wstring RootOf(const std::wstring& path) {
    constexpr std::wstring_view kUnc = L"\\\\?\\UNC\\";
    if (path.compare(0, kUnc.size(), kUnc) == 0) {
        std::size_t end = path.find(L'\\', kUnc.size());
        end = end == std::wstring::npos ? std::wstring::npos : path.find(L'\\', end + 1);
        return (end == std::wstring::npos ? path : path.substr(0, end)) + L"\\";
    }
    return path.substr(0, 6) + L"\\"; // "\\?\C:\"
}

bool IsSystemFolder(const Folder& folder) {
    const auto windows = KnownFolder(FOLDERID_Windows);
    const auto profiles = KnownFolder(FOLDERID_UserProfiles);
    std::vector<std::optional<Folder>> exact = {windows, profiles, KnownFolder(FOLDERID_Profile)};
    // The folders of the system, and everything inside them.
    const std::vector<std::optional<Folder>> whole = {windows, KnownFolder(FOLDERID_ProgramFiles),
                                                      KnownFolder(FOLDERID_ProgramFilesX86),
                                                      KnownFolder(FOLDERID_ProgramData)};
    if (windows) exact.push_back(FolderAt(RootOf(windows->path)));
    for (const auto& known : exact)
        if (known && *known == folder) return true;
    // The system's scratch folder, the temporary folder of programs run by the system itself, is
    // no more the system's than any other temporary folder.
    const auto scratch = windows ? FolderAt(windows->path + L"\\Temp") : std::nullopt;
    if (scratch && Within(folder, *scratch)) return false;
    for (const auto& known : whole)
        if (known && Within(folder, *known)) return true;
    // A folder right inside the folder of the homes is somebody's home.
    const std::size_t slash = folder.path.rfind(L'\\');
    if (profiles && slash != std::wstring::npos) {
        const auto parent = FolderAt(folder.path.substr(0, slash));
        if (parent && *parent == *profiles) return true;
    }
    return false;
}

// An SMB server enforces the sharing modes of every client's opens itself, and refuses to
// delete a file that any client holds without delete sharing: the in-use test and the deletion
// mean there what they mean on a local disk, as they did for the original program. Another
// network's redirector (NFS, WebDAV) enforces nothing of the kind for other machines.
bool OnShareWithoutSharingModes(HANDLE handle, const Folder& folder) {
    const std::wstring root = RootOf(folder.path);
    const bool remote =
        root.compare(0, 8, L"\\\\?\\UNC\\") == 0 || ::GetDriveTypeW(root.substr(4).c_str()) == DRIVE_REMOTE;
    if (!remote) return false;
    FILE_REMOTE_PROTOCOL_INFO protocol{};
    if (!::GetFileInformationByHandleEx(handle, FileRemoteProtocolInfo, &protocol, sizeof protocol)) return true;
    return protocol.Protocol != WNNC_NET_SMB;
}

} // namespace

FolderLimit CleanupLimitOf(const std::string& searchedFolder) {
    const auto wide = LongPath(searchedFolder);
    if (!wide) return FolderLimit::None;
    // A folder that cannot be reached has nothing to delete, which the cleanup finds by itself.
    const Handle handle = OpenFolder(*wide);
    const auto folder = handle.Valid() ? FolderOf(handle.Get()) : std::nullopt;
    if (!folder) return FolderLimit::None;
    if (IsSystemFolder(*folder)) return FolderLimit::SystemFolder;
    if (OnShareWithoutSharingModes(handle.Get(), *folder)) return FolderLimit::NetworkShare;
    return FolderLimit::None;
}

} // namespace platform

#include "platform/FolderCopy.h"

#include "platform/windows/Handle.h"
#include "platform/windows/WideText.h"

#include <winioctl.h>

#include <vector>

namespace platform {
namespace {

// Not a system code: a link or junction that this system cannot read or make again.
constexpr DWORD kLinkNotCopied = 0xE0000001;

std::string Reason(DWORD error) {
    switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return "no queda espacio en el disco";
    case ERROR_ACCESS_DENIED: return "permiso denegado";
    case ERROR_WRITE_PROTECT: return "el disco es de solo lectura";
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return "no existe";
    case ERROR_DIRECTORY: return "no es una carpeta";
    case ERROR_ALREADY_EXISTS: return "ya existe una carpeta con ese nombre";
    case ERROR_CRC:
    case ERROR_IO_DEVICE:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT: return "error de lectura o escritura en el disco";
    case ERROR_FILENAME_EXCED_RANGE: return "la ruta es demasiado larga";
    case ERROR_TOO_MANY_OPEN_FILES: return "demasiados archivos abiertos";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return "otro programa lo tiene abierto";
    case kLinkNotCopied: return "no se puede copiar el enlace";
    default: return "error del sistema " + std::to_string(error);
    }
}

struct Entry {
    std::wstring name;
    DWORD attributes = 0;
    DWORD reparseTag = 0;
    FILETIME creation{}, lastAccess{}, lastWrite{};
};

bool IsLinkTag(DWORD tag) { return tag == IO_REPARSE_TAG_SYMLINK || tag == IO_REPARSE_TAG_MOUNT_POINT; }

class Copier {
public:
    CopyOutcome outcome;

    void Fail(const std::string& path, DWORD error) {
        if (outcome.failure.empty()) outcome.failure = path + ": " + Reason(error);
    }

    // Copies the contents of the source folder into the destination folder, which exists.
    void CopyContents(const std::wstring& source, const std::wstring& destination, const std::string& sourcePath) {
        std::vector<Entry> entries;
        WIN32_FIND_DATAW data{};
        {
            const FindHandle find(::FindFirstFileExW(JoinPath(source, L"*").c_str(), FindExInfoBasic, &data,
                                                     FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
            if (!find.Valid()) return Fail(sourcePath, ::GetLastError());
            do {
                const std::wstring_view name = data.cFileName;
                if (name == L"." || name == L"..") continue;
                const DWORD tag = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? data.dwReserved0 : 0;
                entries.push_back({data.cFileName, data.dwFileAttributes, tag, data.ftCreationTime, data.ftLastAccessTime,
                                   data.ftLastWriteTime});
            } while (::FindNextFileW(find.Get(), &data));
            if (const DWORD error = ::GetLastError(); error != ERROR_NO_MORE_FILES) Fail(sourcePath, error);
        }
        for (const Entry& entry : entries)
            CopyEntry(JoinPath(source, entry.name), JoinPath(destination, entry.name), entry,
                      sourcePath + "\\" + ToUtf8(entry.name));
    }

private:
    void CopyEntry(const std::wstring& source, const std::wstring& destination, const Entry& entry, const std::string& sourcePath) {
        const bool folder = (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        const bool reparse = (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        // A folder that is a reparse point leads elsewhere, whatever its kind: only the link is copied.
        if (folder && reparse) return CopyFolderLink(source, destination, sourcePath);
        if (folder) return CopyFolderEntry(source, destination, entry, sourcePath);
        CopyFile(source, destination, entry, sourcePath, reparse && IsLinkTag(entry.reparseTag));
    }

    void CopyFolderEntry(const std::wstring& source, const std::wstring& destination, const Entry& entry,
                         const std::string& sourcePath) {
        if (!::CreateDirectoryW(destination.c_str(), nullptr)) {
            const DWORD error = ::GetLastError();
            const DWORD existing = ::GetFileAttributesW(destination.c_str());
            if (error != ERROR_ALREADY_EXISTS || existing == INVALID_FILE_ATTRIBUTES) return Fail(sourcePath, error);
            // Never into a link of the same name in the backup: that would write elsewhere.
            if ((existing & FILE_ATTRIBUTE_DIRECTORY) == 0 || (existing & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
                return Fail(sourcePath, ERROR_DIRECTORY);
        }
        CopyContents(source, destination, sourcePath);
        KeepTimes(destination, entry, true);
    }

    // The data goes to a new file under a temporary name, is written to the disk, and only then
    // takes the place of a file of the same name: a copy that fails leaves the old backup whole.
    void CopyFile(const std::wstring& source, const std::wstring& destination, const Entry& entry, const std::string& sourcePath,
                  bool link) {
        const DWORD existing = ::GetFileAttributesW(destination.c_str());
        if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
            (existing & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
            return Fail(sourcePath, ERROR_ALREADY_EXISTS);
        std::wstring temporary;
        DWORD error = ERROR_FILE_EXISTS;
        for (unsigned attempt = 0; attempt < 100 && error == ERROR_FILE_EXISTS; ++attempt) {
            temporary = destination + L".barrelo-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(++copies_);
            const DWORD flags = COPY_FILE_FAIL_IF_EXISTS | (link ? COPY_FILE_COPY_SYMLINK : 0);
            error = ::CopyFileExW(source.c_str(), temporary.c_str(), nullptr, nullptr, nullptr, flags) ? ERROR_SUCCESS : ::GetLastError();
        }
        if (error == ERROR_SUCCESS && !link) error = Settle(temporary, entry);
        if (error == ERROR_SUCCESS) {
            // A read-only file in the backup is replaced all the same: the copy is what it holds.
            if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_READONLY) != 0)
                ::SetFileAttributesW(destination.c_str(), existing & ~FILE_ATTRIBUTE_READONLY);
            if (!::MoveFileExW(temporary.c_str(), destination.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
                error = ::GetLastError();
        }
        if (error != ERROR_SUCCESS) {
            ::SetFileAttributesW(temporary.c_str(), FILE_ATTRIBUTE_NORMAL);
            ::DeleteFileW(temporary.c_str());
            Fail(sourcePath, error);
        }
    }

    // The copy's times become the source's, and its data reaches the disk before it is renamed.
    static DWORD Settle(const std::wstring& copy, const Entry& entry) {
        // A read-only copy cannot be opened for writing: its attributes come back after the flush.
        if ((entry.attributes & FILE_ATTRIBUTE_READONLY) != 0) ::SetFileAttributesW(copy.c_str(), entry.attributes & ~FILE_ATTRIBUTE_READONLY);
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
            const Handle link(::CreateFileW(source.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
            if (!link.Valid()) return Fail(sourcePath, ::GetLastError());
            if (!::DeviceIoControl(link.Get(), FSCTL_GET_REPARSE_POINT, nullptr, 0, data.data(), static_cast<DWORD>(data.size()),
                                   &length, nullptr))
                return Fail(sourcePath, kLinkNotCopied);
        }
        const DWORD existing = ::GetFileAttributesW(destination.c_str());
        if (existing != INVALID_FILE_ATTRIBUTES) {
            // A link there is replaced; a real folder or a file is not.
            if ((existing & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return Fail(sourcePath, ERROR_ALREADY_EXISTS);
            const bool removed = (existing & FILE_ATTRIBUTE_DIRECTORY) != 0 ? ::RemoveDirectoryW(destination.c_str())
                                                                           : ::DeleteFileW(destination.c_str());
            if (!removed) return Fail(sourcePath, ::GetLastError());
        }
        if (!::CreateDirectoryW(destination.c_str(), nullptr)) return Fail(sourcePath, ::GetLastError());
        const Handle made(::CreateFileW(destination.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        DWORD ignored = 0;
        if (!made.Valid() ||
            !::DeviceIoControl(made.Get(), FSCTL_SET_REPARSE_POINT, data.data(), length, nullptr, 0, &ignored, nullptr)) {
            ::RemoveDirectoryW(destination.c_str());
            Fail(sourcePath, kLinkNotCopied);
        }
    }

public:
    static void KeepTimes(const std::wstring& path, const Entry& entry, bool folder) {
        const Handle handle(::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, folder ? FILE_FLAG_BACKUP_SEMANTICS : 0, nullptr));
        if (handle.Valid()) ::SetFileTime(handle.Get(), &entry.creation, &entry.lastAccess, &entry.lastWrite);
    }

    unsigned long copies_ = 0;
};

// The resolved path of an existing folder, links and junctions followed.
std::optional<std::wstring> ResolvedFolder(const std::wstring& path) {
    const Handle handle(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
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
    return inner.size() > folder.size() && SameNameIgnoringCase(std::wstring_view(inner).substr(0, folder.size()), folder);
}

} // namespace

CopyOutcome CopyFolder(const std::string& source, const std::string& destination) {
    Copier copier;
    if (source.empty()) {
        copier.outcome.failure = "no se ha indicado la carpeta del proyecto";
        return copier.outcome;
    }
    const auto sourceLong = LongPath(source);
    const auto destinationLong = LongPath(destination);
    if (!sourceLong) {
        copier.Fail(source, ERROR_FILE_NOT_FOUND);
        return copier.outcome;
    }
    if (!destinationLong) {
        copier.Fail(destination, ERROR_PATH_NOT_FOUND);
        return copier.outcome;
    }
    WIN32_FILE_ATTRIBUTE_DATA folder{};
    if (!::GetFileAttributesExW(sourceLong->c_str(), GetFileExInfoStandard, &folder)) {
        copier.Fail(source, ::GetLastError());
        return copier.outcome;
    }
    if ((folder.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        copier.Fail(source, ERROR_DIRECTORY);
        return copier.outcome;
    }
    const std::wstring resolvedSource = ResolvedFolder(*sourceLong).value_or(*sourceLong);
    if (IsSameOrInside(*destinationLong, *sourceLong) || IsSameOrInside(ResolvedDestination(*destinationLong), resolvedSource)) {
        copier.outcome.failure = destination + ": la carpeta de seguridad quedaría dentro de la carpeta del proyecto";
        return copier.outcome;
    }
    if (!::CreateDirectoryW(destinationLong->c_str(), nullptr)) {
        const DWORD error = ::GetLastError();
        const DWORD existing = ::GetFileAttributesW(destinationLong->c_str());
        if (error != ERROR_ALREADY_EXISTS) {
            copier.Fail(destination, error);
            return copier.outcome;
        }
        if (existing == INVALID_FILE_ATTRIBUTES || (existing & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            copier.Fail(destination, ERROR_DIRECTORY);
            return copier.outcome;
        }
    }
    copier.CopyContents(*sourceLong, *destinationLong, source);
    const Entry times{L"", folder.dwFileAttributes, 0, folder.ftCreationTime, folder.ftLastAccessTime, folder.ftLastWriteTime};
    Copier::KeepTimes(*destinationLong, times, true);
    copier.outcome.complete = copier.outcome.failure.empty();
    return copier.outcome;
}

} // namespace platform

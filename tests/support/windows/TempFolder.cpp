/*
 * Makes a private folder under the system's temporary folder and fills it with the files, sparse
 * files, folders and symbolic links that tests need, then removes all of it, read-only entries
 * included, when the folder object ends. Every path goes from UTF-8 to UTF-16 before any call that
 * reaches the file system, and every maker creates missing parent folders first and throws on
 * failure. The path is returned in UTF-8.
 */
#include "support/TempFolder.h"

#include "platform/windows/Handle.h"
#include "platform/windows/WideText.h"

#include <winioctl.h>

#include <stdexcept>

namespace testing_support {
namespace {

// A path as the standard library takes it here: from UTF-16, never through the ANSI code page.
std::filesystem::path WidePath(const std::string& path) {
    std::wstring wide;
    if (!platform::ToUtf16(path, wide)) throw std::runtime_error("not a path: " + path);
    return std::filesystem::path(wide);
}

void CreateParents(const std::string& path) {
    // A bare name has no parent, and nothing is made for it.
    const std::filesystem::path wide = WidePath(path);
    if (wide.has_parent_path()) std::filesystem::create_directories(wide.parent_path());
}

platform::Handle CreateNew(const std::string& path) {
    const auto wide = platform::LongPath(path);
    // No sharing while the handle lives, and CREATE_ALWAYS cuts an existing file down to nothing
    // rather than failing.
    platform::Handle file(
        wide ? ::CreateFileW(wide->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)
             : INVALID_HANDLE_VALUE);
    if (!file.Valid()) throw std::runtime_error("cannot make " + path);
    return file;
}

} // namespace

TempFolder::TempFolder() {
    wchar_t base[MAX_PATH + 1] = {};
    if (::GetTempPathW(MAX_PATH + 1, base) == 0) throw std::runtime_error("no temporary folder");
    for (unsigned attempt = 0; attempt < 1000; ++attempt) {
        // With process 4242 and a tick count of 100000, the tries are barrelo-test-4242-100000,
        // then -100001, and so on for up to 1000 names.
        const std::wstring candidate = std::wstring(base) + L"barrelo-test-" +
                                       std::to_wstring(::GetCurrentProcessId()) + L"-" +
                                       std::to_wstring(::GetTickCount() + attempt);
        // CreateDirectoryW fails when the name is taken, which moves on to the next try.
        if (::CreateDirectoryW(candidate.c_str(), nullptr)) {
            path_ = platform::ToUtf8(candidate);
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempFolder::~TempFolder() {
    // Read-only entries, which tests make, would stop the removal.
    std::error_code error;
    const std::filesystem::path root = WidePath(path_);
    // The walk stops at the first error, and everything goes through error codes, so a folder that
    // is partly gone never makes the destructor throw.
    for (std::filesystem::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error))
        ::SetFileAttributesW(it->path().c_str(), FILE_ATTRIBUTE_NORMAL);
    // Whatever is left, folders included, is removed in one pass once the attributes are cleared.
    std::filesystem::remove_all(root, error);
}

std::string TempFolder::File(const std::string& relative, const std::string& content) const {
    const std::string path = *this / relative;
    CreateParents(path);
    const platform::Handle file = CreateNew(path);
    DWORD written = 0;
    // Empty content writes nothing and leaves a file of zero bytes; a write that stores fewer
    // bytes than asked counts as a failure.
    if (!content.empty() &&
        (!::WriteFile(file.Get(), content.data(), static_cast<DWORD>(content.size()), &written, nullptr) ||
         written != content.size()))
        throw std::runtime_error("cannot write " + path);
    return path;
}

std::string TempFolder::SparseFile(const std::string& relative, std::uint64_t size) const {
    const std::string path = *this / relative;
    CreateParents(path);
    const platform::Handle file = CreateNew(path);
    DWORD ignored = 0;
    ::DeviceIoControl(file.Get(), FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(size);
    // Moving the pointer to `size` and setting the end there gives the file that length without
    // writing any data.
    if (!::SetFilePointerEx(file.Get(), end, nullptr, FILE_BEGIN) || !::SetEndOfFile(file.Get()))
        throw std::runtime_error("cannot make " + path);
    return path;
}

std::string TempFolder::Folder(const std::string& relative) const {
    const std::string path = *this / relative;
    // A folder that is already there is no error.
    std::filesystem::create_directories(WidePath(path));
    return path;
}

std::string TempFolder::Link(const std::string& relative, const std::string& target) const {
    const std::string path = *this / relative;
    CreateParents(path);
    std::wstring wideTarget;
    platform::ToUtf16(target, wideTarget);
    // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE lets an account without the link privilege make
    // links when the system allows it. The directory flag follows what the target is now, so a
    // target that does not yet exist gets a file link.
    const DWORD flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE |
                        (std::filesystem::is_directory(WidePath(target)) ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0);
    const auto widePath = platform::LongPath(path);
    // Some systems answer success without making the link: only a link that is there counts.
    if (!widePath || !::CreateSymbolicLinkW(widePath->c_str(), wideTarget.c_str(), flags) ||
        ::GetFileAttributesW(widePath->c_str()) == INVALID_FILE_ATTRIBUTES)
        throw std::runtime_error("this system makes no symbolic link at " + path);
    return path;
}

void SetFileTimes(const std::string& path, std::chrono::sys_seconds moment) {
    const auto wide = platform::LongPath(path);
    const auto time = platform::ToFileTime(moment);
    // FILE_FLAG_BACKUP_SEMANTICS lets the same call open folders as well as files.
    const platform::Handle file(wide ? ::CreateFileW(wide->c_str(), FILE_WRITE_ATTRIBUTES,
                                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                                     FILE_FLAG_BACKUP_SEMANTICS, nullptr)
                                     : INVALID_HANDLE_VALUE);
    // The creation time stays as it is; the last access and last write times are both set to
    // `moment`.
    if (!file.Valid() || !time || !::SetFileTime(file.Get(), nullptr, &*time, &*time))
        throw std::runtime_error("cannot set the times of " + path);
}

} // namespace testing_support

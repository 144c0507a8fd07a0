#include "platform/FileUse.h"

#include "platform/windows/Handle.h"
#include "platform/windows/WideText.h"

namespace platform {

bool IsReadOnly(HANDLE file) {
    // Windows refuses to open a read-only file for writing; a system that lets its administrator
    // do so anyway (wine run as root) is asked the attribute itself.
    BY_HANDLE_FILE_INFORMATION information{};
    return !::GetFileInformationByHandle(file, &information) ||
           (information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
}

bool IsFileInUse(const std::string& path, InUseMethod) {
    const auto wide = LongPath(path);
    if (!wide) return true;
    // Opening for writing while letting others read and write fails exactly when another program
    // holds the file without sharing writing, or when the file is read-only or not a file at all.
    const Handle handle(::CreateFileW(wide->c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, 0, nullptr));
    return !handle.Valid() || IsReadOnly(handle.Get());
}

bool IsOrdinaryFile(const std::string& path) {
    const auto wide = LongPath(path);
    if (!wide) return false;
    const DWORD attributes = ::GetFileAttributesW(wide->c_str());
    constexpr DWORD kNotOrdinary = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & kNotOrdinary) == 0;
}

bool PathExists(const std::string& path) {
    const auto wide = LongPath(path);
    if (!wide) return false; // it names nothing on this system
    // The attributes of the entry itself: a link is there even when its target is not.
    if (::GetFileAttributesW(wide->c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    const DWORD error = ::GetLastError();
    return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}

} // namespace platform

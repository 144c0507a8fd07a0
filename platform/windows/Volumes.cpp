/*
 * Turns drive text into a root path and asks the system about a drive: its type, its volume's
 * serial number, label and file system, and its free space. Each query converts the UTF-8 path to
 * UTF-16 and hands it to the system as written; a failed conversion gives NoRootDir, no volume
 * information, or a default DiskSpace.
 */
#include "platform/Volumes.h"

#include "platform/windows/WideText.h"

#include <shellapi.h>

namespace platform {

std::string RootOfDriveText(const std::string& driveText, DriveTextRule rule) {
    std::string root = driveText;
    if (rule == DriveTextRule::AppendRoot) {
        if (!root.ends_with(":\\")) root += ":\\";
        return root;
    }
    // With the other rule a single letter "D" passes both steps and becomes "D:\", "D:" gains only
    // the backslash, and longer text stays as given.
    if (root.size() == 1) root += ":\\";
    if (root.size() == 2) root += "\\";
    return root;
}

// The drive queries take the root as the caller wrote it: the system decides what it names.

DriveType DriveTypeOf(const std::string& path) {
    std::wstring root;
    if (!ToUtf16(path, root)) return DriveType::NoRootDir;
    // The system's drive type number is taken as the DriveType value directly.
    return static_cast<DriveType>(::GetDriveTypeW(root.empty() ? L"" : root.c_str()));
}

std::optional<VolumeInformation> QueryVolume(const std::string& path) {
    std::wstring root;
    if (!ToUtf16(path, root)) return std::nullopt;
    wchar_t label[MAX_PATH + 1] = {};
    wchar_t fileSystem[MAX_PATH + 1] = {};
    DWORD serial = 0;
    if (!::GetVolumeInformationW(root.c_str(), label, MAX_PATH + 1, &serial, nullptr, nullptr, fileSystem,
                                 MAX_PATH + 1))
        return std::nullopt;
    return VolumeInformation{serial, ToUtf8(label), ToUtf8(fileSystem)};
}

DiskSpace DiskSpaceOf(const std::string& path) {
    std::wstring root;
    ULARGE_INTEGER freeToCaller{}, total{}, totalFree{};
    // The three figures are the space free to this caller, the total size and the total free
    // space, in that order; any failure gives a default DiskSpace.
    if (!ToUtf16(path, root) || !::SHGetDiskFreeSpaceExW(root.c_str(), &freeToCaller, &total, &totalFree)) return {};
    return {freeToCaller.QuadPart, total.QuadPart, totalFree.QuadPart};
}

} // namespace platform

/*
 * Measures the free room and the allocation unit at a backup destination that may not exist yet,
 * by asking about its nearest folder that does exist.
 */
#include "platform/windows/BackupRoom.h"

#include <windows.h>

#include <vector>

namespace platform {
namespace {

// The folder itself, or the nearest folder above it that exists.
std::wstring ExistingFolder(std::wstring path) {
    while (true) {
        const DWORD attributes = ::GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return path;
        // Trailing backslashes are skipped, so "C:\a\b\" becomes "C:\a\" and then "C:\"; a path
        // with no backslash left is returned as it is, for the disk call to judge.
        const auto separator = path.find_last_of(L'\\', path.find_last_not_of(L'\\'));
        if (separator == std::wstring::npos) return path;
        path.resize(separator + 1);
    }
}

} // namespace

std::optional<RoomAtBackup> RoomAt(const std::wstring& destination) {
    const std::wstring folder = ExistingFolder(destination);
    ULARGE_INTEGER available{}, total{}, free{};
    if (!::GetDiskFreeSpaceExW(folder.c_str(), &available, &total, &free)) return std::nullopt;
    RoomAtBackup room;
    room.available = available.QuadPart;
    // The cluster is known only for the volume's root.
    std::vector<wchar_t> root(folder.size() + 2);
    DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, clusters = 0;
    if (::GetVolumePathNameW(folder.c_str(), root.data(), static_cast<DWORD>(root.size())) &&
        ::GetDiskFreeSpaceW(root.data(), &sectorsPerCluster, &bytesPerSector, &freeClusters, &clusters))
        room.clusterSize = static_cast<std::uint64_t>(sectorsPerCluster) * bytesPerSector;
    return room;
}

} // namespace platform

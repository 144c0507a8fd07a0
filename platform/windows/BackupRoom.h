#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// The room on the disk that will hold a backup.
struct RoomAtBackup {
    std::uint64_t available = 0;   // bytes free to this user
    std::uint64_t clusterSize = 0; // the disk's allocation unit
};

// The room at `destination`, or at the folder that will hold it while it does not exist yet; none
// when the disk cannot be asked.
std::optional<RoomAtBackup> RoomAt(const std::wstring& destination);

} // namespace platform

#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// The room on the disk that will hold a backup.
struct RoomAtBackup {
    std::string folder;          // the backup's folder, or the nearest one above it that exists
    dev_t device = 0;            // the disk's
    std::uint64_t available = 0; // bytes free to this user
    std::uint64_t blockSize = 0; // the disk's allocation unit
};

// The room at `destination`, or at the folder that will hold it while it does not exist yet; none
// when the disk cannot be asked.
std::optional<RoomAtBackup> RoomAt(const std::string& destination);

// True when a copy into `room` shares the blocks of `sample`, an open file of the project: tried
// by cloning it into a file without a name, which goes when it is closed.
bool CopiesShareBlocks(const RoomAtBackup& room, int sample);

// True when a file in `room` keeps its holes: a file without a name there is lengthened without
// being written, and takes less room than its length. A disk that cannot be asked (FAT, exFAT and
// most FUSE file systems have no file without a name) is taken not to keep them.
bool KeepsHoles(const RoomAtBackup& room);

// True when the open file's blocks are written in place rather than copied on writing (btrfs's
// nodatacow): such a file shares blocks only with another one kept that way.
bool WrittenInPlace(int file);

} // namespace platform

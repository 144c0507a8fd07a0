#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// The kinds of drive, with the codes that a Windows drive query gives.
enum class DriveType { Unknown = 0, NoRootDir = 1, Removable = 2, Fixed = 3, Remote = 4, CdRom = 5, RamDisk = 6 };

// The kind of the volume that holds `path`; NoRootDir when the path names no volume.
DriveType DriveTypeOf(const std::string& path);

struct VolumeInformation {
    std::uint32_t serialNumber = 0; // stable for the file system, also across mounts
    std::string label;              // empty for a volume without a label
    std::string fileSystem;         // the file system's type, such as "ext4"
};

// What can be learnt of the volume that holds `path`; none when it cannot be queried.
std::optional<VolumeInformation> QueryVolume(const std::string& path);

struct DiskSpace {
    std::uint64_t freeToCaller = 0;
    std::uint64_t total = 0;
    std::uint64_t totalFree = 0;
};

// The space of the volume that holds `path`; all 0 when it cannot be queried.
DiskSpace DiskSpaceOf(const std::string& path);

} // namespace platform

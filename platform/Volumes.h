#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// How a drive text that a caller gives becomes the root that the volume queries take. Where
// drives are letters, "C" and "C:\" name the same root by either rule, and a text ending in ":\"
// is a root already:
//   AppendRoot      ":\" is appended to every text that does not end with it ("C:" becomes "C::\")
//   CompleteLetter  a letter gains ":\", a letter with its colon gains "\"; other texts stay
// Where drives are not letters a drive text is a path and stays as it is under both rules.
enum class DriveTextRule { AppendRoot, CompleteLetter };
std::string RootOfDriveText(const std::string& driveText, DriveTextRule rule);

// The kinds of drive, with the codes that a Windows drive query gives.
enum class DriveType { Unknown = 0, NoRootDir = 1, Removable = 2, Fixed = 3, Remote = 4, CdRom = 5, RamDisk = 6 };

// The kind of the volume that holds `path`; NoRootDir when the path names no volume. Where drives
// are letters the path must be the volume's root itself, as the system's drive query takes it.
DriveType DriveTypeOf(const std::string& path);

// Without drive letters the serial number is the file system's UUID as a 32-bit number, and for a
// file system without one (tmpfs, a network share) the kernel's id for it, folded.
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

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// One line of the kernel's mount table, as this process sees it.
struct MountEntry {
    std::uint64_t id = 0;     // the mount's id, the one that statx gives for every path on it
    std::string device;       // "major:minor"
    std::string mountPoint;   // with its escapes (\040 and the like) undone
    std::string type;         // "ext4", "nfs4", "tmpfs", ...
    std::string source;       // "/dev/sda1", "server:/export", ...
    std::string root;         // the folder of the file system that the mount shows, "/" for all of it
    std::string superOptions; // the file system's own: "rw,lowerdir=/a:/b,upperdir=/c" for overlayfs
};

// A line of /proc/self/mountinfo as a row; none for a line that is not one.
std::optional<MountEntry> ParseMountInfoLine(const std::string& line);

// The mount table in its order: a later mount over the same point hides the earlier ones.
std::vector<MountEntry> ReadMountTable();

// The mount that `path` lies on (links followed, an automount point looked at and never
// triggered), found by its mount id: a file system's device number may differ from path to path
// (btrfs gives each subvolume its own, overlayfs its files), a mount id does not. A path that
// can be reached but whose mount is not in this process's table gets a row with an empty type.
// None when nothing is at `path`.
std::optional<MountEntry> MountHolding(const std::string& path);

} // namespace platform

#pragma once

#include <string>
#include <vector>

namespace platform {

// One line of the kernel's mount table, as this process sees it.
struct MountEntry {
    std::string device;     // "major:minor"
    std::string mountPoint; // with its escapes (\040 and the like) undone
    std::string type;       // "ext4", "nfs4", "tmpfs", ...
    std::string source;     // "/dev/sda1", "server:/export", ...
};

// The mount table in its order: a later mount over the same point hides the earlier ones.
std::vector<MountEntry> ReadMountTable();

} // namespace platform

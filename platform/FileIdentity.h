#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace platform {

// What tells one file or folder from another while both exist, whatever names lead to them: two
// names with one identity are one file (a hard link) or one folder (a bind mount, a junction).
struct FileIdentity {
    std::uint64_t volume = 0; // the mounted file system's device, or a volume's serial number
    std::uint64_t file = 0;   // the file's number on it: its inode, or its file index
    bool operator==(const FileIdentity&) const = default;
};

struct FileIdentityHash {
    std::size_t operator()(const FileIdentity& id) const {
        return std::hash<std::uint64_t>()(id.volume * 0x9E3779B97F4A7C15ull ^ id.file);
    }
};

} // namespace platform

#pragma once

#include <string>

namespace platform {

// The separator between the components of a path.
inline constexpr char kPathSeparator = '/';

// True when the path names an existing folder (a link to one included).
bool IsDirectory(const std::string& path);

} // namespace platform

#include <cstdint>
#include <optional>

namespace platform {

// Identifies the file system that holds the path; none when the path cannot be reached, or only
// by mounting a file system (an automount point that is not mounted now, which stays so).
std::optional<std::uint64_t> VolumeOf(const std::string& path);

} // namespace platform

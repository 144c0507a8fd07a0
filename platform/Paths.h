#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// The separator that this system puts between the components of a path.
inline constexpr char kPathSeparator = static_cast<char>(std::filesystem::path::preferred_separator);

// True when the path names an existing folder (a link to one included).
bool IsDirectory(const std::string& path);

// The root written at the start of the path, by its text alone: "/" for an absolute path here, or
// a drive root such as "C:\" or a share root such as "\\server\share" on Windows; empty text for a
// path without one. (DriveRootOf gives the root of the drive that holds a path.)
std::string PathRoot(const std::string& path);

// Identifies the file system that holds the path; none when the path cannot be reached, or only
// by mounting a file system (an automount point that is not mounted now, which stays so).
std::optional<std::uint64_t> VolumeOf(const std::string& path);

} // namespace platform

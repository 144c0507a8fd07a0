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

// The root at the start of the path: "/" for an absolute path here, or a drive root such as
// "C:\" or a share root such as "\\server\share" on Windows; empty text for a path without one.
std::string PathRoot(const std::string& path);

// Identifies the file system that holds the path; none when the path cannot be reached.
std::optional<std::uint64_t> VolumeOf(const std::string& path);

} // namespace platform

#include "platform/Paths.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace platform {

bool IsDirectory(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string PathRoot(const std::string& path) { return !path.empty() && path.front() == '/' ? "/" : ""; }

std::optional<std::uint64_t> VolumeOf(const std::string& path) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0) return std::nullopt;
    return (std::uint64_t{major(info.st_dev)} << 32) | minor(info.st_dev);
}

} // namespace platform

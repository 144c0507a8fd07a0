#include "platform/Paths.h"

#include "platform/linux/MountTable.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace platform {

bool IsDirectory(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string PathRoot(const std::string& path) { return !path.empty() && path.front() == '/' ? "/" : ""; }

std::optional<std::uint64_t> VolumeOf(const std::string& path) {
    struct statx info {};
    if (path.empty() || ::statx(AT_FDCWD, path.c_str(), AT_NO_AUTOMOUNT, STATX_TYPE, &info) != 0) return std::nullopt;
    // An automount point that is not mounted now would be mounted by the first look inside, which
    // may wait on an unreachable server: it is no volume until someone else mounts it.
    if ((info.stx_attributes & STATX_ATTR_AUTOMOUNT) != 0) return std::nullopt;
    if (const auto mount = MountHolding(path); mount && mount->type == "autofs") return std::nullopt;
    return (std::uint64_t{info.stx_dev_major} << 32) | info.stx_dev_minor;
}

} // namespace platform

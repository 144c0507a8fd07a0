#include "platform/Drives.h"

#include "platform/linux/DriveKinds.h"
#include "platform/linux/MountTable.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <set>

namespace platform {
namespace {

// Containers mount single files over others (/etc/hosts and the like): such a mount holds no
// folder to search.
bool IsFolder(const std::string& path) {
    struct statx info {};
    return ::statx(AT_FDCWD, path.c_str(), AT_NO_AUTOMOUNT | AT_SYMLINK_NOFOLLOW, STATX_TYPE, &info) == 0 &&
           S_ISDIR(info.stx_mode);
}

std::string WithSeparator(std::string path) {
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

} // namespace

std::vector<std::string> DriveRoots() {
    std::set<std::string> roots;
    for (const MountEntry& mount : ReadMountTable())
        if (IsDrive(mount) && IsFolder(mount.mountPoint)) roots.insert(WithSeparator(mount.mountPoint));
    if (roots.empty()) roots.insert("/");
    return {roots.begin(), roots.end()};
}

std::string DriveRootOf(const std::string& path) {
    if (path.empty() || path.front() != '/') return {};
    // A path that does not exist (yet) lies on the drive of the nearest folder above it that does.
    std::string existing = path;
    std::optional<MountEntry> mount;
    while (!(mount = MountHolding(existing)) && existing != "/") {
        while (existing.size() > 1 && existing.back() == '/') existing.pop_back();
        const auto separator = existing.rfind('/');
        existing.erase(separator == 0 ? 1 : separator);
    }
    // Reachable, yet on a mount that this process cannot see: the root is all that is sure.
    if (!mount || mount->mountPoint.empty()) return "/";
    return WithSeparator(mount->mountPoint);
}

void SetErrorMode(unsigned) {
    // A drive without a medium fails quietly here anyway: there is no system dialog to suppress.
}

} // namespace platform

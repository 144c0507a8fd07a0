#include "platform/Drives.h"

#include "platform/linux/MountTable.h"

#include <set>

namespace platform {
namespace {

// Kernel and runtime file systems that hold no user files: a drive list shows none of them.
bool IsVirtualFileSystem(const std::string& type) {
    static const std::set<std::string> kVirtual = {
        "proc",     "sysfs",    "cgroup",    "cgroup2",  "devpts",      "devtmpfs", "mqueue",
        "debugfs",  "tracefs",  "securityfs", "pstore",  "bpf",         "configfs", "fusectl",
        "hugetlbfs", "autofs",  "binfmt_misc", "efivarfs", "selinuxfs", "nsfs",     "rpc_pipefs",
        "tmpfs",    "ramfs",    "nfsd",      "squashfs",
    };
    return kVirtual.count(type) != 0;
}

} // namespace

std::vector<std::string> DriveRoots() {
    std::set<std::string> roots;
    for (const MountEntry& mount : ReadMountTable()) {
        if (IsVirtualFileSystem(mount.type)) continue;
        std::string path = mount.mountPoint;
        if (path.back() != '/') path += '/';
        roots.insert(path);
    }
    if (roots.empty()) roots.insert("/");
    return {roots.begin(), roots.end()};
}

void SetErrorMode(unsigned) {
    // A drive without a medium fails quietly here anyway: there is no system dialog to suppress.
}

} // namespace platform

#include "platform/Drives.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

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

// Mount points are written with spaces, tabs, newlines and backslashes as octal escapes.
std::string Unescape(const std::string& field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string octal = field.substr(i + 1, 3);
            if (octal.find_first_not_of("01234567") == std::string::npos) {
                out += static_cast<char>(std::stoi(octal, nullptr, 8));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

} // namespace

std::vector<std::string> DriveRoots() {
    std::set<std::string> roots;
    std::ifstream mountInfo("/proc/self/mountinfo");
    std::string line;
    while (std::getline(mountInfo, line)) {
        // Fields: id parent major:minor root mount-point options [optional...] - type source ...
        std::istringstream fields(line);
        std::string id, parent, device, root, mountPoint;
        fields >> id >> parent >> device >> root >> mountPoint;
        std::string field;
        while (fields >> field && field != "-") {}
        std::string type;
        fields >> type;
        if (mountPoint.empty() || type.empty() || IsVirtualFileSystem(type)) continue;
        std::string path = Unescape(mountPoint);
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

#include "platform/linux/MountTable.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

namespace platform {
namespace {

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

std::optional<MountEntry> ParseMountInfoLine(const std::string& line) {
    // Fields: id parent major:minor root mount-point options [optional...] - type source ...
    std::istringstream fields(line);
    std::string id, parent, root, mountPoint;
    MountEntry entry;
    fields >> id >> parent >> entry.device >> root >> mountPoint;
    for (std::string field; fields >> field && field != "-";) {}
    fields >> entry.type >> entry.source >> entry.superOptions;
    if (mountPoint.empty() || entry.type.empty() || id.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    entry.id = std::stoull(id);
    entry.mountPoint = Unescape(mountPoint);
    entry.root = Unescape(root);
    entry.source = Unescape(entry.source);
    entry.superOptions = Unescape(entry.superOptions);
    return entry;
}

std::vector<MountEntry> ReadMountTable() {
    std::vector<MountEntry> table;
    std::ifstream mountInfo("/proc/self/mountinfo");
    for (std::string line; std::getline(mountInfo, line);)
        if (auto entry = ParseMountInfoLine(line)) table.push_back(std::move(*entry));
    return table;
}

std::optional<MountEntry> MountHolding(const std::string& path) {
    struct statx info {};
    if (path.empty() || ::statx(AT_FDCWD, path.c_str(), AT_NO_AUTOMOUNT, STATX_MNT_ID, &info) != 0) return std::nullopt;
    if ((info.stx_mask & STATX_MNT_ID) != 0) {
        for (MountEntry& entry : ReadMountTable())
            if (entry.id == info.stx_mnt_id) return std::move(entry);
    }
    MountEntry unseen;
    unseen.device = std::to_string(info.stx_dev_major) + ":" + std::to_string(info.stx_dev_minor);
    return unseen;
}

} // namespace platform

#include "platform/linux/MountTable.h"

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

std::vector<MountEntry> ReadMountTable() {
    std::vector<MountEntry> table;
    std::ifstream mountInfo("/proc/self/mountinfo");
    for (std::string line; std::getline(mountInfo, line);) {
        // Fields: id parent major:minor root mount-point options [optional...] - type source ...
        std::istringstream fields(line);
        std::string id, parent, root, mountPoint;
        MountEntry entry;
        fields >> id >> parent >> entry.device >> root >> mountPoint;
        for (std::string field; fields >> field && field != "-";) {}
        fields >> entry.type >> entry.source;
        if (mountPoint.empty() || entry.type.empty()) continue;
        entry.mountPoint = Unescape(mountPoint);
        table.push_back(std::move(entry));
    }
    return table;
}

} // namespace platform

#include "platform/Paths.h"

#include "platform/windows/Handle.h"
#include "platform/windows/WideText.h"

namespace platform {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

} // namespace

bool IsDirectory(const std::string& path) {
    const auto wide = LongPath(path);
    if (!wide) return false;
    const DWORD attributes = ::GetFileAttributesW(wide->c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::string PathRoot(const std::string& path) {
    // As the shell strips a path to its root: a drive ("C:\" or "C:"), a share ("\\server\share"),
    // or the root of the current drive ("\").
    if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0])))
        return path.substr(0, path.size() >= 3 && IsSeparator(path[2]) ? 3 : 2);
    if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
        std::size_t end = path.find_first_of("\\/", 2);
        if (end != std::string::npos) end = path.find_first_of("\\/", end + 1);
        return path.substr(0, end);
    }
    if (!path.empty() && IsSeparator(path[0])) return path.substr(0, 1);
    return {};
}

std::optional<std::uint64_t> VolumeOf(const std::string& path) {
    const auto wide = LongPath(path);
    if (!wide) return std::nullopt;
    const auto information = InformationOf(*wide);
    if (!information) return std::nullopt;
    return information->dwVolumeSerialNumber;
}

} // namespace platform

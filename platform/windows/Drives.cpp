#include "platform/Drives.h"

#include "platform/Paths.h"
#include "platform/windows/WideText.h"

#include <algorithm>

namespace platform {

std::vector<std::string> DriveRoots() {
    std::vector<wchar_t> buffer(::GetLogicalDriveStringsW(0, nullptr) + 1);
    const DWORD length = ::GetLogicalDriveStringsW(static_cast<DWORD>(buffer.size()), buffer.data());
    std::vector<std::string> roots;
    if (length == 0 || length >= buffer.size()) return roots;
    // "A:\", "C:\", ... each ended by a NUL, the list by a second one.
    for (const wchar_t* root = buffer.data(); *root != L'\0'; root += std::wcslen(root) + 1)
        roots.push_back(ToUtf8(root));
    std::sort(roots.begin(), roots.end());
    return roots;
}

// A drive without a medium fails at once under the error mode that the engine sets, and its walk
// finds nothing: every drive is left to its walk, as the system lists them.
std::vector<bool> DrivesAnswering(const std::vector<std::string>& roots) {
    return std::vector<bool>(roots.size(), true);
}

// A drive is its letter or its share: the path's own root names it, whether or not the path exists.
std::string DriveRootOf(const std::string& path) { return PathRoot(path); }

void SetErrorMode(unsigned mode) { ::SetErrorMode(mode); }

} // namespace platform

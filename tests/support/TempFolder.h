#pragma once

#include "platform/Paths.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

namespace testing_support {

// A path written with "/" between its components, in the system's own form.
inline std::string NativePath(std::string path) {
    for (char& c : path)
        if (c == '/') c = platform::kPathSeparator;
    return path;
}

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder's path, without a trailing separator.
    const std::string& Path() const { return path_; }
    // A path inside the folder; `relative` may use "/" between its components on every system.
    std::string operator/(const std::string& relative) const {
        return path_ + platform::kPathSeparator + NativePath(relative);
    }

    // Creates a file (and any missing folders before it) holding `content`; returns its path.
    std::string File(const std::string& relative, const std::string& content = "x") const;
    // Creates a file of `size` bytes without writing them, so it takes no disk space.
    std::string SparseFile(const std::string& relative, std::uint64_t size) const;
    std::string Folder(const std::string& relative) const;
    std::string Link(const std::string& relative, const std::string& target) const;

private:
    std::string path_;
};

// Sets a file's modification and access times to `moment`.
void SetFileTimes(const std::string& path, std::chrono::sys_seconds moment);

} // namespace testing_support

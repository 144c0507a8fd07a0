#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace testing_support {

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder's path, without a trailing separator.
    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

    // Creates a file (and any missing folders before it) holding `content`; returns its path.
    std::string File(const std::string& relative, const std::string& content = "x") const;
    // Creates a file of `size` bytes without writing them, so it takes no disk space.
    std::string SparseFile(const std::string& relative, std::uint64_t size) const;
    std::string Folder(const std::string& relative) const;
    std::string Link(const std::string& relative, const std::string& target) const;

private:
    std::string path_;
};

} // namespace testing_support

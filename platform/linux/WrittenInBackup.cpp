#include "platform/linux/WrittenInBackup.h"

#include <unistd.h>

#include <cerrno>

namespace platform {

void WrittenInBackup::File(std::string path, const struct stat& info) noexcept {
    written_.push_back({std::move(path), false, info.st_dev, info.st_ino});
}

void WrittenInBackup::Folder(std::string path, const struct stat& info) noexcept {
    written_.push_back({std::move(path), true, info.st_dev, info.st_ino});
}

std::uint64_t WrittenInBackup::Remove() const noexcept {
    std::uint64_t left = 0;
    for (auto entry = written_.rbegin(); entry != written_.rend(); ++entry) {
        struct stat now {};
        if (::lstat(entry->path.c_str(), &now) != 0) {
            if (errno != ENOENT && !entry->folder) ++left;
            continue;
        }
        // Another file or folder under the name since is not the copy's to remove.
        if (now.st_dev != entry->device || now.st_ino != entry->inode) continue;
        // A folder that somebody else put files in meanwhile keeps them, and so stays.
        if (entry->folder) {
            ::rmdir(entry->path.c_str());
        } else if (::unlink(entry->path.c_str()) != 0 && errno != ENOENT) {
            ++left;
        }
    }
    return left;
}

} // namespace platform

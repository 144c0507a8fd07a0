#include "platform/linux/WrittenInBackup.h"

#include "platform/linux/Descriptor.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace platform {
namespace {

// The folder that holds the entry at `path`, opened one name at a time where the whole path is too
// long for the system to take, as in a tree deeper than that; `leaf` is the entry's own name
// within `path`. Allocates nothing, so that a copy cut short by running out of memory can still
// take away what it wrote.
Descriptor FolderHolding(const std::string& path, std::size_t& leaf) {
    const std::size_t slash = path.find_last_of('/');
    leaf = slash == std::string::npos ? 0 : slash + 1;
    Descriptor folder(::open(path[0] == '/' ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    char name[NAME_MAX + 1];
    for (std::size_t start = 0; folder.Valid() && leaf > 0 && start < leaf - 1;) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos || end > leaf - 1) end = leaf - 1;
        const std::size_t length = end - start;
        if (length > NAME_MAX) return Descriptor();
        if (length > 0) {
            std::memcpy(name, path.data() + start, length);
            name[length] = '\0';
            folder = Descriptor(::openat(folder.Get(), name, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        }
        start = end + 1;
    }
    return folder;
}

} // namespace

void WrittenInBackup::File(std::string path, const struct stat& info) noexcept {
    written_.push_back({std::move(path), false, info.st_dev, info.st_ino});
}

void WrittenInBackup::Folder(std::string path, const struct stat& info) noexcept {
    written_.push_back({std::move(path), true, info.st_dev, info.st_ino});
}

std::uint64_t WrittenInBackup::Remove() const noexcept {
    std::uint64_t left = 0;
    for (auto entry = written_.rbegin(); entry != written_.rend(); ++entry) {
        int at = AT_FDCWD;
        const char* name = entry->path.c_str();
        Descriptor holding;
        if (entry->path.size() >= PATH_MAX) {
            std::size_t leaf = 0;
            holding = FolderHolding(entry->path, leaf);
            at = holding.Get();
            name += leaf;
        }
        struct stat now {};
        if (at == -1 || ::fstatat(at, name, &now, AT_SYMLINK_NOFOLLOW) != 0) {
            if (at == -1 || errno != ENOENT) {
                if (!entry->folder) ++left;
            }
            continue;
        }
        // Another file or folder under the name since is not the copy's to remove.
        if (now.st_dev != entry->device || now.st_ino != entry->inode) continue;
        // A folder that somebody else put files in meanwhile keeps them, and so stays.
        if (entry->folder) {
            ::unlinkat(at, name, AT_REMOVEDIR);
        } else if (::unlinkat(at, name, 0) != 0 && errno != ENOENT) {
            ++left;
        }
    }
    return left;
}

} // namespace platform

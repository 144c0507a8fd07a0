#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// What a copy wrote under names new to the backup, in the order it wrote them, so that a copy
// that does not complete can take it away again and leave the backup as it found it.
class WrittenInBackup {
public:
    // Makes room for one more entry beforehand: once the file is made, noting it cannot fail for
    // want of memory and leave it unnoted.
    void Reserve() {
        if (written_.size() == written_.capacity())
            written_.reserve(std::max<std::size_t>(16, 2 * written_.capacity()));
    }
    // After Reserve, these allocate nothing.
    void File(std::string path, const struct stat& info) noexcept;
    void Folder(std::string path, const struct stat& info) noexcept;

    // Removes, latest first, each file, link and folder that is still the one written, a folder
    // only when it is empty by then. Returns how many files and links stay.
    std::uint64_t Remove() const noexcept;

private:
    struct Written {
        std::string path;
        bool folder;
        dev_t device;
        ino_t inode;
    };
    std::vector<Written> written_;
};

} // namespace platform

#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// What a copy wrote under names new to the backup, in the order it wrote them, so that a copy
// that does not complete can take it away again and leave the backup as it found it.
class WrittenInBackup {
public:
    void File(std::string path, const struct stat& info);
    void Folder(std::string path, const struct stat& info);

    // Removes, latest first, each file, link and folder that is still the one written, a folder
    // only when it is empty by then. Returns how many files and links stay.
    std::uint64_t Remove() const;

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

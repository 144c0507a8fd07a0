#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace testing_support {

// A child process that holds files open, as another program would, until it is destroyed.
class FileHolder {
public:
    enum class Way {
        Reading, // an open descriptor for reading
        Writing, // an open descriptor for writing
        Mapped,  // a memory mapping, its descriptor already closed
        NoAccess, // a descriptor opened with access mode 3: neither reading nor writing, as for ioctl
    };

    FileHolder(const std::vector<std::string>& paths, Way way);
    ~FileHolder();
    FileHolder(const FileHolder&) = delete;
    FileHolder& operator=(const FileHolder&) = delete;

    pid_t Pid() const { return child_; }

private:
    pid_t child_ = -1;
};

} // namespace testing_support

#pragma once

#include <optional>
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
        NoAccessInThread, // the same, in a thread with a descriptor table of its own, after the
                          // process's first thread has ended
    };

    // `user`, where given, is the user the process runs as (the caller being root).
    FileHolder(const std::vector<std::string>& paths, Way way, std::optional<uid_t> user = std::nullopt);
    ~FileHolder();
    FileHolder(const FileHolder&) = delete;
    FileHolder& operator=(const FileHolder&) = delete;

    pid_t Pid() const { return child_; }

private:
    pid_t child_ = -1;
};

// A child process that saves the way many programs do, over and over until it is destroyed:
// it writes a new file, renames it over `path` and keeps it open, then closes the one before.
// The file at `path` is therefore always in use.
class RenamingSaver {
public:
    explicit RenamingSaver(const std::string& path, std::optional<uid_t> user = std::nullopt);
    ~RenamingSaver();
    RenamingSaver(const RenamingSaver&) = delete;
    RenamingSaver& operator=(const RenamingSaver&) = delete;

private:
    pid_t child_ = -1;
};

} // namespace testing_support

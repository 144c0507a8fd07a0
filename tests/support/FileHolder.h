#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

// A child process that holds files open, as another program would, until it is destroyed.
class FileHolder {
public:
    enum class Way {
        Reading,          // an open descriptor for reading
        Writing,          // an open descriptor for writing
        Mapped,           // a memory mapping, its descriptor already closed
        NoAccess,         // a descriptor opened with access mode 3: neither reading nor writing, as for ioctl
        NoAccessInThread, // the same, in a thread with a descriptor table of its own, after the
                          // process's first thread has ended
        PathOnly,         // a descriptor that only names the file (O_PATH on Linux; on Windows an open for
                          // no access, the nearest there is)
    };

    // What the holder lets other programs do with the file while it holds it open, on Windows;
    // Linux has no such modes. By default a program that reads or writes a file lets others
    // read it only; a mapping and an open for no access let them do everything.
    enum class Sharing { Default, None, Read, ReadWrite, ReadWriteDelete };

    // `user`, where given, is the user the process runs as (the caller being root, on Linux).
    FileHolder(const std::vector<std::string>& paths, Way way, std::optional<unsigned> user = std::nullopt,
               Sharing sharing = Sharing::Default);
    FileHolder(const std::vector<std::string>& paths, Way way, Sharing sharing)
        : FileHolder(paths, way, std::nullopt, sharing) {}
    ~FileHolder();
    FileHolder(const FileHolder&) = delete;
    FileHolder& operator=(const FileHolder&) = delete;

private:
    std::intptr_t child_ = -1; // the child's process id, or its process handle on Windows
};

// A child process that saves the way many programs do, over and over until it is destroyed:
// it writes a new file, renames it over `path` and keeps it open, then closes the one before.
// The file at `path` is therefore always in use.
class RenamingSaver {
public:
    explicit RenamingSaver(const std::string& path, std::optional<unsigned> user = std::nullopt);
    ~RenamingSaver();
    RenamingSaver(const RenamingSaver&) = delete;
    RenamingSaver& operator=(const RenamingSaver&) = delete;

private:
    std::intptr_t child_ = -1;
};

} // namespace testing_support

#pragma once

#include <chrono>

namespace platform {

// A moment kept by the file system, in UTC.
using FileTime = std::chrono::sys_time<std::chrono::nanoseconds>;

struct FileTimes {
    FileTime creation;
    FileTime lastAccess;
    FileTime lastWrite;
};

} // namespace platform

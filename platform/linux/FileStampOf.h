#pragma once

#include "platform/BackupRecord.h"
#include "platform/FileIdentity.h"

#include <sys/stat.h>

namespace platform {

// The stamp of a file from its fstat, the times to the nanosecond.
inline FileStamp StampOf(const struct stat& info) {
    constexpr std::int64_t kBillion = 1'000'000'000;
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
            static_cast<std::uint64_t>(info.st_size), info.st_mtim.tv_sec * kBillion + info.st_mtim.tv_nsec,
            info.st_ctim.tv_sec * kBillion + info.st_ctim.tv_nsec};
}

// The identity of a file from its stat, without following a link.
inline FileIdentity IdentityOf(const struct stat& info) {
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

} // namespace platform

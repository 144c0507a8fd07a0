/*
 * Measures the disk that will hold a backup and probes what it can do. RoomAt climbs to the
 * nearest existing folder and reads its device, block size and free space. The probes then create
 * unnamed temporary files in that folder to test cloning and holes; these files vanish once their
 * descriptors are closed.
 */
#include "platform/linux/BackupRoom.h"

#include "platform/linux/Descriptor.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace platform {
namespace {

// The folder itself, or the nearest folder above it that exists.
std::string ExistingFolder(std::string path) {
    struct stat info {};
    while (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        // Trailing slashes are skipped first, so "/a/b/" climbs to "/a", "/x" climbs to "/", and a
        // name without a slash falls back to the working folder.
        const auto slash = path.find_last_of('/', path.find_last_not_of('/'));
        if (slash == std::string::npos) return ".";
        path = slash == 0 ? "/" : path.substr(0, slash);
    }
    return path;
}

} // namespace

std::optional<RoomAtBackup> RoomAt(const std::string& destination) {
    RoomAtBackup room;
    room.folder = ExistingFolder(destination);
    struct statvfs volume {};
    struct stat info {};
    if (::statvfs(room.folder.c_str(), &volume) != 0 || ::stat(room.folder.c_str(), &info) != 0) return std::nullopt;
    room.device = info.st_dev;
    room.blockSize = volume.f_frsize;
    // f_bavail counts units of f_frsize that an unprivileged user may take.
    room.available = static_cast<std::uint64_t>(volume.f_bavail) * volume.f_frsize;
    return room;
}

bool CopiesShareBlocks(const RoomAtBackup& room, int sample) {
    // Any failure, whether in opening the probe or in cloning, reads as no sharing.
    Descriptor probe(::open(room.folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    return probe.Valid() && ::ioctl(probe.Get(), FICLONE, sample) == 0;
}

bool KeepsHoles(const RoomAtBackup& room) {
    constexpr off_t kLength = 1 << 20;
    Descriptor probe(::open(room.folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    struct stat info {};
    // st_blocks counts 512-byte units, so fewer than 2048 of them for the 1 MiB length means part
    // of the file has no blocks.
    return probe.Valid() && ::ftruncate(probe.Get(), kLength) == 0 && ::fstat(probe.Get(), &info) == 0 &&
           static_cast<off_t>(info.st_blocks) * 512 < kLength;
}

bool WrittenInPlace(int file) {
    int flags = 0;
    // A file whose flags cannot be read counts as not written in place.
    return ::ioctl(file, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_NOCOW_FL) != 0;
}

} // namespace platform

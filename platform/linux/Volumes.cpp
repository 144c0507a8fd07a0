#include "platform/Volumes.h"

#include "platform/linux/MountTable.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace platform {
namespace {

// The mount that holds `path`: the last mount table entry of the path's device, as the last
// mount over a point is the one that shows.
std::optional<MountEntry> MountHolding(const std::string& path) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0) return std::nullopt;
    const std::string device = std::to_string(major(info.st_dev)) + ":" + std::to_string(minor(info.st_dev));
    std::optional<MountEntry> found;
    for (MountEntry& entry : ReadMountTable())
        if (entry.device == device) found = std::move(entry);
    if (!found) found = MountEntry{device, path, "", ""}; // reachable, yet in no table this process can read
    return found;
}

bool IsRemovableDevice(const std::string& source) {
    if (source.rfind("/dev/", 0) != 0) return false;
    std::error_code error;
    const std::filesystem::path device = std::filesystem::canonical(source, error);
    if (error) return false;
    // /sys/class/block/<name>/removable is on the whole disk; a partition's disk is its parent.
    const std::filesystem::path block = std::filesystem::canonical("/sys/class/block" / device.filename(), error);
    if (error) return false;
    for (const auto& folder : {block, block.parent_path()}) {
        std::ifstream flag(folder / "removable");
        int removable = 0;
        if (flag >> removable) return removable == 1;
    }
    return false;
}

} // namespace

std::string DriveRootOf(const std::string& driveText, DriveTextRule) { return driveText; }

DriveType DriveTypeOf(const std::string& path) {
    const auto mount = MountHolding(path);
    if (!mount) return DriveType::NoRootDir;
    static const std::set<std::string> kRemote = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "fuse.sshfs", "sshfs",
                                                  "9p",  "afs",  "ceph", "glusterfs", "fuse.glusterfs", "davfs",
                                                  "fuse.davfs2", "fuse.rclone", "ncpfs"};
    if (kRemote.count(mount->type) != 0) return DriveType::Remote;
    if (mount->type == "iso9660" || mount->type == "udf") return DriveType::CdRom;
    if (mount->type == "tmpfs" || mount->type == "ramfs") return DriveType::RamDisk;
    if (IsRemovableDevice(mount->source)) return DriveType::Removable;
    if (mount->type.empty()) return DriveType::Unknown;
    return DriveType::Fixed;
}

std::optional<VolumeInformation> QueryVolume(const std::string& path) {
    const auto mount = MountHolding(path);
    struct statvfs volume {};
    if (!mount || ::statvfs(path.c_str(), &volume) != 0) return std::nullopt;
    VolumeInformation information;
    // The file system id is derived from the file system itself (its UUID where it has one).
    const std::uint64_t id = volume.f_fsid;
    information.serialNumber = static_cast<std::uint32_t>(id ^ (id >> 32));
    information.fileSystem = mount->type;
    // A label is known to the system through /dev/disk/by-label, one link per labelled volume.
    std::error_code error;
    const std::filesystem::path device = std::filesystem::canonical(mount->source, error);
    if (!error) {
        for (std::filesystem::directory_iterator it("/dev/disk/by-label", error), end; !error && it != end; it.increment(error)) {
            std::error_code ignored;
            if (std::filesystem::canonical(it->path(), ignored) == device) {
                information.label = it->path().filename().string();
                break;
            }
        }
    }
    return information;
}

DiskSpace DiskSpaceOf(const std::string& path) {
    struct statvfs volume {};
    if (path.empty() || ::statvfs(path.c_str(), &volume) != 0) return {};
    const std::uint64_t unit = volume.f_frsize != 0 ? volume.f_frsize : volume.f_bsize;
    return {volume.f_bavail * unit, volume.f_blocks * unit, volume.f_bfree * unit};
}

} // namespace platform

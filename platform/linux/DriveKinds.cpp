#include "platform/linux/DriveKinds.h"

#include <set>

namespace platform {
namespace {

bool StartsWith(const std::string& text, const std::string& start) { return text.compare(0, start.size(), start) == 0; }

// File systems that hold no user's files: the kernel's views of itself, the runtime's, and
// read-only package images (snaps and the like, hundreds of them on some machines). The
// documents portal shows again files that lie on other drives.
const std::set<std::string> kNoDrive = {
    "proc",       "sysfs",  "cgroup",     "cgroup2",  "devpts",   "devtmpfs",  "mqueue",      "debugfs",     "tracefs",
    "securityfs", "pstore", "bpf",        "configfs", "fusectl",  "hugetlbfs", "autofs",      "binfmt_misc", "efivarfs",
    "selinuxfs",  "nsfs",   "rpc_pipefs", "nfsd",     "squashfs", "erofs",     "fuse.portal",
};

// File systems whose files live on another machine, or for a virtual machine's shared folders on
// its host.
const std::set<std::string> kRemote = {
    "nfs",
    "nfs4",
    "cifs",
    "smb3",
    "smbfs",
    "ncpfs",
    "afs",
    "ceph",
    "glusterfs",
    "9p",
    "virtiofs",
    "vboxsf",
    "davfs",
    "sshfs",
    "fuse.sshfs",
    "fuse.glusterfs",
    "fuse.davfs2",
    "fuse.rclone",
    "fuse.s3fs",
    "fuse.vmhgfs-fuse",
    "fuse.gvfsd-fuse",
};

const std::set<std::string> kOptical = {"iso9660", "udf"};

} // namespace

DriveType ClassifyDrive(const MountEntry& mount,
                        const std::function<bool(const std::string& source)>& isRemovableDisk) {
    const std::string& type = mount.type;
    if (type.empty()) return DriveType::Unknown;
    if (kNoDrive.count(type) != 0) return DriveType::NoRootDir;
    if (kRemote.count(type) != 0) return DriveType::Remote;
    if (kOptical.count(type) != 0) return DriveType::CdRom;
    // A compressed RAM block device formatted with a disk's file system is a RAM disk all the same.
    if (type == "tmpfs" || type == "ramfs" || StartsWith(mount.source, "/dev/zram") ||
        StartsWith(mount.source, "/dev/ram"))
        return DriveType::RamDisk;
    if (StartsWith(mount.source, "/dev/"))
        return isRemovableDisk(mount.source) ? DriveType::Removable : DriveType::Fixed;
    // A file system in user space that is none of the known ones could keep its files anywhere.
    if (StartsWith(type, "fuse")) return DriveType::Unknown;
    return DriveType::Fixed;
}

bool IsDrive(const MountEntry& mount) {
    // Removable or fixed, a disk's file system is a drive: the disk need not be asked.
    return ClassifyDrive(mount, [](const std::string&) { return false; }) != DriveType::NoRootDir;
}

} // namespace platform

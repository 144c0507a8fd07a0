#pragma once

#include "platform/CleanupFolder.h"
#include "platform/linux/MountTable.h"

#include <functional>
#include <string>
#include <vector>

namespace platform {

// What the in-use test can learn on a file system about the programs that hold its files.
enum class MountTrust {
    Local,       // every holder is a process of this machine, seen by the lease and the picture
    ServerLease, // other machines may hold files, but a lease granted here rests on the server's word
    Network,     // other machines may hold files, and nothing here hears of them
    AnotherView, // a FUSE file system that shows files kept elsewhere, reachable there unseen
};

// Decided from the mount's row alone. A FUSE file system is judged like a disk when it is backed
// by one: a block device (fuseblk), or a block device or regular image file named as its source
// (ntfs-3g or exfat-fuse on an image shows as plain "fuse"); `isDiskOrImage` is asked then, with
// an absolute source path.
MountTrust TrustOf(const MountEntry& mount, const std::function<bool(const std::string& source)>& isDiskOrImage);

// The folders that a kernel overlay's options name as its layers (lowerdir, upperdir, workdir
// and the like), their escapes ("\:", "\,") undone, as the options give them; empty for any
// other mount.
std::vector<std::string> OverlayLayers(const MountEntry& mount);

} // namespace platform

#pragma once

#include "platform/Volumes.h"
#include "platform/linux/MountTable.h"

#include <functional>
#include <string>

namespace platform {

// What kind of drive a mount is, decided from its row of the mount table alone, in this one
// place for the list of drives and for the drive types alike. The kernel's and the system's own
// file systems are no drive (NoRootDir). Whether a file system on a disk is removable or fixed
// is the disk's to say: `isRemovableDisk` is asked then, with the mount's source.
DriveType ClassifyDrive(const MountEntry& mount, const std::function<bool(const std::string& source)>& isRemovableDisk);

// Whether the mount is a drive at all.
bool IsDrive(const MountEntry& mount);

} // namespace platform
